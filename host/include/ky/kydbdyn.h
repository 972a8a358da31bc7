// Block elements (parameters, actions, grips), their authoring entities and the element-entity
// manager of a database. The bases live here; the family derives from them (ky/kydbdynparam.h,
// ky/kydbdynelem.h).
//
// The data model. The element is canonical: it holds its name and its kind's data record. An
// authoring entity made before its element is placed (by a prompt, never added to a database)
// is transient and holds its own copy of both; the element's setFromElementEntity copies that
// copy in. The resident authoring entity made by createElementEntity is a view: what it answers
// and what is set on it is read from and written to its element. Erasing cascades: an erased
// element leaves its graph, erases its authoring entity and, for a parameter, its grips; erasing
// a resident authoring entity erases its element.
#pragma once

#include <string>
#include <vector>

#include "ky/kydb.h"
#include "ky/kydbdynvalues.h"
#include "ky/kydbents.h"
#include "ky/kydbevalgraph.h"
#include "ky/kydbsymtb.h"

class KyDbBlockElementEntity;

// An element of a block's evaluation graph (one of its nodes). It knows its authoring entity
// and carries its name and the alert flags that its icon shows.
class KY_HOST_API KyDbBlockElement : public KyDbEvalConnectable {
  KY_RX_DECLARE_MEMBERS(KyDbBlockElement);

 public:
  KyDbObjectId elementEntityId() const { return entity_; }
  const std::wstring& name() const { return name_; }
  Zelv::ErrorStatus setName(const wchar_t* name);  // open for write; null is 3
  // Whether no other node of the graph has the name, case ignored (an empty name always is).
  // `unique` (when given) gets the name itself when it is, else the name followed by the
  // smallest number from 1 up that no node has ("Distance1"), so that callers can take it
  // whatever the answer.
  static bool isNameUnique(const KyDbEvalGraph* graph, const wchar_t* name,
                           std::wstring* unique = nullptr, KyDbObjectId except = KyDbObjectId());
  // The element open for write takes over the entity's data. A transient entity (in no
  // database) gives its copy of the name and the kind's record; the element does not take it
  // as its authoring entity (the caller keeps and deletes it), and its grip count, chain flag
  // and connections, set on the element directly, stay. A resident entity (in the element's
  // database, open for write) becomes the element's authoring entity as well; its earlier
  // element, if any, lets go of it. 46 for an entity of another kind of element.
  virtual Zelv::ErrorStatus setFromElementEntity(KyDbBlockElementEntity* ent);
  // The alert flags: those the host works out from the graph's structure while the element is a
  // node, read from the graph at each query (so always current, and never filed), and those set.
  enum AlertFlag : int {
    kAlertNoAction = 0x1,       // a parameter that takes actions and drives none
    kAlertNoParameter = 0x2,    // an action that follows no parameter (a lookup: no column's)
    kAlertNoSelection = 0x4,    // an action (not a lookup) with no live member in its selection
    kAlertNoLookupTable = 0x8,  // a lookup action without columns
  };
  int alertFlags() const { return alertFlags_ | structuralAlerts(); }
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
  Zelv::ErrorStatus subErase(bool erasing) override;

 protected:
  // What an entity of this element's kind copies in (the base: the name); false when the entity
  // is of another kind.
  virtual bool takeEntityData(const KyDbBlockElementEntity& ent);
  // The flags of alertFlags that the graph's structure gives; the family overrides it.
  virtual int structuralAlerts() const { return 0; }
  // The resident entity made for the element was added to `space`: the family adds what goes
  // with it (a parameter's grips' entities).
  virtual void entityCreated(KyDbBlockTableRecord* /*space*/) {}
  virtual void entityRemoved(KyDbBlockTableRecord* /*space*/) {}

 private:
  KyDbObjectId entity_;
  std::wstring name_;
  int alertFlags_ = 0;
  int refreshes_ = 0;
  friend struct KyDbBlockElementAccess;
};

// Base of every parameter of a block's graph: its kind's data record, the flags, its order
// among the block's properties and its grips. The kinds (ky/kydbdynparam.h) give the record's
// fields their names.
class KY_HOST_API KyDbBlockParameter : public KyDbBlockElement {
  KY_RX_DECLARE_MEMBERS(KyDbBlockParameter);

 public:
  // The grips' components (the kinds' ParameterComponent).
  enum ParameterComponent : int { kBase = 0, kEnd = 1, kXCorner = 2, kYCorner = 3 };

  KyDbBlockElementEntity* newElementEntity()
      const override;  // a KyDbBlockParameterEntity (ky/kydbdynparam.h)
  const KyDbBlockParameterData& data() const { return data_; }
  Zelv::ErrorStatus setData(const KyDbBlockParameterData& data);  // open for write

  bool chainActions() const { return chain_; }
  Zelv::ErrorStatus setChainActions(bool chain);
  bool showInPalette() const { return data_.showInPalette; }
  Zelv::ErrorStatus setShowInPalette(bool show);
  // Its place among the block's properties, from 1 (0 until numbered); see
  // kydbResequenceParameterOrders.
  int order() const { return order_; }
  Zelv::ErrorStatus setOrder(int order);  // 3 below 0
  // The label or description `i` (0 or 1) of the record; the kinds name them.
  const std::wstring& label(int i = 0) const;
  Zelv::ErrorStatus setLabel(const wchar_t* label, int i = 0);
  const std::wstring& description(int i = 0) const;
  Zelv::ErrorStatus setDescription(const wchar_t* text, int i = 0);
  // Whether no other label of a parameter of the graph is the label, case ignored (the labels
  // of `except`, the parameter asking, left out); `unique` as KyDbBlockElement::isNameUnique,
  // except that a label ending in a number has that number raised ("Distance1" to
  // "Distance2").
  static bool isPropertyLabelUnique(const KyDbEvalGraph* graph, const wchar_t* label,
                                    std::wstring* unique = nullptr,
                                    KyDbObjectId except = KyDbObjectId());

  // Grips. A count from 0 to the kind's maxGripCount: one-point kinds 0 or 1 (the base
  // component), two-point kinds by count 1 the end, 2 base and end, 3 and 4 add the X and then
  // the Y corner (linear, polar and the constraints take 2 at most, rotation, flip and alignment
  // 1, XY 4); which counts suit a kind beyond that is the validator's to judge. In a graph,
  // setting the count makes or erases grip nodes (each with a grip edge from the parameter and a
  // feedback edge back) and, while the parameter has a resident authoring entity, their entities
  // beside it. Open for write; 3 for a count the kind cannot take.
  int gripCount() const { return gripCount_; }
  virtual int maxGripCount() const { return 4; }
  Zelv::ErrorStatus setGripCount(int count);
  // The grip of the component, null when there is none.
  KyDbObjectId gripOf(int component) const;
  // Where the entities stand: the resident authoring entity at the base (a one-point kind's
  // location), a grip's entity at its component's point. When the points change, the entities
  // move by as much as their points did, so a grip moved by hand keeps its offset; this puts
  // every grip's entity, and the resident entity, back on its point. Open for write.
  Zelv::ErrorStatus repositionGrips();
  // The point of a component in a record of this kind: a one-point kind's location for any.
  KyGePoint3d componentPoint(const KyDbBlockParameterData& d, int component) const;
  const std::vector<KyDbObjectId>& grips() const { return grips_; }

  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;
  Zelv::ErrorStatus subErase(bool erasing) override;

 protected:
  bool takeEntityData(const KyDbBlockElementEntity& ent) override;
  int structuralAlerts() const override;
  void entityCreated(KyDbBlockTableRecord* space) override;
  void entityRemoved(KyDbBlockTableRecord* space) override;
  void joinedGraph() override;  // grips for a count set before
  // The record's fields a kind starts with (its default labels).
  KyDbBlockParameterData& initialData() { return data_; }

 private:
  Zelv::ErrorStatus makeGrips();
  // Moves the entities after the points changed from `before`; with null, onto the points.
  void placeEntities(const KyDbBlockParameterData* before);
  KyDbBlockParameterData data_;
  bool chain_ = false;
  int order_ = 0;
  int gripCount_ = 0;
  std::vector<KyDbObjectId> grips_;  // ascending components
  friend struct KyDbBlockParameterAccess;
};

// Numbers the parameters of the graph 1, 2, ... in the graph's order (its ascending node
// numbers); the properties table and user parameters count as parameters. `start` is added to
// each number (0 for the usual numbering from 1). The graph is opened for read, the parameters
// for write; 22 when there is no such graph.
KY_HOST_API Zelv::ErrorStatus kydbResequenceParameterOrders(KyDbObjectId graphId, int start = 0);

// The entity that draws an element and that the user picks. It stands at a point, where its
// alert icon is drawn too.
class KY_HOST_API KyDbBlockElementEntity : public KyDbEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlockElementEntity);

 public:
  static constexpr double kAlertIconHalfSize = 0.5;  // drawing units
  KyDbObjectId elementId() const { return element_; }
  Zelv::ErrorStatus setElementId(KyDbObjectId element);
  // Resident: the element's name; transient: its own copy.
  std::wstring name() const;
  Zelv::ErrorStatus setName(const wchar_t* name);
  // A view of its element: in a database and naming an element that names it back.
  bool isResident() const;
  KyGePoint3d position() const { return position_; }
  Zelv::ErrorStatus setPosition(const KyGePoint3d& p);
  // Whether the entity's element has alert flags (its alert icon is shown); false for an entity
  // that is no view of an element.
  bool reportsAlert() const;
  // True when the point lies on the alert icon (a square about the position, in plan).
  virtual bool alertIconHitTest(const KyGePoint3d& p) const;

  Zelv::ErrorStatus transformBy(const KyGeMatrix3d& m) override;
  Zelv::ErrorStatus getGeomExtents(KyDbExtents& ext) const override;
  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;
  std::wstring describeGeometry() const override;
  Zelv::ErrorStatus subErase(bool erasing) override;

 protected:
  // The element a resident entity is a view of (read without opening it); null for a transient
  // entity or one whose element is gone.
  KyDbBlockElement* viewedElement() const;

 private:
  KyDbObjectId element_;
  KyGePoint3d position_;
  std::wstring name_;  // transient only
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
