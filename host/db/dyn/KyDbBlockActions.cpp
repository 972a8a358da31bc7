// The actions' record, its filing, the edges it makes, and the action entities that show it.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "db/KyDbInternal.h"
#include "db/dyn/KyDbDynInternal.h"
#include "ky/kydbdynelem.h"

namespace {

// More vertices, values or columns than any block holds; a larger count in a file is refused
// before allocating.
constexpr std::int32_t kMaxItems = kydbdyn::kMaxListItems;

// False for an infinity or a NaN in one coordinate, which is how acceptable() keeps such points
// out of the record.
bool finite(const KyGePoint3d& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Each id must be valid and belong to `db`; an empty list passes. Erasure is not judged here:
// derivedEdges() and structuralAlerts() pass over erased members themselves, so a record may go on
// naming an object that has been erased.
bool idsOf(const std::vector<KyDbObjectId>& ids, const KyDbDatabase* db) {
  return std::all_of(ids.begin(), ids.end(),
                     [db](const KyDbObjectId& id) { return id.isValid() && id.database() == db; });
}

// What setData accepts; the column nodes are judged against the graph when there is one.
bool acceptable(const KyDbBlockActionData& d, const KyDbDatabase* db, const KyDbEvalGraph* g) {
  // The null node is refused even without a graph. Whether the node exists can be asked only when
  // `g` is given, so a record held outside a graph may name numbers that are not checked until it
  // is set on an action that has a node.
  const bool columnsOk =
      std::all_of(d.lookupColumns.begin(), d.lookupColumns.end(), [&](const auto& c) {
        return c.connectableId() != kKyDbEvalNullNodeId && (!g || g->hasNode(c.connectableId()));
      });
  const bool framesOk = std::all_of(d.frame.begin(), d.frame.end(), [](const KyGePoint2d& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
  });
  // The values are one flat list, cut into rows by the number of columns. With 3 columns, 6 values
  // make 2 rows and pass, while 7 leave a remainder of 1 and are refused. With no columns the list
  // must be empty, and testing that first also avoids a division by zero.
  const bool rowsOk = d.lookupColumns.empty() ? d.lookupValues.empty()
                                              : d.lookupValues.size() % d.lookupColumns.size() == 0;
  // The two types are checked against the same 0 to 2 range that KyDbBlockActionData::dwgIn()
  // demands, so a record accepted here is not turned away for them when it is read back.
  return idsOf(d.selection, db) && idsOf(d.rotateOnly, db) && columnsOk && framesOk && rowsOk &&
         finite(d.location) && finite(d.basePoint) && finite(d.basePointOffset) &&
         std::isfinite(d.multiplier) && std::isfinite(d.angleOffset) &&
         std::isfinite(d.rowOffset) && std::isfinite(d.columnOffset) && d.distanceType >= 0 &&
         d.distanceType <= 2 && d.scaleType >= 0 && d.scaleType <= 2;
}

using Edge = std::tuple<KyDbEvalNodeId, KyDbEvalNodeId, KyDbEvalEdgeKind>;

// The edges the record makes for the action numbered `self` of the graph.
std::vector<Edge> derivedEdges(const KyDbEvalGraph* g, KyDbEvalNodeId self,
                               const KyDbBlockActionData& d) {
  // The list is a pure function of the graph and the record, which lets setData() compare the
  // edges of the old record with those of the new. Duplicates are kept: an object named in both
  // selection and rotateOnly gives two equal edges, so taking back and adding stay in step with
  // the number of mentions.
  std::vector<Edge> edges;
  for (const auto* set : {&d.selection, &d.rotateOnly})
    for (const KyDbObjectId& id : *set)
      if (KyDbEvalNodeId n = g->nodeIdOf(id); n != kKyDbEvalNullNodeId && !id.isErased())
        edges.emplace_back(self, n, KyDbEvalEdgeKind::kSelection);
  for (const KyDbLookupColumnDesc& c : d.lookupColumns) {
    // A column may name a node that has since left the graph; an edge to it would have no other
    // end.
    if (!g->hasNode(c.connectableId())) continue;
    // The direction follows the flow of the value. For action 5 and a column on node 3, an output
    // column gives the edge 5 to 3, and an input column gives 3 to 5.
    if (c.isOutputColumn())
      edges.emplace_back(self, c.connectableId(), KyDbEvalEdgeKind::kLookupColumn);
    else
      edges.emplace_back(c.connectableId(), self, KyDbEvalEdgeKind::kLookupColumn);
  }
  return edges;
}

KyDbObjectIdArray toArray(const std::vector<KyDbObjectId>& ids) {
  KyDbObjectIdArray out;
  for (const KyDbObjectId& id : ids) out.append(id);
  return out;
}

std::vector<KyDbObjectId> fromArray(const KyDbObjectIdArray& ids) {
  return std::vector<KyDbObjectId>(ids.begin(), ids.end());
}

}  // namespace

// ---- The records ------------------------------------------------------------------------------

void KyDbLookupColumnDesc::dwgOut(KyDbDwgFiler* f) const {
  // The order and types of the fields are the format: dwgIn() below reads them one for one, so a
  // field added or moved here must be added or moved there too.
  f->setFieldName("column node");
  f->writeInt32(static_cast<std::int32_t>(node_));
  f->setFieldName("column connection");
  f->writeString(connection_);
  f->setFieldName("column type");
  f->writeInt32(type_);
  f->setFieldName("column output");
  f->writeBool(output_);
  f->setFieldName("column unmatched value");
  f->writeString(unmatched_);
  f->setFieldName("column invertible");
  f->writeBool(invertible_);
}

void KyDbLookupColumnDesc::dwgIn(KyDbDwgFiler* f) {
  // The node number and the type pass through 32-bit locals, because the filer reads into that
  // type; the other fields go straight into the members.
  std::int32_t node = 0, type = 0;
  f->setFieldName("column node");
  f->readInt32(&node);
  f->setFieldName("column connection");
  f->readString(&connection_);
  f->setFieldName("column type");
  f->readInt32(&type);
  f->setFieldName("column output");
  f->readBool(&output_);
  f->setFieldName("column unmatched value");
  f->readString(&unmatched_);
  f->setFieldName("column invertible");
  f->readBool(&invertible_);
  // The error is raised only when the filer has none yet, so an earlier read failure keeps its own
  // status instead of being reported as a bad node number.
  if (f->filerStatus() == Zelv::eOk && node <= 0)
    f->setError(Zelv::eBadDwgFile, L"expected the node number of a lookup column, 1 or more");
  // A number of 0 or below becomes the null node rather than being cast, so a negative value from
  // a file cannot turn into some other node number.
  node_ = node > 0 ? static_cast<KyDbEvalNodeId>(node) : kKyDbEvalNullNodeId;
  type_ = type;
}

// Writes the fields in the order in which dwgIn() expects them. Each list is preceded by its
// count, which the reader needs to know how many items follow. The action and its entity both file
// their record through this method, so a change here alters the data of both.
void KyDbBlockActionData::dwgOut(KyDbDwgFiler* f) const {
  f->setFieldName("location");
  f->writePoint3d(location);
  kydbdyn::writeIds(f, selection, "selection count", "selection member");
  kydbdyn::writeIds(f, rotateOnly, "rotate-only count", "rotate-only member");
  f->setFieldName("base point");
  f->writePoint3d(basePoint);
  f->setFieldName("base point dependent");
  f->writeBool(basePointDependent);
  f->setFieldName("base point offset");
  f->writePoint3d(basePointOffset);
  f->setFieldName("frame count");
  f->writeInt32(static_cast<std::int32_t>(frame.size()));
  f->setFieldName("frame vertex");
  for (const KyGePoint2d& p : frame) f->writePoint2d(p);
  f->setFieldName("multiplier");
  f->writeDouble(multiplier);
  f->setFieldName("angle offset");
  f->writeDouble(angleOffset);
  f->setFieldName("distance type");
  f->writeInt32(distanceType);
  f->setFieldName("scale type");
  f->writeInt32(scaleType);
  f->setFieldName("row offset");
  f->writeDouble(rowOffset);
  f->setFieldName("column offset");
  f->writeDouble(columnOffset);
  f->setFieldName("lookup value count");
  f->writeInt32(static_cast<std::int32_t>(lookupValues.size()));
  f->setFieldName("lookup value");
  for (const std::wstring& v : lookupValues) f->writeString(v);
  f->setFieldName("lookup column count");
  f->writeInt32(static_cast<std::int32_t>(lookupColumns.size()));
  for (const KyDbLookupColumnDesc& c : lookupColumns) c.dwgOut(f);
}

void KyDbBlockActionData::dwgIn(KyDbDwgFiler* f) {
  // Everything is read into a local record, and this object is replaced only at the end. A filer
  // error or a refused value therefore leaves the previous record whole instead of half
  // overwritten.
  KyDbBlockActionData d;
  std::int32_t distance = 0, scale = 0;
  f->setFieldName("location");
  f->readPoint3d(&d.location);
  kydbdyn::readIds(f, d.selection, "selection count", "selection member");
  kydbdyn::readIds(f, d.rotateOnly, "rotate-only count", "rotate-only member");
  f->setFieldName("base point");
  f->readPoint3d(&d.basePoint);
  f->setFieldName("base point dependent");
  f->readBool(&d.basePointDependent);
  f->setFieldName("base point offset");
  f->readPoint3d(&d.basePointOffset);
  kydbi::readList(f, d.frame, "frame count", kMaxItems, [&](KyGePoint2d& p) {
    f->setFieldName("frame vertex");
    f->readPoint2d(&p);
  });
  f->setFieldName("multiplier");
  f->readDouble(&d.multiplier);
  f->setFieldName("angle offset");
  f->readDouble(&d.angleOffset);
  f->setFieldName("distance type");
  f->readInt32(&distance);
  f->setFieldName("scale type");
  f->readInt32(&scale);
  f->setFieldName("row offset");
  f->readDouble(&d.rowOffset);
  f->setFieldName("column offset");
  f->readDouble(&d.columnOffset);
  kydbi::readList(f, d.lookupValues, "lookup value count", kMaxItems, [&](std::wstring& v) {
    f->setFieldName("lookup value");
    f->readString(&v);
  });
  kydbi::readList(f, d.lookupColumns, "lookup column count", kMaxItems,
                  [&](KyDbLookupColumnDesc& c) { c.dwgIn(f); });
  // After a failed read the locals may hold defaults or partial lists, so they are not judged, and
  // the filer's first error stands.
  if (f->filerStatus() != Zelv::eOk) return;
  if (distance < 0 || distance > 2 || scale < 0 || scale > 2) {
    f->setError(Zelv::eBadDwgFile, L"expected a distance and a scale type from 0 to 2");
    return;
  }
  // The same row rule as in acceptable(): 4 values with 2 columns are 2 rows, 5 values are an
  // error, and so are values without columns.
  if (!d.lookupColumns.empty() ? d.lookupValues.size() % d.lookupColumns.size() != 0
                               : !d.lookupValues.empty()) {
    f->setError(Zelv::eBadDwgFile, L"expected a whole number of lookup rows");
    return;
  }
  d.distanceType = distance;
  d.scaleType = scale;
  *this = std::move(d);
}

// ---- KyDbBlockAction --------------------------------------------------------------------------

KyDbBlockElementEntity* KyDbBlockAction::newElementEntity() const {
  // Called by createElementEntity(), which appends the result to a space; until then the new
  // entity belongs to the caller.
  return new KyDbBlockActionEntity();
}

// Replaces the whole record and keeps the graph's edges in step with it. The setters of the action
// come here through editData(), so this is where their values are validated. The checks come
// first: bad data gives eInvalidInput, even when the action is not open for write, and setting an
// equal record succeeds without touching the edges or marking a change.
Zelv::ErrorStatus KyDbBlockAction::setData(const KyDbBlockActionData& d) {
  const auto* g = kydbi::peekAs<KyDbEvalGraph>(graphId());
  const KyDbEvalNodeId self = nodeId();
  // An action outside a graph, or without a node number, has no edges to keep and no nodes to
  // check columns against. Its record is just stored, and joinedGraph() makes the edges later.
  const bool inGraph = g && self != kKyDbEvalNullNodeId;
  const bool valid = acceptable(d, kydbi::databaseOrWorking(this), inGraph ? g : nullptr);
  if (!valid) return Zelv::eInvalidInput;
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  if (d == data_) return Zelv::eOk;
  if (inGraph) {
    // The edges follow the record: the old record's references go, the new one's come.
    const std::vector<Edge> before = derivedEdges(g, self, data_), after = derivedEdges(g, self, d);
    // An edge that is gone already (its other end left the graph) has nothing to take back.
    if (before != after) {
      for (const auto& [from, to, kind] : before)
        (void)kydbdyn::changeEdge(graphId(), from, to, kind, -1);
      for (const auto& [from, to, kind] : after)
        if (Zelv::ErrorStatus es = kydbdyn::changeEdge(graphId(), from, to, kind, 1);
            es != Zelv::eOk)
          return es;
    }
  }
  assertWriteEnabled();
  data_ = d;
  return Zelv::eOk;
}

// Makes the edges for a record that was filled in before the action had a node, when setData() had
// no graph to put them in. An edge that cannot be added is passed over, and the others are still
// tried.
void KyDbBlockAction::joinedGraph() {
  const auto* g = kydbi::peekAs<KyDbEvalGraph>(graphId());
  if (!g) return;
  for (const auto& [from, to, kind] : derivedEdges(g, nodeId(), data_))
    (void)kydbdyn::addEdge(graphId(), from, to, kind);
}

Zelv::ErrorStatus KyDbBlockAction::editData(
    const std::function<void(KyDbBlockActionData&)>& change) {
  // The change is made on a copy and handed to setData(), so a refused edit leaves data_ as it
  // was. `change` runs exactly once.
  KyDbBlockActionData d = data_;
  change(d);
  return setData(d);
}

Zelv::ErrorStatus KyDbBlockAction::setLocation(const KyGePoint3d& p) {
  return editData([&](KyDbBlockActionData& d) { d.location = p; });
}

KyDbObjectIdArray KyDbBlockAction::selectionSet() const {
  return toArray(data_.selection);
}

Zelv::ErrorStatus KyDbBlockAction::setSelectionSet(const KyDbObjectIdArray& ids) {
  return editData([&](KyDbBlockActionData& d) { d.selection = fromArray(ids); });
}

KyDbObjectIdArray KyDbBlockAction::rotateOnlySet() const {
  return toArray(data_.rotateOnly);
}

Zelv::ErrorStatus KyDbBlockAction::setRotateOnlySet(const KyDbObjectIdArray& ids) {
  return editData([&](KyDbBlockActionData& d) { d.rotateOnly = fromArray(ids); });
}

// Finds the parameter through the action's connections, not through the record: the first
// connection whose source node is a live parameter wins, and later ones are not looked at. The
// output is nulled first, so on eKeyNotFound the caller does not keep an old id.
Zelv::ErrorStatus KyDbBlockAction::getParameter(KyDbObjectId& parameterId) const {
  parameterId = KyDbObjectId::kNull;
  const auto* g = kydbi::peekAs<KyDbEvalGraph>(graphId());
  if (!g || nodeId() == kKyDbEvalNullNodeId) return Zelv::eKeyNotFound;
  for (const KyDbEvalConnection& c : connections()) {
    KyDbObjectId id = g->nodeObjectId(c.source);
    if (id.isValid() && !id.isErased() && kydbi::peekAs<KyDbBlockParameter>(id)) {
      parameterId = id;
      return Zelv::eOk;
    }
  }
  return Zelv::eKeyNotFound;
}

// Works the alerts out afresh from the record and the graph, and stores nothing. Outside a graph
// the answer is 0, since an action without a node has no structure to judge.
int KyDbBlockAction::structuralAlerts() const {
  const auto* g = kydbi::peekAs<KyDbEvalGraph>(graphId());
  if (!g || nodeId() == kKyDbEvalNullNodeId) return 0;
  // A lookup action reaches its parameters through its columns, so its connections and its
  // selection are not asked about. With no columns at all, the missing table is reported alone.
  if (KyDbBlockLookupAction::cast(this)) {
    if (data_.lookupColumns.empty()) return kAlertNoLookupTable;
    // One column on a parameter is enough. With columns on nodes 3 and 4, where only 4 is a
    // parameter, there is no alert.
    const bool any =
        std::any_of(data_.lookupColumns.begin(), data_.lookupColumns.end(), [&](const auto& c) {
          return kydbi::peekAs<KyDbBlockParameter>(g->nodeObjectId(c.connectableId())) != nullptr;
        });
    return any ? 0 : kAlertNoParameter;
  }
  KyDbObjectId param;
  // The two flags are independent and may be set together: an action with no parameter whose
  // selected objects are all erased reports both.
  int flags = getParameter(param) == Zelv::eOk ? 0 : kAlertNoParameter;
  if (std::none_of(data_.selection.begin(), data_.selection.end(),
                   [](const KyDbObjectId& id) { return id.isValid() && !id.isErased(); }))
    flags |= kAlertNoSelection;
  return flags;
}

bool KyDbBlockAction::takeEntityData(const KyDbBlockElementEntity& ent) {
  // Judged before anything is taken, so that a refused copy leaves the element as it was.
  const auto* a = KyDbBlockActionEntity::cast(&ent);
  const auto* g = kydbi::peekAs<KyDbEvalGraph>(graphId());
  // The graph is passed only when this action has a node, the same condition as in setData(), so
  // both judge the columns alike. The cast comes first, which makes an entity of another kind a
  // refusal before its data is asked for.
  if (!a || !acceptable(a->data(), kydbi::databaseOrWorking(this), nodeId() ? g : nullptr))
    return false;
  // The base takes the name before setData() runs, which is why the record had to be judged above:
  // a refusal by setData() on account of the data would come after the name had changed.
  return KyDbBlockElement::takeEntityData(ent) && setData(a->data()) == Zelv::eOk;
}

Zelv::ErrorStatus KyDbBlockAction::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbBlockElement::dwgOutFields(f);
  data_.dwgOut(f);
  return f->filerStatus();
}

// The edges travel with the graph: reading the record back makes none.
Zelv::ErrorStatus KyDbBlockAction::dwgInFields(KyDbDwgFiler* f) {
  // The base fields are filed first here and in dwgOutFields(), and the record follows them. The
  // record is put in place directly rather than through setData(), which would change edges.
  KyDbBlockElement::dwgInFields(f);
  assertWriteEnabled();
  data_.dwgIn(f);
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbBlockActionWithBasePt::setBasePoint(const KyGePoint3d& p) {
  return editData([&](KyDbBlockActionData& d) { d.basePoint = p; });
}

Zelv::ErrorStatus KyDbBlockActionWithBasePt::setDependent(bool dependent) {
  return editData([&](KyDbBlockActionData& d) { d.basePointDependent = dependent; });
}

Zelv::ErrorStatus KyDbBlockActionWithBasePt::setBasePointOffset(const KyGePoint3d& offset) {
  return editData([&](KyDbBlockActionData& d) { d.basePointOffset = offset; });
}

// The values are replaced, but the columns are appended to whatever the array already holds. Each
// column is a new heap copy that the caller must delete; changing it does not change the action.
Zelv::ErrorStatus KyDbBlockLookupAction::getLookupTable(
    std::vector<std::wstring>& values, KyArray<KyDbLookupColumnDesc*>& columns) const {
  values = data().lookupValues;
  for (const KyDbLookupColumnDesc& c : data().lookupColumns)
    columns.append(new KyDbLookupColumnDesc(c));
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbBlockLookupAction::setLookupTable(
    const std::vector<std::wstring>& values, const KyArray<KyDbLookupColumnDesc*>& columns) {
  std::vector<KyDbLookupColumnDesc> cols;
  for (int i = 0; i < columns.length(); ++i) {
    // A null column refuses the whole table before the action is touched. The others are copied by
    // value, so the caller keeps its pointers and still has to free them.
    if (!columns[i]) return Zelv::eInvalidInput;
    cols.push_back(*columns[i]);
  }
  return editData([&](KyDbBlockActionData& d) {
    // Values and columns go in as one edit because acceptable() judges them together. Going from 2
    // columns and 4 values to 3 columns and 6 values in two steps would fail on the way, as 4
    // values do not fill rows of 3.
    d.lookupValues = values;
    d.lookupColumns = std::move(cols);
  });
}

// ---- KyDbBlockActionEntity --------------------------------------------------------------------

const KyDbBlockActionData& KyDbBlockActionEntity::data() const {
  // A resident entity shows its element's record, and another one shows its own. The reference is
  // into whichever object was chosen, so it should not be kept across an edit or a change of link.
  const KyDbBlockAction* a = KyDbBlockAction::cast(viewedElement());
  return a ? a->data() : own_;
}

// The single way in for the entity's setters. A resident entity passes the change on to its
// element and leaves own_ alone; a transient, copied or unlinked one changes own_.
Zelv::ErrorStatus KyDbBlockActionEntity::editData(
    const std::function<void(KyDbBlockActionData&)>& change) {
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  if (auto* a = KyDbBlockAction::cast(viewedElement())) {
    // The element was only peeked at, while its setData() demands write access, so it is opened
    // here and stays open until `w` leaves scope, after the edit.
    kydbdyn::InternalWrite w;
    if (Zelv::ErrorStatus es = w.open(a->objectId(), true); es != Zelv::eOk) return es;
    Zelv::ErrorStatus es = a->editData(change);
    // The entity's own fields have not changed, yet what it shows has, so it must be queued for
    // redrawing explicitly.
    if (es == Zelv::eOk) {
      KyDbObjectId id = objectId();
      kydbQueueForRegen(&id, 1);
    }
    return es;
  }
  KyDbBlockActionData d = own_;
  change(d);
  if (d == own_) return Zelv::eOk;
  // There is no graph to ask on this side, so columns are checked only for the null node. The
  // check against real nodes comes when an element takes the data.
  if (!acceptable(d, kydbi::databaseOrWorking(this), nullptr)) return Zelv::eInvalidInput;
  assertWriteEnabled();
  own_ = std::move(d);
  return Zelv::eOk;
}

Zelv::ErrorStatus KyDbBlockActionEntity::setData(const KyDbBlockActionData& data) {
  return editData([&](KyDbBlockActionData& d) { d = data; });
}

KyDbObjectIdArray KyDbBlockActionEntity::selectionSet() const {
  return toArray(data().selection);
}

Zelv::ErrorStatus KyDbBlockActionEntity::setSelectionSet(const KyDbObjectIdArray& ids) {
  return editData([&](KyDbBlockActionData& d) { d.selection = fromArray(ids); });
}

KyDbObjectIdArray KyDbBlockActionEntity::rotateOnlySet() const {
  return toArray(data().rotateOnly);
}

Zelv::ErrorStatus KyDbBlockActionEntity::setRotateOnlySet(const KyDbObjectIdArray& ids) {
  return editData([&](KyDbBlockActionData& d) { d.rotateOnly = fromArray(ids); });
}

// Each use makes a setter that changes one field through editData(), so the checks and the choice
// between element and own_ are the same for all of them. The lambda refers to `v` directly, which
// is fine because editData() runs it before returning.
#define KY_ACTION_ENTITY_SETTER(NAME, TYPE, FIELD)                 \
  Zelv::ErrorStatus KyDbBlockActionEntity::NAME(TYPE v) {          \
    return editData([&](KyDbBlockActionData& d) { d.FIELD = v; }); \
  }
KY_ACTION_ENTITY_SETTER(setLocation, const KyGePoint3d&, location)
KY_ACTION_ENTITY_SETTER(setMultiplier, double, multiplier)
KY_ACTION_ENTITY_SETTER(setAngleOffset, double, angleOffset)
KY_ACTION_ENTITY_SETTER(setDistanceType, int, distanceType)
KY_ACTION_ENTITY_SETTER(setScaleType, int, scaleType)
KY_ACTION_ENTITY_SETTER(setRowOffset, double, rowOffset)
KY_ACTION_ENTITY_SETTER(setColumnOffset, double, columnOffset)
KY_ACTION_ENTITY_SETTER(setStretchFrame, const std::vector<KyGePoint2d>&, frame)
KY_ACTION_ENTITY_SETTER(setBasePoint, const KyGePoint3d&, basePoint)
KY_ACTION_ENTITY_SETTER(setDependent, bool, basePointDependent)
KY_ACTION_ENTITY_SETTER(setBasePointOffset, const KyGePoint3d&, basePointOffset)
#undef KY_ACTION_ENTITY_SETTER

Zelv::ErrorStatus KyDbBlockActionEntity::dwgOutFields(KyDbDwgFiler* f) const {
  // What is written is data(), not own_: a copy filed from a resident entity thus carries the
  // element's record, and can show it although it is not the entity its element names.
  KyDbBlockElementEntity::dwgOutFields(f);
  data().dwgOut(f);
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbBlockActionEntity::dwgInFields(KyDbDwgFiler* f) {
  KyDbBlockElementEntity::dwgInFields(f);
  assertWriteEnabled();
  // Reading fills own_ and leaves the element alone. While the entity is resident, data() goes on
  // showing the element's record.
  own_.dwgIn(f);
  return f->filerStatus();
}

// The count is of the ids in the shown record, erased ones included.
std::wstring KyDbBlockActionEntity::describeGeometry() const {
  return KyDbBlockElementEntity::describeGeometry() + L" selects " +
         std::to_wstring(data().selection.size());
}
