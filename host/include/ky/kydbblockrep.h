// The protocol extension of block references for dynamic blocks: which anonymous blocks stand
// for the dynamic references of a block.
#pragma once

#include "ky/kydb.h"
#include "ky/kyrx.h"

// Attached to KyDbBlockReference's class while the host runs. The stand-in has no dynamic
// references, so its extension gives every block no representation; another extension may be
// attached in its place (addX answers the one it replaces).
class KY_HOST_API KyDbBlockRepresentation : public KyRxObject {
  KY_RX_DECLARE_MEMBERS(KyDbBlockRepresentation);

 public:
  // The representation blocks of a block; empty, with 0, for a block without any.
  virtual Zelv::ErrorStatus getRepresentations(KyDbObjectId block, KyDbObjectIdArray& ids) const;
  // Brings every representation of the block up to date. Recorder:
  // "KyDbBlockRepresentation.refreshAllRepresentations <block handle>"; 16 for a null id.
  virtual Zelv::ErrorStatus refreshAllRepresentations(KyDbObjectId block);
  // The block a reference stands for: its own block, since no reference is a representation.
  // Null for an id that is not a block reference.
  virtual KyDbObjectId originalBlockTableRecord(KyDbObjectId refId) const;
  // Gives `to` the representation of `from`. Recorder:
  // "KyDbBlockRepresentation.copyRepresentation <from handle> <to handle>"; 16 for a null id.
  virtual Zelv::ErrorStatus copyRepresentation(KyDbObjectId from, KyDbObjectId to);
};
