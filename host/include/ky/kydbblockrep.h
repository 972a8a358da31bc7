// The protocol extension of block references for dynamic blocks: which anonymous blocks stand
// for the dynamic references of a block.
#pragma once

#include "ky/kydb.h"
#include "ky/kyrx.h"

// Attached to KyDbBlockReference's class while the host runs. The stand-in has no dynamic
// references yet, so its extension gives every block no representation; a test may attach its
// own (addX answers the one it replaces).
class KY_HOST_API KyDbBlockRepresentation : public KyRxObject {
  KY_RX_DECLARE_MEMBERS(KyDbBlockRepresentation);

 public:
  // The representation blocks of a block; empty, with 0, for a block without any.
  virtual Zelv::ErrorStatus getRepresentations(KyDbObjectId block, KyDbObjectIdArray& ids) const;
};
