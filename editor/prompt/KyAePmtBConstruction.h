// The object selection of BCONSTRUCTION, with its keyword callback: the keywords typed during
// the selection end it and are handed to the prompt. The rest of the dialogue arrives with the
// construction geometry.
#pragma once

#include "ky/kytypes.h"

#include "editor/prompt/KyAePrompt.h"

class KyAePmtBConstruction : public KyAeCmdPrompt {
 public:
  // Answers 5100 with the objects taken, -5005 with a keyword typed during the selection,
  // 5000 on Enter with nothing selected; entities on locked layers are counted, not taken.
  int selectObjects(CString& keyword);
  const KyDbObjectIdArray& objects() const { return objects_; }

 protected:
  KyDbObjectIdArray objects_{0, 8};
};

// Remembers "Show" or "Hide" in the module's construction keyword; every answer ends the
// selection (a new buffer of type 5006, which the host frees).
KyResBuf* kyAeConstructionKeywordCallback(const wchar_t* keyword);

// Whether BCONSTRUCTION may toggle the entity: never a block element entity or an entity that
// does not open; in convert mode (1) only what is not construction geometry yet, in revert mode
// (2) only what is, in any other mode every other entity.
bool kyAeCanToggleConstruction(KyDbObjectId entityId, int mode);
