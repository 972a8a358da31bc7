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
// records back would leave the entities naming their old owners. The entities of a list name
// their owner through the list's cell (KyDbOwnerCell), and the records exchange cells with their
// lists: the exchange is its own reverse, so it is recorded once and replayed once each way,
// whatever the images around it, and costs the same whatever the lists hold.
void exchangeOwners(KyDbDatabase* db, KyDbObjectId a, KyDbObjectId b) {
  auto* ra = kydbi::peekAs<KyDbBlockTableRecord>(a);
  auto* rb = kydbi::peekAs<KyDbBlockTableRecord>(b);
  if (ra && rb) Access::exchangeCells(ra, rb);
  kydbHostUndoController(db)->recordRevert(L"block owners",
                                           [db, a, b] { exchangeOwners(db, a, b); });
}

// Has every entity of the record's list name its cell, so that the exchange carries them all;
// once done, appends keep it so and only a list of another log (a file, an undone swap) undoes it.
void completeCell(KyDbBlockTableRecord* r) {
  KyDbOwnerCell* c = Access::cell(r);
  if (!c || c->complete) return;
  for (const KyDbObjectId& e : Access::entities(r))
    if (e.stub()) e.stub()->owner.setCell(c);
  c->complete = true;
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
  completeCell(ra.object());
  completeCell(rb.object());
  ra->assertWriteEnabled();
  rb->assertWriteEnabled();
  Access::swapEntities(ra, rb);
  std::swap(Access::comments(ra), Access::comments(rb));
  std::swap(KyDbOpenAccess::implOf(ra).xdata, KyDbOpenAccess::implOf(rb).xdata);
  exchangeOwners(a.database(), a, b);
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
