// Every command dialogue of the block editor is a prompt: a small state machine that asks one
// thing per step, keeps what it learnt in a KyAePromptState, and commits the result in one
// final operation. The input operations all prompts share live beside it in KyAePromptInput.h.
#pragma once

#include <cstdint>

#include "ky/kyap.h"
#include "ky/kydb.h"
#include "ky/kydbents.h"
#include "ky/kyge.h"
#include "ky/kyrx.h"

#include "editor/prompt/KyAePromptState.h"

class KyAeKeyPointHelper;

class KyAePrompt {
 public:
  KyAePrompt() = default;
  virtual ~KyAePrompt();
  KyAePrompt(const KyAePrompt&) = delete;
  KyAePrompt& operator=(const KyAePrompt&) = delete;

  // Runs the steps from the caller's state until the dialogue is done, cancelled or failed,
  // commits with finish on success, and hands the state back on every path, so that a caller
  // can read partial results and the remembered defaults.
  virtual int run(KyAePromptState& state);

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

  const KyAePromptState& state() const { return state_; }
  const KyGePoint3d& lastPickedPoint() const { return lastPickedPoint_; }
  const KyAeKeyPointHelper* keyPointHelper() const { return keyPointHelper_; }
  std::uint32_t stepCount() const { return steps_; }

 protected:
  virtual int step() = 0;
  virtual bool isDone() = 0;
  virtual Zelv::ErrorStatus finish() { return Zelv::eOk; }

  // The shared completion test; at least, not exactly, so that a counter that passed N still
  // ends the dialogue.
  bool doneAfter(std::uint32_t n) const { return steps_ >= n; }

  KyAePromptState state_;
  std::uint32_t steps_ = 0;
  KyDbEntity* authoringEntity_ = nullptr;  // owned
  KyDbObjectId elementId_;
  KyGePoint3d lastPickedPoint_;
  KyAeKeyPointHelper* keyPointHelper_ = nullptr;  // owned
};

class KyAeCmdPrompt : public KyAePrompt {
 public:
  // Selects objects (prompt string 403 when promptId is 0) until something is selected or
  // the user cancels.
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

class KyAeActionCmdPrompt : public KyAeCmdPrompt {
 protected:
  KyDbObjectIdArray setAside_{0, 8};
  KyDbObjectIdArray usedByArrayActions_{0, 8};
};

// The key-point cursor of a prompt: a point monitor of the document while it asks. The key
// points of a parameter's geometry arrive with the parameter family; until then the current
// key point is the start point and the nearest one is the current one.
class KyAeKeyPointHelper : public KyEdInputPointMonitor {
 public:
  KyAeKeyPointHelper(KyApDocument* doc, KyDbObjectId parameterId, const KyGePoint3d& pickPoint);
  ~KyAeKeyPointHelper() override;
  KyAeKeyPointHelper(const KyAeKeyPointHelper&) = delete;
  KyAeKeyPointHelper& operator=(const KyAeKeyPointHelper&) = delete;

  void unregister();
  bool registered() const { return registered_; }
  std::uint32_t currentKeyPoint() const { return current_; }
  std::uint32_t nearestKeyPoint(const KyGePoint3d& p) const;
  void resetDisplay() { shown_ = 0; }
  void showKeyPoint(std::uint32_t keyPoint) { current_ = shown_ = keyPoint; }
  std::uint32_t shownKeyPoint() const { return shown_; }

 private:
  KyApDocument* doc_;
  KyDbObjectId parameterId_;
  KyGePoint3d pickPoint_;
  std::uint32_t current_ = kKyAeKeyPointStart;
  std::uint32_t shown_ = 0;
  bool registered_ = false;
};

// Removes attribute definitions that are neither constant nor locked in position, from the
// last id to the first, and says how many went. Answers eOk, or the status of an object that
// does not open (the list then holds what was checked so far).
Zelv::ErrorStatus kyAeDropUnlockedAttributeDefinitions(KyDbObjectIdArray& ids);
