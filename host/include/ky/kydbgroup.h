// Groups of entities, kept in the named-object dictionary, and opening entities on locked
// layers.
#pragma once

#include <unordered_set>
#include <vector>

#include "ky/kydb.h"

class KyDbEntity;

// The key of the group dictionary in the named-object dictionary; each group is an entry of it
// under the group's name.
constexpr wchar_t kydbGroupDictionaryName[] = L"ZELV_GROUP";

// A named set of entities of one database, in the order they were added. Members are held by
// id; an erased member stays listed (so that unerasing brings it back into the group) but is
// not answered by allEntityIds(false).
class KY_HOST_API KyDbEntityGroup : public KyDbObject {
  KY_RX_DECLARE_MEMBERS(KyDbEntityGroup);

 public:
  const std::wstring& description() const { return description_; }
  Zelv::ErrorStatus setDescription(const wchar_t* text);
  // Open for write. 16 for a null id, 3 for an object of another database or not an entity,
  // 25 for a member already there.
  Zelv::ErrorStatus append(KyDbObjectId id);
  Zelv::ErrorStatus remove(KyDbObjectId id);  // 22 when not a member
  Zelv::ErrorStatus clear();
  bool has(KyDbObjectId id) const;
  int numEntities() const { return static_cast<int>(members_.size()); }
  std::vector<KyDbObjectId> allEntityIds(bool includeErased = false) const;

  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;

 private:
  void reindex();
  std::wstring description_;
  std::vector<KyDbObjectId> members_;
  // Membership answered without walking the list: cleaning every clone of a large copy asks
  // each group once per clone.
  std::unordered_set<KyDbObjectId, KyDbObjectIdHash> index_;
};

// The group dictionary's id; with create, it is made when missing (the named-object dictionary
// is opened for write). 22 without it and without create.
KY_HOST_API Zelv::ErrorStatus kydbGetGroupDictionary(KyDbDatabase* db, KyDbObjectId& dictId,
                                                     bool create);
// Makes a group under the name with the members (each checked as by append, and each once).
// 25 for a name taken. A refused name or member makes nothing, not even the group dictionary.
KY_HOST_API Zelv::ErrorStatus kydbAddGroup(KyDbDatabase* db, const wchar_t* name,
                                           const KyDbObjectIdArray& members,
                                           KyDbObjectId* groupId = nullptr);
// The live groups that list the entity, in dictionary order.
KY_HOST_API Zelv::ErrorStatus kydbGroupsOf(KyDbObjectId entity, KyDbObjectIdArray& groups);
// Takes the entity (in a database) out of every group that lists it; each such group is
// opened for write. A group that cannot be opened stops it with that status, the groups
// done so far staying done.
KY_HOST_API Zelv::ErrorStatus cleanItOfAllGroups(const KyDbEntity* entity);

// Opens an entity as kydbOpenKyDbEntity does, but for write even when its layer is locked
// (which answers 87 there); the layer stays locked.
KY_HOST_API Zelv::ErrorStatus kydbForceOpenObjectOnLockedLayer(KyDbEntity*& ent, KyDbObjectId id,
                                                               KyDb::OpenMode mode,
                                                               bool openErased = false);
