// Deep clone: the id map of one clone and its iterator. The engine itself is
// KyDbDatabase::deepCloneObjects and KyDbObject::deepClone (kydb.h).
#pragma once

#include <unordered_map>
#include <vector>

#include "ky/kydb.h"

// One entry of an id map: an object and its copy.
class KY_HOST_API KyDbIdPair {
 public:
  KyDbIdPair() = default;
  KyDbIdPair(KyDbObjectId key, KyDbObjectId value, bool isCloned, bool isPrimary = false,
             bool isOwnerXlated = true)
      : key_(key),
        value_(value),
        cloned_(isCloned),
        primary_(isPrimary),
        ownerXlated_(isOwnerXlated) {}
  KyDbObjectId key() const { return key_; }
  KyDbObjectId value() const { return value_; }
  bool isCloned() const { return cloned_; }
  bool isPrimary() const { return primary_; }
  bool isOwnerXlated() const { return ownerXlated_; }
  void setKey(KyDbObjectId k) { key_ = k; }
  void setValue(KyDbObjectId v) { value_ = v; }
  void setIsCloned(bool v) { cloned_ = v; }
  void setIsPrimary(bool v) { primary_ = v; }
  void setIsOwnerXlated(bool v) { ownerXlated_ = v; }

 private:
  KyDbObjectId key_, value_;
  bool cloned_ = false, primary_ = false, ownerXlated_ = true;
};

// Hashed by key, so that lookups stay constant whatever the size; iterates in the order keys
// were first assigned, which callers file and replay.
class KY_HOST_API KyDbIdMapping {
 public:
  KyDbIdMapping() = default;
  KyDbIdMapping(const KyDbIdMapping&) = default;
  KyDbIdMapping& operator=(const KyDbIdMapping&) = default;

  KyDbDatabase* destDb() const { return dest_; }
  Zelv::ErrorStatus setDestDb(KyDbDatabase* db);  // 18 for null
  KyDbDatabase* origDb() const { return orig_; }
  void setOrigDb(KyDbDatabase* db) { orig_ = db; }

  // Adds the pair, or replaces the pair of the same key in place; 16 for a null key.
  Zelv::ErrorStatus assign(const KyDbIdPair& pair);
  // Fills pair from the entry of pair.key(); false when the key is not in the map.
  bool compute(KyDbIdPair& pair) const;
  // The value of a key, null when absent.
  KyDbObjectId valueOf(KyDbObjectId key) const;
  bool contains(KyDbObjectId key) const { return index_.count(key) != 0; }
  int size() const { return static_cast<int>(pairs_.size()); }
  const std::vector<KyDbIdPair>& pairs() const { return pairs_; }
  void clear();

 private:
  friend struct KyDbIdMappingAccess;  // the clone engine sizes the map for the clone it serves
  KyDbDatabase* dest_ = nullptr;
  KyDbDatabase* orig_ = nullptr;
  std::vector<KyDbIdPair> pairs_;
  std::unordered_map<KyDbObjectId, size_t, KyDbObjectIdHash> index_;
};

// Walks the map in its order; the map must not change meanwhile.
class KY_HOST_API KyDbIdMappingIter {
 public:
  explicit KyDbIdMappingIter(const KyDbIdMapping& map) : map_(&map) {}
  void start() { pos_ = 0; }
  bool done() const { return pos_ >= map_->pairs().size(); }
  void next() { ++pos_; }
  bool getMap(KyDbIdPair& pair) const;  // false when done

 private:
  const KyDbIdMapping* map_;
  size_t pos_ = 0;
};

// The translation of a clone applied to the rest of the database: in every object of `db` that
// took no part in the clone of the map (neither a key nor a value of a cloned pair, nor owned by
// one), each reference to a key names its value afterwards: filed ids, extended-data handles
// (1005) and xrecord handle groups. What an object owns stays its own. Only the objects that
// change are opened for write (so undo records them); when one of them does not open for write,
// nothing changes and its status is answered.
KY_HOST_API Zelv::ErrorStatus kydbTranslateReferences(KyDbDatabase* db, const KyDbIdMapping& idMap);
