// How the elements of the edited block hang together, read from its evaluation graph and from
// the elements themselves: an action's parameter, a lookup action's parameters, a parameter's
// actions and grips, an action's objects, and everything related to one element. The queries
// append to the caller's lists (nothing is cleared) and close what they open on every path.
#pragma once

#include "ky/kydb.h"

#include "authoring/wiring/KyElementSetValidatorImp.h"

class KyDbBlockAction;

class KyAeElementSetUtil {
 public:
  virtual ~KyAeElementSetUtil() = default;

  // 1 when the id does not open as an action; 6 when the action follows no parameter.
  static KyElementSetResult getActionParameter(KyDbObjectId actionId, KyDbObjectId& parameterId);
  // The lookup parameters the action reads (inputs) and sets (outputs), in column order. 1 when
  // the id is no lookup action or its table cannot be read; 2 without graph; 6 when both lists
  // are still empty.
  static KyElementSetResult getLookupParameters(KyDbObjectId actionId, KyDbObjectIdArray& inputs,
                                                KyDbObjectIdArray& outputs);
  // The actions that follow the parameter; a lookup parameter that only a lookup action sets
  // gives that action. 1 when the id is no parameter, 2 when it is in no graph, 3 when the
  // activation fails.
  static KyElementSetResult getParameterActions(KyDbObjectId parameterId, KyDbObjectIdArray& ids);
  // The parameter's grips; with an action, only those whose component drives it. 1 when the
  // id is no parameter.
  static KyElementSetResult getParameterGrips(KyDbObjectId parameterId, KyDbObjectIdArray& ids,
                                              const KyDbBlockAction* action = nullptr);
  // For an action its objects, parameter (or lookup parameters) and driving grips; for a
  // parameter its actions and grips; for a grip its parameter and the actions it drives. 1 when
  // the id is no element.
  static KyElementSetResult getRelatedElements(KyDbObjectId elementId, KyDbObjectIdArray& ids);
  // An action's selection set, and a polar stretch's rotate-only set; nothing for another
  // element. 1 when the id does not open.
  static KyElementSetResult getActionObjects(KyDbObjectId actionId, KyDbObjectIdArray& ids);
};
