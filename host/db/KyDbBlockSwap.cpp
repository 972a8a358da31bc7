// The block swap and the copy of a block's own data (decisions in ky/kydbswap.h).
#include "kyhost/kydbfault.h"
#include "ky/kydbswap.h"

#include <utility>

#include "db/KyDbInternal.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kydbundoctl.h"

namespace {

using Access = KyDbBlockRecordAccess;

// Owners live beside the objects, not in their filed state, so an undo that reads the two
// records back would leave the entities naming their old owners: this puts each entity under
// the record that lists it, and records itself again so that the reverse step does the same.
// It is recorded on both sides of the records' images, since a replay runs from the last
// record to the first and it must run after the images have been read back, either way.
// Before the swap itself there is nothing to adopt: the swap's own adoption covers every entity
// of both lists.
void adoptListedEntities(KyDbDatabase* db, KyDbObjectId a, KyDbObjectId b, bool adopt = true) {
  for (KyDbObjectId id : {a, b}) {
    auto* rec = kydbi::peekAs<KyDbBlockTableRecord>(id);
    if (!adopt || !rec || !id.stub()) continue;
    for (const KyDbObjectId& e : Access::entities(rec))
      if (e.stub()) e.stub()->owner = id.stub();
  }
  kydbHostUndoController(db)->recordRevert(L"block owners",
                                           [db, a, b] { adoptListedEntities(db, a, b); });
}

// The checks both functions share; on success both records are open (first as firstMode,
// second for write) and the caller closes them.
Zelv::ErrorStatus openPair(KyDbObjectId first, KyDb::OpenMode firstMode, KyDbObjectId second,
                           KyDbObjectPointer<KyDbBlockTableRecord>& p,
                           KyDbObjectPointer<KyDbBlockTableRecord>& q) {
  if (first.isNull() || second.isNull()) return Zelv::eNullObjectId;
  if (!first.isValid() || !second.isValid()) return Zelv::eInvalidInput;
  if (first == second || first.database() != second.database()) return Zelv::eInvalidInput;
  if (!first.objectClass()->isDerivedFrom(KyDbBlockTableRecord::desc()) ||
      !second.objectClass()->isDerivedFrom(KyDbBlockTableRecord::desc()))
    return Zelv::eWrongObjectType;
  if (first.isErased() || second.isErased()) return Zelv::eWasErased;
  if (Zelv::ErrorStatus es = p.open(first, firstMode); es != Zelv::eOk) return es;
  if (Zelv::ErrorStatus es = q.open(second, KyDb::kForWrite); es != Zelv::eOk) {
    p.close();
    return es;
  }
  if (p->isFromExternalReference() || q->isFromExternalReference()) {
    p.close();
    q.close();
    return Zelv::eInvalidInput;
  }
  return Zelv::eOk;
}

}  // namespace

Zelv::ErrorStatus kydbSwapBlockEntities(KyDbObjectId a, KyDbObjectId b) {
  if (kydbHostFaultFires(KyDbHostStep::kSwapBlockEntities)) return Zelv::eWasOpenForWrite;
  KyDbObjectPointer<KyDbBlockTableRecord> ra, rb;
  if (Zelv::ErrorStatus es = openPair(a, KyDb::kForWrite, b, ra, rb); es != Zelv::eOk) return es;
  KyDbDatabase* db = a.database();
  adoptListedEntities(db, a, b, false);  // runs last on undo
  ra->assertWriteEnabled();
  rb->assertWriteEnabled();
  Access::swapEntities(ra, rb);
  std::swap(Access::comments(ra), Access::comments(rb));
  std::swap(KyDbOpenAccess::implOf(ra).xdata, KyDbOpenAccess::implOf(rb).xdata);
  adoptListedEntities(db, a, b);  // the swap's own ownership, and the first on undo
  return Zelv::eOk;
}

Zelv::ErrorStatus kydbCopyBlockData(KyDbObjectId src, KyDbObjectId dst) {
  KyDbObjectPointer<KyDbBlockTableRecord> from, to;
  if (Zelv::ErrorStatus es = openPair(src, KyDb::kForRead, dst, from, to); es != Zelv::eOk)
    return es;
  to->assertWriteEnabled();
  Access::comments(to) = from->comments();
  KyDbOpenAccess::implOf(to).xdata = KyDbOpenAccess::implOf(from).xdata;
  return Zelv::eOk;
}
