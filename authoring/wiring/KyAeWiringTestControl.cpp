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

// The validator a test keeps across calls, as a command keeps it across its step.
std::unique_ptr<KyElementSetValidatorImp>& keptValidator() {
  // Made on first use and kept until the process ends; it is null until a begin operation fills it
  // and again after a reject.
  static std::unique_ptr<KyElementSetValidatorImp> validator;
  return validator;
}

// Null when the current document has no state; wiring turns a null manager into -1.
KyElementSetMgrImp* currentEdit() {
  KyAeDocState* state = KyAeDocStateMgr::docState(kyDocManagerPtr()->curDocument());
  return state ? state->elementSetMgr() : nullptr;
}

// Dereferences the manager unchecked, so it may be called only after wiring has tested it.
KyDbObjectId nodeObject(KyElementSetMgrImp* edit, KyDbEvalNodeId node) {
  KyDbObjectPointer<KyDbEvalGraph> graph(edit->graphId(), KyDb::kForRead);
  return kyAeNodeObjectId(graph.object(), node);
}

// The table kyAeConnectionTable picks for the two elements; null when one does not open.
const KyAeConnectionPair* tableFor(KyDbObjectId parameterId, int keyPoint, KyDbObjectId actionId) {
  // Both elements are open for read only while the table is picked, and closed again on return.
  KyDbObjectPointer<KyDbBlockParameter> parameter(parameterId, KyDb::kForRead);
  KyDbObjectPointer<KyDbBlockAction> action(actionId, KyDb::kForRead);
  return kyAeConnectionTable(parameter.object(), keyPoint, action.object());
}

// Runs one relationship query and returns its code as a number. No code is negative, so -1 is free
// to mean that the query did not run.
int query(KyAeTestWiring& io) {
  switch (io.op) {
    case kKyAeTestActionParameter: {
      KyDbObjectId parameter;
      const KyElementSetResult r = KyAeElementSetUtil::getActionParameter(io.id, parameter);
      // Appended only when there is one, so a query that finds no parameter adds no null id to the
      // list.
      if (!parameter.isNull()) io.ids.append(parameter);
      return static_cast<int>(r);
    }
    case kKyAeTestLookupParameters:
      return static_cast<int>(KyAeElementSetUtil::getLookupParameters(io.id, io.ids, io.ids2));
    case kKyAeTestParameterActions:
      return static_cast<int>(KyAeElementSetUtil::getParameterActions(io.id, io.ids));
    case kKyAeTestParameterGrips: {
      KyDbObjectPointer<KyDbBlockAction> action;
      // A null id2 means no filter by action. An id2 that is given but does not open ends the
      // operation with -1, rather than running the query unfiltered and returning grips the test
      // did not ask about.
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

// Runs one operation that belongs to the wiring code. All of them need the current document's
// element set manager, even the table lookup, which does not use it.
int wiring(KyAeTestWiring& io) {
  KyElementSetMgrImp* edit = currentEdit();
  if (!edit) return -1;
  switch (io.op) {
    case kKyAeTestConnectionTable: {
      const KyAeConnectionPair* table = tableFor(io.id, io.keyPoint, io.id2);
      // The table ends at the first entry without an action connection. A null table skips the
      // loop, and the result tells it apart from a table that has no pairs.
      for (const KyAeConnectionPair* p = table; p && p->actionConnection; ++p)
        io.pairs.emplace_back(p->actionConnection, p->parameterConnection);
      return table ? 1 : 0;
    }
    // The nodes come as graph ids, node the action and node2 the parameter, while the table is
    // chosen by object, so both are translated first.
    case kKyAeTestConnectNodes:
      return edit->connectNodes(
          io.node, io.node2,
          tableFor(nodeObject(edit, io.node2), io.keyPoint, nodeObject(edit, io.node)));
    case kKyAeTestAddConnections: {
      const KyAeConnectionPair* table =
          tableFor(nodeObject(edit, io.node2), io.keyPoint, nodeObject(edit, io.node));
      // Opened for write only after tableFor has closed its own read of the same action.
      KyDbObjectPointer<KyDbEvalConnectable> action(nodeObject(edit, io.node), KyDb::kForWrite);
      if (action.openStatus() != Zelv::eOk) return -1;
      return kyAeAddConnections(action.object(), io.node2, table) ? 1 : 0;
    }
    case kKyAeTestBuildLookupColumns:
      // Here ids is input and id2 output: id2 is overwritten, with null when the columns cannot be
      // built.
      return kyAeBuildLookupColumns(edit, io.node, io.ids, io.id2) ? 1 : 0;
    case kKyAeTestAddToolActions:
      return edit->addToolActions(io.text.c_str(), io.id) ? 1 : 0;
    default:
      return -1;
  }
}

}  // namespace

// Two answers come back: the return value tells whether the operation ran, and io.result what it
// found. A check that finds a fault has still run and returns 1.
int kyAeWiringTestControl(KyAeTestWiring& io) {
  auto& kept = keptValidator();
  switch (io.op) {
    case kKyAeTestValidate: {
      KyDbObjectPointer<KyDbBlockElement> element(io.id, KyDb::kForRead);
      // Making a validator also asks for an undo mark in the working drawing, here as in the other
      // checks below, though none of them goes back to it.
      KyElementSetValidatorImp validator;
      io.result = static_cast<int>(validator.validateElement(element.object(), &io.visited));
      return 1;
    }
    case kKyAeTestFindElementWithResult: {
      KyElementSetValidatorImp validator;
      // The number is cast without a range check; one that no check gives, such as 12, simply
      // matches no element and yields 0.
      io.result = validator.findElementWithResult(static_cast<KyElementSetResult>(io.code)) ? 1 : 0;
      return 1;
    }
    case kKyAeTestCheckCompatibility: {
      KyDbObjectPointer<KyDbBlockParameter> parameter(io.id, KyDb::kForRead);
      KyDbObjectPointer<KyDbBlockAction> action(io.id2, KyDb::kForRead);
      KyElementSetValidatorImp validator;
      io.result =
          static_cast<int>(validator.checkActionCompatibility(parameter.object(), action.object()));
      return 1;
    }
    case kKyAeTestCheckGripCount: {
      KyDbObjectPointer<KyDbBlockParameter> parameter(io.id, KyDb::kForRead);
      KyElementSetValidatorImp validator;
      io.result = static_cast<int>(validator.checkGripCount(parameter.object()));
      return 1;
    }
    case kKyAeTestBeginValidator:
      // Replaces a validator kept from an earlier call. The earlier mark stays in the drawing, but
      // from now on only the new one can be undone to.
      kept = std::make_unique<KyElementSetValidatorImp>();
      io.result = kept->markSet() ? 1 : 0;
      return 1;
    case kKyAeTestRejectCircular:
      if (!kept) return 0;
      io.result = kyAeRejectCircularDependency(*kept, &io.flag) ? 1 : 0;
      // Dropped whether or not there was a cycle, so another reject or undo returns 0 until a new
      // begin.
      kept.reset();
      return 1;
    case kKyAeTestUndoToMark:
      if (!kept) return 0;
      // The validator stays kept but its mark is used up: a second call still returns 1, with
      // result 0.
      io.result = kept->undoToMark() ? 1 : 0;
      return 1;
    case kKyAeTestActionParameter:
    case kKyAeTestLookupParameters:
    case kKyAeTestParameterActions:
    case kKyAeTestParameterGrips:
    case kKyAeTestRelatedElements:
    case kKyAeTestActionObjects:
      io.result = query(io);
      // Turns the -1 of an operation that could not run into a return of 0.
      return io.result >= 0;
    case kKyAeTestConnectionTable:
    case kKyAeTestConnectNodes:
    case kKyAeTestAddConnections:
    case kKyAeTestBuildLookupColumns:
    case kKyAeTestAddToolActions:
      io.result = wiring(io);
      return io.result >= 0;
    default:
      return 0;
  }
}

#endif
