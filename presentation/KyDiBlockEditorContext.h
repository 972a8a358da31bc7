// The dynamic-input context "BLOCKEDITOR", registered in the host's context manager so that
// the block editor's dynamic input has a context of its own.
#pragma once

#include "ky/kydi.h"

class KyDiBlockEditorContext : public KyDiContext {
  KY_RX_DECLARE_MEMBERS(KyDiBlockEditorContext);

 public:
  static KyRxObject* pseudoConstructor() { return new KyDiBlockEditorContext; }
};
