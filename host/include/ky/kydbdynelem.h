// The block element family: grips, actions and their authoring entities (the parameters are in
// ky/kydbdynparam.h), proxies and the constraint group. Each kind is its own runtime class,
// compared exactly by callers. All of them are filed and travel in drawing files.
//
//   KyDbBlockAction
//     KyDbBlockActionWithBasePt: Rotate, Scale
//     Move, Stretch, PolarStretch (no stretch action), Array, Flip, Lookup
//   KyDbBlockActionEntity
//     KyDbBlockActionEntityWithBasePt: Rotate, Scale entities
//     Move, Stretch, PolarStretch, Array, Flip, Lookup entities
//
// Ports (the inputs an action takes; reals unless marked), the connection vocabulary:
//   Move, Stretch: DeltaX, DeltaY
//   PolarStretch: Base, End, UpdatedBase, UpdatedEnd (points); DeltaX, DeltaY
//   Scale: BaseX, BaseY, Scale, XScale, YScale
//   Rotate: BaseX, BaseY, DeltaRotation
//   Flip: Flip, UpdatedFlip (integers); Base, End (points)
//   Array: Base, End, UpdatedBase, UpdatedEnd (points)
//   Lookup: none (its table's columns make its edges)
// The actions' data (location, selection and rotate-only sets, base point, frame, multiplier,
// offsets, types, lookup table) is the record KyDbBlockActionData, held by the action.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ky/kydbdyn.h"
#include "ky/kydbdynblk.h"
#include "ky/kydbdynparam.h"

// ---- Elements --------------------------------------------------------------------------------

// A user parameter (a named value of the block, with no geometry of its own).
class KY_HOST_API KyDbBlockUserParameter : public KyDbBlockParameter {
  KY_RX_DECLARE_MEMBERS(KyDbBlockUserParameter);
};

// A grip belongs to one parameter and stands for one of its components
// (KyDbBlockParameter::ParameterComponent); the parameter makes and erases its grips. The link
// is filed as a soft reference.
class KY_HOST_API KyDbBlockGrip : public KyDbBlockElement {
  KY_RX_DECLARE_MEMBERS(KyDbBlockGrip);

 public:
  int component() const { return component_; }
  Zelv::ErrorStatus setComponent(int component);  // 0 to 3
  // 22 when the grip has no parameter, or its parameter is erased or no longer a parameter.
  Zelv::ErrorStatus getAssociatedParameter(KyDbObjectId& parameterId) const;
  // The grip must be open for write; 3 unless the id is a parameter of the grip's database
  // (a null id unlinks the grip).
  Zelv::ErrorStatus setAssociatedParameter(KyDbObjectId parameterId);
  KyDbBlockElementEntity* newElementEntity() const override;  // a KyDbBlockGripEntity

  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;

 protected:
  void joinedGraph() override;  // the grip and feedback edges of a parameter set before

 private:
  KyDbObjectId parameter_;
  int component_ = 0;
};

// Base of every action of a block's graph. The action holds its kind's record
// (KyDbBlockActionData); its resident authoring entity reads and writes it.
//
// Edges follow the record while the action is a node: a selection edge from the action to each
// member of its selection and rotate-only sets that is a node of the same graph (one reference
// per mention), and a lookup-column edge per column, from the column's node for an input column
// and to it for an output column. So an action that selects another parameter depends on it
// and a cycle can form (activation reports it); an action that selects a grip of its own
// parameter closes no cycle, since the way back from a grip is a feedback edge.
class KY_HOST_API KyDbBlockAction : public KyDbBlockElement {
  KY_RX_DECLARE_MEMBERS(KyDbBlockAction);

 public:
  KyDbBlockElementEntity* newElementEntity() const override;  // a KyDbBlockActionEntity
  const KyDbBlockActionData& data() const { return data_; }
  // Open for write. 3 for a member of the sets that is null or of another database, a value
  // that is not finite, a distance or scale type outside 0 to 2, a lookup column that names no
  // node of the action's graph (any node number while the action is in none, except 0), or a
  // count of lookup values that is no multiple of the columns; nothing changes then.
  Zelv::ErrorStatus setData(const KyDbBlockActionData& data);
  // Changes the record in one write (setData's checks).
  Zelv::ErrorStatus editData(const std::function<void(KyDbBlockActionData&)>& change);

  KyGePoint3d location() const { return data_.location; }
  Zelv::ErrorStatus setLocation(const KyGePoint3d& p);
  KyDbObjectIdArray selectionSet() const;
  Zelv::ErrorStatus setSelectionSet(const KyDbObjectIdArray& ids);
  // The polar stretch's objects that it only rotates.
  KyDbObjectIdArray rotateOnlySet() const;
  Zelv::ErrorStatus setRotateOnlySet(const KyDbObjectIdArray& ids);
  // The parameter the action follows: the source of its first connection that is a parameter
  // (a lookup action's parameters are its table's columns). 22 when there is none.
  Zelv::ErrorStatus getParameter(KyDbObjectId& parameterId) const;

  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;

 protected:
  bool takeEntityData(const KyDbBlockElementEntity& ent) override;
  int structuralAlerts() const override;
  void joinedGraph() override;  // the edges of a record set before

 private:
  KyDbBlockActionData data_;
};

// Rotate and scale actions: a base point that follows the parameter's point (dependent, with
// an offset) or stands on its own.
class KY_HOST_API KyDbBlockActionWithBasePt : public KyDbBlockAction {
  KY_RX_DECLARE_MEMBERS(KyDbBlockActionWithBasePt);

 public:
  KyGePoint3d basePoint() const { return data().basePoint; }
  Zelv::ErrorStatus setBasePoint(const KyGePoint3d& p);
  // The dependency test: whether the base point follows the parameter.
  bool dependent() const { return data().basePointDependent; }
  Zelv::ErrorStatus setDependent(bool dependent);
  KyGePoint3d basePointOffset() const { return data().basePointOffset; }
  Zelv::ErrorStatus setBasePointOffset(const KyGePoint3d& offset);
};

#define KY_DB_ACTION_KIND(NAME, BASE)                          \
  class KY_HOST_API NAME : public BASE {                       \
    KY_RX_DECLARE_MEMBERS(NAME);                               \
                                                               \
   public:                                                     \
    std::vector<KyDbEvalPort> inputPorts() const override;     \
    KyDbBlockElementEntity* newElementEntity() const override; \
  }
KY_DB_ACTION_KIND(KyDbBlockMoveAction, KyDbBlockAction);
KY_DB_ACTION_KIND(KyDbBlockStretchAction, KyDbBlockAction);
KY_DB_ACTION_KIND(KyDbBlockPolarStretchAction, KyDbBlockAction);
KY_DB_ACTION_KIND(KyDbBlockArrayAction, KyDbBlockAction);
KY_DB_ACTION_KIND(KyDbBlockFlipAction, KyDbBlockAction);
KY_DB_ACTION_KIND(KyDbBlockRotateAction, KyDbBlockActionWithBasePt);
KY_DB_ACTION_KIND(KyDbBlockScaleAction, KyDbBlockActionWithBasePt);
#undef KY_DB_ACTION_KIND

// A lookup action: a table whose columns read and set connections of the graph's parameters.
class KY_HOST_API KyDbBlockLookupAction : public KyDbBlockAction {
  KY_RX_DECLARE_MEMBERS(KyDbBlockLookupAction);

 public:
  std::vector<KyDbEvalPort> inputPorts() const override;
  KyDbBlockElementEntity* newElementEntity() const override;
  // The values row by row and a new record per column, appended to `columns`; the caller
  // deletes them.
  Zelv::ErrorStatus getLookupTable(std::vector<std::wstring>& values,
                                   KyArray<KyDbLookupColumnDesc*>& columns) const;
  // Takes copies (the caller keeps its records); open for write; 3 for a null column and as
  // KyDbBlockAction::setData.
  Zelv::ErrorStatus setLookupTable(const std::vector<std::wstring>& values,
                                   const KyArray<KyDbLookupColumnDesc*>& columns);
};

// ---- Authoring entities ----------------------------------------------------------------------

class KY_HOST_API KyDbBlockGripEntity : public KyDbBlockElementEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlockGripEntity);
};

// The authoring entity of an action. Resident, it reads and writes its element's record (its
// setters need the entity open for write and answer the element's status). Otherwise (made by
// a prompt, or a copy that is no view of an element) it keeps a record of its own. It files the
// record it shows, so that a copy taken away from its element keeps what it showed.
class KY_HOST_API KyDbBlockActionEntity : public KyDbBlockElementEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlockActionEntity);

 public:
  const KyDbBlockActionData& data() const;
  Zelv::ErrorStatus setData(const KyDbBlockActionData& data);
  Zelv::ErrorStatus editData(const std::function<void(KyDbBlockActionData&)>& change);

  KyDbObjectIdArray selectionSet() const;
  // The entity must be open for write; 3 when an id is null or of another database.
  Zelv::ErrorStatus setSelectionSet(const KyDbObjectIdArray& ids);
  KyDbObjectIdArray rotateOnlySet() const;
  Zelv::ErrorStatus setRotateOnlySet(const KyDbObjectIdArray& ids);
  // The kinds' fields (KyDbBlockActionData says which kind uses which).
  KyGePoint3d location() const { return data().location; }
  Zelv::ErrorStatus setLocation(const KyGePoint3d& p);
  double multiplier() const { return data().multiplier; }
  Zelv::ErrorStatus setMultiplier(double m);
  double angleOffset() const { return data().angleOffset; }
  Zelv::ErrorStatus setAngleOffset(double a);
  int distanceType() const { return data().distanceType; }
  Zelv::ErrorStatus setDistanceType(int type);
  int scaleType() const { return data().scaleType; }
  Zelv::ErrorStatus setScaleType(int type);
  double rowOffset() const { return data().rowOffset; }
  Zelv::ErrorStatus setRowOffset(double offset);
  double columnOffset() const { return data().columnOffset; }
  Zelv::ErrorStatus setColumnOffset(double offset);
  std::vector<KyGePoint2d> stretchFrame() const { return data().frame; }
  Zelv::ErrorStatus setStretchFrame(const std::vector<KyGePoint2d>& frame);
  KyGePoint3d basePoint() const { return data().basePoint; }
  Zelv::ErrorStatus setBasePoint(const KyGePoint3d& p);
  bool dependent() const { return data().basePointDependent; }
  Zelv::ErrorStatus setDependent(bool dependent);
  KyGePoint3d basePointOffset() const { return data().basePointOffset; }
  Zelv::ErrorStatus setBasePointOffset(const KyGePoint3d& offset);

  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;
  std::wstring describeGeometry() const override;

 private:
  KyDbBlockActionData own_;  // when no view
};

#define KY_DB_ACTION_ENTITY_CLASS(NAME, BASE) \
  class KY_HOST_API NAME : public BASE {      \
    KY_RX_DECLARE_MEMBERS(NAME);              \
  }
KY_DB_ACTION_ENTITY_CLASS(KyDbBlockArrayActionEntity, KyDbBlockActionEntity);
KY_DB_ACTION_ENTITY_CLASS(KyDbBlockLookupActionEntity, KyDbBlockActionEntity);
KY_DB_ACTION_ENTITY_CLASS(KyDbBlockFlipActionEntity, KyDbBlockActionEntity);
KY_DB_ACTION_ENTITY_CLASS(KyDbBlockMoveActionEntity, KyDbBlockActionEntity);
KY_DB_ACTION_ENTITY_CLASS(KyDbBlockActionEntityWithBasePt, KyDbBlockActionEntity);
KY_DB_ACTION_ENTITY_CLASS(KyDbBlockRotateActionEntity, KyDbBlockActionEntityWithBasePt);
KY_DB_ACTION_ENTITY_CLASS(KyDbBlockScaleActionEntity, KyDbBlockActionEntityWithBasePt);
#undef KY_DB_ACTION_ENTITY_CLASS

// The two stretch actions draw a frame around their stretch area when asked. The flag is part
// of the display, not of the drawing: it is not filed, and changing it records a graphics
// change (the entity is queued for regeneration) without marking the drawing modified.
class KY_HOST_API KyDbBlockStretchActionEntity : public KyDbBlockActionEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlockStretchActionEntity);

 public:
  bool showStretchFrame() const { return showFrame_; }
  // The entity must be open for write (eInvalidOpenState otherwise).
  Zelv::ErrorStatus setShowStretchFrame(bool show);

 private:
  bool showFrame_ = false;
};

class KY_HOST_API KyDbBlockPolarStretchActionEntity : public KyDbBlockActionEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlockPolarStretchActionEntity);

 public:
  bool showStretchFrame() const { return showFrame_; }
  Zelv::ErrorStatus setShowStretchFrame(bool show);

 private:
  bool showFrame_ = false;
};

// ---- Proxies ---------------------------------------------------------------------------------

// Stand-ins for objects of a class whose application is not loaded. This host makes none by
// itself; they are filed like any other object, keeping the name of the class they stand for,
// and cannot be changed or moved.
class KY_HOST_API KyDbProxyEntity : public KyDbEntity {
  KY_RX_DECLARE_MEMBERS(KyDbProxyEntity);

 public:
  std::wstring originalClassName() const { return original_; }
  Zelv::ErrorStatus setOriginalClassName(const std::wstring& name);  // only before it is added
  bool isAProxy() const override { return true; }
  Zelv::ErrorStatus transformBy(const KyGeMatrix3d& m) override;      // eCannotBeEdited
  Zelv::ErrorStatus getGeomExtents(KyDbExtents& ext) const override;  // eInvalidExtents
  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;
  std::wstring describeGeometry() const override;

 private:
  std::wstring original_;
};

class KY_HOST_API KyDbProxyObject : public KyDbObject {
  KY_RX_DECLARE_MEMBERS(KyDbProxyObject);

 public:
  std::wstring originalClassName() const { return original_; }
  Zelv::ErrorStatus setOriginalClassName(const std::wstring& name);  // only before it is added
  bool isAProxy() const override { return true; }
  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;

 private:
  std::wstring original_;
};

// A node of an evaluation graph that stands for a node class whose application is not loaded.
class KY_HOST_API KyDbProxyEvalExpr : public KyDbEvalExpr {
  KY_RX_DECLARE_MEMBERS(KyDbProxyEvalExpr);

 public:
  bool isAProxy() const override { return true; }
};

// ---- Geometric constraints -------------------------------------------------------------------

// The 2-D constraint group of a space: the geometric and dimensional constraints among its
// entities. This host has no constraint solver: the group keeps the degrees of freedom that
// solving it last left (set by whoever solves it), filed with the group.
class KY_HOST_API KyDbAssoc2dConstraintGroup : public KyDbObject {
  KY_RX_DECLARE_MEMBERS(KyDbAssoc2dConstraintGroup);

 public:
  // The key of a space's group in its block table record's extension dictionary.
  static constexpr wchar_t kGroupKey[] = L"ZELV_2DCONSTRAINTGROUP";
  Zelv::ErrorStatus getDOF(int& dof) const;  // eOk
  // The group must be open for write; 3 for a negative count.
  Zelv::ErrorStatus setDOF(int dof);

  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;

 private:
  int dof_ = 0;
};

// The constraint-parameter services of the host, as far as the editor asks them.
class KY_HOST_API CConstraintParameterUtils {
 public:
  // The 2-D constraint group of the space being edited: the model space of the database (the
  // working database when null). With create, a missing group is made (the space's extension
  // dictionary too). 22 when there is none and none is to be made; 124 without a database.
  static Zelv::ErrorStatus getConstraintGroup(KyDbObjectId& groupId, bool create = false,
                                              KyDbDatabase* db = nullptr);
};
