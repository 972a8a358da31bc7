// Dictionaries (named entries that they own), extension dictionaries and xrecords.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ky/kydb.h"

class KY_HOST_API KyDbDictionaryIterator {
 public:
  explicit KyDbDictionaryIterator(std::vector<std::pair<std::wstring, KyDbObjectId>> entries);
  bool done() const;
  bool next();
  const wchar_t* name() const;
  KyDbObjectId objectId() const;
  Zelv::ErrorStatus getObject(KyDbObject*& obj, KyDb::OpenMode mode) const;

 private:
  void skip();
  std::vector<std::pair<std::wstring, KyDbObjectId>> entries_;
  size_t pos_ = 0;
};

// Keys are matched without case and kept in insertion order. Erased entries stay until
// removed but are not found.
class KY_HOST_API KyDbDictionary : public KyDbObject {
  KY_RX_DECLARE_MEMBERS(KyDbDictionary);

 public:
  Zelv::ErrorStatus getAt(const wchar_t* key, KyDbObjectId& id) const;  // 22 when absent
  Zelv::ErrorStatus getAt(const wchar_t* key, KyDbObject*& obj, KyDb::OpenMode mode) const;
  bool has(const wchar_t* key) const;
  bool has(KyDbObjectId id) const;
  Zelv::ErrorStatus nameAt(KyDbObjectId id, std::wstring& key) const;
  int numEntries() const;  // live entries
  // The dictionary must be open for write and in a database. An object not in a database
  // joins it, owned by the dictionary, and stays open for write. An entry already under the
  // key is erased and replaced. An entry of another dictionary moves: it leaves that one, which
  // is opened for write (its open status when it cannot be; nothing changes then).
  Zelv::ErrorStatus setAt(const wchar_t* key, KyDbObject* obj, KyDbObjectId& id);
  // Drops the entry without erasing its object, which is owned by nothing afterwards.
  Zelv::ErrorStatus remove(const wchar_t* key);
  Zelv::ErrorStatus remove(const wchar_t* key, KyDbObjectId& id);
  Zelv::ErrorStatus remove(KyDbObjectId id);
  KyDbDictionaryIterator* newIterator() const;  // caller deletes
  std::vector<std::pair<std::wstring, KyDbObjectId>> entries(bool includeErased = false) const;

  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;
  void getOwnedIds(std::vector<KyDbObjectId>& ids) const override;

 private:
  long find(const wchar_t* key) const;
  std::vector<std::pair<std::wstring, KyDbObjectId>> entries_;
};

// One group of a result-buffer chain as the database keeps it.
struct KY_HOST_API KyDbGroup {
  enum Kind : short { kString, kReal, kShort, kLong, kPoint, kHandle };
  short code = 0;
  Kind kind = kString;
  std::wstring s;  // strings; handles as hexadecimal text
  double p[3] = {0, 0, 0};
  std::int32_t l = 0;  // shorts and longs
  bool operator==(const KyDbGroup& o) const;

  // The kind a group code holds; false for codes the database does not keep.
  static bool kindOfCode(short code, Kind& kind);
  // Result buffers to groups and back; false with the failing group's code in `bad`.
  static bool fromResBuf(const KyResBuf* rb, std::vector<KyDbGroup>& out, short* bad);
  static KyResBuf* toResBuf(const std::vector<KyDbGroup>& groups);
  Zelv::ErrorStatus dwgOut(KyDbDwgFiler* filer) const;
  Zelv::ErrorStatus dwgIn(KyDbDwgFiler* filer);
};

// A chain of typed groups in a dictionary.
class KY_HOST_API KyDbXrecord : public KyDbObject {
  KY_RX_DECLARE_MEMBERS(KyDbXrecord);

 public:
  static constexpr std::int32_t kMaxGroups = 1 << 20;
  Zelv::ErrorStatus rbChain(KyResBuf** chain) const;  // caller frees
  // 3 for a group code that an xrecord cannot hold; nothing is changed then.
  Zelv::ErrorStatus setFromRbChain(const KyResBuf* chain);
  const std::vector<KyDbGroup>& groups() const { return groups_; }

  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;

 private:
  std::vector<KyDbGroup> groups_;
};
