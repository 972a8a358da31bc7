// Block elements (parameters, actions, grips), their authoring entities and the element-entity
// manager of a database. Only identity, the link both ways and the few operations the editor
// calls live here; the element family derives from these two classes.
#pragma once

#include "ky/kydb.h"
#include "ky/kydbents.h"
#include "ky/kydbevalgraph.h"
#include "ky/kydbsymtb.h"

class KyDbBlockElementEntity;

// An element of a block's evaluation graph (one of its nodes). It knows its authoring entity
// and carries the alert flags that its icon shows.
class KY_HOST_API KyDbBlockElement : public KyDbEvalExpr {
  KY_RX_DECLARE_MEMBERS(KyDbBlockElement);

 public:
  KyDbObjectId elementEntityId() const { return entity_; }
  // Takes the entity over as this element's authoring entity: both must be open for write and
  // in the same database; the entity's earlier element, if any, lets go of it.
  virtual Zelv::ErrorStatus setFromElementEntity(KyDbBlockElementEntity* ent);
  int alertFlags() const { return alertFlags_; }
  void setAlertFlags(int flags);
  // Brings the authoring entity's display up to date: it is queued for regeneration.
  virtual void refresh();
  // Makes the authoring entity in the record (open for write); false when there is one already
  // or the record will not take it. The new entity is closed again.
  virtual bool createElementEntity(KyDbBlockTableRecord* space);
  // Erases the authoring entity when the record holds it; false otherwise.
  virtual bool removeElementEntity(KyDbBlockTableRecord* space);
  // The entity class createElementEntity makes; the family overrides it.
  virtual KyDbBlockElementEntity* newElementEntity() const;

  // What the element hears of an edit of its block, called on the element open for read. The
  // family reacts to them; this element writes each to the event log as
  // "element <handle> <notification> <block handle> <space handle>".
  virtual void editBegun(KyDbObjectId block, KyDbObjectId space);
  virtual void editBeginAborted(KyDbObjectId block, KyDbObjectId space);
  virtual void editWillEnd(KyDbObjectId block, KyDbObjectId space);
  virtual void editEndAborted(KyDbObjectId block, KyDbObjectId space);
  virtual void saveWillStart(KyDbObjectId block, KyDbObjectId space);
  virtual void saveEnded(KyDbObjectId block, KyDbObjectId space);
  virtual void saveAborted(KyDbObjectId block, KyDbObjectId space);

  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;

 private:
  KyDbObjectId entity_;
  int alertFlags_ = 0;
  int refreshes_ = 0;
  friend struct KyDbBlockElementAccess;
};

// Base of every parameter of a block's graph.
class KY_HOST_API KyDbBlockParameter : public KyDbBlockElement {
  KY_RX_DECLARE_MEMBERS(KyDbBlockParameter);

 public:
  KyDbBlockElementEntity* newElementEntity()
      const override;  // a KyDbBlockParameterEntity (ky/kydbdynelem.h)
};

// The entity that draws an element and that the user picks. It stands at a point, where its
// alert icon is drawn too.
class KY_HOST_API KyDbBlockElementEntity : public KyDbEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlockElementEntity);

 public:
  static constexpr double kAlertIconHalfSize = 0.5;  // drawing units
  KyDbObjectId elementId() const { return element_; }
  Zelv::ErrorStatus setElementId(KyDbObjectId element);
  KyGePoint3d position() const { return position_; }
  Zelv::ErrorStatus setPosition(const KyGePoint3d& p);
  // True when the point lies on the alert icon (a square about the position, in plan).
  virtual bool alertIconHitTest(const KyGePoint3d& p) const;

  Zelv::ErrorStatus transformBy(const KyGeMatrix3d& m) override;
  Zelv::ErrorStatus getGeomExtents(KyDbExtents& ext) const override;
  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;
  std::wstring describeGeometry() const override;

 private:
  KyDbObjectId element_;
  KyGePoint3d position_;
};

// Relates the elements and the authoring entities of one block table record of a database (its
// model space unless told otherwise). It holds no copy of the links: every answer is read from
// the entities of the record as they are at the call.
class KY_HOST_API KyDbBlockElementEntityMgr {
 public:
  explicit KyDbBlockElementEntityMgr(KyDbDatabase* db);
  KyDbDatabase* database() const { return db_; }
  KyDbObjectId blockTableRecordId() const;
  // eInvalidInput unless the id is a block table record of this database.
  Zelv::ErrorStatus setBlockTableRecordId(KyDbObjectId btr);
  // Parallel arrays, same index same element, in the record's order; entities that are erased
  // or whose element is missing or erased are left out. Both arrays are emptied first.
  Zelv::ErrorStatus getAll(KyDbObjectIdArray& elementIds, KyDbObjectIdArray& entityIds) const;
  KyDbObjectId findElement(KyDbObjectId entityId) const;  // null when it has none
  KyDbObjectId findEntity(KyDbObjectId elementId) const;  // null when it has none

 private:
  KyDbDatabase* db_;
  KyDbObjectId btr_;
};

// The manager of a database, made on first request and gone with the database; null for a
// null database.
KY_HOST_API KyDbBlockElementEntityMgr* kydbGetBlockElementEntityMgr(KyDbDatabase* db);
