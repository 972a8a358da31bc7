// The filer base and the memory filer.
#include "db/KyDbInternal.h"

KyDbDwgFiler::~KyDbDwgFiler() = default;

// The first error wins: once the status is not eOk, later calls change neither the status nor the
// text, so a follow-on message cannot hide the failure that came first.
void KyDbDwgFiler::setError(Zelv::ErrorStatus es, const std::wstring& text) {
  if (status_ != Zelv::eOk) return;
  status_ = es;
  error_ = text;
}

// Reads through the filer's own readInt32, then checks the range. Each failure leaves *n at 0, so
// a caller that loops up to the count reads no items. With max 10, a filed 10 passes, while 11 or
// -1 gives eBadDwgFile.
Zelv::ErrorStatus KyDbDwgFiler::readCount(std::int32_t* n, std::int32_t max) {
  std::int32_t v = 0;
  Zelv::ErrorStatus es = readInt32(&v);
  if (es != Zelv::eOk) {
    *n = 0;
    return es;
  }
  if (v < 0 || v > max) {
    *n = 0;
    setError(Zelv::eBadDwgFile, L"expected a count from 0 to " + std::to_wstring(max) +
                                    L", found " + std::to_wstring(v));
    return status_;
  }
  *n = v;
  return Zelv::eOk;
}

namespace kydbi {

// Keeps the order of ids. An id without a stub counts as live here, so null ids stay in the
// result.
std::vector<KyDbObjectId> liveIds(std::span<const KyDbObjectId> ids, bool includeErased) {
  std::vector<KyDbObjectId> v;
  v.reserve(ids.size());
  KyDbErasedTest erased;
  for (const KyDbObjectId& id : ids)
    if (includeErased || !erased(id)) v.push_back(id);
  return v;
}

Zelv::ErrorStatus writeOwnedIds(KyDbDwgFiler* f, std::span<const KyDbObjectId> ids,
                                const char* countName) {
  // The undo history keeps erased members in place, so that an undone erase finds its member.
  const bool all = f->filerType() == KyDb::kUndoFiler;
  KyDbErasedTest erased;
  // The count is filed ahead of the ids, so the members are walked twice with the same test. Of
  // three members with one erased, the undo filer gets 3 and three ids, another filer 2 and two
  // ids.
  std::int32_t n = 0;
  for (const KyDbObjectId& id : ids)
    if (all || !erased(id)) ++n;
  f->setFieldName(countName);
  f->writeInt32(n);
  for (const KyDbObjectId& id : ids)
    if (all || !erased(id)) f->writeHardOwnershipId(id);
  return f->filerStatus();
}

// The null test counts only while the filer is sound; after a failed read the earlier error
// stands.
void readOwnedId(KyDbDwgFiler* f, KyDbObjectId& id, const wchar_t* what) {
  f->readHardOwnershipId(&id);
  if (f->filerStatus() == Zelv::eOk && id.isNull())
    f->setError(Zelv::eBadDwgFile,
                L"expected the handle of " + std::wstring(what) + L", found a null handle");
}

Zelv::ErrorStatus readOwnedIds(KyDbDwgFiler* f, std::vector<KyDbObjectId>& ids,
                               const char* countName, std::int32_t max, const char* itemName,
                               const wchar_t* what) {
  return readList(f, ids, countName, max, [&](KyDbObjectId& id) {
    if (itemName) f->setFieldName(itemName);
    readOwnedId(f, id, what);
  });
}

}  // namespace kydbi

// Each write appends one value under its own type, and take hands values back in that order, so
// reads must mirror the writes in both type and order.
#define KY_MEMORY_WRITE(NAME, TYPE)                              \
  Zelv::ErrorStatus KyDbMemoryFiler::NAME(TYPE v) {              \
    if (status_ != Zelv::eOk) return status_;                    \
    values_.push_back(KyDbFiledValue{KyDbFiledValue::Value(v)}); \
    return Zelv::eOk;                                            \
  }

KY_MEMORY_WRITE(writeBool, bool)
KY_MEMORY_WRITE(writeInt16, short)
KY_MEMORY_WRITE(writeInt32, std::int32_t)
KY_MEMORY_WRITE(writeDouble, double)
KY_MEMORY_WRITE(writeString, const std::wstring&)
KY_MEMORY_WRITE(writePoint3d, const KyGePoint3d&)
KY_MEMORY_WRITE(writePoint2d, const KyGePoint2d&)
KY_MEMORY_WRITE(writeVector3d, const KyGeVector3d&)
KY_MEMORY_WRITE(writeId, KyDbObjectId)

template <class T>
Zelv::ErrorStatus KyDbMemoryFiler::take(T* out) {
  if (status_ != Zelv::eOk) return status_;
  if (pos_ >= values_.size()) {
    setError(Zelv::eFilerError, L"read past the end of the filed values");
    return status_;
  }
  // There is no conversion between types: a value filed by writeInt16 is refused by readInt32.
  const T* v = std::get_if<T>(&values_[pos_].v);
  if (!v) {
    setError(Zelv::eFilerError, L"filed value of another type");
    return status_;
  }
  *out = *v;
  // The position moves only after a value was handed out; a failed take leaves *out untouched.
  ++pos_;
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbMemoryFiler::readBool(bool* v) {
  return take(v);
}
Zelv::ErrorStatus KyDbMemoryFiler::readInt16(short* v) {
  return take(v);
}
Zelv::ErrorStatus KyDbMemoryFiler::readInt32(std::int32_t* v) {
  return take(v);
}
Zelv::ErrorStatus KyDbMemoryFiler::readDouble(double* v) {
  return take(v);
}
Zelv::ErrorStatus KyDbMemoryFiler::readString(std::wstring* v) {
  return take(v);
}
Zelv::ErrorStatus KyDbMemoryFiler::readPoint3d(KyGePoint3d* v) {
  return take(v);
}
Zelv::ErrorStatus KyDbMemoryFiler::readPoint2d(KyGePoint2d* v) {
  return take(v);
}
Zelv::ErrorStatus KyDbMemoryFiler::readVector3d(KyGeVector3d* v) {
  return take(v);
}
// kydbi::XlateFiler overrides this read to hand ids back translated.
Zelv::ErrorStatus KyDbMemoryFiler::readId(KyDbObjectId* id) {
  return take(id);
}
