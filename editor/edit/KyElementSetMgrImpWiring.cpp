// The edit state's wiring: connecting an action node to its parameter node by a table, the
// actions of a palette tool, and the clearing of actions that lost their parameter.
#include <algorithm>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "ky/kydbdynelem.h"
#include "ky/kydbdynparam.h"
#include "ky/kydbdynsvc.h"
#include "ky/kydbevalgraph.h"
#include "ky/kyut.h"

#include "authoring/wiring/KyAeConnectionTables.h"
#include "authoring/wiring/KyAeElementSetUtil.h"
#include "authoring/wiring/KyAeGraphNodes.h"
#include "authoring/wiring/KyAeLookupColumns.h"
#include "editor/edit/KyElementSetMgrImp.h"
#include "editor/prompt/KyAeKeywordTables.h"
#include "editor/util/KyAeUtilElement.h"

namespace {

// The icon offset of a palette tool's actions from their key point, in pixels.
constexpr double kToolIconOffset = 12.0;

// Whether the parameter node's class offers the output; false when the node does not open.
bool offersOutput(const KyDbEvalGraph* graph, KyDbEvalNodeId parameterNode, const wchar_t* name) {
  // The node is opened by hand and closed by hand below, so no return may be put between getNode
  // and close.
  KyDbEvalExpr* node = nullptr;
  if (graph->getNode(parameterNode, node, KyDb::kForRead) != Zelv::eOk) return false;
  bool offered = false;
  // A node that is not connectable has no ports to search and leaves the answer false. Port names
  // are compared without regard to case.
  if (const auto* connectable = KyDbEvalConnectable::cast(node)) {
    const std::vector<KyDbEvalPort> ports = connectable->outputPorts();
    offered = std::any_of(ports.begin(), ports.end(), [name](const KyDbEvalPort& p) {
      return kyutCompareNoCase(p.name, name) == 0;
    });
  }
  node->close();
  return offered;
}

}  // namespace

// Connects as many pairs of the table as the action takes, then decides whether a short result is
// good enough. The table ends at the row whose actionConnection is null. A node that is not
// connectable, or a null table that makes no connection, ends in eInvalidInput.
Zelv::ErrorStatus KyElementSetMgrImp::connectNodes(KyDbEvalNodeId actionNode,
                                                   KyDbEvalNodeId parameterNode,
                                                   const KyAeConnectionPair* table) {
  KyDbEvalGraph* graph = nullptr;
  // The graph is only read here; the connections are made on the action node, which is the object
  // opened for write.
  Zelv::ErrorStatus es = kydbOpenObject(graph, graphId_, KyDb::kForRead);
  if (es != Zelv::eOk) return es;
  KyDbEvalExpr* node = nullptr;
  es = graph->getNode(actionNode, node, KyDb::kForWrite);
  if (es != Zelv::eOk) {
    graph->close();
    return es;
  }
  auto* action = KyDbEvalConnectable::cast(node);
  // Connections the action already had must not count as made by this call: with 2 before and 3
  // after, made is 1.
  const size_t before = action ? action->connections().size() : 0;
  bool complete = action && kyAeAddConnections(action, parameterNode, table);
  if (!complete && action && table) {
    // The pair the host refused is the first one not made; the wiring may stop there only when
    // the parameter's kind lacks that output and something was connected before it.
    const size_t made = action->connections().size() - before;
    size_t pairs = 0;
    while (table[pairs].actionConnection) ++pairs;
    // With 3 pairs and 1 made, table[1] is the refused pair, and the result is good only if the
    // parameter has no such output. If it does offer the output, or nothing was made, the wiring
    // has failed. The test made < pairs also keeps table[made] off the closing row, whose name
    // must not be read.
    complete = made > 0 && made < pairs &&
               !offersOutput(graph, parameterNode, table[made].parameterConnection);
  }
  node->close();
  graph->close();
  return complete ? Zelv::eOk : Zelv::eInvalidInput;
}

namespace {

// The runtime class of an action kind; null for 0 or an unknown kind.
KyRxClass* actionClassOf(std::uint32_t kind) {
  // The rows hold the address of each desc function and not its result, so the class is asked for
  // at the time of the call.
  static const struct {
    std::uint32_t kind;
    KyRxClass* (*desc)();
  } rows[] = {
      {kKyAeActionArray, &KyDbBlockArrayAction::desc},
      {kKyAeActionLookup, &KyDbBlockLookupAction::desc},
      {kKyAeActionFlip, &KyDbBlockFlipAction::desc},
      {kKyAeActionMove, &KyDbBlockMoveAction::desc},
      {kKyAeActionRotate, &KyDbBlockRotateAction::desc},
      {kKyAeActionScale, &KyDbBlockScaleAction::desc},
      {kKyAeActionStretch, &KyDbBlockStretchAction::desc},
      {kKyAeActionPolarStretch, &KyDbBlockPolarStretchAction::desc},
  };
  for (const auto& row : rows)
    if (row.kind == kind) return row.desc();
  return nullptr;
}

}  // namespace

// Splits the list into entries of a keyword with an optional key point after a colon, and adds one
// action for each. The result tells only whether the parameter opened and is a one-point or
// two-point kind; an entry that fails does not change it.
bool KyElementSetMgrImp::addToolActions(const wchar_t* actionList, KyDbObjectId parameterId) {
  CStringArray entries;
  (void)KyUt::ParseDelimitedString(actionList, L";,", entries, 11);
  // The offset goes right and down: if the scaled value is 12, d is 36 and the offset is (36, -36,
  // 0).
  const double d = 3.0 * kydbGetParamScale(kToolIconOffset);
  const KyGeVector3d offset(d, -d, 0);
  // The icon points by key point: start (or location), end, Y corner, X corner.
  KyGePoint3d start, end, yCorner, xCorner;
  {
    // This scope closes the parameter before the loop starts; addToolAction opens it again for
    // itself.
    KyDbObjectPointer<KyDbBlockParameter> parameter(parameterId, KyDb::kForRead);
    if (parameter.openStatus() != Zelv::eOk) return false;
    // The corners mix the two offset points. With d = 1, base (0, 0) and end (10, 5), start is (1,
    // -1), end is (11, 4), the Y corner is (1, 4) and the X corner is (11, -1).
    if (const auto* two = KyDbBlock2PtParameter::cast(parameter.object())) {
      start = two->basePoint() + offset;
      end = two->endPoint() + offset;
      yCorner = KyGePoint3d(start.x, end.y, start.z);
      xCorner = KyGePoint3d(end.x, start.y, start.z);
    } else if (const auto* one = KyDbBlock1PtParameter::cast(parameter.object())) {
      start = one->location() + offset;
    } else {
      return false;
    }
  }
  for (INT_PTR i = 0; i < entries.GetSize(); ++i) {
    const std::wstring entry = entries.GetAt(i).GetString();
    const size_t colon = entry.find(L':');
    // Without a colon, find gives npos and substr takes the whole entry as the keyword; "A:B"
    // gives keyword A and key point word B.
    const std::wstring keyword = entry.substr(0, colon);
    const std::wstring keyPointWord = colon == std::wstring::npos ? L"" : entry.substr(colon + 1);
    const std::int32_t keyPoint =
        keyPointWord.empty()
            ? 0
            : static_cast<std::int32_t>(kyAeKeyPointFromKeyword(keyPointWord.c_str()));
    // Key points other than the end and the two corners share the start point, which is also the
    // location of a one-point parameter.
    KyGePoint3d* icon = &start;
    if (keyPoint == kKyAeKeyPointEnd)
      icon = &end;
    else if (keyPoint == kKyAeKeyPointYCorner)
      icon = &yCorner;
    else if (keyPoint == kKyAeKeyPointXCorner)
      icon = &xCorner;
    // The pointer refers to the shared icon point, so moving it down places the next action at the
    // same key point below this one: with d = 36, y goes from -36 to -72. Only an entry that
    // succeeded moves it.
    if (addToolAction(keyword.c_str(), keyPoint, parameterId, *icon)) icon->y -= d;
  }
  return true;
}

// Creates the action, picks its connection table, hands it to the graph, and connects it last,
// because connectNodes needs the node id that addGraphNode gives.
bool KyElementSetMgrImp::addToolAction(const wchar_t* actionKeyword, std::int32_t keyPoint,
                                       KyDbObjectId parameterId, const KyGePoint3d& location) {
  KyRxClass* cls = actionClassOf(kyAeActionKindFromKeyword(actionKeyword));
  if (!cls) return false;
  // Until the graph takes the action it is owned here, so each early return before release()
  // deletes it.
  std::unique_ptr<KyDbBlockAction> action(KyDbBlockAction::cast(cls->create()));
  if (!action) return false;
  KyDbEvalNodeId parameterNode = 0;
  const KyAeConnectionPair* table = nullptr;
  {
    KyDbObjectPointer<KyDbBlockParameter> parameter(parameterId, KyDb::kForRead);
    if (parameter.openStatus() != Zelv::eOk) return false;
    const KyRxClass* kind = parameter->isA();
    // Without a key point a default is chosen by the exact class, since isA is compared and not
    // the base classes. A class not named here keeps the key point as it is.
    if (keyPoint == kKyAeKeyPointNone) {
      if (kind == KyDbBlockPointParameter::desc())
        keyPoint = kKyAeKeyPointLocation;
      else if (kind == KyDbBlockLinearParameter::desc() || kind == KyDbBlockXYParameter::desc() ||
               kind == KyDbBlockPolarParameter::desc())
        keyPoint = kKyAeKeyPointStart;
    }
    // The table is chosen while the parameter is open. A null table is not an error yet, because a
    // lookup action does not use one.
    table = kyAeConnectionTable(parameter.object(), keyPoint, action.get());
    parameterNode = parameter->nodeId();
  }
  if (!nameNewElement(action.get(), nullptr)) return false;
  KyDbEvalNodeId actionNode = 0;
  if (addGraphNode(action.get(), actionNode) != Zelv::eOk) return false;
  KyDbBlockAction* added = action.release();  // the graph's now, open for write
  // The id and the lookup test are taken now because the pointer must not be used once the action
  // is closed.
  const KyDbObjectId actionId = added->objectId();
  const bool lookup = KyDbBlockLookupAction::cast(added) != nullptr;
  (void)added->setLocation(location);
  added->close();
  KyAeUtil::createOrEraseElementEntity(actionId, true);
  // A lookup action is wired through its columns, built from a list that holds just this
  // parameter, and not through the pair table.
  if (lookup) {
    KyDbObjectIdArray parameters;
    parameters.append(parameterId);
    KyDbObjectId set;
    return kyAeBuildLookupColumns(this, actionNode, parameters, set);
  }
  return table && connectNodes(actionNode, parameterNode, table) == Zelv::eOk;
}

void KyElementSetMgrImp::arrangeActionIcons() {
  // Parameters would lay their actions out along their action bars here; without bars nothing
  // is moved. Actions that follow no parameter go.
  KyDbEvalNodeIdArray orphans;
  {
    // Orphans are only collected while the graph is open for read. They are erased after this
    // scope has closed it, so the node list is not changed while it is being walked.
    KyDbObjectPointer<KyDbEvalGraph> graph(graphId_, KyDb::kForRead);
    if (graph.openStatus() != Zelv::eOk) return;
    KyDbEvalNodeIdArray nodes;
    graph->getAllNodes(nodes);
    for (const KyDbEvalNodeId node : nodes) {
      const KyDbObjectId id = kyAeNodeObjectId(graph.object(), node);
      KyElementSetResult result = KyElementSetResult::kOk;
      // The lookup test comes first because a lookup action is also a block action and would
      // otherwise be asked for a single parameter.
      if (kyAeIsKindOf(id, KyDbBlockLookupAction::desc())) {
        KyDbObjectIdArray inputs, outputs;
        result = KyAeElementSetUtil::getLookupParameters(id, inputs, outputs);
      } else if (kyAeIsKindOf(id, KyDbBlockAction::desc())) {
        KyDbObjectId parameter;
        result = KyAeElementSetUtil::getActionParameter(id, parameter);
      }
      // Nodes that are not actions keep kOk and stay. An action whose query fails for another
      // reason stays too; only kNoParameter marks it for erasing.
      if (result == KyElementSetResult::kNoParameter) orphans.append(node);
    }
  }
  for (const KyDbEvalNodeId node : orphans) (void)eraseGraphNode(node);
}
