// Lives on the stack for one clone of a block into model space, added to the host's editor
// object: copies the block's extension-dictionary entries onto model space and takes the
// clones out of their groups.
#pragma once

#include "ky/kydb.h"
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

// The copy of the source block's extension-dictionary entries into model space's, without the
// editor's own keys (compared without case); 1, or 0 when a dictionary cannot be had.
int kyAeCopyExtensionDictionary(KyDbObjectId sourceBlockId, KyDbIdMapping& idMap);
