// The block element family as far as the editor tells its members apart: parameters, grips and
// actions, and the authoring entity classes of each kind. Each kind is its own runtime class,
// compared exactly by callers; the kinds carry no behaviour of their own beyond what is declared
// here. All of them are filed and travel in drawing files.
#pragma once

#include <string>
#include <vector>

#include "ky/kydbdyn.h"
#include "ky/kydbdynblk.h"

// ---- Elements --------------------------------------------------------------------------------

// A user parameter (a named value of the block, with no geometry of its own).
class KY_HOST_API KyDbBlockUserParameter : public KyDbBlockParameter {
  KY_RX_DECLARE_MEMBERS(KyDbBlockUserParameter);
};

// A grip belongs to one parameter; the link is filed as a soft reference.
class KY_HOST_API KyDbBlockGrip : public KyDbBlockElement {
  KY_RX_DECLARE_MEMBERS(KyDbBlockGrip);

 public:
  // 22 when the grip has no parameter, or its parameter is erased or no longer a parameter.
  Zelv::ErrorStatus getAssociatedParameter(KyDbObjectId& parameterId) const;
  // The grip must be open for write; 3 unless the id is a parameter of the grip's database
  // (a null id unlinks the grip).
  Zelv::ErrorStatus setAssociatedParameter(KyDbObjectId parameterId);
  KyDbBlockElementEntity* newElementEntity() const override;  // a KyDbBlockGripEntity

  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;

 private:
  KyDbObjectId parameter_;
};

// Base of every action of a block's graph.
class KY_HOST_API KyDbBlockAction : public KyDbBlockElement {
  KY_RX_DECLARE_MEMBERS(KyDbBlockAction);

 public:
  KyDbBlockElementEntity* newElementEntity() const override;  // a KyDbBlockActionEntity
};

// ---- Authoring entities ----------------------------------------------------------------------

class KY_HOST_API KyDbBlockParameterEntity : public KyDbBlockElementEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlockParameterEntity);
};

// The parameter entity classes, one per kind; none adds a member.
#define KY_DB_PARAMETER_ENTITY_CLASS(NAME)                   \
  class KY_HOST_API NAME : public KyDbBlockParameterEntity { \
    KY_RX_DECLARE_MEMBERS(NAME);                             \
  }
KY_DB_PARAMETER_ENTITY_CLASS(KyDbBlockXYParameterEntity);
KY_DB_PARAMETER_ENTITY_CLASS(KyDbBlockLinearParameterEntity);
KY_DB_PARAMETER_ENTITY_CLASS(KyDbBlockPolarParameterEntity);
KY_DB_PARAMETER_ENTITY_CLASS(KyDbBlockPointParameterEntity);
KY_DB_PARAMETER_ENTITY_CLASS(KyDbBlockRotationParameterEntity);
KY_DB_PARAMETER_ENTITY_CLASS(KyDbBlockLookupParameterEntity);
KY_DB_PARAMETER_ENTITY_CLASS(KyDbBlockFlipParameterEntity);
KY_DB_PARAMETER_ENTITY_CLASS(KyDbBlockAlignmentParameterEntity);
KY_DB_PARAMETER_ENTITY_CLASS(KyDbBlockVisibilityParameterEntity);
KY_DB_PARAMETER_ENTITY_CLASS(KyDbBlockBasepointParameterEntity);
KY_DB_PARAMETER_ENTITY_CLASS(KyDbBlockAlignedConstraintParameterEntity);
KY_DB_PARAMETER_ENTITY_CLASS(KyDbBlockHorizontalConstraintParameterEntity);
KY_DB_PARAMETER_ENTITY_CLASS(KyDbBlockVerticalConstraintParameterEntity);
KY_DB_PARAMETER_ENTITY_CLASS(KyDbBlockAngularConstraintParameterEntity);
KY_DB_PARAMETER_ENTITY_CLASS(KyDbBlockRadialConstraintParameterEntity);
KY_DB_PARAMETER_ENTITY_CLASS(KyDbBlockDiametricConstraintParameterEntity);
#undef KY_DB_PARAMETER_ENTITY_CLASS

class KY_HOST_API KyDbBlockGripEntity : public KyDbBlockElementEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlockGripEntity);
};

// An action's entity knows the objects the action works on (its selection set), filed as soft
// references in their order; erased members stay until the set is set again.
class KY_HOST_API KyDbBlockActionEntity : public KyDbBlockElementEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlockActionEntity);

 public:
  KyDbObjectIdArray selectionSet() const;
  // The entity must be open for write; 3 when an id is null or of another database.
  Zelv::ErrorStatus setSelectionSet(const KyDbObjectIdArray& ids);

  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;
  std::wstring describeGeometry() const override;

 private:
  std::vector<KyDbObjectId> selection_;
};

#define KY_DB_ACTION_ENTITY_CLASS(NAME)                   \
  class KY_HOST_API NAME : public KyDbBlockActionEntity { \
    KY_RX_DECLARE_MEMBERS(NAME);                          \
  }
KY_DB_ACTION_ENTITY_CLASS(KyDbBlockArrayActionEntity);
KY_DB_ACTION_ENTITY_CLASS(KyDbBlockLookupActionEntity);
KY_DB_ACTION_ENTITY_CLASS(KyDbBlockFlipActionEntity);
KY_DB_ACTION_ENTITY_CLASS(KyDbBlockMoveActionEntity);
KY_DB_ACTION_ENTITY_CLASS(KyDbBlockRotateActionEntity);
KY_DB_ACTION_ENTITY_CLASS(KyDbBlockScaleActionEntity);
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
