// Drawing: the runtime classes that drawing overrules and their proxies derive from, the visual
// styles of a viewport, and its graphics view and model. The four runtime classes have no
// members of their own and the host draws nothing through them: they are registered at host
// start so that a module can register its classes under them.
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

// The graphics view of a viewport; the host makes one per viewport (kygsGetGsView).
class KY_HOST_API KyGsView {
 public:
  int renderMode() const { return renderMode_; }
  void setRenderMode(int mode) { renderMode_ = mode; }
  int viewport() const { return viewport_; }

 private:
  explicit KyGsView(int viewport) : viewport_(viewport) {}
  int viewport_;
  int renderMode_ = 0;
  int updates_ = 0;
  friend struct KyGsViewAccess;
};

// The current document's graphics view of the viewport numbered as CVPORT numbers them; made
// when asked for with create. Null without a document, for a viewport number below 1, or when
// none exists and create is false.
KY_HOST_API KyGsView* kygsGetGsView(int viewportNumber, bool create);
// Applies a view's parameters (its render mode) to the viewport. 0, or eNullObjectPointer.
KY_HOST_API int kygsSetViewParameters(KyGsView* view, bool regenerate, bool rescale, bool syncUcs);

// The graphics model of a drawing shown in a document window: the host's cache of what it drew
// there. Invalidating it makes the next display draw everything again.
class KY_HOST_API KyGsModel {
 public:
  void invalidate();  // all of it; one event line

 private:
  int invalidations_ = 0;
  friend struct KyGsModelAccess;
};

class KyDbDatabase;
// The model of a database that a document shows; null for a database of no document.
KY_HOST_API KyGsModel* kygsGetGsModel(const KyDbDatabase* db);
// The graphics system's current model: the current document's; null without a document.
KY_HOST_API KyGsModel* kygsCurrentGsModel();
