// The object selection of BCONSTRUCTION, with its keyword callback: the keywords typed during
// the selection end it and are handed to the prompt.
#pragma once

#include "ky/kytypes.h"

#include "editor/prompt/KyAeCmdPrompt.h"

class KyAePmtBConstruction : public KyAeCmdPrompt {
 public:
  // Answers kNorm with the objects taken, kKeyword with a keyword typed during the selection,
  // kNone on Enter with nothing selected; entities on locked layers are counted, not taken.
  int selectObjects(CString& keyword);
  const KyDbObjectIdArray& objects() const { return objects_; }

 protected:
  KyDbObjectIdArray objects_{0, 8};
};

// Remembers "Show" or "Hide" in the module's construction keyword; every answer ends the
// selection (a new buffer of type KyRb::kEntityName, which the host frees).
KyResBuf* kyAeConstructionKeywordCallback(const wchar_t* keyword);

// What BCONSTRUCTION does to the objects it toggles; any other mode is the neutral one.
enum KyAeConstructionMode {
  kKyAeConstructionAny = 0,
  kKyAeConstructionConvert = 1,
  kKyAeConstructionRevert = 2
};

// Whether BCONSTRUCTION may toggle the entity: never a block element entity or an entity that
// does not open; in convert mode only what is no construction geometry, in revert mode only
// what is, in any other mode every other entity.
bool kyAeCanToggleConstruction(KyDbObjectId entityId, int mode);
