// The test-control operations of element wiring, validation and the relationship queries: each
// is one call of the module's own code on elements a test made in the edited block.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ky/kydb.h"
#include "ky/kydbevalgraph.h"

enum KyAeTestWiringOp : int {
  // validate(id): result, visited (validateElement's nodes).
  kKyAeTestValidate = 1,
  // findElementWithResult(code) of a new validator: result 1 or 0.
  kKyAeTestFindElementWithResult,
  // checkActionCompatibility(id parameter, id2 action) and checkGripCount(id parameter).
  kKyAeTestCheckCompatibility,
  kKyAeTestCheckGripCount,
  // A validator made now and kept (its mark set): result 1 when its mark is set.
  kKyAeTestBeginValidator,
  // The kept validator rejects a circular dependency: result 1 when there was one, flag when it
  // was rolled back; the validator goes.
  kKyAeTestRejectCircular,
  // The kept validator's undoToMark: result 1 or 0.
  kKyAeTestUndoToMark,
  // The relationship queries: result the code; ids (and ids2 for the lookup outputs).
  kKyAeTestActionParameter,   // id action; ids gets the parameter
  kKyAeTestLookupParameters,  // id action; ids inputs, ids2 outputs
  kKyAeTestParameterActions,  // id parameter
  kKyAeTestParameterGrips,    // id parameter, id2 the action or null
  kKyAeTestRelatedElements,   // id element
  kKyAeTestActionObjects,     // id action
  // kyAeConnectionTable(id parameter, keyPoint, id2 action): pairs (empty and result 0 when none,
  // result 1 with a table).
  kKyAeTestConnectionTable,
  // connectNodes(node action, node2 parameter, the table chosen as above): result the status.
  kKyAeTestConnectNodes,
  // kyAeAddConnections on the action node open for write: result 1 or 0.
  kKyAeTestAddConnections,
  // kyAeBuildLookupColumns(node action, ids): result 1 or 0; id2 the action id handed out.
  kKyAeTestBuildLookupColumns,
  // addToolActions(text, id parameter): result 1 or 0.
  kKyAeTestAddToolActions,
};

struct KyAeTestWiring {
  int op = 0;
  KyDbObjectId id, id2;
  KyDbEvalNodeId node = 0, node2 = 0;
  int keyPoint = 0;
  std::wstring text;
  int code = 0;
  int result = -1;
  bool flag = false;
  KyDbObjectIdArray ids, ids2;
  KyDbEvalNodeIdArray visited;
  std::vector<std::pair<std::wstring, std::wstring>> pairs;
};

// 1 when the operation ran (the answer is in the record); 0 for an unknown operation.
int kyAeWiringTestControl(KyAeTestWiring& io);
