// A prompt that selects objects on the command line, setting aside the ids and classes the
// dialogue must not take and telling the prompt what it set aside.
#pragma once

#include "ky/kydb.h"
#include "ky/kyrx.h"

#include "editor/prompt/KyAePrompt.h"

class KyAeCmdPrompt : public KyAePrompt {
 public:
  // Selects objects (the "select objects" prompt when promptId is 0) until something is
  // selected or the user cancels.
  int selectObjects(KyDbObjectIdArray& ids, unsigned promptId);
  int selectObjectsExcluding(KyDbObjectIdArray& ids, const KyDbObjectIdArray& exclusions,
                             const KyArray<KyRxClass*>* setAsideClasses, unsigned promptId,
                             bool repeat);
  // One selection: ids in the exclusion list and entities of the given classes are set aside
  // and reported; unlocked attribute definitions are dropped.
  int getObjectSelection(KyDbObjectIdArray& ids, const KyDbObjectIdArray& exclusions,
                         const KyArray<KyRxClass*>* setAsideClasses, bool repeat);

 protected:
  virtual bool reportExcludedObjects(const KyDbObjectIdArray& excluded);
};

// Removes attribute definitions that are neither constant nor locked in position, from the
// last id to the first, and says how many went. Answers eOk, or the status of an object that
// does not open (the list then holds what was checked so far).
Zelv::ErrorStatus kyAeDropUnlockedAttributeDefinitions(KyDbObjectIdArray& ids);
