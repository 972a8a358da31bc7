/*
 * Switches a document's drawing window to the editor's frame and gives it back. setUp reads the
 * drawing's frame settings, view, UCS and visual style before it changes them, and restore relies
 * on those copies, so setUp must have succeeded first. Both also flip state outside the window:
 * the palette sets, the annotation scale status item and the constraint drag reactor. The palette
 * part walks the application's control bars and remembers which ones it folded, so that enabling
 * undoes only its own folding.
 */
#include "editor/util/KyAeUtilHost.h"
#include "editor/state/KyAeEditingWindow.h"

#include <cwctype>
#include <string>

#include "ky/kydbanno.h"
#include "ky/kydbsymtb.h"
#include "ky/kyed.h"
#include "ky/kyedsvc.h"
#include "ky/kygi.h"
#include "ky/kyui.h"

#include "KyAeResIds.h"
#include "editor/frame/KyAeModule.h"
#include "editor/frame/KyAeResourceScope.h"
#include "editor/state/KyAeDocState.h"
#include "editor/state/KyAeDocStateMgr.h"
#include "editor/util/KyAeSiblingBridges.h"
#include "editor/util/KyAeUtil.h"

namespace {

// 0 and 1 for the two palette sets the editor disables, -1 for any other bar.
int paletteSetIndex(const CPuUiControlBar* bar) {
  if (KyAeUtil::sameNoCase(bar->GetGuid().c_str(), kPuUiPropertiesPaletteGuid)) return 0;
  if (KyAeUtil::sameNoCase(bar->GetGuid().c_str(), kPuUiToolPaletteGuid)) return 1;
  return -1;
}

// False as well when there is no working database, model space cannot be opened or it has no
// annotative extension; the caller then treats it as not annotative.
bool modelSpaceAnnotative() {
  KyDbDatabase* db = kydbHostApplicationServices()->workingDatabase();
  if (!db) return false;
  KyDbObjectPointer<KyDbBlockTableRecord> space(db->modelSpaceId(), KyDb::kForRead);
  if (space.openStatus() != Zelv::eOk) return false;
  const KyDbAnnotativeObjectPE* pe = KyDbAnnotativeObjectPE::of(space.object());
  return pe && pe->annotative(space.object());
}

void enablePaletteSets(bool enable) {
  if (KyAeDocStateMgr* mgr = kyAeDocStateMgr()) mgr->paletteSets().enable(enable);
}

}  // namespace

void KyAeEditingWindow::dropDialogBar() {
  if (dialogBar_ && dialogBar_->hasWindow()) dialogBar_->destroyWindow();
  dialogBar_.reset();
}

Zelv::ErrorStatus KyAeEditingWindow::setUp(const wchar_t* blockName, bool afterUndo) {
  KyApDocument* doc = record_.document();
  if (!doc || !kyedGetZelvDwgView(doc)) return Zelv::eNotApplicable;
  // Setting up twice would take the editing window's own view and settings for the drawing's.
  if (setUp_) return Zelv::eOk;
  if (!kyedGetChildFrameSettings(&drawingFrame_, doc)) return Zelv::eNotApplicable;
  drawingViewSaved_ = kyedGetCurrentView(drawingView_) == KyRt::kNorm &&
                      kyedGetCurrentUCS(drawingUcs_) == KyRt::kNorm;
  drawingVisualStyle_ = kyedGetCvportVisualStyleId();
  // After an undo the window configuration is not switched again and windowConfigChanged_ keeps
  // its value, so a later ordinary restore still goes by what the earlier switch did.
  const bool switched = !afterUndo && kyedSetWindowConfig(true);
  if (!afterUndo) windowConfigChanged_ = switched;
  if (KyVSUtil::isCvpVS2dType() == kKyVSNot2d) KyVSUtil::setCvpVS2d();
  if (record_.renderMode() != 0) kyAeSetCvportRenderMode(0);

  tagChildFrmSettings editing = drawingFrame_;
  // The editing frame is a copy of the drawing's settings with the two styles exchanged;
  // drawingFrame_ itself stays untouched for restore.
  std::swap(editing.frameStyle, editing.alternateStyle);
  editing.layoutTabs = 0;
  editing.editingWindow = 1;
  editing.dialogBar = nullptr;
  if (!kyAeIsRibbonVisible() && !record_.suppressToolbar()) {
    const bool model = blockName && KyAeUtil::sameNoCase(KyDb::kModelSpace, blockName);
    const CString shown = model ? kyAeLoadString(KyAeRes::kStrDrawingDisplayName)
                                : CString(blockName ? blockName : L"");
    dialogBar_ = std::make_unique<CKyAeDlgBar>(record_.visMgr(), shown);
    editing.dialogBar = dialogBar_.get();
  }
  // setUp_ is still false here, so after a refusal restore takes its early exit.
  if (!kyedSetChildFrameSettings(&editing, doc)) {
    if (switched) kyedSetWindowConfig(false);
    dropDialogBar();
    return Zelv::eNotApplicable;
  }
  setUp_ = true;
  enablePaletteSets(false);
  kyAeEnableAnnoScaleStatusItem(false);
  kydbEnableConstraintParameterDragReactor(true);
  trackEntHighlightOverride(true);
  if (dialogBar_ && dialogBar_->hasWindow()) kyedMDIMetricsChanged(0, dialogBar_->height(), 0, 0);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyAeEditingWindow::restore(bool afterUndo) {
  KyApDocument* doc = record_.document();
  // The settings, view and visual style below act on the current window.
  if (!kyedGetZelvDwgView(doc) || doc != kyAeCurrentDocument() || !setUp_) {
    // setUp_ stays true when the document is merely not current, so a later call can still give
    // the window back.
    dropDialogBar();
    return Zelv::eNotApplicable;
  }
  trackEntHighlightOverride(false);
  tagChildFrmSettings now;
  if (kyedGetChildFrameSettings(&now, doc) && now.dialogBar && now.dialogBar->hasWindow()) {
    now.dialogBar->destroyWindow();
    kyedMDIMetricsChanged(0, 0, 0, 0);
  }
  dropDialogBar();
  const bool applied = kyedSetChildFrameSettings(&drawingFrame_, doc);
  setUp_ = false;
  // After an undo the window configuration, view and UCS are left alone; the frame settings and
  // visual style are put back either way.
  if (!afterUndo) {
    if (windowConfigChanged_) kyedSetWindowConfig(false);
    if (drawingViewSaved_) {
      kyedSetCurrentView(drawingView_);
      kyedSetCurrentUCS(drawingUcs_);
    }
  }
  enablePaletteSets(true);
  kyedEnableStatusBarItem(0, true);
  kydbEnableConstraintParameterDragReactor(false);
  if (drawingVisualStyle_ >= 0) kyedSetCvportVisualStyleId(drawingVisualStyle_);
  return applied ? Zelv::eOk : Zelv::eNotApplicable;
}

void KyAePaletteSets::enable(bool enable) {
  disabled_ = !enable;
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
      // Only a set that was not rolling up is marked. A second disable finds it rolled up and
      // leaves folded_ true, so enabling still unfolds it, while a set the user keeps folded stays
      // folded.
      if (!set->GetAutoRollup()) {
        set->SetAutoRollup(true);
        folded_[i] = true;
      }
      set->EnableWindow(false);
    } else {
      set->EnableWindow(true);
      if (folded_[i]) {
        set->SetAutoRollup(false);
        folded_[i] = false;
      }
    }
  }
}

void kyAeEnableAnnoScaleStatusItem(bool enable) {
  // With enable false the item is disabled only if model space is annotative: false || !true gives
  // false, while a space that is not annotative gives true.
  kyedEnableStatusBarItem(0, enable || !modelSpaceAnnotative());
}

void kyAeSetCvportRenderMode(int mode) {
  KyGsView* view = kygsGetGsView(KyAeUtil::readVarAs<short>(L"CVPORT").value_or(0), true);
  if (!view) return;
  view->setRenderMode(mode);
  kygsSetViewParameters(view, false, false, false);
}
