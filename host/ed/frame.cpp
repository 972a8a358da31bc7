// The drawing window of each document: view object, frame settings, window configuration, UCS,
// visual style, graphics views, layouts and viewports, and the window-level recorders.
#include "ed/frame.h"

#include <cmath>
#include <set>

#include "ed/edstate.h"
#include "ed/hostcmds_common.h"
#include "ky/kydb.h"
#include "ky/kyed.h"
#include "ky/kyedview.h"
#include "kyhost/kyedframectl.h"
#include "kyhost/kyhost.h"
#include "kyhost/kyhostcmd.h"
#include "kyhost/kytranscript.h"

namespace {

// State of the whole host rather than of one document. It exists from init to term; outside that
// time the recorders still send their events but keep nothing.
struct FrameGlobals {
  KyEdHostWindowRecord record;
  // Holds only the exceptions: an item that is not in the set counts as enabled.
  std::set<int> disabledItems;
  bool failNextSettings = false;
};
FrameGlobals* gFrame = nullptr;

// Null stands for the current document. The result is still null when there is none, so callers
// test it or the frame they look up with it.
KyApDocument* docOr(KyApDocument* doc) {
  return doc ? doc : kyedCurrentDocument();
}

std::wstring onOff(bool on) {
  return on ? L"on" : L"off";
}

// Reads doc without a test, so callers look up the frame first and stop when it is null. A
// document without a database counts as being on the model layout.
bool paperLayout(const KyApDocument* doc) {
  KyDbDatabase* db = doc->database();
  return db && db->currentSpaceId() == db->paperSpaceId();
}

void say(const std::wstring& text) {
  KyHostTranscript::get().add(kyedCurrentDocument(), KyHostTranscript::kMessage, text);
}

}  // namespace

// ---- Per-document frame ---------------------------------------------------------------------

KyEdDocFrame* kyedNewDocFrame(KyApDocument* doc) {
  return new KyEdDocFrame(doc);
}

// Other sources may see only the forward declaration in edstate.h; here the type is complete, so
// its destructor runs and frees the graphics views.
void kyedDeleteDocFrame(KyEdDocFrame* frame) {
  delete frame;
}

void kyedDocFrameViewChanged(KyApDocument* doc) {
  // Only marks the frame; nothing is drawn here.
  if (KyEdDocFrame* f = kyedDocFrame(doc)) f->pendingUpdate = true;
}

KyEdDocFrame* kyedCurrentFrame() {
  return kyedDocFrame(kyedCurrentDocument());
}

int kyedFrameCvport(const KyApDocument* doc) {
  KyEdDocFrame* f = kyedDocFrame(doc);
  // A document without a frame also answers 2. On a paper layout active viewport 0 gives 1 and 3
  // gives 4. Floating viewport 1 gives 2 as well, so the number alone does not prove the model
  // layout.
  if (!f || !paperLayout(doc)) return 2;
  return 1 + f->paper.activeViewport();
}

bool kyedFrameMaximized(const KyApDocument* doc) {
  KyEdDocFrame* f = kyedDocFrame(doc);
  // The maximized flag stays in the paper layout's object while the model layout is current, so
  // the space has to be tested too.
  return f && paperLayout(doc) && f->paper.isViewportMaximized();
}

// ---- Drawing view ------------------------------------------------------------------------------

KyEdZelvDwgView* kyedGetZelvDwgView(KyApDocument* doc) {
  doc = docOr(doc);
  // A closing document is refused even while its frame still exists. The view is a member of the
  // frame, so the pointer must not be kept beyond the document's life.
  if (!doc || kyedDocClosing(doc)) return nullptr;
  KyEdDocFrame* f = kyedDocFrame(doc);
  return f ? &f->view : nullptr;
}

// ---- Child-frame settings ----------------------------------------------------------------------

KyEdDialogBar::~KyEdDialogBar() = default;

struct KyEdDialogBarAccess {
  static void createWindow(KyEdDialogBar* bar) { bar->createWindow(); }
};

void KyEdDialogBar::createWindow() {
  // The event is sent only when the state changes, so creating a window twice records one
  // creation. destroyWindow mirrors this.
  if (!window_) kyHostEvent(L"dialogBar window created");
  window_ = true;
}

void KyEdDialogBar::destroyWindow() {
  if (window_) kyHostEvent(L"dialogBar window destroyed");
  window_ = false;
}

// Hands out a copy: a change to it takes effect only through kyedSetChildFrameSettings. On false
// the caller's structure is left as it was.
bool kyedGetChildFrameSettings(tagChildFrmSettings* settings, KyApDocument* doc) {
  KyEdDocFrame* f = kyedDocFrame(docOr(doc));
  if (!settings || !f) return false;
  *settings = f->settings;
  return true;
}

bool kyedSetChildFrameSettings(const tagChildFrmSettings* settings, KyApDocument* doc) {
  doc = docOr(doc);
  KyEdDocFrame* f = kyedDocFrame(doc);
  if (!settings || !f) return false;
  // The requested failure is used up by one call. It is tested after the arguments, so a call
  // without settings or frame does not consume it, and the old settings stay in place.
  if (gFrame && gFrame->failNextSettings) {
    gFrame->failNextSettings = false;
    kyHostEvent(L"childFrameSettings failed");
    return false;
  }
  f->settings = *settings;
  if (settings->dialogBar) KyEdDialogBarAccess::createWindow(settings->dialogBar);
  kyHostEvent(std::wstring(L"childFrameSettings ") + doc->docTitle() + L" editing=" +
              std::to_wstring(settings->editingWindow) + L" bar=" +
              (settings->dialogBar ? L"1" : L"0"));
  return true;
}

void kyedHostFailChildFrameSettings() {
  if (gFrame) gFrame->failNextSettings = true;
}

// ---- Window configuration --------------------------------------------------------------------

bool kyedSetWindowConfig(bool on) {
  KyApDocument* doc = kyedCurrentDocument();
  // False also means that the configuration already was as asked; true means that a change was
  // passed on.
  if (!doc || doc->windowConfiguration() == on) return false;
  kyedSetWindowConfiguration(doc, on);
  return true;
}

// ---- Recorders -------------------------------------------------------------------------------

void kyedMDIMetricsChanged(int left, int top, int right, int bottom) {
  if (gFrame) {
    int* m = gFrame->record.metrics;
    m[0] = left, m[1] = top, m[2] = right, m[3] = bottom;
    // Counts every call, even one that brings the same four numbers; only the last numbers are
    // kept.
    ++gFrame->record.metricsCalls;
  }
  kyHostEvent(L"mdiMetricsChanged " + std::to_wstring(left) + L" " + std::to_wstring(top) + L" " +
              std::to_wstring(right) + L" " + std::to_wstring(bottom));
}

void trackEntHighlightOverride(bool on) {
  if (gFrame) gFrame->record.highlightOverride = on;
  kyHostEvent(L"entHighlightOverride " + onOff(on));
}

void kyedSuppressNewViewRegen() {
  if (gFrame) ++gFrame->record.suppressedViewRegens;
  kyHostEvent(L"suppressNewViewRegen");
}

void kyedEnableStatusBarItem(int item, bool enable) {
  if (gFrame) {
    if (enable)
      gFrame->disabledItems.erase(item);
    else
      gFrame->disabledItems.insert(item);
  }
  kyHostEvent(L"statusBarItem " + std::to_wstring(item) + L" " + onOff(enable));
}

// The static empty record gives the reference something to name before init and after term. A
// reference to the live record ends with term, so ask again rather than keep it.
const KyEdHostWindowRecord& kyedHostWindowRecord() {
  static const KyEdHostWindowRecord none;
  return gFrame ? gFrame->record : none;
}

bool kyedHostStatusBarItemEnabled(int item) {
  return !gFrame || gFrame->disabledItems.count(item) == 0;
}

void kyedHostOpenForBlockEditing(KyApDocument* doc) {
  // The pointer may name a document closed meanwhile, so it is checked before its first use. The
  // flag is then or-ed in, which keeps the mode bits already set.
  if (!kyedDocumentAlive(doc)) return;
  doc->setBlockEditMode(doc->blockEditMode() | KyEdBlockEditMode::kCloseAfterEdit);
  kyHostEvent(std::wstring(L"openForBlockEditing ") + doc->docTitle());
}

// ---- UCS ------------------------------------------------------------------------------------

int kyedGetCurrentUCS(KyGeMatrix3d& ucs) {
  KyEdDocFrame* f = kyedCurrentFrame();
  if (!f) return KyRt::kError;
  ucs = f->ucs;
  return KyRt::kNorm;
}

// Takes only a matrix with three perpendicular unit axes in its first three columns. All tests
// come before the assignment, so a refused matrix leaves the current UCS unchanged.
int kyedSetCurrentUCS(const KyGeMatrix3d& ucs) {
  KyEdDocFrame* f = kyedCurrentFrame();
  if (!f) return KyRt::kError;
  const double tol = 1e-9;
  // This has to be a test of its own: a NaN makes the tolerance comparison below false and would
  // pass it, and the origin in the fourth column is looked at nowhere else.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (!std::isfinite(ucs.entry[i][j])) return KyRt::kError;
  // The bottom row is compared exactly, without the tolerance.
  if (ucs.entry[3][0] != 0 || ucs.entry[3][1] != 0 || ucs.entry[3][2] != 0 || ucs.entry[3][3] != 1)
    return KyRt::kError;
  // Pairs each axis with itself and with those after it, six products in all. An axis with itself
  // must give 1, two different ones 0. An X axis of (2,0,0) gives 4, which is 3 off, and is
  // refused.
  for (int a = 0; a < 3; ++a)
    for (int b = a; b < 3; ++b) {
      double dot = 0;
      for (int k = 0; k < 3; ++k) dot += ucs.entry[k][a] * ucs.entry[k][b];
      if (std::fabs(dot - (a == b ? 1.0 : 0.0)) > tol) return KyRt::kError;
    }
  f->ucs = ucs;
  return KyRt::kNorm;
}

// ---- Visual style and graphics views -----------------------------------------------------------

int KyVSUtil::isCvpVS2dType() {
  // Zero is the answer for yes, so compare the result with 0 instead of using it as a truth value.
  // No current frame gives an error status.
  KyEdDocFrame* f = kyedCurrentFrame();
  if (!f) return Zelv::eNoDatabase;
  return f->visualStyle == KyGiVisualStyle::k2dWireframe ? 0 : kKyVSNot2d;
}

int KyVSUtil::setCvpVS2d() {
  return kyedSetCvportVisualStyleId(KyGiVisualStyle::k2dWireframe);
}

int kyedGetCvportVisualStyleId(KyApDocument* doc) {
  KyEdDocFrame* f = kyedDocFrame(docOr(doc));
  return f ? f->visualStyle : -1;
}

int kyedSetCvportVisualStyleId(int id, KyApDocument* doc) {
  KyEdDocFrame* f = kyedDocFrame(docOr(doc));
  if (!f) return Zelv::eNoDatabase;
  // The id is tested against the two ends of the range only; a refused one leaves the style as it
  // was and sends no event.
  if (id < KyGiVisualStyle::k2dWireframe || id > KyGiVisualStyle::kConceptual)
    return Zelv::eInvalidInput;
  f->visualStyle = id;
  kyHostEvent(L"visualStyle " + std::to_wstring(id));
  return Zelv::eOk;
}

// The first updates returns a reference so that the count can be raised in place; the one for a
// const view returns a plain value.
struct KyGsViewAccess {
  static KyGsView* make(int viewport) { return new KyGsView(viewport); }
  static int& updates(KyGsView& v) { return v.updates_; }
  static int updates(const KyGsView& v) { return v.updates_; }
};

struct KyGsModelAccess {
  static int invalidations(const KyGsModel& m) { return m.invalidations_; }
};

// The number is not compared with the viewports that exist: with create set, 7 makes a view for
// viewport 7. Later calls for that number return the same view.
KyGsView* kygsGetGsView(int viewportNumber, bool create) {
  KyEdDocFrame* f = kyedCurrentFrame();
  if (!f || viewportNumber < 1) return nullptr;
  auto it = f->gsViews.find(viewportNumber);
  if (it != f->gsViews.end()) return it->second.get();
  if (!create) return nullptr;
  KyGsView* v = KyGsViewAccess::make(viewportNumber);
  // The frame's map owns the view, so callers must not delete it, and it goes when the document's
  // frame does.
  f->gsViews[viewportNumber].reset(v);
  return v;
}

// Records the call: the view's count goes up by one, to be read back through
// kygsHostViewParameterUpdates, and the event names the viewport and render mode.
int kygsSetViewParameters(KyGsView* view, bool regenerate, bool rescale, bool syncUcs) {
  if (!view) return Zelv::eNullObjectPointer;
  ++KyGsViewAccess::updates(*view);
  kyHostEvent(L"gsViewParameters " + std::to_wstring(view->viewport()) + L" renderMode " +
              std::to_wstring(view->renderMode()));
  return Zelv::eOk;
}

void KyGsModel::invalidate() {
  ++invalidations_;
  kyHostEvent(L"gsModel invalidated");
}

int kygsHostViewParameterUpdates(const KyGsView* view) {
  return view ? KyGsViewAccess::updates(*view) : 0;
}

int kygsHostModelInvalidations(const KyGsModel* model) {
  return model ? KyGsModelAccess::invalidations(*model) : 0;
}

KyGsModel* kygsGetGsModel(const KyDbDatabase* db) {
  KyApDocManager* m = kyDocManagerPtr();
  // Goes from the drawing to its document and on to that document's frame; the manager and the
  // drawing are both tested before the lookup.
  KyEdDocFrame* f = m && db ? kyedDocFrame(m->document(db)) : nullptr;
  return f ? &f->gsModel : nullptr;
}

KyGsModel* kygsCurrentGsModel() {
  KyEdDocFrame* f = kyedCurrentFrame();
  return f ? &f->gsModel : nullptr;
}

// ---- Layouts ---------------------------------------------------------------------------------

KyEdLayout* kyedGetCurrentLayout(KyApDocument* doc) {
  doc = docOr(doc);
  KyEdDocFrame* f = kyedDocFrame(doc);
  if (!f) return nullptr;
  return paperLayout(doc) ? &f->paper : &f->model;
}

int kyedHostAddFloatingViewport(KyApDocument* doc) {
  KyEdDocFrame* f = kyedDocFrame(doc);
  if (!f) return 0;
  // The new count is also the number of the viewport just added: the first call answers 1. The
  // layout need not be current, and null does not stand for the current document here.
  return ++KyEdLayout::Access::floating(f->paper);
}

namespace {

// The current document's frame for a command that works on a paper layout only; null (refused
// aloud on the model layout) otherwise.
KyEdDocFrame* paperFrame() {
  // Without a document this returns null silently; only the model layout brings the message.
  // Callers can therefore just return.
  KyApDocument* doc = kyedCurrentDocument();
  KyEdDocFrame* f = kyedDocFrame(doc);
  if (!f) return nullptr;
  if (!paperLayout(doc)) {
    say(L"** Command not allowed in the Model layout **");
    return nullptr;
  }
  return f;
}

// MSPACE: on a paper layout with a floating viewport, model space becomes active in the first
// one (or stays in the one that is active).
void cmdMspace() {
  KyEdDocFrame* f = paperFrame();
  if (!f) return;
  if (f->paper.floatingViewportCount() == 0) {
    say(L"There are no floating viewports on this layout.");
    return;
  }
  // A reference into the layout, so the assignment changes the layout itself. 0 means paper space:
  // it becomes 1, while an active viewport 2 stays 2.
  int& active = KyEdLayout::Access::active(f->paper);
  if (active == 0) active = 1;
  kyHostEvent(L"mspace " + std::to_wstring(active));
}

void cmdPspace() {
  KyEdDocFrame* f = paperFrame();
  if (!f) return;
  // Both are reset together, since a maximized viewport has to be an active one; cmdVpmax keeps
  // the same rule by setting the number before the flag.
  KyEdLayout::Access::active(f->paper) = 0;
  KyEdLayout::Access::maximized(f->paper) = false;
  kyHostEvent(L"pspace");
}

// VPMAX: maximizes the active floating viewport, or the only one when paper space is active.
void cmdVpmax() {
  KyEdDocFrame* f = paperFrame();
  if (!f) return;
  int& active = KyEdLayout::Access::active(f->paper);
  int count = f->paper.floatingViewportCount();
  // With paper space active and one viewport, the command goes on and picks viewport 1; with three
  // it cannot choose and asks for MSPACE. If viewport 2 is already active, the count does not
  // matter.
  if (active == 0 && count != 1) {
    say(count == 0 ? L"There are no floating viewports on this layout."
                   : L"Make a floating viewport active (MSPACE) to maximize it.");
    return;
  }
  if (active == 0) active = 1;
  KyEdLayout::Access::maximized(f->paper) = true;
  kyHostEvent(L"vpmax " + std::to_wstring(active));
}

void cmdVpmin() {
  KyApDocument* doc = kyedCurrentDocument();
  KyEdDocFrame* f = kyedDocFrame(doc);
  // Does without paperFrame, so the model layout gets this message instead of the refusal. The
  // order of the tests matters, as paperLayout needs a document.
  if (!f || !paperLayout(doc) || !f->paper.isViewportMaximized()) {
    say(L"No viewport is maximized.");
    return;
  }
  // The active viewport stays active; only cmdPspace goes back to paper space.
  KyEdLayout::Access::maximized(f->paper) = false;
  kyHostEvent(L"vpmin");
}

// term removes the built-ins by this list, so a command added in init needs its name here too, or
// it would stay registered after term.
const wchar_t* const kCommands[] = {L"MSPACE", L"PSPACE", L"VPMAX", L"VPMIN"};

void init() {
  gFrame = new FrameGlobals;
  kyedHostAddBuiltin(L"MSPACE", &cmdMspace);
  kyedHostAddBuiltin(L"PSPACE", &cmdPspace);
  kyedHostAddBuiltin(L"VPMAX", &cmdVpmax);
  kyedHostAddBuiltin(L"VPMIN", &cmdVpmin);
}

void term() {
  for (const wchar_t* c : kCommands) kyedHostRemoveBuiltin(c);
  delete gFrame;
  // Cleared because the recorders test this pointer and may be called after term.
  gFrame = nullptr;
}

// The built-ins are kept with the editor's state, so this part carries a higher number than the
// editor's 30.
const KyHostSubsystemRegistrar gRegistrar({"ed.frame", 41, &init, nullptr, nullptr, nullptr,
                                           &term});

}  // namespace
