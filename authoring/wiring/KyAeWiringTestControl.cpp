// The wiring operations of the test-control entry.
#if KY_TESTS

#include "authoring/wiring/KyAeWiringTestControl.h"

#include <memory>

#include "ky/kydbdynelem.h"
#include "ky/kydbdynparam.h"

#include "authoring/wiring/KyAeConnectionTables.h"
#include "authoring/wiring/KyAeElementSetUtil.h"
#include "authoring/wiring/KyAeGraphNodes.h"
#include "authoring/wiring/KyAeLookupColumns.h"
#include "authoring/wiring/KyElementSetValidatorImp.h"
#include "editor/edit/KyElementSetMgrImp.h"
#include "editor/state/KyAeDocState.h"
#include "editor/state/KyAeDocStateMgr.h"

namespace {

KyElementSetMgrImp* currentEdit() {
  KyAeDocState* state = KyAeDocStateMgr::docState(kyDocManagerPtr()->curDocument());
  return state ? state->elementSetMgr() : nullptr;
}

KyDbObjectId nodeObject(KyElementSetMgrImp* edit, KyDbEvalNodeId node) {
  KyDbObjectPointer<KyDbEvalGraph> graph(edit->graphId(), KyDb::kForRead);
  return kyAeNodeObjectId(graph.object(), node);
}

// The table kyAeConnectionTable picks for the two elements; null when one does not open.
const KyAeConnectionPair* tableFor(KyDbObjectId parameterId, int keyPoint, KyDbObjectId actionId) {
  KyDbObjectPointer<KyDbBlockParameter> parameter(parameterId, KyDb::kForRead);
  KyDbObjectPointer<KyDbBlockAction> action(actionId, KyDb::kForRead);
  return kyAeConnectionTable(parameter.object(), keyPoint, action.object());
}

int query(KyAeTestWiring& io) {
  switch (io.op) {
    case kKyAeTestActionParameter: {
      KyDbObjectId parameter;
      const KyElementSetResult r = KyAeElementSetUtil::getActionParameter(io.id, parameter);
      if (!parameter.isNull()) io.ids.append(parameter);
      return static_cast<int>(r);
    }
    case kKyAeTestLookupParameters:
      return static_cast<int>(KyAeElementSetUtil::getLookupParameters(io.id, io.ids, io.ids2));
    case kKyAeTestParameterActions:
      return static_cast<int>(KyAeElementSetUtil::getParameterActions(io.id, io.ids));
    case kKyAeTestParameterGrips: {
      KyDbObjectPointer<KyDbBlockAction> action;
      if (!io.id2.isNull() && action.open(io.id2, KyDb::kForRead) != Zelv::eOk) return -1;
      return static_cast<int>(
          KyAeElementSetUtil::getParameterGrips(io.id, io.ids, action.object()));
    }
    case kKyAeTestRelatedElements:
      return static_cast<int>(KyAeElementSetUtil::getRelatedElements(io.id, io.ids));
    case kKyAeTestActionObjects:
      return static_cast<int>(KyAeElementSetUtil::getActionObjects(io.id, io.ids));
    default:
      return -1;
  }
}

int wiring(KyAeTestWiring& io) {
  KyElementSetMgrImp* edit = currentEdit();
  if (!edit) return -1;
  switch (io.op) {
    case kKyAeTestConnectionTable: {
      const KyAeConnectionPair* table = tableFor(io.id, io.keyPoint, io.id2);
      for (const KyAeConnectionPair* p = table; p && p->actionConnection; ++p)
        io.pairs.emplace_back(p->actionConnection, p->parameterConnection);
      return table ? 1 : 0;
    }
    case kKyAeTestConnectNodes:
      return edit->connectNodes(
          io.node, io.node2,
          tableFor(nodeObject(edit, io.node2), io.keyPoint, nodeObject(edit, io.node)));
    case kKyAeTestAddConnections: {
      const KyAeConnectionPair* table =
          tableFor(nodeObject(edit, io.node2), io.keyPoint, nodeObject(edit, io.node));
      KyDbObjectPointer<KyDbEvalConnectable> action(nodeObject(edit, io.node), KyDb::kForWrite);
      if (action.openStatus() != Zelv::eOk) return -1;
      return kyAeAddConnections(action.object(), io.node2, table) ? 1 : 0;
    }
    case kKyAeTestBuildLookupColumns:
      return kyAeBuildLookupColumns(edit, io.node, io.ids, io.id2) ? 1 : 0;
    default:
      return -1;
  }
}

}  // namespace

int kyAeWiringTestControl(KyAeTestWiring& io) {
  switch (io.op) {
    case kKyAeTestActionParameter:
    case kKyAeTestLookupParameters:
    case kKyAeTestParameterActions:
    case kKyAeTestParameterGrips:
    case kKyAeTestRelatedElements:
    case kKyAeTestActionObjects:
      io.result = query(io);
      return io.result >= 0;
    case kKyAeTestConnectionTable:
    case kKyAeTestConnectNodes:
    case kKyAeTestAddConnections:
    case kKyAeTestBuildLookupColumns:
      io.result = wiring(io);
      return io.result >= 0;
    default:
      return 0;
  }
}

#endif
