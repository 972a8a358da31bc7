// The display overrule of the block editor and its three drawing proxies, registered with the
// module's classes; the overrule is never switched on, so the host draws every entity itself.
#pragma once

#include "ky/kygi.h"

class KyAeDrawableOverrule : public KyGiDrawableOverrule {
  KY_RX_DECLARE_MEMBERS(KyAeDrawableOverrule);

 public:
  static KyRxObject* pseudoConstructor() { return new KyAeDrawableOverrule; }
};

class KyAeSubEntityTraitsOverrule : public KyGiSubEntityTraits {
  KY_RX_DECLARE_MEMBERS(KyAeSubEntityTraitsOverrule);
};

class KyAeWorldDrawOverrule : public KyGiWorldDraw {
  KY_RX_DECLARE_MEMBERS(KyAeWorldDrawOverrule);
};

class KyAeViewportDrawOverrule : public KyGiViewportDraw {
  KY_RX_DECLARE_MEMBERS(KyAeViewportDrawOverrule);
};

// The module's one overrule instance (a load-time global).
KyAeDrawableOverrule& kyAeDrawableOverrule();
