// Filers: the one path by which an object's persistent fields are written and read back.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "ky/kydb.h"

// Every read answers eOk or the filer's error; after the first error every call answers it too,
// so a dwgInFields may read on and check the status at its end.
class KY_HOST_API KyDbDwgFiler : public KyRxObject {
 public:
  ~KyDbDwgFiler() override;
  virtual KyDb::FilerType filerType() const = 0;
  virtual KyDbDatabase* database() const = 0;
  Zelv::ErrorStatus filerStatus() const { return status_; }
  const std::wstring& errorText() const { return error_; }
  // Records the first error; dwgInFields calls it for a value out of range.
  void setError(Zelv::ErrorStatus es, const std::wstring& text);
  // Names the field about to be read or written, for messages; optional.
  virtual void setFieldName(const char*) {}
  // Whether the object's fields read so far are all it holds. A field added to a class after
  // drawings were written without it is read only when present, so those drawings stay
  // readable without a new format version; only a drawing file can end early.
  virtual bool atEndOfFields() { return false; }

  virtual Zelv::ErrorStatus writeBool(bool v) = 0;
  virtual Zelv::ErrorStatus writeInt16(short v) = 0;
  virtual Zelv::ErrorStatus writeInt32(std::int32_t v) = 0;
  virtual Zelv::ErrorStatus writeDouble(double v) = 0;
  virtual Zelv::ErrorStatus writeString(const std::wstring& v) = 0;
  virtual Zelv::ErrorStatus writePoint3d(const KyGePoint3d& v) = 0;
  virtual Zelv::ErrorStatus writePoint2d(const KyGePoint2d& v) = 0;
  virtual Zelv::ErrorStatus writeVector3d(const KyGeVector3d& v) = 0;
  // References. The kind tells owners from pointers; every kind files as a handle.
  virtual Zelv::ErrorStatus writeId(KyDbObjectId id) = 0;
  Zelv::ErrorStatus writeHardOwnershipId(KyDbObjectId id) { return writeId(id); }
  Zelv::ErrorStatus writeSoftOwnershipId(KyDbObjectId id) { return writeId(id); }
  Zelv::ErrorStatus writeHardPointerId(KyDbObjectId id) { return writeId(id); }
  Zelv::ErrorStatus writeSoftPointerId(KyDbObjectId id) { return writeId(id); }

  virtual Zelv::ErrorStatus readBool(bool* v) = 0;
  virtual Zelv::ErrorStatus readInt16(short* v) = 0;
  virtual Zelv::ErrorStatus readInt32(std::int32_t* v) = 0;
  virtual Zelv::ErrorStatus readDouble(double* v) = 0;
  virtual Zelv::ErrorStatus readString(std::wstring* v) = 0;
  virtual Zelv::ErrorStatus readPoint3d(KyGePoint3d* v) = 0;
  virtual Zelv::ErrorStatus readPoint2d(KyGePoint2d* v) = 0;
  virtual Zelv::ErrorStatus readVector3d(KyGeVector3d* v) = 0;
  virtual Zelv::ErrorStatus readId(KyDbObjectId* id) = 0;
  Zelv::ErrorStatus readHardOwnershipId(KyDbObjectId* id) { return readId(id); }
  Zelv::ErrorStatus readSoftOwnershipId(KyDbObjectId* id) { return readId(id); }
  Zelv::ErrorStatus readHardPointerId(KyDbObjectId* id) { return readId(id); }
  Zelv::ErrorStatus readSoftPointerId(KyDbObjectId* id) { return readId(id); }

  // A count of items that follow, refused above max (no count read from outside data may
  // decide an allocation by itself).
  Zelv::ErrorStatus readCount(std::int32_t* n, std::int32_t max);

 protected:
  Zelv::ErrorStatus status_ = Zelv::eOk;
  std::wstring error_;
};

// One filed value of a memory filer.
struct KyDbFiledValue {
  using Value = std::variant<bool, short, std::int32_t, double, std::wstring, KyGePoint3d,
                             KyGePoint2d, KyGeVector3d, KyDbObjectId>;
  Value v;
  bool operator==(const KyDbFiledValue& o) const { return v == o.v; }
};

// Holds filed values in memory: the copy filer of a write session (for modified) and of
// clones and undo.
class KY_HOST_API KyDbMemoryFiler : public KyDbDwgFiler {
 public:
  explicit KyDbMemoryFiler(KyDbDatabase* db, KyDb::FilerType type = KyDb::kCopyFiler)
      : db_(db), type_(type) {}
  KyDb::FilerType filerType() const override { return type_; }
  KyDbDatabase* database() const override { return db_; }
  const std::vector<KyDbFiledValue>& values() const { return values_; }
  void rewind() { pos_ = 0; }
  bool atEnd() const { return pos_ >= values_.size(); }
  bool operator==(const KyDbMemoryFiler& o) const { return values_ == o.values_; }

  Zelv::ErrorStatus writeBool(bool v) override;
  Zelv::ErrorStatus writeInt16(short v) override;
  Zelv::ErrorStatus writeInt32(std::int32_t v) override;
  Zelv::ErrorStatus writeDouble(double v) override;
  Zelv::ErrorStatus writeString(const std::wstring& v) override;
  Zelv::ErrorStatus writePoint3d(const KyGePoint3d& v) override;
  Zelv::ErrorStatus writePoint2d(const KyGePoint2d& v) override;
  Zelv::ErrorStatus writeVector3d(const KyGeVector3d& v) override;
  Zelv::ErrorStatus writeId(KyDbObjectId id) override;
  Zelv::ErrorStatus readBool(bool* v) override;
  Zelv::ErrorStatus readInt16(short* v) override;
  Zelv::ErrorStatus readInt32(std::int32_t* v) override;
  Zelv::ErrorStatus readDouble(double* v) override;
  Zelv::ErrorStatus readString(std::wstring* v) override;
  Zelv::ErrorStatus readPoint3d(KyGePoint3d* v) override;
  Zelv::ErrorStatus readPoint2d(KyGePoint2d* v) override;
  Zelv::ErrorStatus readVector3d(KyGeVector3d* v) override;
  Zelv::ErrorStatus readId(KyDbObjectId* id) override;

 private:
  template <class T>
  Zelv::ErrorStatus take(T* out);
  KyDbDatabase* db_;
  KyDb::FilerType type_;
  std::vector<KyDbFiledValue> values_;
  size_t pos_ = 0;
};
