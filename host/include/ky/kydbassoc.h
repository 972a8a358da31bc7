// The associative framework as the stand-in offers it: it keeps no associative networks and no
// subentity cloners of its own, so its calls are recorders. Each writes one event-log line that
// starts with its qualified name and answers success; what a caller hands in comes back where
// the call has an answer.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ky/kydb.h"
#include "ky/kydbclone.h"
#include "ky/kyrx.h"

// A subentity cloner that a caller keeps between clones. The stand-in makes none; it hands back
// the ones given to it. Named, so that a log line tells them apart.
class KY_HOST_API KyDbAssocPersSubentManagerCloner {
 public:
  explicit KyDbAssocPersSubentManagerCloner(std::wstring name = L"") : name_(std::move(name)) {}
  virtual ~KyDbAssocPersSubentManagerCloner() = default;
  const std::wstring& name() const { return name_; }

 private:
  std::wstring name_;
};
using KyDbAssocClonerArray = std::vector<KyDbAssocPersSubentManagerCloner*>;

class KY_HOST_API KyDbAssocPersSubentManager {
 public:
  // "KyDbAssocPersSubentManager::setKeepClonersForFutureUse <keep> <reuse> <names>". With keep
  // the cloners are remembered (not owned) as the previously used ones; without it the list is
  // forgotten. Host start and quit forget it too.
  static void setKeepClonersForFutureUse(bool keep, bool reuse,
                                         const KyDbAssocClonerArray& cloners);
  // The remembered cloners; "KyDbAssocPersSubentManager::getPreviouslyUsedCloners <count>".
  static void getPreviouslyUsedCloners(KyDbAssocClonerArray& cloners);
};

class KY_HOST_API KyDbAssocDeepCloning {
 public:
  // Tells whether an object lies outside one block table record (it is not the record and no
  // owner of it up to the record is).
  class KY_HOST_API IsExternalToBTR {
   public:
    explicit IsExternalToBTR(KyDbObjectId btrId) : btr_(btrId) {}
    KyDbObjectId blockTableRecordId() const { return btr_; }
    bool operator()(KyDbObjectId id) const;

   private:
    KyDbObjectId btr_;
  };

  // "KyDbAssocDeepCloning::notifyAboutSourceAndDestinationBTR <src> <dst> <flag>".
  static Zelv::ErrorStatus notifyAboutSourceAndDestinationBTR(KyDbObjectId srcBtr,
                                                              KyDbObjectId dstBtr, bool flag);
  // "KyDbAssocDeepCloning::remapExternalDependencies <pairs> <record>": the stand-in has no
  // dependencies to remap.
  static Zelv::ErrorStatus remapExternalDependenciesOnSourceObjectsInIdMapToMappedObjects(
      const KyDbIdMapping& idMap, const IsExternalToBTR& isExternal);
};

// Key/value pairs handed to an evaluation; the values are not owned.
class KY_HOST_API KyDbEvalContext {
 public:
  void insertAt(const std::wstring& key, KyRxObject* value);  // replaces the key's value
  bool hasKey(const std::wstring& key) const;
  KyRxObject* getAt(const std::wstring& key) const;  // null when absent
  void removeAt(const std::wstring& key);
  std::vector<std::wstring> keys() const;  // in insertion order

 private:
  std::vector<std::pair<std::wstring, KyRxObject*>> pairs_;
};

class KY_HOST_API KyDbAssocEvaluationCallback {
 public:
  virtual ~KyDbAssocEvaluationCallback() = default;
  // What the callback adds to every evaluation; null for nothing.
  virtual KyDbEvalContext* getAdditionalData() const { return nullptr; }
};

class KY_HOST_API KyDbAssocManager {
 public:
  // A callback is added once (a second add answers eDuplicateKey); 18 for null. Callbacks left
  // at host quit are a diagnostic (a module must remove its own).
  static Zelv::ErrorStatus addGlobalEvaluationCallback(KyDbAssocEvaluationCallback* cb, int order);
  static Zelv::ErrorStatus removeGlobalEvaluationCallback(KyDbAssocEvaluationCallback* cb);
  // There are no networks to evaluate. Logs
  // "KyDbAssocManager::evaluateTopLevelNetwork <callbacks> <keys of their additional data>"
  // and answers true; false for a null database.
  static bool evaluateTopLevelNetwork(KyDbDatabase* db, KyDbAssocEvaluationCallback* cb, int flags);
};

class KY_HOST_API KyDbAssocNetwork {
 public:
  // The key of an object's associative network in its extension dictionary.
  static constexpr wchar_t kNetworkKey[] = L"ZELV_ASSOCNETWORK";
  // Takes the "ZELV_ASSOCNETWORK" entry (or the one under `key` when not empty) out of the
  // object's extension dictionary, erasing it when asked; eOk also when there is none.
  static Zelv::ErrorStatus removeInstanceFromObject(KyDbObjectId owner, bool alsoEraseIt,
                                                    const wchar_t* key = L"");
};
