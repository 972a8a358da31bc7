// The base of the prompts that place or connect block elements: parameters, actions and
// constraint parameters. Beside the run loop and the object selection of KyAeCmdPrompt they
// ask the questions about elements: how many grips, which parameter or action, and which key
// point of a parameter an action follows. The editor's own prompts (block name, construction
// selection) need none of them and derive from the editor's bases.
#pragma once

#include <cstdint>
#include <memory>

#include "ky/kydb.h"
#include "ky/kyge.h"

#include "editor/prompt/KyAeCmdPrompt.h"
#include "presentation/KyAeKeyPointHelper.h"

class KyAeAuthoringPrompt : public KyAeCmdPrompt {
 public:
  // The grip count of a new element: from the executing palette tool when there is one (and
  // it is valid), the default when told so, else asked.
  int getGripCount(KyAePromptState& state, int& count, int maximum, int defaultCount,
                   unsigned promptId, bool takeDefault);

  // Picks one parameter of the allowed kinds (a grip stands for its parameter) and appends it;
  // Enter ends the pick only when the list already holds one. The pick point is kept.
  int pickParameter(KyDbObjectIdArray& ids, std::uint32_t& kind, const KyArray<int>& allowed,
                    unsigned wrongPickId);
  // Picks one action of the allowed kinds and appends it; Enter as for parameters.
  int pickAction(KyDbObjectIdArray& ids, std::uint32_t& kind, const KyArray<int>& allowed);
  // Asks which key point of the parameter an action follows; the answer lands in the state.
  int getKeyPoint(KyDbObjectId parameterId, std::uint32_t parameterKind);

  const KyGePoint3d& lastPickedPoint() const { return lastPickedPoint_; }
  const KyAeKeyPointHelper* keyPointHelper() const { return keyPointHelper_.get(); }

 protected:
  KyGePoint3d lastPickedPoint_;
  std::unique_ptr<KyAeKeyPointHelper> keyPointHelper_;
};
