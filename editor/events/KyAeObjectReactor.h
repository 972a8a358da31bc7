// Attached to each document's undo marker: every read-back of the marker by UNDO or REDO
// replays the editor state it carries.
#pragma once

#include "ky/kydb.h"

class KyAeObjectReactor : public KyDbObjectReactor {
 public:
  void modifyUndone(const KyDbObject* obj) override;
};
