/*
 * Finds the elements that belong to a given action, parameter or grip by opening them for read and
 * following the edges of their evaluation graph. getRelatedElements tells the kind of element and
 * combines the narrower queries, each of which can also be called alone. Results are appended to
 * the caller's arrays, which are not cleared first. Objects and graphs are held by small scope
 * guards, apart from the one graph that getLookupParameters closes by hand.
 */
#include "authoring/wiring/KyAeElementSetUtil.h"

#include "ky/kydbdynelem.h"
#include "ky/kydbdynparam.h"
#include "ky/kydbevalgraph.h"

#include "authoring/wiring/KyAeGraphNodes.h"

namespace {

using R = KyElementSetResult;

// Opens for read and closes at scope end; `ok` tells whether it opened.
template <class T>
struct ReadOpen {
  // The pointer is not checked on use, so callers test ok before they reach through it.
  explicit ReadOpen(KyDbObjectId id) { ok = kydbOpenObject(p, id, KyDb::kForRead) == Zelv::eOk; }
  ~ReadOpen() {
    if (p) p->close();
  }
  // A copy would close the same object a second time.
  ReadOpen(const ReadOpen&) = delete;
  ReadOpen& operator=(const ReadOpen&) = delete;
  T* operator->() const { return p; }
  T* p = nullptr;
  bool ok = false;
};

struct GraphRead {
  // The node must be open while its graph is fetched; callers declare this guard after the node's
  // own, so the graph is closed first.
  explicit GraphRead(const KyDbEvalExpr* node) {
    ok = node->getGraph(graph, KyDb::kForRead) == Zelv::eOk;
  }
  ~GraphRead() {
    if (graph) graph->close();
  }
  GraphRead(const GraphRead&) = delete;
  GraphRead& operator=(const GraphRead&) = delete;
  KyDbEvalGraph* graph = nullptr;
  bool ok = false;
};

// The parameter the action follows, confirmed by opening it; null when there is none.
KyDbObjectId parameterOf(const KyDbBlockAction* action) {
  KyDbObjectId id;
  // An id that does not open as a parameter is treated like no parameter at all, so callers need
  // only one null test.
  if (action->getParameter(id) != Zelv::eOk) return KyDbObjectId::kNull;
  ReadOpen<KyDbBlockParameter> parameter(id);
  return parameter.ok ? id : KyDbObjectId::kNull;
}

void appendActionObjects(const KyDbBlockAction* action, KyDbObjectIdArray& ids) {
  ids.append(action->selectionSet());
  // A polar stretch keeps a second set of objects that it only rotates; without this line they
  // would be missing from the result.
  if (KyDbBlockPolarStretchAction::cast(action)) ids.append(action->rotateOnlySet());
}

// The grip's case of getRelatedElements: its parameter, then the actions its component drives.
void appendGripRelations(const KyDbBlockGrip* grip, KyDbObjectIdArray& ids) {
  GraphRead g(grip);
  if (!g.ok) return;
  KyDbEvalEdgeInfoArray edges;
  // The grip must lead to exactly one node; with none or several, nothing is appended.
  if (g.graph->getOutgoingEdges(grip->nodeId(), edges) != Zelv::eOk || edges.size() != 1) return;
  const KyDbObjectId parameterId = kyAeNodeObjectId(g.graph, edges.front()->to());
  if (parameterId.isNull()) return;
  ids.append(parameterId);
  ReadOpen<KyDbBlockParameter> parameter(parameterId);
  if (!parameter.ok) return;
  const auto* twoPoint = KyDbBlock2PtParameter::cast(parameter.p);
  // Without two points there is no component to tell the actions apart, so all those found for the
  // parameter are taken.
  if (!twoPoint) {
    (void)KyAeElementSetUtil::getParameterActions(parameterId, ids);
    return;
  }
  const int component = grip->component();
  // Gathered apart from the result, because only the actions driven by this grip's own component
  // may reach the caller.
  KyDbObjectIdArray actions;
  (void)KyAeElementSetUtil::getParameterActions(parameterId, actions);
  for (const KyDbObjectId& id : actions) {
    ReadOpen<KyDbBlockAction> action(id);
    if (action.ok && twoPoint->parameterComponentDrivesAction(component, action.p)) ids.append(id);
  }
}

}  // namespace

KyElementSetResult KyAeElementSetUtil::getActionParameter(KyDbObjectId actionId,
                                                          KyDbObjectId& parameterId) {
  ReadOpen<KyDbBlockAction> action(actionId);
  if (!action.ok) return R::kNullInput;
  const KyDbObjectId id = parameterOf(action.p);
  // The caller's parameterId is written only on success and keeps its old value otherwise.
  if (id.isNull()) return R::kNoParameter;
  parameterId = id;
  return R::kOk;
}

KyElementSetResult KyAeElementSetUtil::getLookupParameters(KyDbObjectId actionId,
                                                           KyDbObjectIdArray& inputs,
                                                           KyDbObjectIdArray& outputs) {
  KyArray<KyDbLookupColumnDesc*> columns;
  // The column descriptions belong to this function once fetched. The guard holds a reference to
  // the list, so it also deletes columns added after it was built, on early returns too.
  struct Columns {
    KyArray<KyDbLookupColumnDesc*>& list;
    ~Columns() {
      for (KyDbLookupColumnDesc* c : list) delete c;
    }
  } owned{columns};
  KyDbEvalGraph* graph = nullptr;
  {
    // The action is closed at the end of this block, while the graph stays open for the walk over
    // the columns. Fetching the graph is the last step here, so no earlier return can leave it
    // open.
    ReadOpen<KyDbBlockLookupAction> action(actionId);
    if (!action.ok) return R::kNullInput;
    std::vector<std::wstring> values;
    if (action->getLookupTable(values, columns) != Zelv::eOk) return R::kNullInput;
    if (action->getGraph(graph, KyDb::kForRead) != Zelv::eOk) return R::kNoGraph;
  }
  for (const KyDbLookupColumnDesc* column : columns) {
    if (!column) continue;
    const KyDbObjectId id = kyAeNodeObjectId(graph, column->connectableId());
    // A column whose node has no object is passed over and does not make the call fail.
    if (id.isNull()) continue;
    (column->isOutputColumn() ? outputs : inputs).append(id);
  }
  graph->close();
  // One side is enough: starting from empty lists, a table with one output column and no input is
  // kOk.
  return inputs.isEmpty() && outputs.isEmpty() ? R::kNoParameter : R::kOk;
}

KyElementSetResult KyAeElementSetUtil::getParameterActions(KyDbObjectId parameterId,
                                                           KyDbObjectIdArray& ids) {
  // Has to be a read open, since parameterOf opens the same parameter again for every action
  // checked below.
  ReadOpen<KyDbBlockParameter> parameter(parameterId);
  if (!parameter.ok) return R::kNullInput;
  GraphRead g(parameter.p);
  if (!g.ok) return R::kNoGraph;
  KyDbEvalNodeIdArray start, active, cycle;
  start.append(parameter->nodeId());
  // Activating the parameter's node lists the nodes that it sets off, directly or through others,
  // and reports failure on a cycle.
  const Zelv::ErrorStatus es = g.graph->activate(start, &active, &cycle);
  (void)g.graph->activate(KyDbEvalNodeIdArray());
  // Tested only after the activation has been reset with an empty list, so the graph is not left
  // activated on failure either.
  if (es != Zelv::eOk) return R::kCircularDependency;
  for (const KyDbEvalNodeId node : active) {
    const KyDbObjectId id = kyAeNodeObjectId(g.graph, node);
    if (!kyAeIsKindOf(id, KyDbBlockAction::desc())) continue;
    ReadOpen<KyDbBlockAction> action(id);
    // Activation can reach further than wanted: if an action of this parameter moves a second
    // parameter, that one's actions may be active too. They name the second parameter as theirs
    // and are dropped here.
    if (action.ok && parameterOf(action.p) == parameterId) ids.append(id);
  }
  // A lookup parameter can be the target of its action instead of the source, so the edges coming
  // in are searched, and the first lookup action found is taken.
  if (ids.isEmpty() && parameter->isA() == KyDbBlockLookupParameter::desc()) {
    KyDbEvalEdgeInfoArray edges;
    if (g.graph->getIncomingEdges(parameter->nodeId(), edges) == Zelv::eOk) {
      for (const auto& edge : edges) {
        const KyDbObjectId id = kyAeNodeObjectId(g.graph, edge->from());
        if (!kyAeIsKindOf(id, KyDbBlockLookupAction::desc())) continue;
        ids.append(id);
        break;
      }
    }
  }
  return R::kOk;
}

KyElementSetResult KyAeElementSetUtil::getParameterGrips(KyDbObjectId parameterId,
                                                         KyDbObjectIdArray& ids,
                                                         const KyDbBlockAction* action) {
  ReadOpen<KyDbBlockParameter> parameter(parameterId);
  if (!parameter.ok) return R::kNullInput;
  if (const auto* onePoint = KyDbBlock1PtParameter::cast(parameter.p)) {
    const KyDbObjectId grip = onePoint->getAssociatedGrip();
    if (!grip.isNull()) ids.append(grip);
  } else if (const auto* twoPoint = KyDbBlock2PtParameter::cast(parameter.p)) {
    // Relies on the components being consecutive values from kBase to kYCorner.
    for (int c = KyDbBlockParameter::kBase; c <= KyDbBlockParameter::kYCorner; ++c) {
      const KyDbObjectId grip = twoPoint->getAssociatedGrip(c);
      if (grip.isNull()) continue;
      // With no action given, every grip found is kept; the filter does not exist for parameters
      // with one point.
      if (action && !twoPoint->parameterComponentDrivesAction(c, action)) continue;
      ids.append(grip);
    }
  }
  return R::kOk;
}

KyElementSetResult KyAeElementSetUtil::getRelatedElements(KyDbObjectId elementId,
                                                          KyDbObjectIdArray& ids) {
  ReadOpen<KyDbBlockElement> element(elementId);
  if (!element.ok) return R::kNullInput;
  if (const auto* action = KyDbBlockAction::cast(element.p)) {
    appendActionObjects(action, ids);
    // A lookup action finds its parameters through its table columns instead of parameterOf, and
    // only the output parameters contribute their grips.
    if (KyDbBlockLookupAction::cast(action)) {
      KyDbObjectIdArray inputs, outputs;
      if (getLookupParameters(elementId, inputs, outputs) == R::kOk) {
        ids.append(inputs);
        ids.append(outputs);
        for (const KyDbObjectId& output : outputs) (void)getParameterGrips(output, ids);
      }
    } else if (const KyDbObjectId parameter = parameterOf(action); !parameter.isNull()) {
      // Passing the action on limits the grips to those whose component drives it, so a grip at
      // the other end of the parameter can be left out.
      ids.append(parameter);
      (void)getParameterGrips(parameter, ids, action);
    }
  } else if (KyDbBlockParameter::cast(element.p)) {
    (void)getParameterActions(elementId, ids);
    (void)getParameterGrips(elementId, ids);
  } else if (const auto* grip = KyDbBlockGrip::cast(element.p)) {
    appendGripRelations(grip, ids);
  }
  // Means only that the element could be opened; failures of the inner queries are dropped, and
  // the list may have gained nothing.
  return R::kOk;
}

KyElementSetResult KyAeElementSetUtil::getActionObjects(KyDbObjectId actionId,
                                                        KyDbObjectIdArray& ids) {
  // Opened as a plain object, so an id of another class is kOk with nothing appended, where
  // getActionParameter would answer kNullInput.
  ReadOpen<KyDbObject> object(actionId);
  if (!object.ok) return R::kNullInput;
  if (const auto* action = KyDbBlockAction::cast(object.p)) appendActionObjects(action, ids);
  return R::kOk;
}
