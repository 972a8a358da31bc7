// The undo marker: one erased database object per edited document that carries the editor's
// state through the host's undo stream. Its fields, filing and replay arrive with the undo
// marker's feature; now it exists as a runtime class of the module.
#pragma once

#include "ky/kydb.h"

class KyAeEditorObj : public KyDbObject {
  KY_RX_DECLARE_MEMBERS(KyAeEditorObj);

 public:
  static KyRxObject* pseudoConstructor() { return new KyAeEditorObj; }
  // "KyAeEditorObj" under KyDbObject, with the DXF name "KYAECUSTOBJ".
  static void registerClass();
  static void removeClass();
};
