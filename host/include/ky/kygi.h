// Drawing pipeline: the runtime classes that drawing overrules and their proxies derive from.
// The pipeline itself arrives with the graphics; these classes exist now so that a module can
// register classes under them.
#pragma once

#include "ky/kyrx.h"

class KY_HOST_API KyGiDrawableOverrule : public KyRxObject {
  KY_RX_DECLARE_MEMBERS(KyGiDrawableOverrule);
  ~KyGiDrawableOverrule() override;
};

class KY_HOST_API KyGiSubEntityTraits : public KyRxObject {
  KY_RX_DECLARE_MEMBERS(KyGiSubEntityTraits);
  ~KyGiSubEntityTraits() override;
};

class KY_HOST_API KyGiWorldDraw : public KyRxObject {
  KY_RX_DECLARE_MEMBERS(KyGiWorldDraw);
  ~KyGiWorldDraw() override;
};

class KY_HOST_API KyGiViewportDraw : public KyGiWorldDraw {
  KY_RX_DECLARE_MEMBERS(KyGiViewportDraw);
  ~KyGiViewportDraw() override;
};

// ---- Visual styles and graphics views ---------------------------------------------------------

// Visual styles of a viewport, by id.
namespace KyGiVisualStyle {
constexpr int k2dWireframe = 0;
constexpr int kWireframe = 1;
constexpr int kHidden = 2;
constexpr int kRealistic = 3;
constexpr int kConceptual = 4;
}  // namespace KyGiVisualStyle

// The status answered by KyVSUtil::isCvpVS2dType when the current viewport is not 2-D.
constexpr int kKyVSNot2d = 20067;

class KY_HOST_API KyVSUtil {
 public:
  // 0 when the current viewport shows the 2-D wireframe style, kKyVSNot2d when it shows another,
  // eNoDatabase without a document.
  static int isCvpVS2dType();
  // Gives the current viewport the 2-D wireframe style; 0, or eNoDatabase without a document.
  static int setCvpVS2d();
};

class KyApDocument;
// The current viewport's visual-style id, of the document given or the current one; -1 without
// a document.
KY_HOST_API int kyedGetCvportVisualStyleId(KyApDocument* doc = nullptr);
// 0, eInvalidInput (nothing changed) for an unknown id, eNoDatabase without a document.
KY_HOST_API int kyedSetCvportVisualStyleId(int id, KyApDocument* doc = nullptr);

// The graphics view of a viewport.
class KY_HOST_API KyGsView {
 public:
  int renderMode() const { return renderMode_; }
  void setRenderMode(int mode) { renderMode_ = mode; }
  int viewport() const { return viewport_; }
  int parameterUpdates() const { return updates_; }  // kygsSetViewParameters calls

  explicit KyGsView(int viewport) : viewport_(viewport) {}
  void noteParametersSet() { ++updates_; }

 private:
  int viewport_;
  int renderMode_ = 0;
  int updates_ = 0;
};

// The current document's graphics view of the viewport numbered as CVPORT numbers them; made
// when asked for with create. Null without a document, for a viewport number below 1, or when
// none exists and create is false.
KY_HOST_API KyGsView* kygsGetGsView(int viewportNumber, bool create);
// Applies a view's parameters (its render mode) to the viewport. 0, or eNullObjectPointer.
KY_HOST_API int kygsSetViewParameters(KyGsView* view, bool regenerate, bool rescale, bool syncUcs);
