/*
 * Judges parameters and actions by the evaluation graph they sit in, and can take the drawing back
 * to an undo mark set when the validator was made. validateElement opens the element's graph and
 * passes it to the parameter or the action check; both look at the wiring first, then at whether
 * the two classes fit, and last at the grips or the selection set. The first failing check decides
 * the code, so later problems stay hidden behind it. The rollback joins a search of model space
 * with the undo, which is why a validator has to be made before the change it guards.
 */
#include "authoring/wiring/KyElementSetValidatorImp.h"

#include <algorithm>
#include <initializer_list>

#include "ky/kydbdynblk.h"
#include "ky/kydbdynelem.h"
#include "ky/kydbdynparam.h"
#include "ky/kydbsymtb.h"
#include "ky/kydbundo.h"

#include "authoring/wiring/KyAeGraphNodes.h"

#include "editor/edit/KyAeTaskDialogs.h"

namespace {

using R = KyElementSetResult;

// True when the object's own class is one of those listed. A class derived from a listed one does
// not match, unlike with cast or kyAeIsKindOf. The object must not be null.
template <class... T>
bool isExactly(const KyRxObject* o) {
  const KyRxClass* cls = o->isA();
  return ((cls == T::desc()) || ...);
}

// Model space's graph of the working database, opened for read; null without one.
KyDbEvalGraph* openModelSpaceGraph() {
  KyDbDatabase* db = kydbHostApplicationServices()->workingDatabase();
  if (!db) return nullptr;
  KyDbBlockTable* table = nullptr;
  if (db->getSymbolTable(table, KyDb::kForRead) != Zelv::eOk) return nullptr;
  KyDbBlockTableRecord* space = nullptr;
  const Zelv::ErrorStatus es = table->getAt(L"*Model_Space", space, KyDb::kForRead);
  table->close();
  if (es != Zelv::eOk) return nullptr;
  KyDbEvalGraph* graph = nullptr;
  const Zelv::ErrorStatus gs =
      KyDbEvalGraph::getGraph(space, KyDbEvalGraph::kEnhancedBlockKey, graph, KyDb::kForRead);
  // The graph stays open after its block is closed; whoever asked for it closes it.
  space->close();
  return gs == Zelv::eOk ? graph : nullptr;
}

}  // namespace

KyElementSetValidatorImp::KyElementSetValidatorImp() {
  KyDbDatabase* db = kydbHostApplicationServices()->workingDatabase();
  undo_ = db ? db->undoController() : nullptr;
  // Zero stands for no mark, so a refused mark is forced to 0 whatever the call left there.
  if (undo_ && undo_->setMark(KyDbUndo::kMark, 0, &mark_) != Zelv::eOk) mark_ = 0;
}

KyElementSetValidatorImp::~KyElementSetValidatorImp() = default;

bool KyElementSetValidatorImp::undoToMark() {
  if (!undo_ || mark_ == 0) return false;
  // Copied and cleared before the undo runs, so one validator goes back at most once, even when
  // that undo fails.
  const unsigned mark = mark_;
  mark_ = 0;  // the mark goes with the undo
  return undo_->undoToMark(KyDbUndo::kUndoToMark, mark) == Zelv::eOk;
}

bool KyElementSetValidatorImp::findElementWithResult(KyElementSetResult wanted) {
  KyDbEvalGraph* graph = openModelSpaceGraph();
  if (!graph) return false;
  // The node objects are taken by id and opened once, below: a node that cannot be read is
  // passed over there, and each element is read only while it is judged.
  KyDbEvalNodeIdArray ids;
  graph->getAllNodes(ids);
  KyDbObjectIdArray objects;
  for (const KyDbEvalNodeId id : ids) objects.append(graph->nodeObjectId(id));
  // Closed before the judging starts, since validateElement opens and closes the graph itself for
  // each element.
  graph->close();
  for (const KyDbObjectId& id : objects) {
    KyDbBlockElement* element = nullptr;
    if (kydbOpenObject(element, id, KyDb::kForRead) != Zelv::eOk) continue;
    const KyElementSetResult result = validate(element);
    element->close();
    // The first match ends the search, and the element is already closed by then.
    if (result == wanted) return true;
  }
  return false;
}

KyElementSetResult KyElementSetValidatorImp::validateElement(KyDbBlockElement* element,
                                                             KyDbEvalNodeIdArray* visited) {
  if (!element || !visited) return R::kNullInput;
  KyDbEvalGraph* graph = nullptr;
  lastStatus_ = element->getGraph(graph, KyDb::kForRead);
  if (lastStatus_ != Zelv::eOk) return R::kNoGraph;
  // The properties table is filed as a parameter but takes no action: it is judged as neither.
  KyElementSetResult result = R::kNotAnElement;
  if (KyDbBlockPropertiesTable::cast(element))
    result = R::kNotAnElement;
  else if (auto* parameter = KyDbBlockParameter::cast(element))
    result = validateParameter(parameter, graph, visited);
  else if (auto* action = KyDbBlockAction::cast(element))
    result = validateAction(action, graph, visited);
  graph->close();
  return result;
}

KyElementSetResult KyElementSetValidatorImp::validate(KyDbBlockElement* element) {
  // validateElement refuses a null list, so callers who do not want the nodes get a throwaway one.
  KyDbEvalNodeIdArray scratch;
  return validateElement(element, &scratch);
}

KyElementSetResult KyElementSetValidatorImp::validateParameter(KyDbBlockParameter* parameter,
                                                               KyDbEvalGraph* graph,
                                                               KyDbEvalNodeIdArray* visited) {
  if (!parameter || !graph || !visited) return R::kNullInput;
  KyDbEvalNodeIdArray start;
  start.append(parameter->nodeId());
  KyDbEvalNodeIdArray cycle;
  // Activates from this one parameter, which fills visited with the nodes reached and reports a
  // cycle through the status. The second activation, with an empty list, is there so that the
  // check does not leave its own nodes active; its status is dropped so that lastStatus_ keeps the
  // answer of the first.
  lastStatus_ = graph->activate(start, visited, &cycle);
  (void)graph->activate(KyDbEvalNodeIdArray());
  if (lastStatus_ == Zelv::eCyclicDependency) return R::kCircularDependency;
  if (lastStatus_ != Zelv::eOk) return R::kFailed;
  // The parameter's own node counts as visited, so a length of 1 means that nothing follows it.
  if (visited->length() < 2) return R::kNotConnected;
  KyDbObjectId actionId;
  // Starts past the parameter's own node and stops at the first action. With nodes 5, 8 and 9
  // visited, 5 the parameter, 8 a grip and 9 an action, it takes 9. A node that cannot be read
  // gives a null id and is passed over.
  for (int i = 1; i < visited->length() && actionId.isNull(); ++i) {
    const KyDbObjectId object = kyAeNodeObjectId(graph, (*visited)[i]);
    if (kyAeIsKindOf(object, KyDbBlockAction::desc())) actionId = object;
  }
  if (actionId.isNull()) return R::kNoAction;
  KyDbBlockAction* action = nullptr;
  if (kydbOpenObject(action, actionId, KyDb::kForRead) != Zelv::eOk) return R::kFailed;
  const KyElementSetResult compatible = checkActionCompatibility(parameter, action);
  action->close();
  if (compatible != R::kOk) return compatible;
  return checkGripCount(parameter);
}

KyElementSetResult KyElementSetValidatorImp::validateAction(KyDbBlockAction* action,
                                                            KyDbEvalGraph* graph,
                                                            KyDbEvalNodeIdArray* visited) {
  if (!action || !graph || !visited) return R::kNullInput;
  KyDbEvalEdgeInfoArray edges;
  // This status stays local and does not reach lastStatus_; only a missing node gets a code of its
  // own.
  const Zelv::ErrorStatus es = graph->getIncomingEdges(action->nodeId(), edges);
  if (es != Zelv::eOk) return es == Zelv::eGraphNodeNotFound ? R::kNodeNotFound : R::kFailed;
  // Recorded before the edges are looked at, so even an unconnected action reports its own node.
  visited->append(action->nodeId());
  if (edges.empty()) return R::kNotConnected;
  KyDbObjectId parameterId;
  for (const auto& edge : edges) {
    // Sources that cannot be read are neither recorded nor considered. Every readable one is
    // recorded, but only the first parameter among them is compared with the action: sources 3
    // (unreadable), 4 (a grip) and 7 (a parameter) add 4 and 7 to visited and pick 7.
    const KyDbObjectId object = kyAeNodeObjectId(graph, edge->from());
    if (object.isNull()) continue;
    visited->append(edge->from());
    if (parameterId.isNull() && kyAeIsKindOf(object, KyDbBlockParameter::desc()))
      parameterId = object;
  }
  // Differs from kNotConnected above: there are edges, but none from a readable parameter.
  if (parameterId.isNull()) return R::kNoParameter;
  KyDbBlockParameter* parameter = nullptr;
  if (kydbOpenObject(parameter, parameterId, KyDb::kForRead) != Zelv::eOk) return R::kFailed;
  const KyElementSetResult compatible = checkActionCompatibility(parameter, action);
  parameter->close();
  if (compatible != R::kOk) return compatible;
  // One member that opens is enough. A set whose ids all fail to open counts as empty, just like
  // one without ids.
  for (const KyDbObjectId& id : action->selectionSet()) {
    KyDbObject* member = nullptr;
    if (kydbOpenKyDbObject(member, id, KyDb::kForRead) != Zelv::eOk) continue;
    member->close();
    return R::kOk;
  }
  return R::kEmptySelectionSet;
}

KyElementSetResult KyElementSetValidatorImp::checkActionCompatibility(
    const KyDbBlockParameter* parameter, const KyDbBlockAction* action) {
  if (!parameter || !action) return R::kNullInput;
  // A parameter class that no branch names, such as a lookup parameter, keeps this value and takes
  // an action of any class. For the classes that are named, only the listed actions pass: a point
  // parameter takes a move action, while a scale action gives kIncompatibleAction.
  bool accepted = true;
  if (isExactly<KyDbBlockPointParameter>(parameter)) {
    accepted = isExactly<KyDbBlockMoveAction>(action);
  } else if (isExactly<KyDbBlockLinearParameter, KyDbBlockXYParameter>(parameter)) {
    accepted = isExactly<KyDbBlockMoveAction, KyDbBlockScaleAction, KyDbBlockStretchAction,
                         KyDbBlockArrayAction>(action);
  } else if (isExactly<KyDbBlockPolarParameter>(parameter)) {
    accepted = isExactly<KyDbBlockMoveAction, KyDbBlockScaleAction, KyDbBlockStretchAction,
                         KyDbBlockPolarStretchAction, KyDbBlockArrayAction>(action);
  } else if (isExactly<KyDbBlockRotationParameter>(parameter)) {
    accepted = isExactly<KyDbBlockRotateAction>(action);
  } else if (isExactly<KyDbBlockBasepointParameter>(parameter)) {
    // A base point takes no action at all.
    accepted = false;
  }
  return accepted ? R::kOk : R::kIncompatibleAction;
}

KyElementSetResult KyElementSetValidatorImp::checkGripCount(const KyDbBlockParameter* parameter) {
  if (!parameter) return R::kNullInput;
  const int count = parameter->gripCount();
  const auto allowed = [count](std::initializer_list<int> counts) {
    return std::find(counts.begin(), counts.end(), count) != counts.end();
  };
  // As with the actions, a class that no branch names passes with any number of grips.
  bool ok = true;
  if (isExactly<KyDbBlockPointParameter, KyDbBlockRotationParameter,
                KyDbBlockRadialConstraintParameter>(parameter)) {
    ok = allowed({0, 1});
  } else if (isExactly<KyDbBlockLinearParameter, KyDbBlockPolarParameter,
                       KyDbBlockAlignedConstraintParameter, KyDbBlockHorizontalConstraintParameter,
                       KyDbBlockVerticalConstraintParameter, KyDbBlockAngularConstraintParameter,
                       KyDbBlockDiametricConstraintParameter>(parameter)) {
    ok = allowed({0, 1, 2});
  } else if (isExactly<KyDbBlockXYParameter>(parameter)) {
    // The counts are a list and not a range: 4 grips pass here, 3 give kBadGripCount.
    ok = allowed({0, 1, 2, 4});
  } else if (isExactly<KyDbBlockBasepointParameter>(parameter)) {
    ok = allowed({0});
  }
  return ok ? R::kOk : R::kBadGripCount;
}

bool kyAeRejectCircularDependency(KyElementSetValidatorImp& validator, bool* rolledBack) {
  // Written first, so that the caller reads false also when there is no cycle.
  if (rolledBack) *rolledBack = false;
  if (!validator.findElementWithResult(KyElementSetResult::kCircularDependency)) return false;
  // The search has closed its graph and elements by now, so the undo runs with none of them open.
  // It comes before the dialog, so the drawing is already back when the message appears.
  const bool undone = validator.undoToMark();
  if (rolledBack) *rolledBack = undone;
  kyAeCircularReferenceDialog();
  return true;
}
