/*
 * Hangs one extension object on the block reference class while the host runs. Its queries answer
 * with an empty list or the reference's own record, and its two changing calls check for null ids
 * and post a host event without touching the drawing.
 */
#include "ky/kydbblockrep.h"

#include "ky/kydbents.h"
#include "kyhost/kyhost.h"

KY_RX_DEFINE_MEMBERS(KyDbBlockRepresentation)

Zelv::ErrorStatus KyDbBlockRepresentation::getRepresentations(KyDbObjectId,
                                                              KyDbObjectIdArray& ids) const {
  ids.setLogicalLength(0);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbBlockRepresentation::refreshAllRepresentations(KyDbObjectId block) {
  if (block.isNull()) return Zelv::eNullObjectId;
  kyHostEvent(L"KyDbBlockRepresentation.refreshAllRepresentations " + block.handle().toString());
  return Zelv::eOk;
}

KyDbObjectId KyDbBlockRepresentation::originalBlockTableRecord(KyDbObjectId refId) const {
  // A reference that cannot be opened for read gives a null id, with no other sign of the failure.
  KyDbObjectPointer<KyDbBlockReference> ref(refId, KyDb::kForRead);
  return ref.openStatus() == Zelv::eOk ? ref->blockTableRecord() : KyDbObjectId();
}

Zelv::ErrorStatus KyDbBlockRepresentation::copyRepresentation(KyDbObjectId from, KyDbObjectId to) {
  if (from.isNull() || to.isNull()) return Zelv::eNullObjectId;
  kyHostEvent(L"KyDbBlockRepresentation.copyRepresentation " + from.handle().toString() + L" " +
              to.handle().toString());
  return Zelv::eOk;
}

namespace {

KyDbBlockRepresentation* gExtension = nullptr;

void repInit() {
  KyDbBlockRepresentation::gpDesc =
      newKyRxClass(L"KyDbBlockRepresentation", L"KyRxObject", 0, 0, 0, nullptr, nullptr, nullptr);
  kyrxBuildClassHierarchy();
  // Created after the class descriptor exists, because addX below files the object under that
  // descriptor.
  gExtension = new KyDbBlockRepresentation;
  KyDbBlockReference::desc()->addX(KyDbBlockRepresentation::desc(), gExtension);
}

void repTerm() {
  // The extension leaves the class before it is deleted, so the class holds no pointer to a freed
  // object. The descriptor goes last, since delX needs it as the key.
  if (KyDbBlockRepresentation::gpDesc && KyDbBlockReference::desc())
    KyDbBlockReference::desc()->delX(KyDbBlockRepresentation::gpDesc);
  delete gExtension;
  gExtension = nullptr;
  if (KyDbBlockRepresentation::gpDesc) deleteKyRxClass(KyDbBlockRepresentation::gpDesc);
  KyDbBlockRepresentation::gpDesc = nullptr;
}

// After the block elements, before the editor's documents.
KyHostSubsystemRegistrar gRepSubsystem({"db-rep", 23, &repInit, nullptr, nullptr, nullptr,
                                        &repTerm});

}  // namespace
