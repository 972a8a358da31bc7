// One document's editor state, owned by the editor-state registry. A document has editor state
// exactly while it has one of these.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <utility>

#include "ky/kyap.h"
#include "ky/kydb.h"
#include "ky/kyedview.h"

#include "ky/kyedframe.h"

#include "editor/state/KyAeDlgBar.h"
#include "editor/events/KyAeEnvironment.h"
#include "editor/state/KyAeInputContextReactor.h"
#include "editor/state/KyAeSysVarRestorers.h"
#include "editor/edit/KyElementSetMgrImp.h"
#include "presentation/KyAeDocPresentation.h"

// The presentation objects of one document, made first and deleted last.
struct KyAeDocManagers {
  explicit KyAeDocManagers(KyApDocument* doc);
  ~KyAeDocManagers();
  KyAeBConStatusModePane* statusPane;
  KyAeVisMgr* visMgr;
  KyAeActionBarMgr* actionBarMgr;
};

class KyAeDocState {
 public:
  explicit KyAeDocState(KyApDocument* doc);
  ~KyAeDocState();
  KyAeDocState(const KyAeDocState&) = delete;
  KyAeDocState& operator=(const KyAeDocState&) = delete;

  KyApDocument* document() const { return doc_; }
  KyElementSetMgrImp* elementSetMgr() const { return elementSetMgr_; }
  KyAeVisMgr* visMgr() const { return visMgr_; }
  KyAeActionBarMgr* actionBarMgr() const { return actionBarMgr_; }
  KyAeEnvironment* environment() const { return environment_; }
  KyAeInputContextReactor* inputContextReactor() const { return inputContextReactor_; }
  KyAeConstraintStatusDisplay* constraintStatusDisplay() { return &constraintStatusDisplay_; }
  KyAeAlertIconSubSelectFilter* alertIconFilter() { return &alertIconFilter_; }
  const CASysVarCAnno& annoScaleRestorer() const { return cannoScale_; }
  CASysVarCAnno& annoScaleRestorer() { return cannoScale_; }
  CASysTModeRestore& tileModeRestorer() { return tileMode_; }
  CASysVarInt& perspectiveRestorer() { return perspective_; }
  CASysVarInt& conStatusModeRestorer() { return conStatusMode_; }

  // Layers the editor thawed or switched on, with (was frozen, was off), and the layer that was
  // current; the map is kept by id so that leaving puts the layers back in a fixed order.
  std::map<KyDbObjectId, std::pair<bool, bool>>& layerStates() { return layerStates_; }
  KyDbObjectId savedLayerId() const { return savedLayerId_; }
  void setSavedLayerId(KyDbObjectId id) { savedLayerId_ = id; }
  bool alertFilterAdded() const { return alertFilterAdded_; }
  void setAlertFilterAdded(bool on) { alertFilterAdded_ = on; }
  bool suppressAuthoringPalette() const { return suppressAuthoringPalette_; }
  void setSuppressAuthoringPalette(bool on) { suppressAuthoringPalette_ = on; }
  void setSuppressDefaultContextMenu(bool on) { suppressContextMenu_ = on; }
  bool suppressToolbar() const { return suppressToolbar_; }
  void setSuppressToolbar(bool on) { suppressToolbar_ = on; }
  void setRenderMode(int mode) { renderMode_ = mode; }
  void setVisualStyleId(KyDbObjectId id) { visualStyleId_ = id; }
  bool windowConfigChanged() const { return windowConfigChanged_; }
  void setWindowConfigChanged(bool on) { windowConfigChanged_ = on; }
  // The drawing's own view and UCS while its window is the editing window.
  KyEdViewRecord& drawingView() { return drawingView_; }
  KyGeMatrix3d& drawingUcs() { return drawingUcs_; }
  bool drawingViewSaved() const { return drawingViewSaved_; }
  void setDrawingViewSaved(bool on) { drawingViewSaved_ = on; }
  int drawingVisualStyle() const { return drawingVisualStyle_; }
  void setDrawingVisualStyle(int id) { drawingVisualStyle_ = id; }
  // The drawing window's own frame settings, read when the editing window was set up.
  tagChildFrmSettings& drawingFrameSettings() { return drawingFrame_; }
  bool editingWindowSetUp() const { return editingWindow_; }
  void setEditingWindowSetUp(bool on) { editingWindow_ = on; }
  CKyAeDlgBar* dialogBar() const { return dialogBar_.get(); }
  void setDialogBar(std::unique_ptr<CKyAeDlgBar> bar) { dialogBar_ = std::move(bar); }

  bool regenPending() const { return regenPending_; }
  void setRegenPending(bool on) { regenPending_ = on; }
  double pixelSizeX() const { return pixelX_; }
  double pixelSizeY() const { return pixelY_; }
  void setPixelSize(double x, double y) {
    pixelX_ = x;
    pixelY_ = y;
  }
  KyDbObjectId undoMarkerId() const { return undoMarkerId_; }
  void setUndoMarkerId(KyDbObjectId id) { undoMarkerId_ = id; }
  // Cleared when the user answers "save" to a question of the save check: asked once a record.
  bool askBeforeSave() const { return askBeforeSave_; }
  void setAskBeforeSave(bool on) { askBeforeSave_ = on; }
  // Shows the stretch frame of one action and remembers it, or hides the remembered one (the
  // id is then not needed); see KyAeUtil::showRememberedStretchFrame.
  void showStretchFrame(KyDbObjectId actionId, bool show, bool& changed);
  KyDbObjectId stretchFrameActionId() const { return stretchFrameActionId_; }
  bool keepSystemVariables() const { return keepSysVars_; }
  void setKeepSystemVariables(bool on) { keepSysVars_ = on; }
  bool suppressDefaultContextMenu() const { return suppressContextMenu_; }
  int renderMode() const { return renderMode_; }
  KyDbObjectId visualStyleId() const { return visualStyleId_; }

 private:
  KyAeDocManagers* managers_;
  KyElementSetMgrImp* elementSetMgr_ = nullptr;
  tagChildFrmSettings drawingFrame_;
  bool editingWindow_ = false;
  std::unique_ptr<CKyAeDlgBar> dialogBar_;
  int drawingVisualStyle_ = -1;
  KyAeVisMgr* visMgr_ = nullptr;
  KyAeActionBarMgr* actionBarMgr_ = nullptr;
  KyAeEnvironment* environment_ = nullptr;
  KyAeInputContextReactor* inputContextReactor_ = nullptr;
  KyAeConstraintStatusDisplay constraintStatusDisplay_;
  AlertToolTipDisplayHelper* alertToolTip_ = nullptr;
  int renderMode_ = 0;
  KyDbObjectId savedLayerId_;
  std::map<KyDbObjectId, std::pair<bool, bool>> layerStates_;
  bool alertFilterAdded_ = false;
  KyEdViewRecord drawingView_;
  KyGeMatrix3d drawingUcs_;
  bool drawingViewSaved_ = false;
  KyArray<KyDbObjectId> highlightedIds_{0, 8};
  KyDbObjectId stretchFrameActionId_;
  bool askBeforeSave_ = true;
  bool keepSysVars_ = false;
  bool actionSetKeyword_ = false;
  bool windowConfigChanged_ = true;
  bool suppressContextMenu_ = false;
  bool suppressToolbar_ = false;
  bool suppressAuthoringPalette_ = false;
  KyString commandNotAllowedText_;
  KyApDocument::View editingView_;
  bool regenPending_ = false;
  double pixelX_ = 0.0;
  double pixelY_ = 0.0;
  KyAeBConStatusModePane* statusPane_ = nullptr;
  KyAeAlertIconSubSelectFilter alertIconFilter_;
  KyDbObjectId undoMarkerId_;
  CASysVarCAnno cannoScale_;
  CASysTModeRestore tileMode_;
  CASysVarInt perspective_;
  CASysVarInt conStatusMode_;
  KyDbObjectId visualStyleId_;
  KyApDocument* doc_;
};
