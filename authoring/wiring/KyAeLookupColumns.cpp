/*
 * Gives a lookup action its table in two stages. Each column is first described in memory from its
 * parameter, which is closed again before the next one is opened. Only when every parameter has
 * yielded a column is the action node opened for write and handed the whole list in one call, so a
 * bad parameter ends the work before the action is touched.
 */
#include "authoring/wiring/KyAeLookupColumns.h"

#include <memory>
#include <string>
#include <vector>

#include "ky/kydbdynelem.h"
#include "ky/kydbdynparam.h"
#include "ky/kydbdynvalues.h"

#include "KyAeResIdsWiring.h"
#include "editor/edit/KyElementSetMgrImp.h"
#include "editor/frame/KyAeResourceScope.h"

namespace {

// The property type of every column the module makes (a DwgDataType value).
constexpr int kLookupPropertyType = 5;

// The lookup parameter the id names, itself or through its authoring entity; null otherwise.
KyDbBlockLookupParameter* openLookupParameter(KyDbObjectId id) {
  KyDbObject* object = nullptr;
  if (kydbOpenKyDbObject(object, id, KyDb::kForRead) != Zelv::eOk) return nullptr;
  // A parameter is returned still open; the caller closes it.
  if (auto* parameter = KyDbBlockLookupParameter::cast(object)) return parameter;
  KyDbObjectId element;
  if (const auto* entity = KyDbBlockLookupParameterEntity::cast(object))
    element = entity->elementId();
  // The id is already copied, so the entity can be closed before its element is opened. An object
  // of neither class leaves the id null and ends in null below.
  object->close();
  KyDbBlockLookupParameter* parameter = nullptr;
  if (element.isNull() || kydbOpenObject(parameter, element, KyDb::kForRead) != Zelv::eOk)
    return nullptr;
  return parameter;
}

}  // namespace

bool kyAeBuildLookupColumns(KyElementSetMgrImp* edit, KyDbEvalNodeId actionNode,
                            const KyDbObjectIdArray& parameters, KyDbObjectId& actionId) {
  actionId = KyDbObjectId::kNull;
  if (!edit) return false;
  const CString unmatched = kyAeLoadString(KyAeRes::kStrLookupUnmatched);
  std::vector<std::unique_ptr<KyDbLookupColumnDesc>> columns;
  for (const KyDbObjectId& id : parameters) {
    KyDbBlockLookupParameter* parameter = openLookupParameter(id);
    if (!parameter) return false;
    auto column = std::make_unique<KyDbLookupColumnDesc>();
    column->setConnectableId(parameter->nodeId());
    const std::wstring property = parameter->propertyName();
    std::wstring connection;
    const Zelv::ErrorStatus es = parameter->connectionNameOf(property.c_str(), connection);
    // Closed before the status is looked at, so that a missing connection does not leave the
    // parameter open.
    parameter->close();
    if (es != Zelv::eOk) return false;
    column->setConnectionName(connection.c_str());
    column->setPropertyType(kLookupPropertyType);
    column->setIsOutputColumn(true);
    column->setUnmatchedValue(unmatched.GetString());
    column->setIsInvertible(false);
    columns.push_back(std::move(column));
  }
  KyDbEvalGraph* graph = nullptr;
  if (kydbOpenObject(graph, edit->graphId(), KyDb::kForRead) != Zelv::eOk) return false;
  KyDbEvalExpr* node = nullptr;
  const Zelv::ErrorStatus es = graph->getNode(actionNode, node, KyDb::kForWrite);
  // The node stays open on its own after the graph is closed.
  graph->close();
  if (es != Zelv::eOk) return false;
  auto* action = KyDbBlockLookupAction::cast(node);
  if (!action) {
    node->close();
    return false;
  }
  const KyDbObjectId id = action->objectId();
  // The table only borrows the descriptions, which the vector owns until the function returns. An
  // empty parameter list is not refused: the action then gets a table without columns.
  KyArray<KyDbLookupColumnDesc*> table;
  for (const auto& column : columns) table.append(column.get());
  const bool set = action->setLookupTable({}, table) == Zelv::eOk;
  action->close();
  if (set) actionId = id;
  return set;
}
