// The block parameter family: the one- and two-point bases, the parameter kinds, the constraint
// parameters, and the authoring entity of each. Callers tell kinds apart by exact class, and by
// derivation where the tree below says so:
//
//   KyDbBlockParameter
//     KyDbBlock1PtParameter: Point, Basepoint, Visibility, Lookup, KyDbBlockPropertiesTable
//     KyDbBlock2PtParameter: Linear, Polar, XY, Rotation, Flip, Alignment,
//       KyDbBlockConstraintParameter
//         KyDbBlockLinearConstraintParameter: Horizontal, Vertical, Aligned
//         Angular, Radial, Diametric (constraint parameters)
//     KyDbBlockUserParameter
//   (the polar parameter is no linear parameter: a test for linear ones passes it over)
//
// The entities follow the same tree under KyDbBlockParameterEntity (KyDbBlock1PtParameterEntity,
// KyDbBlock2PtParameterEntity, KyDbBlockConstraintParameterEntity,
// KyDbBlockLinearConstraintParameterEntity). Every kind's data is the one record
// KyDbBlockParameterData; the kinds name its fields.
//
// Ports (the outputs a parameter offers to actions; reals unless marked):
//   Point: XDelta, YDelta; Updated (point)
//   Linear, Polar: Base, End, UpdatedBase, UpdatedEnd (points); BaseXDelta, BaseYDelta,
//     EndXDelta, EndYDelta, UpdatedBaseX, UpdatedBaseY, Scale; Polar adds AngleDelta
//   XY: as Linear, then XScale, YScale
//   Rotation: UpdatedBaseX, UpdatedBaseY, AngleDelta; Base, UpdatedBase (points)
//   Flip: Flip, UpdatedFlip (integers); UpdatedBase, UpdatedEnd (points)
//   Lookup: Lookup (text), the value of its one property, named by its label
//   the others: none.
// Which component a port belongs to (parameterComponentDrivesAction): base: BaseXDelta,
// BaseYDelta, Base, UpdatedBase, UpdatedBaseX, UpdatedBaseY; end: EndXDelta, EndYDelta, End,
// UpdatedEnd, AngleDelta, Scale, XScale, YScale, Flip, UpdatedFlip, XDelta, YDelta, Updated;
// X corner: EndXDelta, BaseYDelta, XScale; Y corner: BaseXDelta, EndYDelta, YScale.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ky/kydbdyn.h"

class KyDbBlockAction;

// ---- Parameter bases ---------------------------------------------------------------------------

class KY_HOST_API KyDbBlock1PtParameter : public KyDbBlockParameter {
  KY_RX_DECLARE_MEMBERS(KyDbBlock1PtParameter);

 public:
  KyGePoint3d location() const { return data().base; }
  Zelv::ErrorStatus setLocation(const KyGePoint3d& p);
  int maxGripCount() const override { return 1; }
  KyDbObjectId getAssociatedGrip() const { return gripOf(kBase); }
};

class KY_HOST_API KyDbBlock2PtParameter : public KyDbBlockParameter {
  KY_RX_DECLARE_MEMBERS(KyDbBlock2PtParameter);

 public:
  KyGePoint3d basePoint() const { return data().base; }
  KyGePoint3d endPoint() const { return data().end; }
  Zelv::ErrorStatus setBasePoint(const KyGePoint3d& p);
  Zelv::ErrorStatus setEndPoint(const KyGePoint3d& p);
  // The point of a component: base, end, or the X (end x, base y) and Y (base x, end y)
  // corners; 3 for another component.
  Zelv::ErrorStatus point(int component, KyGePoint3d& p) const;
  KyDbObjectId getAssociatedGrip(int component) const { return gripOf(component); }
  // Whether an output the action takes from this parameter belongs to the component (see the
  // table at the head of this file).
  bool parameterComponentDrivesAction(int component, const KyDbBlockAction* action) const;
};

// The kinds; each starts with the host's default labels of its properties. Kinds with one
// label use label() and description() of the base.
class KY_HOST_API KyDbBlockPointParameter : public KyDbBlock1PtParameter {
  KY_RX_DECLARE_MEMBERS(KyDbBlockPointParameter);

 public:
  KyDbBlockPointParameter();
  std::vector<KyDbEvalPort> outputPorts() const override;
  KyDbBlockElementEntity* newElementEntity() const override;
};

class KY_HOST_API KyDbBlockBasepointParameter : public KyDbBlock1PtParameter {
  KY_RX_DECLARE_MEMBERS(KyDbBlockBasepointParameter);

 public:
  KyDbBlockBasepointParameter();
  std::vector<KyDbEvalPort> outputPorts() const override;
  KyDbBlockElementEntity* newElementEntity() const override;
};

// The visibility parameter holds the block's visibility states: named subsets of the block's
// entities and elements, one of them current, over the list of entities under visibility
// control (the governed ones). The block editor keeps them and writes them here whole; the
// host stores, files, undoes and clones them (ids translated) and judges nothing of their
// meaning beyond the checks below.
class KY_HOST_API KyDbBlockVisibilityParameter : public KyDbBlock1PtParameter {
  KY_RX_DECLARE_MEMBERS(KyDbBlockVisibilityParameter);

 public:
  KyDbBlockVisibilityParameter();
  std::vector<KyDbEvalPort> outputPorts() const override;
  KyDbBlockElementEntity* newElementEntity() const override;

  // Whether states were ever written: a new parameter has none until its editor gives it
  // some, and removing them all keeps it initialised.
  bool isInitialized() const { return initialized_; }
  int stateCount() const { return static_cast<int>(states_.size()); }
  // -1 while there is no state.
  int currentStateIndex() const { return current_; }
  // Open for write; 6 outside 0 to stateCount()-1.
  Zelv::ErrorStatus setCurrentStateIndex(int index);
  Zelv::ErrorStatus getGovernedIds(KyDbObjectIdArray& ids) const;
  // Open for write; 3 for a null id or one of another database (ids given twice are kept once).
  Zelv::ErrorStatus setGovernedIds(const KyDbObjectIdArray& ids);
  // Open for write; the current index becomes -1.
  Zelv::ErrorStatus removeAllStates();
  // State `index`: its name and the entities and elements visible in it; 6 outside the states.
  Zelv::ErrorStatus getState(int index, std::wstring& name, KyDbObjectIdArray& entities,
                             KyDbObjectIdArray& elements) const;
  // Sets state `index`, or appends one at stateCount() (the first becomes current). Open for
  // write; 6 beyond stateCount(); 3 for a null or empty name, a name another state has exactly,
  // or an id as setGovernedIds refuses; nothing changes then.
  Zelv::ErrorStatus setState(int index, const wchar_t* name, const KyDbObjectIdArray& entities,
                             const KyDbObjectIdArray& elements);
  // Brings the states in line after the editor wrote them: the current index into range (0
  // with states, -1 without). With `dropErased`, ids of erased objects leave the governed list
  // and every state (undo brings the parameter's previous lists back with it). Open for write.
  Zelv::ErrorStatus update(bool dropErased);

  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;

  struct State {
    std::wstring name;
    std::vector<KyDbObjectId> entities, elements;
    bool operator==(const State&) const = default;
  };

 private:
  bool initialized_ = false;
  int current_ = -1;
  std::vector<KyDbObjectId> governed_;
  std::vector<State> states_;
};

class KY_HOST_API KyDbBlockLookupParameter : public KyDbBlock1PtParameter {
  KY_RX_DECLARE_MEMBERS(KyDbBlockLookupParameter);

 public:
  KyDbBlockLookupParameter();
  std::vector<KyDbEvalPort> outputPorts() const override;
  KyDbBlockElementEntity* newElementEntity() const override;
  // The text the lookup action asks: empty when the parameter can take a lookup action, else
  // the name of the lookup action whose table already holds it (its class name when unnamed).
  // A parameter belongs to one table: a second would fight the first over its value.
  std::wstring lookupParameterQuery() const;
  // Its one property: its label.
  std::wstring propertyName() const { return label(); }
  // The output that carries the property; 22 for a name that is not its property.
  Zelv::ErrorStatus connectionNameOf(const wchar_t* property, std::wstring& connection) const;
};

class KY_HOST_API KyDbBlockLinearParameter : public KyDbBlock2PtParameter {
  KY_RX_DECLARE_MEMBERS(KyDbBlockLinearParameter);

 public:
  KyDbBlockLinearParameter();
  std::vector<KyDbEvalPort> outputPorts() const override;
  KyDbBlockElementEntity* newElementEntity() const override;
  int maxGripCount() const override { return 2; }
};

class KY_HOST_API KyDbBlockPolarParameter : public KyDbBlock2PtParameter {
  KY_RX_DECLARE_MEMBERS(KyDbBlockPolarParameter);

 public:
  KyDbBlockPolarParameter();
  std::vector<KyDbEvalPort> outputPorts() const override;
  KyDbBlockElementEntity* newElementEntity() const override;
  const std::wstring& distanceLabel() const { return label(0); }
  const std::wstring& angleLabel() const { return label(1); }
  int maxGripCount() const override { return 2; }
};

class KY_HOST_API KyDbBlockXYParameter : public KyDbBlock2PtParameter {
  KY_RX_DECLARE_MEMBERS(KyDbBlockXYParameter);

 public:
  KyDbBlockXYParameter();
  std::vector<KyDbEvalPort> outputPorts() const override;
  KyDbBlockElementEntity* newElementEntity() const override;
  const std::wstring& xLabel() const { return label(0); }
  const std::wstring& yLabel() const { return label(1); }
};

class KY_HOST_API KyDbBlockRotationParameter : public KyDbBlock2PtParameter {
  KY_RX_DECLARE_MEMBERS(KyDbBlockRotationParameter);

 public:
  KyDbBlockRotationParameter();
  std::vector<KyDbEvalPort> outputPorts() const override;
  KyDbBlockElementEntity* newElementEntity() const override;
  int maxGripCount() const override { return 1; }
};

class KY_HOST_API KyDbBlockFlipParameter : public KyDbBlock2PtParameter {
  KY_RX_DECLARE_MEMBERS(KyDbBlockFlipParameter);

 public:
  KyDbBlockFlipParameter();
  std::vector<KyDbEvalPort> outputPorts() const override;
  KyDbBlockElementEntity* newElementEntity() const override;
  int maxGripCount() const override { return 1; }
};

class KY_HOST_API KyDbBlockAlignmentParameter : public KyDbBlock2PtParameter {
  KY_RX_DECLARE_MEMBERS(KyDbBlockAlignmentParameter);

 public:
  KyDbBlockAlignmentParameter();
  std::vector<KyDbEvalPort> outputPorts() const override;
  KyDbBlockElementEntity* newElementEntity() const override;
  int maxGripCount() const override { return 1; }
};

// Constraint parameters: their data (definition points, dimension offset, vertex, arc point)
// is the record's; their expressions arrive with the constraint network.
class KY_HOST_API KyDbBlockConstraintParameter : public KyDbBlock2PtParameter {
  KY_RX_DECLARE_MEMBERS(KyDbBlockConstraintParameter);

 public:
  KyDbBlockConstraintParameter();
  std::vector<KyDbEvalPort> outputPorts() const override;
  KyDbBlockElementEntity* newElementEntity() const override;
  int maxGripCount() const override { return 2; }
};

class KY_HOST_API KyDbBlockLinearConstraintParameter : public KyDbBlockConstraintParameter {
  KY_RX_DECLARE_MEMBERS(KyDbBlockLinearConstraintParameter);

 public:
  KyDbBlockLinearConstraintParameter();
  std::vector<KyDbEvalPort> outputPorts() const override;
  KyDbBlockElementEntity* newElementEntity() const override;
};

class KY_HOST_API KyDbBlockHorizontalConstraintParameter
    : public KyDbBlockLinearConstraintParameter {
  KY_RX_DECLARE_MEMBERS(KyDbBlockHorizontalConstraintParameter);

 public:
  KyDbBlockHorizontalConstraintParameter();
  std::vector<KyDbEvalPort> outputPorts() const override;
  KyDbBlockElementEntity* newElementEntity() const override;
};

class KY_HOST_API KyDbBlockVerticalConstraintParameter : public KyDbBlockLinearConstraintParameter {
  KY_RX_DECLARE_MEMBERS(KyDbBlockVerticalConstraintParameter);

 public:
  KyDbBlockVerticalConstraintParameter();
  std::vector<KyDbEvalPort> outputPorts() const override;
  KyDbBlockElementEntity* newElementEntity() const override;
};

class KY_HOST_API KyDbBlockAlignedConstraintParameter : public KyDbBlockLinearConstraintParameter {
  KY_RX_DECLARE_MEMBERS(KyDbBlockAlignedConstraintParameter);

 public:
  KyDbBlockAlignedConstraintParameter();
  std::vector<KyDbEvalPort> outputPorts() const override;
  KyDbBlockElementEntity* newElementEntity() const override;
};

class KY_HOST_API KyDbBlockAngularConstraintParameter : public KyDbBlockConstraintParameter {
  KY_RX_DECLARE_MEMBERS(KyDbBlockAngularConstraintParameter);

 public:
  KyDbBlockAngularConstraintParameter();
  std::vector<KyDbEvalPort> outputPorts() const override;
  KyDbBlockElementEntity* newElementEntity() const override;
};

class KY_HOST_API KyDbBlockRadialConstraintParameter : public KyDbBlockConstraintParameter {
  KY_RX_DECLARE_MEMBERS(KyDbBlockRadialConstraintParameter);

 public:
  KyDbBlockRadialConstraintParameter();
  std::vector<KyDbEvalPort> outputPorts() const override;
  KyDbBlockElementEntity* newElementEntity() const override;
};

class KY_HOST_API KyDbBlockDiametricConstraintParameter : public KyDbBlockConstraintParameter {
  KY_RX_DECLARE_MEMBERS(KyDbBlockDiametricConstraintParameter);

 public:
  KyDbBlockDiametricConstraintParameter();
  std::vector<KyDbEvalPort> outputPorts() const override;
  KyDbBlockElementEntity* newElementEntity() const override;
};

// ---- Parameter entities ------------------------------------------------------------------------

// The authoring entity of a parameter. Transient (made by a prompt), it keeps its own record,
// starting as its kind's element starts; resident, it reads and writes its element's record,
// and its setters need the entity open for write. The setters answer the element's status.
class KY_HOST_API KyDbBlockParameterEntity : public KyDbBlockElementEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlockParameterEntity);

 public:
  KyDbBlockParameterEntity();
  const KyDbBlockParameterData& data() const;
  Zelv::ErrorStatus setData(const KyDbBlockParameterData& data);
  // Changes the record in one write: the entity's own or its element's.
  Zelv::ErrorStatus editData(const std::function<void(KyDbBlockParameterData&)>& change);

  bool showInPalette() const { return data().showInPalette; }
  Zelv::ErrorStatus setShowInPalette(bool show);
  const std::wstring& label(int i = 0) const;
  Zelv::ErrorStatus setLabel(const wchar_t* label, int i = 0);
  const std::wstring& description(int i = 0) const;
  Zelv::ErrorStatus setDescription(const wchar_t* text, int i = 0);
  const KyDbBlockParamValueSet& valueSet(int i = 0) const;
  Zelv::ErrorStatus setValueSet(const KyDbBlockParamValueSet& set, int i = 0);
  // The element's grip count: resident only (a transient entity answers 0 and refuses with 3).
  int gripCount() const;
  Zelv::ErrorStatus setGripCount(int count);
  // Reads the element's record again; a view is always up to date, so this only queues the
  // entity for regeneration.
  Zelv::ErrorStatus updateFromElement();

  Zelv::ErrorStatus dwgInFields(KyDbDwgFiler* filer) override;
  Zelv::ErrorStatus dwgOutFields(KyDbDwgFiler* filer) const override;
  std::wstring describeGeometry() const override;

 protected:
  // The record a kind's entity starts with: the one its element starts with.
  void startFrom(const KyDbBlockParameter& element);

 private:
  KyDbBlockParameterData own_;  // transient only
};

class KY_HOST_API KyDbBlock1PtParameterEntity : public KyDbBlockParameterEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlock1PtParameterEntity);

 public:
  KyGePoint3d location() const { return data().base; }
  Zelv::ErrorStatus setLocation(const KyGePoint3d& p);
};

class KY_HOST_API KyDbBlock2PtParameterEntity : public KyDbBlockParameterEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlock2PtParameterEntity);

 public:
  KyGePoint3d basePoint() const { return data().base; }
  KyGePoint3d endPoint() const { return data().end; }
  Zelv::ErrorStatus setBasePoint(const KyGePoint3d& p);
  Zelv::ErrorStatus setEndPoint(const KyGePoint3d& p);
  // Linear and polar: 0 start point, 1 midpoint.
  int baseLocation() const { return data().baseLocation; }
  Zelv::ErrorStatus setBaseLocation(int location);  // 3 unless 0 or 1
  double labelOffset() const { return data().labelOffset; }
  Zelv::ErrorStatus setLabelOffset(double offset);
};

class KY_HOST_API KyDbBlockPointParameterEntity : public KyDbBlock1PtParameterEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlockPointParameterEntity);

 public:
  KyDbBlockPointParameterEntity();
  KyGePoint3d labelLocation() const { return data().labelPoint; }
  Zelv::ErrorStatus setLabelLocation(const KyGePoint3d& p);
};

class KY_HOST_API KyDbBlockBasepointParameterEntity : public KyDbBlock1PtParameterEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlockBasepointParameterEntity);

 public:
  KyDbBlockBasepointParameterEntity();
};

class KY_HOST_API KyDbBlockVisibilityParameterEntity : public KyDbBlock1PtParameterEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlockVisibilityParameterEntity);

 public:
  KyDbBlockVisibilityParameterEntity();
};

class KY_HOST_API KyDbBlockLookupParameterEntity : public KyDbBlock1PtParameterEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlockLookupParameterEntity);

 public:
  KyDbBlockLookupParameterEntity();
};

class KY_HOST_API KyDbBlockPropertiesTableEntity : public KyDbBlock1PtParameterEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlockPropertiesTableEntity);

 public:
  KyDbBlockPropertiesTableEntity();
  const std::wstring& tableName() const { return data().tableName; }
  Zelv::ErrorStatus setTableName(const wchar_t* name);
};

class KY_HOST_API KyDbBlockLinearParameterEntity : public KyDbBlock2PtParameterEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlockLinearParameterEntity);

 public:
  KyDbBlockLinearParameterEntity();
};

class KY_HOST_API KyDbBlockPolarParameterEntity : public KyDbBlock2PtParameterEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlockPolarParameterEntity);

 public:
  KyDbBlockPolarParameterEntity();
  const std::wstring& distanceLabel() const { return label(0); }
  Zelv::ErrorStatus setDistanceLabel(const wchar_t* l) { return setLabel(l, 0); }
  const std::wstring& angleLabel() const { return label(1); }
  Zelv::ErrorStatus setAngleLabel(const wchar_t* l) { return setLabel(l, 1); }
  const KyDbBlockParamValueSet& distanceValueSet() const { return valueSet(0); }
  Zelv::ErrorStatus setDistanceValueSet(const KyDbBlockParamValueSet& s) {
    return setValueSet(s, 0);
  }
  const KyDbBlockParamValueSet& angleValueSet() const { return valueSet(1); }
  Zelv::ErrorStatus setAngleValueSet(const KyDbBlockParamValueSet& s) { return setValueSet(s, 1); }
};

class KY_HOST_API KyDbBlockXYParameterEntity : public KyDbBlock2PtParameterEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlockXYParameterEntity);

 public:
  KyDbBlockXYParameterEntity();
  const std::wstring& xLabel() const { return label(0); }
  Zelv::ErrorStatus setXLabel(const wchar_t* l) { return setLabel(l, 0); }
  const std::wstring& yLabel() const { return label(1); }
  Zelv::ErrorStatus setYLabel(const wchar_t* l) { return setLabel(l, 1); }
  const KyDbBlockParamValueSet& xValueSet() const { return valueSet(0); }
  Zelv::ErrorStatus setXValueSet(const KyDbBlockParamValueSet& s) { return setValueSet(s, 0); }
  const KyDbBlockParamValueSet& yValueSet() const { return valueSet(1); }
  Zelv::ErrorStatus setYValueSet(const KyDbBlockParamValueSet& s) { return setValueSet(s, 1); }
};

class KY_HOST_API KyDbBlockRotationParameterEntity : public KyDbBlock2PtParameterEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlockRotationParameterEntity);

 public:
  KyDbBlockRotationParameterEntity();
  KyGePoint3d baseAnglePoint() const { return data().baseAnglePoint; }
  Zelv::ErrorStatus setBaseAnglePoint(const KyGePoint3d& p);
};

class KY_HOST_API KyDbBlockFlipParameterEntity : public KyDbBlock2PtParameterEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlockFlipParameterEntity);

 public:
  KyDbBlockFlipParameterEntity();
  const std::wstring& stateName(int i) const;
  Zelv::ErrorStatus setStateName(const wchar_t* name, int i);  // i 0 or 1
  KyGePoint3d labelLocation() const { return data().labelPoint; }
  Zelv::ErrorStatus setLabelLocation(const KyGePoint3d& p);
};

class KY_HOST_API KyDbBlockAlignmentParameterEntity : public KyDbBlock2PtParameterEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlockAlignmentParameterEntity);

 public:
  KyDbBlockAlignmentParameterEntity();
  int alignmentType() const { return data().alignmentType; }
  Zelv::ErrorStatus setAlignmentType(int type);  // 1 perpendicular, 0 tangent
};

class KY_HOST_API KyDbBlockConstraintParameterEntity : public KyDbBlock2PtParameterEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlockConstraintParameterEntity);

 public:
  KyDbBlockConstraintParameterEntity();
  double dimensionOffset() const { return data().dimensionOffset; }
  Zelv::ErrorStatus setDimensionOffset(double offset);
};

class KY_HOST_API KyDbBlockLinearConstraintParameterEntity
    : public KyDbBlockConstraintParameterEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlockLinearConstraintParameterEntity);

 public:
  KyDbBlockLinearConstraintParameterEntity();
  int linearConstraintType() const { return data().linearConstraintType; }
  Zelv::ErrorStatus setLinearConstraintType(int type);  // 0 or 1
};

class KY_HOST_API KyDbBlockHorizontalConstraintParameterEntity
    : public KyDbBlockLinearConstraintParameterEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlockHorizontalConstraintParameterEntity);

 public:
  KyDbBlockHorizontalConstraintParameterEntity();
};

class KY_HOST_API KyDbBlockVerticalConstraintParameterEntity
    : public KyDbBlockLinearConstraintParameterEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlockVerticalConstraintParameterEntity);

 public:
  KyDbBlockVerticalConstraintParameterEntity();
};

class KY_HOST_API KyDbBlockAlignedConstraintParameterEntity
    : public KyDbBlockLinearConstraintParameterEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlockAlignedConstraintParameterEntity);

 public:
  KyDbBlockAlignedConstraintParameterEntity();
};

class KY_HOST_API KyDbBlockAngularConstraintParameterEntity
    : public KyDbBlockConstraintParameterEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlockAngularConstraintParameterEntity);

 public:
  KyDbBlockAngularConstraintParameterEntity();
  KyGePoint3d vertex() const { return data().vertex; }
  KyGePoint3d arcPoint() const { return data().arcPoint; }
  bool twoLines() const { return data().twoLines; }
  Zelv::ErrorStatus setAngleGeometry(bool twoLines, const KyGePoint3d& vertex,
                                     const KyGePoint3d& arcPoint);
};

class KY_HOST_API KyDbBlockRadialConstraintParameterEntity
    : public KyDbBlockConstraintParameterEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlockRadialConstraintParameterEntity);

 public:
  KyDbBlockRadialConstraintParameterEntity();
};

class KY_HOST_API KyDbBlockDiametricConstraintParameterEntity
    : public KyDbBlockConstraintParameterEntity {
  KY_RX_DECLARE_MEMBERS(KyDbBlockDiametricConstraintParameterEntity);

 public:
  KyDbBlockDiametricConstraintParameterEntity();
};
