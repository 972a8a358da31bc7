// One document's editor state, owned by the editor-state registry. A document has editor state
// exactly while it has one of these.
#pragma once

#include <memory>

#include "ky/kyap.h"
#include "ky/kydb.h"

#include "editor/edit/KyElementSetMgrImp.h"
#include "editor/events/KyAeEnvironment.h"
#include "editor/state/KyAeDisplayState.h"
#include "editor/state/KyAeDrawingSaveSwap.h"
#include "editor/state/KyAeEditingWindow.h"
#include "editor/state/KyAeInputContextReactor.h"
#include "editor/state/KyAeSysVarRestorers.h"
#include "presentation/KyAeDocPresentation.h"

// The presentation objects of one document, made first and deleted last.
struct KyAeDocManagers {
  explicit KyAeDocManagers(KyApDocument* doc);
  std::unique_ptr<KyAeBConStatusModePane> statusPane;
  std::unique_ptr<KyAeVisMgr> visMgr;
  std::unique_ptr<KyAeActionBarMgr> actionBarMgr;
};

class KyAeDocState {
 public:
  explicit KyAeDocState(KyApDocument* doc);
  ~KyAeDocState();
  KyAeDocState(const KyAeDocState&) = delete;
  KyAeDocState& operator=(const KyAeDocState&) = delete;

  KyApDocument* document() const { return doc_; }
  KyElementSetMgrImp* elementSetMgr() const { return elementSetMgr_.get(); }
  // The edit state while it holds a block; null otherwise.
  KyElementSetMgrImp* edit() const {
    return elementSetMgr_ && elementSetMgr_->editing() ? elementSetMgr_.get() : nullptr;
  }
  KyAeVisMgr* visMgr() const { return managers_->visMgr.get(); }
  KyAeActionBarMgr* actionBarMgr() const { return managers_->actionBarMgr.get(); }
  KyAeEnvironment* environment() const { return environment_.get(); }
  // What outlives a record whose environment another module holds: the environment, what was
  // set through it and the document's undo marker, handed to the record made in its place.
  struct Handover {
    std::unique_ptr<KyAeEnvironment> environment;
    bool suppressAuthoringPalette = false, suppressToolbar = false;
    KyDbObjectId undoMarkerId;
  };
  Handover releaseEnvironment() {
    return {std::move(environment_), suppressAuthoringPalette_, suppressToolbar_, undoMarkerId_};
  }
  void adoptEnvironment(Handover held) {
    environment_ = std::move(held.environment);
    suppressAuthoringPalette_ = held.suppressAuthoringPalette;
    suppressToolbar_ = held.suppressToolbar;
    undoMarkerId_ = held.undoMarkerId;
  }
  KyAeInputContextReactor* inputContextReactor() const { return inputContextReactor_.get(); }
  KyAeConstraintStatusDisplay* constraintStatusDisplay() { return &constraintStatusDisplay_; }
  KyAeAlertIconSubSelectFilter* alertIconFilter() { return &alertIconFilter_; }

  // The components of the record, each acting on this record's document.
  KyAeDisplayState& displayState() { return displayState_; }
  KyAeEditingWindow& editingWindow() { return editingWindow_; }
  KyAeDrawingSaveSwap& drawingSaveSwap() { return drawingSaveSwap_; }

  const CASysVarCAnno& annoScaleRestorer() const { return cannoScale_; }
  CASysVarCAnno& annoScaleRestorer() { return cannoScale_; }
  CASysTModeRestore& tileModeRestorer() { return tileMode_; }
  CASysVarInt& perspectiveRestorer() { return perspective_; }
  CASysVarInt& conStatusModeRestorer() { return conStatusMode_; }

  bool alertFilterAdded() const { return alertFilterAdded_; }
  void setAlertFilterAdded(bool on) { alertFilterAdded_ = on; }
  bool suppressAuthoringPalette() const { return suppressAuthoringPalette_; }
  void setSuppressAuthoringPalette(bool on) { suppressAuthoringPalette_ = on; }
  bool suppressToolbar() const { return suppressToolbar_; }
  void setSuppressToolbar(bool on) { suppressToolbar_ = on; }
  // The render mode of the current viewport when the record was made for the current document.
  int renderMode() const { return renderMode_; }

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
  bool keepSystemVariables() const { return keepSysVars_; }
  void setKeepSystemVariables(bool on) { keepSysVars_ = on; }

 private:
  KyApDocument* doc_;
  std::unique_ptr<KyAeDocManagers> managers_;
  CASysVarCAnno cannoScale_;
  CASysTModeRestore tileMode_;
  CASysVarInt perspective_;
  CASysVarInt conStatusMode_;
  std::unique_ptr<KyElementSetMgrImp> elementSetMgr_;
  std::unique_ptr<KyAeEnvironment> environment_;
  std::unique_ptr<KyAeInputContextReactor> inputContextReactor_;
  std::unique_ptr<AlertToolTipDisplayHelper> alertToolTip_;
  KyAeConstraintStatusDisplay constraintStatusDisplay_;
  KyAeAlertIconSubSelectFilter alertIconFilter_;
  KyAeDisplayState displayState_{*this};
  KyAeEditingWindow editingWindow_{*this};
  KyAeDrawingSaveSwap drawingSaveSwap_{*this};
  int renderMode_ = 0;
  bool alertFilterAdded_ = false;
  bool askBeforeSave_ = true;
  bool keepSysVars_ = false;
  bool suppressToolbar_ = false;
  bool suppressAuthoringPalette_ = false;
  bool regenPending_ = false;
  double pixelX_ = 0.0;
  double pixelY_ = 0.0;
  KyDbObjectId undoMarkerId_;
};
