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
