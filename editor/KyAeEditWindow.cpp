/*
 * Lets a drawing be saved in the middle of a block edit. beginSave sets the editor's view aside,
 * commits the edit and then puts the drawing's variables and layers in place; saveComplete,
 * through finishDrawingSave, reverses this and swaps the edit back in. Both halves share
 * drawingSaveKeep_, which names the document and records what was switched, so that the way back
 * touches only that. The view, palette and status members here give fixed answers or do nothing.
 */
#include "ky/kydbsymtb.h"
#include "ky/kyed.h"
#include "ky/kyedview.h"

#include "KyAeResIds.h"
#include "editor/KyAeDocStateMgr.h"
#include "editor/KyAeEditorObj.h"
#include "editor/KyAeRegen.h"
#include "editor/KyAeResourceScope.h"
#include "editor/KyAeUtil.h"

namespace {
constexpr int kBlockModifiedFlag = 4;

// Null both for a missing state and for a document with no edit open, so callers test one pointer.
KyElementSetMgrImp* editOf(KyAeDocState* state) {
  KyElementSetMgrImp* edit = state ? state->elementSetMgr() : nullptr;
  return edit && edit->editing() ? edit : nullptr;
}

// Each entry pairs a layer with two marks, frozen and off, and only a marked property is touched.
// With marks {true, false}, passing true freezes the layer and passing false thaws it; its off
// state is left alone both times.
void setLayerStates(KyAeDocState* state, bool asDrawingHasThem) {
  for (const auto& [id, was] : state->layerStates()) {
    KyDbLayerTableRecord* layer = nullptr;
    // A layer that cannot be opened is skipped, and the others are still switched.
    if (kydbOpenObject(layer, id, KyDb::kForWrite) != Zelv::eOk) continue;
    if (was.first) layer->setIsFrozen(asDrawingHasThem);
    if (was.second) layer->setIsOff(asDrawingHasThem);
    layer->close();
  }
}
}  // namespace

bool KyAeDocStateMgr::setUpEditorView(const wchar_t*, bool) {
  return false;
}
bool KyAeDocStateMgr::restoreDrawingView(bool, KyApDocument*) {
  return false;
}

// The file gets the drawing's own variables and layer states, not the editor's: they live in the
// drawing, and a file written in the middle of an edit must open as the drawing it is.
void KyAeDocStateMgr::putDrawingStateForSave(KyAeDocState* state) {
  DrawingSaveKeep& keep = drawingSaveKeep_;
  for (CASysVarInt* r : {static_cast<CASysVarInt*>(&state->tileModeRestorer()),
                         &state->perspectiveRestorer(), &state->conStatusModeRestorer()}) {
    if (!r->changed()) continue;
    KyResBuf now;
    if (kyedGetVar(r->name(), &now) != KyRt::kNorm || now.restype != KyRb::kShort) continue;
    // Noted only once the set has succeeded, so a variable that could not be read or set is not
    // written on the way back.
    if (kyedSetVar(r->name(), &r->remembered()) == KyRt::kNorm)
      keep.editorShorts.push_back({r, now.resval.rint});
  }
  CASysVarCAnno& scale = state->annoScaleRestorer();
  if (scale.holdsName()) {
    KyResBuf now;
    if (kyedGetVar(L"CANNOSCALE", &now) == KyRt::kNorm && now.restype == KyRb::kString) {
      keep.editorScale = now.resval.rstring;
      keep.scaleSwapped = kyedSetVar(L"CANNOSCALE", &scale.remembered()) == KyRt::kNorm;
    }
    // The string handed out by kyedGetVar is freed here, after its last use, even when the set
    // failed.
    if (now.restype == KyRb::kString) delete[] now.resval.rstring;
  }
  KyDbDatabase* db = state->document()->database();
  // Read before setClayer below replaces it.
  keep.editorLayer = db->clayer();
  setLayerStates(state, true);
  if (state->savedLayerId().isValid()) db->setClayer(state->savedLayerId());
}

// Needs the record filled by putDrawingStateForSave, so it must run before finishDrawingSave
// clears that record.
void KyAeDocStateMgr::putEditorStateAfterSave(KyAeDocState* state) {
  DrawingSaveKeep& keep = drawingSaveKeep_;
  KyDbDatabase* db = state->document()->database();
  setLayerStates(state, false);
  if (keep.editorLayer.isValid()) db->setClayer(keep.editorLayer);
  if (keep.scaleSwapped) {
    KyResBuf rb;
    rb.restype = KyRb::kString;
    // Borrowed from the record, so unlike the string read before the save it is not freed here.
    rb.resval.rstring = keep.editorScale.data();
    kyedSetVar(L"CANNOSCALE", &rb);
  }
  for (const auto& [r, value] : keep.editorShorts) {
    KyResBuf rb;
    rb.restype = KyRb::kShort;
    rb.resval.rint = value;
    kyedSetVar(r->name(), &rb);
  }
}

void KyAeDocStateMgr::beginSave(KyApDocument* doc) {
  KyAeDocState* state = docState(doc);
  KyElementSetMgrImp* edit = editOf(state);
  if (!edit) {
    // With no edit open, only a save of the test-block window's own document is remembered, for
    // saveComplete to recognise.
    if (doc && doc == testBlock_.testDoc && kyedOwnerControlDocData(doc))
      testBlock_.savingDoc = doc;
    return;
  }
  // A save already under way for an edited drawing keeps its own bracket.
  if (drawingSaveKeep_.active) return;
  drawingSaveKeep_ = DrawingSaveKeep{};
  DrawingSaveKeep& keep = drawingSaveKeep_;
  keep.active = true;
  keep.doc = doc;
  // Everything below reads and writes the current document; a drawing saved while another one is
  // current only gets its content committed.
  keep.savedDocIsActive = doc == kyDocManagerPtr()->curDocument();
  if (keep.savedDocIsActive) {
    // The editor's view is read before the drawing's view replaces it; viewSaved stays false if
    // the read fails, and then no view is put back.
    keep.viewSaved = kyedGetCurrentView(keep.view) == KyRt::kNorm;
    if (state->drawingViewSaved()) kyedSetCurrentView(state->drawingView());
  }
  edit->commitForDrawingSave(true);
  if (keep.savedDocIsActive) putDrawingStateForSave(state);
  thumbSave_ = std::make_unique<CASysVarInt>(nullptr);
  // THUMBSAVE is held at 0 until finishDrawingSave releases this holder.
  thumbSave_->set(L"THUMBSAVE", 0);
}

void KyAeDocStateMgr::saveComplete(KyApDocument* doc) {
  // The end of another document's save must not close the bracket, so the document has to match as
  // well.
  if (!drawingSaveKeep_.active || drawingSaveKeep_.doc != doc) {
    if (doc && doc == testBlock_.savingDoc) {
      testBlock_.savingDoc = nullptr;
      if (!kyedOwnerControlDocData(doc)) testBlock_ = TestBlockWindow{};
    }
    return;
  }
  finishDrawingSave(doc);
}

// Also copes with an edit that is gone by now: the content and variable steps are skipped, while
// the THUMBSAVE holder and the record are still cleared.
void KyAeDocStateMgr::finishDrawingSave(KyApDocument* doc) {
  DrawingSaveKeep& keep = drawingSaveKeep_;
  KyAeDocState* state = docState(doc);
  KyElementSetMgrImp* edit = editOf(state);
  if (edit && keep.savedDocIsActive) putEditorStateAfterSave(state);
  {
    KyAeDrawingSaveEventGuard ended;
    // Only a commit that reached its own swap left the edit in the stash; swapping after any
    // other outcome would exchange the drawing's content for the edit.
    if (edit && edit->drawingSaveSwapped()) {
      if (edit->swapWithBlock(edit->stashBlockId())) {
        edit->getOrCreateGraph();
        edit->setAuthoringEntities(true);
        edit->restoreElementLayers();
        kyAeRecordEditorState(doc, true, 6);
        edit->evaluateNetwork();
        kyAeRegenCurrentSpace(false);
        // Reached only when the edit is back in its block, evaluated and regenerated; after a
        // failed swap the guard leaves the scope with aborted untouched.
        ended.aborted = false;
        ended.finish();
        // Clears just the modified bit: a mode of 5 becomes 1, and a mode of 1 stays 1.
        doc->setBlockEditMode(doc->blockEditMode() & ~kBlockModifiedFlag);
      } else {
        kyutPrintf(L"%s", kyAeLoadString(KyAeRes::kStrDrawingSaveEditNotBack).GetString());
      }
    } else if (edit && !kyAeDrawingSaveCommit().committed) {
      kyutPrintf(L"%s", kyAeLoadString(KyAeRes::kStrDrawingSaveNotCommitted).GetString());
    }
  }
  thumbSave_.reset();
  // The current document is checked again because it may have changed since beginSave, and
  // kyedSetCurrentView takes no document.
  if (keep.savedDocIsActive && keep.viewSaved && doc == kyDocManagerPtr()->curDocument())
    kyedSetCurrentView(keep.view);
  // Comes last because keep refers to this same record; it also clears active, which lets the next
  // save open a bracket.
  drawingSaveKeep_ = DrawingSaveKeep{};
}

void KyAeDocStateMgr::enablePaletteSets(bool) {}
void KyAeDocStateMgr::updateAnnoScaleStatusItem(bool) {}
int KyAeDocStateMgr::savedRenderMode(const KyApDocument* doc) {
  KyAeDocState* state = docState(doc);
  return state ? state->renderMode() : 0;
}
void kyAeUpdateAnnoScaleStatusItem() {}
void kyAeSetCvportRenderMode(int) {}
