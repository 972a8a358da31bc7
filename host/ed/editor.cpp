// The editor object with its reactors, command-line output, block-edit mode, the view and the
// named recorders.
#include <cmath>

#include "ed/edstate.h"
#include "ky/kyed.h"
#include "kyhost/kyedctl.h"
#include "kyhost/kyedfire.h"
#include "kyhost/kyhost.h"
#include "kyhost/kytranscript.h"

// Passes editor events to the registered reactors and gives the rest of the host free functions
// for output, block-edit mode, view, drag state and idle callbacks. Each event goes through one
// helper, which reports a text line and then calls the reactors in the editor's list. The free
// functions find their target at call time through the shared editor state or the current
// document, and fall back to a neutral value or an error code when there is none. Settings are
// stored before their event is raised.
KY_RX_DEFINE_MEMBERS(KyEdUIContext)
KY_RX_DEFINE_MEMBERS(KyEditor)

void kyedRecordException(const wchar_t* what, const char* detail) {
  // The place name must not be null, while the detail is optional UTF-8 text, such as an
  // exception's message, and is converted before it is appended.
  std::wstring text = std::wstring(L"exception caught at the host boundary in ") + what;
  if (detail) text += L": " + kyutFromUtf8(detail);
  kyHostDiag(KyDiag::kException, text);
}

// ---- Editor reactors -------------------------------------------------------------------------

void KyEditor::addReactor(KyEditorReactor* r) {
  // The result is ignored, so the caller is not told whether the reactor was added.
  kyedListAdd(reactors_, r);
}

void KyEditor::removeReactor(KyEditorReactor* r) {
  kyedListRemove(reactors_, r);
}

namespace {
// Building a std::wstring from a null pointer is undefined, so event lines pass their names
// through here.
std::wstring str(const wchar_t* s) {
  return s ? s : L"";
}

// Common path of the editor events. The whole line, including any name in it, also serves as the
// label for kyedCallEachListed.
void notify(KyEditor& e, const std::wstring& eventLine,
            const std::function<void(KyEditorReactor*)>& call) {
  kyHostEvent(eventLine);
  kyedCallEachListed(e.reactors(), eventLine.c_str(), call);
}
}  // namespace

// Only the event line is guarded against null; reactors get the pointer as it was passed. The
// other events with a name work the same way.
void KyEdFire::commandWillStart(KyEditor& e, const wchar_t* cmd) {
  notify(e, L"commandWillStart " + str(cmd), [&](KyEditorReactor* r) { r->commandWillStart(cmd); });
}
void KyEdFire::commandEnded(KyEditor& e, const wchar_t* cmd) {
  notify(e, L"commandEnded " + str(cmd), [&](KyEditorReactor* r) { r->commandEnded(cmd); });
}
void KyEdFire::commandCancelled(KyEditor& e, const wchar_t* cmd) {
  notify(e, L"commandCancelled " + str(cmd), [&](KyEditorReactor* r) { r->commandCancelled(cmd); });
}
void KyEdFire::commandFailed(KyEditor& e, const wchar_t* cmd) {
  notify(e, L"commandFailed " + str(cmd), [&](KyEditorReactor* r) { r->commandFailed(cmd); });
}
void KyEdFire::sysVarWillChange(KyEditor& e, const wchar_t* name) {
  notify(e, L"sysVarWillChange " + str(name),
         [&](KyEditorReactor* r) { r->sysVarWillChange(name); });
}
// The outcome is appended as a digit, so a failed change of a variable X reads "sysVarChanged X
// 0".
void KyEdFire::sysVarChanged(KyEditor& e, const wchar_t* name, bool ok) {
  notify(e, L"sysVarChanged " + str(name) + (ok ? L" 1" : L" 0"),
         [&](KyEditorReactor* r) { r->sysVarChanged(name, ok); });
}
void KyEdFire::pickfirstModified(KyEditor& e) {
  notify(e, L"pickfirstModified", [&](KyEditorReactor* r) { r->pickfirstModified(); });
}
void KyEdFire::viewChanged(KyEditor& e) {
  notify(e, L"viewChanged", [&](KyEditorReactor* r) { r->viewChanged(); });
}
void KyEdFire::beginSave(KyEditor& e, KyDbDatabase* db, const wchar_t* intendedName) {
  notify(e, L"beginSave " + str(intendedName),
         [&](KyEditorReactor* r) { r->beginSave(db, intendedName); });
}
void KyEdFire::saveComplete(KyEditor& e, KyDbDatabase* db, const wchar_t* actualName) {
  notify(e, L"saveComplete " + str(actualName),
         [&](KyEditorReactor* r) { r->saveComplete(db, actualName); });
}
void KyEdFire::abortSave(KyEditor& e, KyDbDatabase* db) {
  notify(e, L"abortSave", [&](KyEditorReactor* r) { r->abortSave(db); });
}
// The mapping is passed by reference, so every reactor works on the caller's own object and sees
// what earlier ones changed in it.
void KyEdFire::beginDeepClone(KyEditor& e, KyDbDatabase* to, KyDbIdMapping& idMap) {
  notify(e, L"beginDeepClone", [&](KyEditorReactor* r) { r->beginDeepClone(to, idMap); });
}
// All reactors share the caller's status pointer, so a value written by one can be overwritten by
// a later one.
void KyEdFire::beginDeepCloneXlation(KyEditor& e, KyDbIdMapping& idMap, Zelv::ErrorStatus* status) {
  notify(e, L"beginDeepCloneXlation",
         [&](KyEditorReactor* r) { r->beginDeepCloneXlation(idMap, status); });
}
void KyEdFire::abortDeepClone(KyEditor& e, KyDbIdMapping& idMap) {
  notify(e, L"abortDeepClone", [&](KyEditorReactor* r) { r->abortDeepClone(idMap); });
}
void KyEdFire::endDeepClone(KyEditor& e, KyDbIdMapping& idMap) {
  notify(e, L"endDeepClone", [&](KyEditorReactor* r) { r->endDeepClone(idMap); });
}
void KyEdFire::modelessOperationWillStart(KyEditor& e, const wchar_t* ctx) {
  notify(e, L"modelessOperationWillStart " + str(ctx),
         [&](KyEditorReactor* r) { r->modelessOperationWillStart(ctx); });
}
void KyEdFire::modelessOperationEnded(KyEditor& e, const wchar_t* ctx) {
  notify(e, L"modelessOperationEnded " + str(ctx),
         [&](KyEditorReactor* r) { r->modelessOperationEnded(ctx); });
}
void KyEdFire::beginDoubleClick(KyEditor& e, const KyGePoint3d& pt) {
  notify(e, L"beginDoubleClick", [&](KyEditorReactor* r) { r->beginDoubleClick(pt); });
}

KyEditor* kyedEditor() {
  KyEdState* s = kyedState();
  return s ? s->editor : nullptr;
}

// ---- Output -----------------------------------------------------------------------------------

int kyedHostPrint(const std::wstring& text) {
  // Output is filed under the document that is current at this moment, or under null when there is
  // none.
  KyHostTranscript::get().add(kyedCurrentDocument(), KyHostTranscript::kOutput, text);
  return KyRt::kNorm;
}

int kyedPrompt(const wchar_t* text) {
  return kyedHostPrint(text ? text : L"");
}

// ---- Block-edit mode, view, drag -----------------------------------------------------------

int kyedGetBlockEditMode() {
  KyApDocument* d = kyedCurrentDocument();
  return d ? d->blockEditMode() : 0;
}

// Overwrites all bits of the current document's mode, including kModified, so clearing that flag
// means passing a value without it.
int kyedSetBlockEditMode(int mode) {
  KyApDocument* d = kyedCurrentDocument();
  if (!d) return Zelv::eNoDatabase;
  d->setBlockEditMode(mode);
  return Zelv::eOk;
}

// Gives the drawing units covered by one pixel: a view 300 units high on 600 pixels gives 0.5 for
// both. Without a current document x and y are left untouched.
int kyedGetCurVportPixelToDisplay(double& x, double& y) {
  KyApDocument* d = kyedCurrentDocument();
  if (!d) return KyRt::kError;
  const KyApDocument::View& v = d->view();
  x = y = v.height / v.pixelsHigh;  // square pixels
  return KyRt::kNorm;
}

void kyedHostSetView(KyApDocument* doc, double height) {
  KyApDocManager* m = kyDocManagerPtr();
  if (!m || !kyedDocumentAlive(doc)) return;
  // The finite test is needed for NaN, which passes a plain comparison with zero. A rejected
  // height leaves the view as it was.
  if (!std::isfinite(height) || height <= 0) {
    KyHostTranscript::get().add(doc, KyHostTranscript::kMessage,
                                L"A view height must be a positive number.");
    return;
  }
  // Stored first, so viewChanged reactors read the new height. The event is raised even if the
  // height is the same or the document is not the current one.
  kyedDocSetViewHeight(doc, height);
  if (KyEditor* e = kyedEditor()) KyEdFire::viewChanged(*e);
}

bool kyedIsDragging() {
  KyEdState* s = kyedState();
  return s && s->dragging;
}

void kyedHostSetDragging(bool on) {
  // One flag for the whole editor state, not one per document; without a state the call does
  // nothing.
  if (KyEdState* s = kyedState()) s->dragging = on;
}

// The event is reported even when there is no editor state to hold the flag.
void kydbEnableConstraintParameterDragReactor(bool on) {
  if (KyEdState* s = kyedState()) s->dragReactor = on;
  kyHostEvent(std::wstring(L"constraintParameterDragReactor ") + (on ? L"on" : L"off"));
}

bool kyedHostConstraintParameterDragReactor() {
  KyEdState* s = kyedState();
  return s && s->dragReactor;
}

// ---- Idle --------------------------------------------------------------------------------------

bool kyedRegisterOnIdleWinMsg(KyEdIdleFn fn) {
  // False means either that there is no editor state or that the list did not take the function.
  KyEdState* s = kyedState();
  return s && kyedListAdd(s->idle, fn);
}

// The same function pointer that was registered must be passed, since the list is searched by it.
bool kyedRemoveOnIdleWinMsg(KyEdIdleFn fn) {
  KyEdState* s = kyedState();
  return s && kyedListRemove(s->idle, fn);
}
