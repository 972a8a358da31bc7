// Subentity paths and compound object ids.
#include "ky/kydbents.h"
#include "ky/kydbsubent.h"
#include "ky/kydbsymtb.h"

// Addresses geometry by arrays of object ids. A full subentity path pairs such an array with a
// subentity id and takes its last element as the entity. A compound id uses the array to name an
// entity through the block references that contain it, outermost first. The path constructors take
// ids as given, while setFullPath checks the whole chain before storing it.
KyDbFullSubentPath::KyDbFullSubentPath(KyDbObjectId entity, KyDb::SubentType type,
                                       std::int64_t index)
    : sub_(type, index) {
  ids_.append(entity);
}

KyDbFullSubentPath::KyDbFullSubentPath(KyDbObjectId entity, const KyDbSubentId& id) : sub_(id) {
  ids_.append(entity);
}

KyDbFullSubentPath::KyDbFullSubentPath(const KyDbObjectIdArray& ids, const KyDbSubentId& id)
    : ids_(ids), sub_(id) {}

// An empty array, which the array constructor accepts, yields a null id.
KyDbObjectId KyDbFullSubentPath::entityId() const {
  return ids_.isEmpty() ? KyDbObjectId() : ids_[ids_.length() - 1];
}

namespace {

// Order counts: {A, B} differs from {B, A}. Two empty arrays are equal.
bool sameIds(const KyDbObjectIdArray& a, const KyDbObjectIdArray& b) {
  if (a.length() != b.length()) return false;
  for (int i = 0; i < a.length(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

bool KyDbFullSubentPath::operator==(const KyDbFullSubentPath& o) const {
  return sub_ == o.sub_ && sameIds(ids_, o.ids_);
}

Zelv::ErrorStatus KyDbCompoundObjectId::setFullPath(const KyDbObjectIdArray& ids,
                                                    KyDbDatabase* db) {
  if (ids.isEmpty()) return Zelv::eNullObjectId;
  for (int i = 0; i < ids.length(); ++i)
    if (ids[i].isNull()) return Zelv::eNullObjectId;
  // A null db skips this test, so the ids' database is then not compared.
  if (db) {
    for (int i = 0; i < ids.length(); ++i)
      if (ids[i].database() != db) return Zelv::eWrongObjectType;
  }
  // Each id lies in the block of the reference before it.
  for (int i = 0; i + 1 < ids.length(); ++i) {
    // Ids A, B, C are checked as the pairs A-B and B-C, so all but the last must open as block
    // references. A single id forms no pair and is accepted without being opened.
    KyDbObjectPointer<KyDbBlockReference> ref(ids[i], KyDb::kForRead);
    KyDbObjectPointer<KyDbEntity> next(ids[i + 1], KyDb::kForRead);
    if (ref.openStatus() != Zelv::eOk || next.openStatus() != Zelv::eOk ||
        next->blockId() != ref->blockTableRecord())
      return Zelv::eAmbiguousInput;
  }
  // Reached only after all checks, so a refused call keeps the previous path.
  path_ = ids;
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbCompoundObjectId::getFullPath(KyDbObjectIdArray& ids) const {
  ids = path_;
  return Zelv::eOk;
}

KyDbObjectId KyDbCompoundObjectId::leafId() const {
  return path_.isEmpty() ? KyDbObjectId() : path_[path_.length() - 1];
}

KyDbObjectId KyDbCompoundObjectId::topId() const {
  return path_.isEmpty() ? KyDbObjectId() : path_[0];
}

bool KyDbCompoundObjectId::operator==(const KyDbCompoundObjectId& o) const {
  return sameIds(path_, o.path_);
}
