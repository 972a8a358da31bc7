// The block element family (kinds of parameters, grips, actions and their entities), proxies,
// the construction flag and the 2-D constraint group.
#include <algorithm>

#include "db/KyDbClassTable.h"
#include "db/KyDbInternal.h"
#include "db/dyn/KyDbDynInternal.h"
#include "ky/kydbdynelem.h"
#include "kyhost/kyhost.h"

// Links grips to their parameters, gives the action and parameter kinds their authoring entities,
// and keeps three smaller features: proxies that hold the name of the class they stand for, a
// construction flag stored in an entity's xdata, and a constraint group stored in model space's
// extension dictionary. A grip holds a soft pointer to its parameter, and on joining a graph it
// turns that pointer into a pair of edges. Macros write out what differs between kinds, namely the
// input ports and the entity to create. The class table at the end lists a parent before its
// children, and the registrar at the bottom ties registering and unregistering it to the host's
// subsystem callbacks.
KY_RX_DEFINE_MEMBERS(KyDbBlockUserParameter)
KY_RX_DEFINE_MEMBERS(KyDbBlockGrip)
KY_RX_DEFINE_MEMBERS(KyDbBlockAction)
KY_RX_DEFINE_MEMBERS(KyDbBlockActionWithBasePt)
KY_RX_DEFINE_MEMBERS(KyDbBlockMoveAction)
KY_RX_DEFINE_MEMBERS(KyDbBlockStretchAction)
KY_RX_DEFINE_MEMBERS(KyDbBlockPolarStretchAction)
KY_RX_DEFINE_MEMBERS(KyDbBlockArrayAction)
KY_RX_DEFINE_MEMBERS(KyDbBlockFlipAction)
KY_RX_DEFINE_MEMBERS(KyDbBlockLookupAction)
KY_RX_DEFINE_MEMBERS(KyDbBlockRotateAction)
KY_RX_DEFINE_MEMBERS(KyDbBlockScaleAction)
KY_RX_DEFINE_MEMBERS(KyDbBlockActionEntityWithBasePt)
KY_RX_DEFINE_MEMBERS(KyDbBlockGripEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlockActionEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlockArrayActionEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlockLookupActionEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlockFlipActionEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlockMoveActionEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlockRotateActionEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlockScaleActionEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlockStretchActionEntity)
KY_RX_DEFINE_MEMBERS(KyDbBlockPolarStretchActionEntity)
KY_RX_DEFINE_MEMBERS(KyDbProxyEntity)
KY_RX_DEFINE_MEMBERS(KyDbProxyObject)
KY_RX_DEFINE_MEMBERS(KyDbProxyEvalExpr)

namespace {

// The xdata application name that isConstruction and setConstruction share. Both compare it with
// case ignored, so entries that differ from it only in case still count.
constexpr wchar_t kConstructionApp[] = L"ZELV_BCONSTRUCTION";

// Answers from the id and its class descriptor, without opening the object. The validity and
// erased tests come first, and an id without a class gives false rather than a null dereference.
// Derived kinds pass, so a linear or a flip parameter counts.
bool isParameter(KyDbObjectId id) {
  return id.isValid() && !id.isErased() && id.objectClass() &&
         id.objectClass()->isDerivedFrom(KyDbBlockParameter::desc());
}

}  // namespace

// ---- Elements ---------------------------------------------------------------------------------

KyDbBlockElementEntity* KyDbBlockParameter::newElementEntity() const {
  // The entity for parameter kinds without an override of their own; the kinds listed under
  // KY_PARAMETER_ENTITY below return a more specific one.
  return new KyDbBlockParameterEntity();
}

KyDbBlockElementEntity* KyDbBlockGrip::newElementEntity() const {
  return new KyDbBlockGripEntity();
}

// The stored pointer is tested again on every call, because it may come straight from a file or
// its parameter may have been erased since. In either case the caller gets eKeyNotFound and a null
// id, not a stale one. ownGrip in the parameter code relies on this to tell a parameter's own
// grips from others.
Zelv::ErrorStatus KyDbBlockGrip::getAssociatedParameter(KyDbObjectId& parameterId) const {
  parameterId = KyDbObjectId::kNull;
  if (!isParameter(parameter_)) return Zelv::eKeyNotFound;
  parameterId = parameter_;
  return Zelv::eOk;
}

// Null is accepted and unlinks the grip. Any other id must name a live parameter in the grip's own
// database, since a soft pointer cannot lead into another drawing. No edges are made here:
// joinedGraph or the parameter's makeGrips adds them.
Zelv::ErrorStatus KyDbBlockGrip::setAssociatedParameter(KyDbObjectId parameterId) {
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  if (!parameterId.isNull() &&
      (!isParameter(parameterId) || parameterId.database() != kydbi::databaseOrWorking(this)))
    return Zelv::eInvalidInput;
  assertWriteEnabled();
  parameter_ = parameterId;
  return Zelv::eOk;
}

// Adds the two edges that tie a grip to its parameter: kGrip from parameter to grip, and kFeedback
// back again. It does nothing when the graph cannot be read, when the parameter has no node in
// this graph or when it is erased, so a grip can join first and be linked afterwards. The results
// of addEdge are dropped, as there is no caller to report them to.
void KyDbBlockGrip::joinedGraph() {
  const auto* g = kydbi::peekAs<KyDbEvalGraph>(graphId());
  const KyDbEvalNodeId param = g ? g->nodeIdOf(parameter_) : kKyDbEvalNullNodeId;
  if (param == kKyDbEvalNullNodeId || parameter_.isErased()) return;
  (void)kydbdyn::addEdge(graphId(), param, nodeId(), KyDbEvalEdgeKind::kGrip);
  (void)kydbdyn::addEdge(graphId(), nodeId(), param, KyDbEvalEdgeKind::kFeedback);
}

// Four components exist, 0 to 3, and setField is handed the range test as its condition.
// dwgInFields holds a filed value to the same range.
Zelv::ErrorStatus KyDbBlockGrip::setComponent(int component) {
  return kydbi::setField(this, component_, component, component >= 0 && component <= 3);
}

// The order of the fields is the file layout: dwgInFields reads parameter, then component, so a
// change in one needs the same change in the other.
Zelv::ErrorStatus KyDbBlockGrip::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbBlockElement::dwgOutFields(f);
  f->setFieldName("parameter");
  // A soft pointer, so the grip refers to its parameter without owning it. In the other direction
  // the parameter's subErase takes its grips along when it goes.
  f->writeSoftPointerId(parameter_);
  f->setFieldName("component");
  f->writeInt32(component_);
  return f->filerStatus();
}

Zelv::ErrorStatus KyDbBlockGrip::dwgInFields(KyDbDwgFiler* f) {
  KyDbBlockElement::dwgInFields(f);
  assertWriteEnabled();
  // The component is read into a local first, so that a number outside the range cannot reach
  // component_.
  std::int32_t component = 0;
  f->setFieldName("parameter");
  // The id goes in without a look at what it names, because the object it refers to may not have
  // been read yet. getAssociatedParameter does that test when somebody asks.
  f->readSoftPointerId(&parameter_);
  f->setFieldName("component");
  f->readInt32(&component);
  // The range is tested only while the filer is still good, so an earlier read error is not
  // replaced by this one. A filed component of 5, for instance, sets eBadDwgFile and component_
  // keeps its value.
  if (f->filerStatus() == Zelv::eOk && (component < 0 || component > 3))
    f->setError(Zelv::eBadDwgFile, L"expected a grip component from 0 to 3");
  if (f->filerStatus() == Zelv::eOk) component_ = component;
  return f->filerStatus();
}

// ---- Action kinds -----------------------------------------------------------------------------

namespace {

using T = KyDbEvalValueType;

}  // namespace

// Writes the two overrides an action kind needs. The ports have to be variadic: the preprocessor
// does not treat braces as grouping, so {L"DeltaX", T::kReal} arrives as two arguments split at
// the comma, and __VA_ARGS__ puts them back together with the comma in place.
#define KY_ACTION_KIND(NAME, ENTITY, ...)                  \
  std::vector<KyDbEvalPort> NAME::inputPorts() const {     \
    return {__VA_ARGS__};                                  \
  }                                                        \
  KyDbBlockElementEntity* NAME::newElementEntity() const { \
    return new ENTITY();                                   \
  }
// The port names are the text by which an action's inputs are known, so renaming one changes the
// kind's interface. Rotate and scale, the two kinds registered under KyDbBlockActionWithBasePt,
// are also the ones with BaseX and BaseY ports; polar stretch, flip and array take whole points
// instead.
KY_ACTION_KIND(KyDbBlockMoveAction, KyDbBlockMoveActionEntity, {L"DeltaX", T::kReal},
               {L"DeltaY", T::kReal})
KY_ACTION_KIND(KyDbBlockStretchAction, KyDbBlockStretchActionEntity, {L"DeltaX", T::kReal},
               {L"DeltaY", T::kReal})
KY_ACTION_KIND(KyDbBlockPolarStretchAction, KyDbBlockPolarStretchActionEntity, {L"Base", T::kPoint},
               {L"End", T::kPoint}, {L"UpdatedBase", T::kPoint}, {L"UpdatedEnd", T::kPoint},
               {L"DeltaX", T::kReal}, {L"DeltaY", T::kReal})
KY_ACTION_KIND(KyDbBlockScaleAction, KyDbBlockScaleActionEntity, {L"BaseX", T::kReal},
               {L"BaseY", T::kReal}, {L"Scale", T::kReal}, {L"XScale", T::kReal},
               {L"YScale", T::kReal})
KY_ACTION_KIND(KyDbBlockRotateAction, KyDbBlockRotateActionEntity, {L"BaseX", T::kReal},
               {L"BaseY", T::kReal}, {L"DeltaRotation", T::kReal})
KY_ACTION_KIND(KyDbBlockFlipAction, KyDbBlockFlipActionEntity, {L"Flip", T::kInt},
               {L"UpdatedFlip", T::kInt}, {L"Base", T::kPoint}, {L"End", T::kPoint})
KY_ACTION_KIND(KyDbBlockArrayAction, KyDbBlockArrayActionEntity, {L"Base", T::kPoint},
               {L"End", T::kPoint}, {L"UpdatedBase", T::kPoint}, {L"UpdatedEnd", T::kPoint})
#undef KY_ACTION_KIND

std::vector<KyDbEvalPort> KyDbBlockLookupAction::inputPorts() const {
  // No fixed ports. What ties a lookup action to its parameters is graph edges of kind
  // kLookupColumn, which structuralAlerts and lookupParameterQuery search for.
  return {};
}
KyDbBlockElementEntity* KyDbBlockLookupAction::newElementEntity() const {
  return new KyDbBlockLookupActionEntity();
}

// ---- Parameter kinds' entities ----------------------------------------------------------------

#define KY_PARAMETER_ENTITY(NAME, ENTITY)                  \
  KyDbBlockElementEntity* NAME::newElementEntity() const { \
    return new ENTITY();                                   \
  }
// Pairs each parameter kind with its entity. The override matters for the deeper kinds: without
// its own, a horizontal constraint would inherit its parent's and create the entity of a linear
// constraint. The entity named here should be the one whose constructor copies the same element's
// defaults.
KY_PARAMETER_ENTITY(KyDbBlockPointParameter, KyDbBlockPointParameterEntity)
KY_PARAMETER_ENTITY(KyDbBlockBasepointParameter, KyDbBlockBasepointParameterEntity)
KY_PARAMETER_ENTITY(KyDbBlockVisibilityParameter, KyDbBlockVisibilityParameterEntity)
KY_PARAMETER_ENTITY(KyDbBlockLookupParameter, KyDbBlockLookupParameterEntity)
KY_PARAMETER_ENTITY(KyDbBlockPropertiesTable, KyDbBlockPropertiesTableEntity)
KY_PARAMETER_ENTITY(KyDbBlockLinearParameter, KyDbBlockLinearParameterEntity)
KY_PARAMETER_ENTITY(KyDbBlockPolarParameter, KyDbBlockPolarParameterEntity)
KY_PARAMETER_ENTITY(KyDbBlockXYParameter, KyDbBlockXYParameterEntity)
KY_PARAMETER_ENTITY(KyDbBlockRotationParameter, KyDbBlockRotationParameterEntity)
KY_PARAMETER_ENTITY(KyDbBlockFlipParameter, KyDbBlockFlipParameterEntity)
KY_PARAMETER_ENTITY(KyDbBlockAlignmentParameter, KyDbBlockAlignmentParameterEntity)
KY_PARAMETER_ENTITY(KyDbBlockConstraintParameter, KyDbBlockConstraintParameterEntity)
KY_PARAMETER_ENTITY(KyDbBlockLinearConstraintParameter, KyDbBlockLinearConstraintParameterEntity)
KY_PARAMETER_ENTITY(KyDbBlockHorizontalConstraintParameter,
                    KyDbBlockHorizontalConstraintParameterEntity)
KY_PARAMETER_ENTITY(KyDbBlockVerticalConstraintParameter,
                    KyDbBlockVerticalConstraintParameterEntity)
KY_PARAMETER_ENTITY(KyDbBlockAlignedConstraintParameter, KyDbBlockAlignedConstraintParameterEntity)
KY_PARAMETER_ENTITY(KyDbBlockAngularConstraintParameter, KyDbBlockAngularConstraintParameterEntity)
KY_PARAMETER_ENTITY(KyDbBlockRadialConstraintParameter, KyDbBlockRadialConstraintParameterEntity)
KY_PARAMETER_ENTITY(KyDbBlockDiametricConstraintParameter,
                    KyDbBlockDiametricConstraintParameterEntity)
#undef KY_PARAMETER_ENTITY

// ---- Action entities --------------------------------------------------------------------------

namespace {

// The frame is display state: no undo image and no modification are recorded for it.
template <class E>
Zelv::ErrorStatus setFrameFlag(E* ent, bool& flag, bool show) {
  // Write access is tested before the flag is compared, so a caller without it gets
  // eInvalidOpenState even when the flag already has the wanted value.
  if (!ent->isWriteEnabled()) return Zelv::eInvalidOpenState;
  if (flag == show) return Zelv::eOk;
  // The two false arguments are what keep the undo image and the modified mark away. A plain
  // assertWriteEnabled() would make showing a frame count as an edit of the drawing.
  ent->assertWriteEnabled(false, false);
  flag = show;
  KyDbObjectId id = ent->objectId();
  // An entity that is not in a database yet has no valid id and nothing on screen to redraw, so
  // the flag is simply stored.
  if (id.isValid()) kydbQueueForRegen(&id, 1);
  return Zelv::eOk;
}

}  // namespace

// Both stretch kinds go through setFrameFlag, which is a template because each keeps a showFrame_
// of its own.
Zelv::ErrorStatus KyDbBlockStretchActionEntity::setShowStretchFrame(bool show) {
  return setFrameFlag(this, showFrame_, show);
}

Zelv::ErrorStatus KyDbBlockPolarStretchActionEntity::setShowStretchFrame(bool show) {
  return setFrameFlag(this, showFrame_, show);
}

// ---- Proxies ----------------------------------------------------------------------------------

namespace {

// The name can be given only while the object is new; afterwards it is part of what the proxy
// records and is refused with eInvalidOpenState. The empty name is refused here just as
// readOriginal refuses it in a file, so a name accepted by this function can be read back.
Zelv::ErrorStatus setOriginal(const KyDbObject* o, std::wstring& field, const std::wstring& name) {
  if (!o->isNewObject()) return Zelv::eInvalidOpenState;
  if (name.empty()) return Zelv::eInvalidInput;
  field = name;
  return Zelv::eOk;
}

// Shared by the entity and the object proxy, so that both file the name in the same form. Each
// calls it after its base class has written its own fields.
void writeOriginal(KyDbDwgFiler* f, const std::wstring& name) {
  f->setFieldName("original class");
  f->writeString(name);
}

// Reads into a local and moves it over only when the read worked and the name is not empty. On
// failure the field keeps what it had, and the caller learns of it through the filer's status.
void readOriginal(KyDbDwgFiler* f, std::wstring& field) {
  std::wstring name;
  f->setFieldName("original class");
  f->readString(&name);
  if (f->filerStatus() != Zelv::eOk) return;
  if (name.empty()) {
    f->setError(Zelv::eBadDwgFile, L"expected the name of the class the proxy stands for");
    return;
  }
  field = std::move(name);
}

}  // namespace

Zelv::ErrorStatus KyDbProxyEntity::setOriginalClassName(const std::wstring& name) {
  return setOriginal(this, original_, name);
}

// Refused: the proxy holds the name of its class and no geometry of its own, so there is nothing
// here that could be moved.
Zelv::ErrorStatus KyDbProxyEntity::transformBy(const KyGeMatrix3d&) {
  return Zelv::eCannotBeEdited;
}

// The extents argument is left untouched, so a caller has to look at the status before using it.
Zelv::ErrorStatus KyDbProxyEntity::getGeomExtents(KyDbExtents&) const {
  return Zelv::eInvalidExtents;
}

Zelv::ErrorStatus KyDbProxyEntity::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbEntity::dwgOutFields(f);
  writeOriginal(f, original_);
  return f->filerStatus();
}

// The base class reads first, as it wrote first. The result is taken from the filer, which carries
// an error from the base part as well as one from readOriginal.
Zelv::ErrorStatus KyDbProxyEntity::dwgInFields(KyDbDwgFiler* f) {
  KyDbEntity::dwgInFields(f);
  assertWriteEnabled();
  readOriginal(f, original_);
  return f->filerStatus();
}

// For an original class called Foo this gives: proxy of "Foo".
std::wstring KyDbProxyEntity::describeGeometry() const {
  return L"proxy of \"" + original_ + L"\"";
}

Zelv::ErrorStatus KyDbProxyObject::setOriginalClassName(const std::wstring& name) {
  return setOriginal(this, original_, name);
}

Zelv::ErrorStatus KyDbProxyObject::dwgOutFields(KyDbDwgFiler* f) const {
  KyDbObject::dwgOutFields(f);
  writeOriginal(f, original_);
  return f->filerStatus();
}

// Mirrors the entity proxy, with KyDbObject's fields in front of the name in place of
// KyDbEntity's.
Zelv::ErrorStatus KyDbProxyObject::dwgInFields(KyDbDwgFiler* f) {
  KyDbObject::dwgInFields(f);
  assertWriteEnabled();
  readOriginal(f, original_);
  return f->filerStatus();
}

// ---- Construction flag ------------------------------------------------------------------------

bool KyDbEntity::isConstruction() const {
  // Works on the stored xdata directly, without building a result buffer chain. An entity without
  // an implementation record counts as not construction.
  const auto* im = KyDbOpenAccess::impl(this);
  if (!im) return false;
  for (const auto& [app, groups] : im->xdata) {
    // The first entry with the application's name settles the answer; entries after it are not
    // looked at.
    if (!kydbi::sameNoCase(app, kConstructionApp)) continue;
    // In xdata, 1070 is the code for a 16-bit integer. One such group with the value 1 is enough,
    // wherever it stands in the entry; an entry that holds just a 1070 of 0 gives false.
    return std::any_of(groups.begin(), groups.end(),
                       [](const KyDbGroup& g) { return g.code == 1070 && g.l == 1; });
  }
  return false;
}

Zelv::ErrorStatus KyDbEntity::setConstruction(bool construction) {
  if (!isWriteEnabled()) return Zelv::eInvalidOpenState;
  // Clearing an entity that carries no such xdata returns eOk without calling setXData, so nothing
  // is recorded for a change that is none. Setting has no such shortcut: it writes the flag again
  // even when it is there.
  if (!construction) {
    std::vector<std::wstring> apps = xDataApplications();
    if (std::none_of(apps.begin(), apps.end(),
                     [](const std::wstring& a) { return kydbi::sameNoCase(a, kConstructionApp); }))
      return Zelv::eOk;
  }
  // Builds the chain that setXData takes: a 1001 group with the application name, followed by a
  // 1070 group of 1 when the flag is set. For clearing, the name stands alone, which is the xdata
  // convention for dropping that application's data.
  KyResBuf* rb = kyutNewRb(1001);
  rb->resval.rstring = kyutNewString(kConstructionApp);
  if (construction) {
    rb->rbnext = kyutNewRb(1070);
    rb->rbnext->resval.rint = 1;
  }
  Zelv::ErrorStatus es = setXData(rb);
  // The chain stays this method's own and is released whether or not setXData accepted it. The
  // release takes the whole chain, including the 1070 group linked behind the name.
  kyutRelRb(rb);
  return es;
}

// ---- Constraint group -------------------------------------------------------------------------

namespace {

// The group under the key of the record's extension dictionary, null when there is none.
KyDbObjectId groupOf(const KyDbBlockTableRecord* space) {
  // Reads without opening anything for write, so asking for the group leaves the record and its
  // dictionary unmodified.
  auto* dict = kydbi::peekAs<KyDbDictionary>(space->extensionDictionary());
  KyDbObjectId id;
  if (!dict || dict->getAt(KyDbAssoc2dConstraintGroup::kGroupKey, id) != Zelv::eOk)
    return KyDbObjectId::kNull;
  // The key alone is not enough. An entry of another class is reported as no group, and makeGroup
  // then meets the same entry and answers eDuplicateKey.
  return KyDbAssoc2dConstraintGroup::cast(kydbi::peek(id)) ? id : KyDbObjectId::kNull;
}

Zelv::ErrorStatus makeGroup(KyDbBlockTableRecord* space, KyDbObjectId& groupId) {
  // Remembered before the dictionary is created, because afterwards one exists in any case and it
  // could no longer be told whether this call made it.
  const bool hadDictionary = !space->extensionDictionary().isNull();
  Zelv::ErrorStatus es = space->createExtensionDictionary();
  if (es != Zelv::eOk) return es;
  KyDbDictionary* dict = nullptr;
  es = kydbOpenObject(dict, space->extensionDictionary(), KyDb::kForWrite);
  if (es == Zelv::eOk) {
    // A key held by something else is not taken over: that entry is not the caller's to drop.
    if (dict->has(KyDbAssoc2dConstraintGroup::kGroupKey)) {
      // The caller gets here after groupOf found nothing, so a key in use means an entry that did
      // not pass for a group.
      es = Zelv::eDuplicateKey;
    } else {
      auto* group = new KyDbAssoc2dConstraintGroup();
      // Ownership changes hands on success: the dictionary then holds the group, which is closed
      // and must not be deleted. After a failure the group still belongs to this function, and
      // deleting it is the one way to avoid a leak.
      es = dict->setAt(KyDbAssoc2dConstraintGroup::kGroupKey, group, groupId);
      if (es == Zelv::eOk)
        group->close();
      else
        delete group;
    }
    // Closed before the release below, so that the extension dictionary is not still open for
    // write when the record is asked to let it go.
    dict->close();
  }
  // Takes back the dictionary only if this call created it. A record that had one before keeps it,
  // together with its other entries.
  if (es != Zelv::eOk && !hadDictionary) space->releaseExtensionDictionary();
  return es;
}

}  // namespace

Zelv::ErrorStatus CConstraintParameterUtils::getConstraintGroup(KyDbObjectId& groupId, bool create,
                                                                KyDbDatabase* db) {
  // Set to null first, so each early return leaves the caller with a null id rather than whatever
  // was passed in.
  groupId = KyDbObjectId::kNull;
  if (!db) db = kydbHostApplicationServices()->workingDatabase();
  if (!db) return Zelv::eNoDatabase;
  // The search peeks at model space. A group that already exists is therefore found without write
  // access, also while the caller merely reads; model space is opened for write only further down,
  // when a group has to be made.
  auto* space = kydbi::peekAs<KyDbBlockTableRecord>(db->modelSpaceId());
  if (!space) return Zelv::eKeyNotFound;
  groupId = groupOf(space);
  if (!groupId.isNull()) return Zelv::eOk;
  // Without create, a missing group is an ordinary answer: eKeyNotFound, with the drawing
  // unchanged.
  if (!create) return Zelv::eKeyNotFound;
  KyDbBlockTableRecord* rec = nullptr;
  Zelv::ErrorStatus es = kydbOpenObject(rec, db->modelSpaceId(), KyDb::kForWrite);
  if (es != Zelv::eOk) return es;
  es = makeGroup(rec, groupId);
  rec->close();
  // setAt receives groupId by reference and may have touched it before failing, so it is reset to
  // keep the rule that an error goes with a null id.
  if (es != Zelv::eOk) groupId = KyDbObjectId::kNull;
  return es;
}

// ---- Registration -----------------------------------------------------------------------------

namespace {

// Stringizing yields a narrow literal; the adjoining L"" makes the joined literal wide. The names
// registered are thus the spelling of the C++ classes, and renaming a class changes its registered
// name too.
#define KY_FAMILY_CLASS(C, P) kydbClassWithMaker<C>(L"" #C, L"" #P)
// Parents before their children.
const KyDbClassDef kClasses[] = {
    KY_FAMILY_CLASS(KyDbBlockUserParameter, KyDbBlockParameter),
    KY_FAMILY_CLASS(KyDbBlock1PtParameter, KyDbBlockParameter),
    KY_FAMILY_CLASS(KyDbBlock2PtParameter, KyDbBlockParameter),
    KY_FAMILY_CLASS(KyDbBlockPointParameter, KyDbBlock1PtParameter),
    KY_FAMILY_CLASS(KyDbBlockBasepointParameter, KyDbBlock1PtParameter),
    KY_FAMILY_CLASS(KyDbBlockVisibilityParameter, KyDbBlock1PtParameter),
    KY_FAMILY_CLASS(KyDbBlockLookupParameter, KyDbBlock1PtParameter),
    KY_FAMILY_CLASS(KyDbBlockPropertiesTable, KyDbBlock1PtParameter),
    KY_FAMILY_CLASS(KyDbBlockLinearParameter, KyDbBlock2PtParameter),
    KY_FAMILY_CLASS(KyDbBlockPolarParameter, KyDbBlock2PtParameter),
    KY_FAMILY_CLASS(KyDbBlockXYParameter, KyDbBlock2PtParameter),
    KY_FAMILY_CLASS(KyDbBlockRotationParameter, KyDbBlock2PtParameter),
    KY_FAMILY_CLASS(KyDbBlockFlipParameter, KyDbBlock2PtParameter),
    KY_FAMILY_CLASS(KyDbBlockAlignmentParameter, KyDbBlock2PtParameter),
    KY_FAMILY_CLASS(KyDbBlockConstraintParameter, KyDbBlock2PtParameter),
    KY_FAMILY_CLASS(KyDbBlockLinearConstraintParameter, KyDbBlockConstraintParameter),
    KY_FAMILY_CLASS(KyDbBlockHorizontalConstraintParameter, KyDbBlockLinearConstraintParameter),
    KY_FAMILY_CLASS(KyDbBlockVerticalConstraintParameter, KyDbBlockLinearConstraintParameter),
    KY_FAMILY_CLASS(KyDbBlockAlignedConstraintParameter, KyDbBlockLinearConstraintParameter),
    KY_FAMILY_CLASS(KyDbBlockAngularConstraintParameter, KyDbBlockConstraintParameter),
    KY_FAMILY_CLASS(KyDbBlockRadialConstraintParameter, KyDbBlockConstraintParameter),
    KY_FAMILY_CLASS(KyDbBlockDiametricConstraintParameter, KyDbBlockConstraintParameter),
    KY_FAMILY_CLASS(KyDbBlockGrip, KyDbBlockElement),
    KY_FAMILY_CLASS(KyDbBlockAction, KyDbBlockElement),
    KY_FAMILY_CLASS(KyDbBlockActionWithBasePt, KyDbBlockAction),
    KY_FAMILY_CLASS(KyDbBlockMoveAction, KyDbBlockAction),
    KY_FAMILY_CLASS(KyDbBlockStretchAction, KyDbBlockAction),
    KY_FAMILY_CLASS(KyDbBlockPolarStretchAction, KyDbBlockAction),
    KY_FAMILY_CLASS(KyDbBlockArrayAction, KyDbBlockAction),
    KY_FAMILY_CLASS(KyDbBlockFlipAction, KyDbBlockAction),
    KY_FAMILY_CLASS(KyDbBlockLookupAction, KyDbBlockAction),
    KY_FAMILY_CLASS(KyDbBlockRotateAction, KyDbBlockActionWithBasePt),
    KY_FAMILY_CLASS(KyDbBlockScaleAction, KyDbBlockActionWithBasePt),
    KY_FAMILY_CLASS(KyDbBlockParameterEntity, KyDbBlockElementEntity),
    KY_FAMILY_CLASS(KyDbBlock1PtParameterEntity, KyDbBlockParameterEntity),
    KY_FAMILY_CLASS(KyDbBlock2PtParameterEntity, KyDbBlockParameterEntity),
    KY_FAMILY_CLASS(KyDbBlockPointParameterEntity, KyDbBlock1PtParameterEntity),
    KY_FAMILY_CLASS(KyDbBlockBasepointParameterEntity, KyDbBlock1PtParameterEntity),
    KY_FAMILY_CLASS(KyDbBlockVisibilityParameterEntity, KyDbBlock1PtParameterEntity),
    KY_FAMILY_CLASS(KyDbBlockLookupParameterEntity, KyDbBlock1PtParameterEntity),
    KY_FAMILY_CLASS(KyDbBlockPropertiesTableEntity, KyDbBlock1PtParameterEntity),
    KY_FAMILY_CLASS(KyDbBlockXYParameterEntity, KyDbBlock2PtParameterEntity),
    KY_FAMILY_CLASS(KyDbBlockLinearParameterEntity, KyDbBlock2PtParameterEntity),
    KY_FAMILY_CLASS(KyDbBlockPolarParameterEntity, KyDbBlock2PtParameterEntity),
    KY_FAMILY_CLASS(KyDbBlockRotationParameterEntity, KyDbBlock2PtParameterEntity),
    KY_FAMILY_CLASS(KyDbBlockFlipParameterEntity, KyDbBlock2PtParameterEntity),
    KY_FAMILY_CLASS(KyDbBlockAlignmentParameterEntity, KyDbBlock2PtParameterEntity),
    KY_FAMILY_CLASS(KyDbBlockConstraintParameterEntity, KyDbBlock2PtParameterEntity),
    KY_FAMILY_CLASS(KyDbBlockLinearConstraintParameterEntity, KyDbBlockConstraintParameterEntity),
    KY_FAMILY_CLASS(KyDbBlockAlignedConstraintParameterEntity,
                    KyDbBlockLinearConstraintParameterEntity),
    KY_FAMILY_CLASS(KyDbBlockHorizontalConstraintParameterEntity,
                    KyDbBlockLinearConstraintParameterEntity),
    KY_FAMILY_CLASS(KyDbBlockVerticalConstraintParameterEntity,
                    KyDbBlockLinearConstraintParameterEntity),
    KY_FAMILY_CLASS(KyDbBlockAngularConstraintParameterEntity, KyDbBlockConstraintParameterEntity),
    KY_FAMILY_CLASS(KyDbBlockRadialConstraintParameterEntity, KyDbBlockConstraintParameterEntity),
    KY_FAMILY_CLASS(KyDbBlockDiametricConstraintParameterEntity,
                    KyDbBlockConstraintParameterEntity),
    KY_FAMILY_CLASS(KyDbBlockGripEntity, KyDbBlockElementEntity),
    KY_FAMILY_CLASS(KyDbBlockActionEntity, KyDbBlockElementEntity),
    KY_FAMILY_CLASS(KyDbBlockActionEntityWithBasePt, KyDbBlockActionEntity),
    KY_FAMILY_CLASS(KyDbBlockArrayActionEntity, KyDbBlockActionEntity),
    KY_FAMILY_CLASS(KyDbBlockLookupActionEntity, KyDbBlockActionEntity),
    KY_FAMILY_CLASS(KyDbBlockFlipActionEntity, KyDbBlockActionEntity),
    KY_FAMILY_CLASS(KyDbBlockMoveActionEntity, KyDbBlockActionEntity),
    KY_FAMILY_CLASS(KyDbBlockRotateActionEntity, KyDbBlockActionEntityWithBasePt),
    KY_FAMILY_CLASS(KyDbBlockScaleActionEntity, KyDbBlockActionEntityWithBasePt),
    KY_FAMILY_CLASS(KyDbBlockStretchActionEntity, KyDbBlockActionEntity),
    KY_FAMILY_CLASS(KyDbBlockPolarStretchActionEntity, KyDbBlockActionEntity),
    KY_FAMILY_CLASS(KyDbProxyEntity, KyDbEntity),
    KY_FAMILY_CLASS(KyDbProxyObject, KyDbObject),
    KY_FAMILY_CLASS(KyDbProxyEvalExpr, KyDbEvalExpr),
};
#undef KY_FAMILY_CLASS

// Registers the table in one go. The second argument of an entry names the parent by text, so that
// parent must be known by then: either an earlier entry or, as with KyDbBlockElement, a class from
// a subsystem started before this one.
void familyInit() {
  kydbRegisterClasses(kClasses);
}

// Uses the same table as familyInit, so a class added to it is both registered and unregistered
// without further code.
void familyTerm() {
  kydbUnregisterClasses(kClasses);
}

// After the block elements, whose classes the family derives from.
KyHostSubsystemRegistrar gFamilySubsystem({"db-dynfamily", 23, &familyInit, nullptr, nullptr,
                                           nullptr, &familyTerm});

}  // namespace
