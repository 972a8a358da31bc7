// The edit state's wiring: connecting an action node to its parameter node by a table.
#include <algorithm>
#include <cwchar>

#include "ky/kydbdyn.h"
#include "ky/kydbevalgraph.h"

#include "authoring/wiring/KyAeConnectionTables.h"
#include "editor/edit/KyElementSetMgrImp.h"

namespace {

// Whether the parameter node's class offers the output; false when the node does not open.
bool offersOutput(const KyDbEvalGraph* graph, KyDbEvalNodeId parameterNode, const wchar_t* name) {
  KyDbEvalExpr* node = nullptr;
  if (graph->getNode(parameterNode, node, KyDb::kForRead) != Zelv::eOk) return false;
  bool offered = false;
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

Zelv::ErrorStatus KyElementSetMgrImp::connectNodes(KyDbEvalNodeId actionNode,
                                                   KyDbEvalNodeId parameterNode,
                                                   const KyAeConnectionPair* table) {
  KyDbEvalGraph* graph = nullptr;
  Zelv::ErrorStatus es = kydbOpenObject(graph, graphId_, KyDb::kForRead);
  if (es != Zelv::eOk) return es;
  KyDbEvalExpr* node = nullptr;
  es = graph->getNode(actionNode, node, KyDb::kForWrite);
  if (es != Zelv::eOk) {
    graph->close();
    return es;
  }
  auto* action = KyDbEvalConnectable::cast(node);
  const size_t before = action ? action->connections().size() : 0;
  bool complete = action && kyAeAddConnections(action, parameterNode, table);
  if (!complete && action && table) {
    // The pair the host refused is the first one not made; the wiring may stop there only when
    // the parameter's kind lacks that output and something was connected before it.
    const size_t made = action->connections().size() - before;
    size_t pairs = 0;
    while (table[pairs].actionConnection) ++pairs;
    complete = made > 0 && made < pairs &&
               !offersOutput(graph, parameterNode, table[made].parameterConnection);
  }
  node->close();
  graph->close();
  return complete ? Zelv::eOk : Zelv::eInvalidInput;
}
