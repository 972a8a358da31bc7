// The editing window of one document: the drawing window switched to the editor's frame
// settings, view and dialog bar, and given back. Only the document's own window is touched, and
// only while it is the current one; a document that is not current only loses its dialog bar.
#pragma once

#include <memory>

#include "ky/kyap.h"
#include "ky/kydb.h"
#include "ky/kyedframe.h"
#include "ky/kyedview.h"

#include "editor/state/KyAeDlgBar.h"

class KyAeDocState;

class KyAeEditingWindow {
 public:
  explicit KyAeEditingWindow(KyAeDocState& record) : record_(record) {}
  KyAeEditingWindow(const KyAeEditingWindow&) = delete;
  KyAeEditingWindow& operator=(const KyAeEditingWindow&) = delete;

  // Setting up twice keeps the drawing's settings from the first.
  [[nodiscard]] Zelv::ErrorStatus setUp(const wchar_t* blockName, bool afterUndo);
  [[nodiscard]] Zelv::ErrorStatus restore(bool afterUndo);
  // The record's dialog bar goes with its window; nothing else owns it.
  void dropDialogBar();

  bool isSetUp() const { return setUp_; }
  CKyAeDlgBar* dialogBar() const { return dialogBar_.get(); }
  // The drawing window's own frame settings, view, UCS and visual style, read at the set-up.
  const tagChildFrmSettings& drawingFrameSettings() const { return drawingFrame_; }
  const KyEdViewRecord& drawingView() const { return drawingView_; }
  const KyGeMatrix3d& drawingUcs() const { return drawingUcs_; }
  bool drawingViewSaved() const { return drawingViewSaved_; }
  int drawingVisualStyle() const { return drawingVisualStyle_; }

 private:
  KyAeDocState& record_;
  tagChildFrmSettings drawingFrame_;
  bool setUp_ = false;
  std::unique_ptr<CKyAeDlgBar> dialogBar_;
  KyEdViewRecord drawingView_;
  KyGeMatrix3d drawingUcs_;
  bool drawingViewSaved_ = false;
  int drawingVisualStyle_ = -1;
  bool windowConfigChanged_ = true;
};

// The two palette sets the editor disables while an editing window is current, and whether it
// folded them; application-wide, held by the registry.
class KyAePaletteSets {
 public:
  void enable(bool enable);
  bool disabled() const { return disabled_; }

 private:
  bool folded_[2] = {false, false};
  bool disabled_ = false;
};

// Status-bar item 0 (the annotation scale) is enabled, or left to whether model space is
// annotative.
void kyAeEnableAnnoScaleStatusItem(bool enable);
// The render mode of the current viewport's graphics view.
void kyAeSetCvportRenderMode(int mode);
