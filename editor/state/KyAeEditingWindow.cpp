#include <cwctype>
#include <string>

#include "ky/kydbanno.h"
#include "ky/kydbsymtb.h"
#include "ky/kyed.h"
#include "ky/kyedframe.h"
#include "ky/kyedsvc.h"
#include "ky/kyedview.h"
#include "ky/kygi.h"
#include "ky/kyui.h"

#include "KyAeResIds.h"
#include "editor/state/KyAeDocStateMgr.h"
#include "editor/edit/KyAeEditorObj.h"
#include "editor/util/KyAeRegen.h"
#include "editor/frame/KyAeResourceScope.h"
#include "editor/util/KyAeSiblingBridges.h"
#include "editor/util/KyAeUtil.h"

namespace {
constexpr int kBlockModifiedFlag = KyEdBlockEditMode::kModified;

KyElementSetMgrImp* editOf(KyAeDocState* state) {
  KyElementSetMgrImp* edit = state ? state->elementSetMgr() : nullptr;
  return edit && edit->editing() ? edit : nullptr;
}

bool sameNoCase(const std::wstring& a, const wchar_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return i == a.size() && !b[i];
}

// 0 and 1 for the two palette sets the editor disables, -1 for any other bar.
int paletteSetIndex(const CPuUiControlBar* bar) {
  if (sameNoCase(bar->GetGuid(), kPuUiPropertiesPaletteGuid)) return 0;
  if (sameNoCase(bar->GetGuid(), kPuUiToolPaletteGuid)) return 1;
  return -1;
}

bool modelSpaceAnnotative() {
  KyDbDatabase* db = kydbHostApplicationServices()->workingDatabase();
  if (!db) return false;
  KyDbObjectPointer<KyDbBlockTableRecord> space(db->modelSpaceId(), KyDb::kForRead);
  if (space.openStatus() != Zelv::eOk) return false;
  const KyDbAnnotativeObjectPE* pe = KyDbAnnotativeObjectPE::of(space.object());
  return pe && pe->annotative(space.object());
}

int currentViewportNumber() {
  KyResBuf rb;
  if (kyedGetVar(L"CVPORT", &rb) != KyRt::kNorm || rb.restype != KyRb::kShort) return 0;
  return rb.resval.rint;
}

// The record's dialog bar goes with its window; nothing else owns it.
void dropDialogBar(KyAeDocState* state) {
  if (CKyAeDlgBar* bar = state->dialogBar())
    if (bar->hasWindow()) bar->destroyWindow();
  state->setDialogBar(nullptr);
}

// While the drawing is written the stash holds the edit: erased, it stays out of the file with
// the marker it carries, and it is unerased before the edit is swapped back in.
bool setStashErased(KyDbObjectId stash, bool erased) {
  KyDbObjectPointer<KyDbBlockTableRecord> rec(stash, KyDb::kForWrite, true);
  return rec.openStatus() == Zelv::eOk && rec->erase(erased) == Zelv::eOk;
}

void setLayerStates(KyAeDocState* state, bool asDrawingHasThem) {
  for (const auto& [id, was] : state->layerStates()) {
    KyDbLayerTableRecord* layer = nullptr;
    if (kydbOpenObject(layer, id, KyDb::kForWrite) != Zelv::eOk) continue;
    if (was.first) layer->setIsFrozen(asDrawingHasThem);
    if (was.second) layer->setIsOff(asDrawingHasThem);
    layer->close();
  }
}
}  // namespace

bool KyAeDocStateMgr::setUpEditorView(const wchar_t* blockName, bool afterUndo) {
  KyApDocument* doc = kyAeCurrentDocument();
  KyAeDocState* state = docState(doc);
  if (!doc || !kyedGetZelvDwgView(doc) || !state) return false;
  // Setting up twice would take the editing window's own view and settings for the drawing's.
  if (state->editingWindowSetUp()) return true;
  if (!kyedGetChildFrameSettings(&state->drawingFrameSettings(), doc)) return false;
  state->setDrawingViewSaved(kyedGetCurrentView(state->drawingView()) == KyRt::kNorm &&
                             kyedGetCurrentUCS(state->drawingUcs()) == KyRt::kNorm);
  state->setDrawingVisualStyle(kyedGetCvportVisualStyleId());
  const bool switched = !afterUndo && kyedSetWindowConfig(true);
  if (!afterUndo) state->setWindowConfigChanged(switched);
  if (KyVSUtil::isCvpVS2dType() == kKyVSNot2d) KyVSUtil::setCvpVS2d();
  if (state->renderMode() != 0) kyAeSetCvportRenderMode(0);

  tagChildFrmSettings editing = state->drawingFrameSettings();
  std::swap(editing.frameStyle, editing.alternateStyle);
  editing.layoutTabs = 0;
  editing.editingWindow = 1;
  editing.dialogBar = nullptr;
  if (!kyAeIsRibbonVisible() && !state->suppressToolbar()) {
    const bool model = blockName && sameNoCase(L"*Model_Space", blockName);
    const CString shown = model ? kyAeLoadString(KyAeRes::kStrDrawingDisplayName)
                                : CString(blockName ? blockName : L"");
    state->setDialogBar(std::make_unique<CKyAeDlgBar>(state->visMgr(), shown));
    editing.dialogBar = state->dialogBar();
  }
  if (!kyedSetChildFrameSettings(&editing, doc)) {
    if (switched) kyedSetWindowConfig(false);
    dropDialogBar(state);
    return false;
  }
  state->setEditingWindowSetUp(true);
  enablePaletteSets(false);
  updateAnnoScaleStatusItem(false);
  kydbEnableConstraintParameterDragReactor(true);
  trackEntHighlightOverride(true);
  if (CKyAeDlgBar* bar = state->dialogBar())
    if (bar->hasWindow()) kyedMDIMetricsChanged(0, bar->height(), 0, 0);
  return true;
}

bool KyAeDocStateMgr::restoreDrawingView(bool afterUndo, KyApDocument* doc) {
  doc = doc ? doc : kyAeCurrentDocument();
  KyAeDocState* state = docState(doc);
  if (!state) return false;
  // Only the document's own window is touched, and only while it is the current one: the
  // settings, view and visual style below act on the current window.
  if (!kyedGetZelvDwgView(doc) || doc != kyAeCurrentDocument() || !state->editingWindowSetUp()) {
    dropDialogBar(state);
    return false;
  }
  trackEntHighlightOverride(false);
  tagChildFrmSettings now;
  if (kyedGetChildFrameSettings(&now, doc) && now.dialogBar && now.dialogBar->hasWindow()) {
    now.dialogBar->destroyWindow();
    kyedMDIMetricsChanged(0, 0, 0, 0);
  }
  dropDialogBar(state);
  const bool applied = kyedSetChildFrameSettings(&state->drawingFrameSettings(), doc);
  state->setEditingWindowSetUp(false);
  if (!afterUndo) {
    if (state->windowConfigChanged()) kyedSetWindowConfig(false);
    if (state->drawingViewSaved()) {
      kyedSetCurrentView(state->drawingView());
      kyedSetCurrentUCS(state->drawingUcs());
    }
  }
  enablePaletteSets(true);
  kyedEnableStatusBarItem(0, true);
  kydbEnableConstraintParameterDragReactor(false);
  if (state->drawingVisualStyle() >= 0) kyedSetCvportVisualStyleId(state->drawingVisualStyle());
  return applied;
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
    if (now.restype == KyRb::kString) delete[] now.resval.rstring;
  }
  KyDbDatabase* db = state->document()->database();
  keep.editorLayer = db->clayer();
  setLayerStates(state, true);
  if (state->savedLayerId().isValid()) db->setClayer(state->savedLayerId());
}

void KyAeDocStateMgr::putEditorStateAfterSave(KyAeDocState* state) {
  DrawingSaveKeep& keep = drawingSaveKeep_;
  KyDbDatabase* db = state->document()->database();
  setLayerStates(state, false);
  if (keep.editorLayer.isValid()) db->setClayer(keep.editorLayer);
  if (keep.scaleSwapped) {
    KyResBuf rb;
    rb.restype = KyRb::kString;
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
  // Without the drawing view only the window parts are skipped: the content is committed all
  // the same, or the file would hold the edit as the drawing.
  if (keep.savedDocIsActive && kyedGetZelvDwgView(doc)) {
    keep.ucsSaved = kyedGetCurrentUCS(keep.ucs) == KyRt::kNorm;
    keep.viewSaved = kyedGetCurrentView(keep.view) == KyRt::kNorm;
    keep.visualStyle = kyedGetCvportVisualStyleId();
    if (state->editingWindowSetUp() && kyedGetChildFrameSettings(&keep.frame, doc)) {
      keep.frameSaved = true;
      kyedSetWindowConfig(false);
      tagChildFrmSettings drawing = state->drawingFrameSettings();
      drawing.editingWindow = 1;
      kyedSetChildFrameSettings(&drawing, doc);
    }
    if (state->drawingViewSaved()) {
      kyedSetCurrentView(state->drawingView());
      kyedSetCurrentUCS(state->drawingUcs());
    }
    if (state->drawingVisualStyle() >= 0) kyedSetCvportVisualStyleId(state->drawingVisualStyle());
  }
  edit->commitForDrawingSave(true);
  if (edit->drawingSaveSwapped()) setStashErased(edit->stashBlockId(), true);
  if (keep.savedDocIsActive) putDrawingStateForSave(state);
  thumbSave_ = std::make_unique<CASysVarInt>(nullptr);
  thumbSave_->set(L"THUMBSAVE", 0);
}

void KyAeDocStateMgr::saveComplete(KyApDocument* doc) {
  if (!drawingSaveKeep_.active || drawingSaveKeep_.doc != doc) {
    if (doc && doc == testBlock_.savingDoc) {
      testBlock_.savingDoc = nullptr;
      if (!kyedOwnerControlDocData(doc)) testBlock_ = TestBlockWindow{};
    }
    return;
  }
  finishDrawingSave(doc);
}

void KyAeDocStateMgr::finishDrawingSave(KyApDocument* doc) {
  DrawingSaveKeep& keep = drawingSaveKeep_;
  KyAeDocState* state = docState(doc);
  KyElementSetMgrImp* edit = editOf(state);
  const bool current = doc == kyDocManagerPtr()->curDocument();
  if (keep.frameSaved && current) {
    kyedSetChildFrameSettings(&keep.frame, doc);
    kyedSetWindowConfig(true);
  }
  if (edit && keep.savedDocIsActive && current) putEditorStateAfterSave(state);
  {
    KyAeDrawingSaveEventGuard ended;
    // Only a commit that reached its own swap left the edit in the stash; swapping after any
    // other outcome would exchange the drawing's content for the edit.
    const bool committed = kyAeDrawingSaveCommit().committed;
    if (edit && edit->drawingSaveSwapped()) {
      if (setStashErased(edit->stashBlockId(), false) &&
          edit->swapWithBlock(edit->stashBlockId())) {
        kyedInternalServices()->afterModelSpaceSwap();
        edit->getOrCreateGraph();
        edit->setAuthoringEntities(true);
        edit->restoreElementLayers();
        kyAeRecordEditorState(doc, true, 6);
        edit->evaluateNetwork();
        kyAeRegenCurrentSpace(false);
        ended.aborted = !committed;
        if (committed) doc->setBlockEditMode(doc->blockEditMode() & ~kBlockModifiedFlag);
      } else {
        kyutPrintf(L"%s", kyAeLoadString(KyAeRes::kStrDrawingSaveEditNotBack).GetString());
      }
    }
    if (edit && !committed)
      kyutPrintf(L"%s", kyAeLoadString(KyAeRes::kStrDrawingSaveNotCommitted).GetString());
  }
  thumbSave_.reset();
  if (keep.savedDocIsActive && current) {
    if (keep.viewSaved) kyedSetCurrentView(keep.view);
    if (keep.visualStyle >= 0) kyedSetCvportVisualStyleId(keep.visualStyle);
    if (keep.ucsSaved) kyedSetCurrentUCS(keep.ucs);
  }
  drawingSaveKeep_ = DrawingSaveKeep{};
}

void KyAeDocStateMgr::enablePaletteSets(bool enable) {
  paletteSetsDisabled_ = !enable;
  for (CPuUiControlBar* bar : CPuUiUtility::GetPuUiControlBars()) {
    const int i = bar ? paletteSetIndex(bar) : -1;
    if (i < 0) continue;
    if (bar->IsDocked()) {
      bar->EnableWindow(enable);
      continue;
    }
    // A floating bar of another kind is left as it is; the pass goes on to the others.
    auto* set = dynamic_cast<CPuUiPaletteSet*>(bar);
    if (!set) continue;
    if (!enable) {
      if (!set->GetAutoRollup()) {
        set->SetAutoRollup(true);
        paletteSetFolded_[i] = true;
      }
      set->EnableWindow(false);
    } else {
      set->EnableWindow(true);
      if (paletteSetFolded_[i]) {
        set->SetAutoRollup(false);
        paletteSetFolded_[i] = false;
      }
    }
  }
}

void KyAeDocStateMgr::updateAnnoScaleStatusItem(bool enable) {
  kyedEnableStatusBarItem(0, enable || !modelSpaceAnnotative());
}

int KyAeDocStateMgr::savedRenderMode(const KyApDocument* doc) {
  KyAeDocState* state = docState(doc);
  return state ? state->renderMode() : 0;
}

void kyAeUpdateAnnoScaleStatusItem() {
  KyAeDocStateMgr* mgr = kyAeDocStateMgr();
  if (mgr && editOf(KyAeDocStateMgr::docState(kyAeCurrentDocument())))
    mgr->updateAnnoScaleStatusItem(false);
}

void kyAeSetCvportRenderMode(int mode) {
  KyGsView* view = kygsGetGsView(currentViewportNumber(), true);
  if (!view) return;
  view->setRenderMode(mode);
  kygsSetViewParameters(view, false, false, false);
}
