// Runtime classes of the drawing pipeline.
#include "ky/kygi.h"

// Defines and registers the runtime class data of four drawing classes. KyGiViewportDraw is
// registered under KyGiWorldDraw, after it; the others sit directly under KyRxObject.
KY_RX_DEFINE_MEMBERS(KyGiDrawableOverrule);
KY_RX_DEFINE_MEMBERS(KyGiSubEntityTraits);
KY_RX_DEFINE_MEMBERS(KyGiWorldDraw);
KY_RX_DEFINE_MEMBERS(KyGiViewportDraw);
KY_RX_REGISTER(KyGiDrawableOverrule, KyRxObject);
KY_RX_REGISTER(KyGiSubEntityTraits, KyRxObject);
KY_RX_REGISTER(KyGiWorldDraw, KyRxObject);
KY_RX_REGISTER(KyGiViewportDraw, KyGiWorldDraw);

KyGiDrawableOverrule::~KyGiDrawableOverrule() = default;
KyGiSubEntityTraits::~KyGiSubEntityTraits() = default;
KyGiWorldDraw::~KyGiWorldDraw() = default;
KyGiViewportDraw::~KyGiViewportDraw() = default;
