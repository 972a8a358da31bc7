// Lives on the stack for one clone of a block into model space, added to the host's editor
// object: copies the block's extension-dictionary entries onto model space and takes the
// clones out of their groups.
#pragma once

#include "ky/kydb.h"
#include "ky/kydbassoc.h"
#include "ky/kydbdynblk.h"
#include "ky/kyed.h"

class KyElementSetMgrImp;

class KyBTRCloneReactor : public KyEditorReactor {
 public:
  KyBTRCloneReactor(KyDbObjectId sourceBlockId, KyElementSetMgrImp* edit);
  ~KyBTRCloneReactor() override;
  KyBTRCloneReactor(const KyBTRCloneReactor&) = delete;
  KyBTRCloneReactor& operator=(const KyBTRCloneReactor&) = delete;

  void beginDeepCloneXlation(KyDbIdMapping& idMap, Zelv::ErrorStatus* status) override;
  void endDeepClone(KyDbIdMapping& idMap) override;
  // Whether the dictionary copy succeeded; the clone-in fails without it.
  bool copied() const { return copied_; }

 private:
  KyDbObjectId source_;
  KyElementSetMgrImp* edit_;
  bool added_ = false;
  bool copied_ = true;
};

// The host's dynamic-block clone reactor, registered for one clone.
class KyAeDynaBlockCloneScope {
 public:
  KyAeDynaBlockCloneScope() { kydbiRegDynaBlockCloneReactor(); }
  ~KyAeDynaBlockCloneScope() { kydbiUnregDynaBlockCloneReactor(); }
  KyAeDynaBlockCloneScope(const KyAeDynaBlockCloneScope&) = delete;
  KyAeDynaBlockCloneScope& operator=(const KyAeDynaBlockCloneScope&) = delete;
};

// The associative cloners kept for later use while the scope lasts: from the start of a clone
// (keepAfter false: dropped at the end) or, after a save, the given ones for one remap.
class KyAeClonerKeepScope {
 public:
  KyAeClonerKeepScope(bool keep, bool keepAfter, const KyDbAssocClonerArray& cloners)
      : keepAfter_(keepAfter) {
    KyDbAssocPersSubentManager::setKeepClonersForFutureUse(keep, true, cloners);
  }
  ~KyAeClonerKeepScope() {
    KyDbAssocPersSubentManager::setKeepClonersForFutureUse(false, keepAfter_, {});
  }
  KyAeClonerKeepScope(const KyAeClonerKeepScope&) = delete;
  KyAeClonerKeepScope& operator=(const KyAeClonerKeepScope&) = delete;

 private:
  bool keepAfter_;
};

// The copy of the source block's extension-dictionary entries into model space's, without the
// editor's own keys (compared without case); the status of a dictionary that cannot be had.
[[nodiscard]] Zelv::ErrorStatus kyAeCopyExtensionDictionary(KyDbObjectId sourceBlockId,
                                                            KyDbIdMapping& idMap);
