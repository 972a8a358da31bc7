// The dynamic-input context "BLOCKEDITOR". Its properties and reactors arrive with the
// dynamic-input feature; until then it only stands in the host's context manager.
#pragma once

#include "ky/kydi.h"

class KyDiBlockEditorContext : public KyDiContext {
  KY_RX_DECLARE_MEMBERS(KyDiBlockEditorContext);

 public:
  static KyRxObject* pseudoConstructor() { return new KyDiBlockEditorContext; }
};
