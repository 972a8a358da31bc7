// The checker that the action-authoring commands put on the stack around a change of the edited
// evaluation graph: it sets an undo mark when it is made, and it judges the parameters and
// actions of a graph, one result code each. The commands ask it whether some element of the
// edited graph forms a circular dependency and, when one does, roll back to its mark.
#pragma once

#include <cstdint>

#include "ky/kydb.h"
#include "ky/kydbevalgraph.h"

class KyDbBlockAction;
class KyDbBlockElement;
class KyDbBlockParameter;
class KyDbUndoController;

// The codes of the validation and of the relationship queries (there is no 12).
enum class KyElementSetResult : std::int32_t {
  kOk = 0,
  kNullInput = 1,
  kNoGraph = 2,
  kCircularDependency = 3,
  kNotConnected = 4,
  kNoAction = 5,
  kNoParameter = 6,
  kEmptySelectionSet = 7,
  kNodeNotFound = 8,
  kIncompatibleAction = 9,
  kBadGripCount = 10,
  kNotAnElement = 11,
  kFailed = 13,
};

class KyElementSetValidatorImp {
 public:
  // Sets an undo mark in the working drawing when it has an undo controller that takes one.
  KyElementSetValidatorImp();
  // The mark stays; nothing is undone.
  virtual ~KyElementSetValidatorImp();
  KyElementSetValidatorImp(const KyElementSetValidatorImp&) = delete;
  KyElementSetValidatorImp& operator=(const KyElementSetValidatorImp&) = delete;

  // Undoes what came after this validator's own mark. False when the mark was never set (no
  // controller, or the controller refused it): then nothing is undone, since going back to
  // someone else's mark would take back the user's earlier work.
  virtual bool undoToMark();
  // True when some element of model space's graph validates to the code. A node that cannot be
  // read is passed over: one unreadable node must not switch the check off for the others.
  virtual bool findElementWithResult(KyElementSetResult wanted);
  // `visited` receives the nodes the check went through.
  virtual KyElementSetResult validateElement(KyDbBlockElement* element,
                                             KyDbEvalNodeIdArray* visited);
  virtual KyElementSetResult validate(KyDbBlockElement* element);
  virtual KyElementSetResult validateParameter(KyDbBlockParameter* parameter, KyDbEvalGraph* graph,
                                               KyDbEvalNodeIdArray* visited);
  virtual KyElementSetResult validateAction(KyDbBlockAction* action, KyDbEvalGraph* graph,
                                            KyDbEvalNodeIdArray* visited);
  // By exact class: 0, 1 (null input) or 9.
  virtual KyElementSetResult checkActionCompatibility(const KyDbBlockParameter* parameter,
                                                      const KyDbBlockAction* action);
  // By exact class: 0, 1 (null input) or 10.
  virtual KyElementSetResult checkGripCount(const KyDbBlockParameter* parameter);

  // The status of the last graph query (getting an element's graph, activating a parameter).
  Zelv::ErrorStatus lastStatus() const { return lastStatus_; }
  KyDbUndoController* undoController() const { return undo_; }
  bool markSet() const { return mark_ != 0; }

 private:
  Zelv::ErrorStatus lastStatus_ = Zelv::eOk;
  KyDbUndoController* undo_ = nullptr;  // the working drawing's; not owned
  unsigned mark_ = 0;                   // this validator's own mark; 0 when none was set
};

// What a command does after its change when the validator finds a circular dependency: undo
// back to the validator's mark and show "Block.CircularReference" once. The dialog is shown
// even when nothing could be undone, so that the user hears of the cycle either way. True when
// there was a cycle; `rolledBack` (when given) tells whether the undo went through.
bool kyAeRejectCircularDependency(KyElementSetValidatorImp& validator, bool* rolledBack = nullptr);
