// The data records of block elements: value sets, the record a parameter kind keeps and the one an
// action kind keeps. An element holds its record; a transient authoring entity holds a copy of
// its own until the element takes it over (see KyDbBlockElement::setFromElementEntity).
#pragma once

#include <string>
#include <vector>

#include "ky/kydbevalgraph.h"
#include "ky/kydbfiler.h"
#include "ky/kyge.h"
#include "ky/kytypes.h"

// The values a parameter may take: any (none), a range stepped by an increment, or a list.
// Angular sets hold radians and the direction angles run in (ANGDIR: 0 anticlockwise, 1
// clockwise); the direction is given by whoever makes the set, from the drawing's ANGDIR.
class KY_HOST_API KyDbBlockParamValueSet {
 public:
  enum ValueSetType : int { kNone = 0, kIncrement = 1, kList = 2 };

  bool isAngular() const { return angular_; }
  void setAngular(bool angular) { angular_ = angular; }
  ValueSetType type() const { return type_; }
  // Neither increment nor list: the values held stay, unused.
  void setNone() { type_ = kNone; }
  double minimum() const { return min_; }
  double maximum() const { return max_; }
  double increment() const { return inc_; }
  // Set in this order: minimum, maximum, increment; the last makes the set an increment set.
  // 3 for a value that is not finite, a maximum below the minimum, or an increment of 0 or
  // less (nothing changes then).
  Zelv::ErrorStatus setMinimum(double v);
  Zelv::ErrorStatus setMaximum(double v);
  Zelv::ErrorStatus setIncrement(double v);
  const std::vector<double>& valueList() const { return list_; }
  // Makes the set a list set; the values are kept ascending, each once. 3 for a value that is
  // not finite or an empty list.
  Zelv::ErrorStatus setValueList(const std::vector<double>& values);
  int angDir() const { return angDir_; }
  void setAngDir(int dir) { angDir_ = dir ? 1 : 0; }

  bool operator==(const KyDbBlockParamValueSet& o) const = default;
  void dwgOut(KyDbDwgFiler* f) const;
  void dwgIn(KyDbDwgFiler* f);
  // "none", "increment 1 from 0 to 10", "list 1 2 3"; angular sets add " angular" and, when
  // clockwise, " clockwise".
  std::wstring describe() const;

 private:
  ValueSetType type_ = kNone;
  bool angular_ = false;
  int angDir_ = 0;
  double min_ = 0, max_ = 0, inc_ = 0;
  std::vector<double> list_;
};

// What a parameter kind keeps beyond its name: one record for every kind, each kind using the
// fields it names (the others keep their defaults, are filed and compared all the same).
struct KY_HOST_API KyDbBlockParameterData {
  KyGePoint3d base;  // a one-point parameter's location
  KyGePoint3d end;   // two-point parameters
  // The first is the parameter's label (a polar's distance, an XY's X); the second a polar's
  // angle and an XY's Y label.
  std::wstring labels[2];
  std::wstring descriptions[2];  // the same use as the labels
  std::wstring stateNames[2];    // a flip's two states
  // Distance or X (first), angle or Y (second); a rotation's angles are in the first.
  KyDbBlockParamValueSet values[2];
  double labelOffset = 0;      // linear, polar, rotation: the label's offset from the line
  KyGePoint3d labelPoint;      // point and flip: where the label stands
  KyGePoint3d baseAnglePoint;  // rotation: the point of the base angle
  int baseLocation = 0;        // linear and polar: 0 start point, 1 midpoint
  int alignmentType = 1;       // alignment: 1 perpendicular, 0 tangent
  bool showInPalette = true;   // shown among the block's properties
  std::wstring tableName;      // properties table
  // Constraint parameters: 0 horizontal, 1 vertical (linear); the dimension's offset; for an
  // angular one the vertex, the point on its arc and whether it is given by two lines.
  int linearConstraintType = 0;
  double dimensionOffset = 0;
  KyGePoint3d vertex, arcPoint;
  bool twoLines = false;

  bool operator==(const KyDbBlockParameterData& o) const = default;
  void dwgOut(KyDbDwgFiler* f) const;
  void dwgIn(KyDbDwgFiler* f);
};

// One column of a lookup action's table: the connection of a node of the action's graph that the
// column reads (an input column) or sets (an output column).
class KY_HOST_API KyDbLookupColumnDesc {
 public:
  KyDbEvalNodeId connectableId() const { return node_; }
  void setConnectableId(KyDbEvalNodeId id) { node_ = id; }
  const std::wstring& connectionName() const { return connection_; }
  void setConnectionName(const wchar_t* name) { connection_ = name ? name : L""; }
  // A KyDb::DwgDataType value.
  int propertyType() const { return type_; }
  void setPropertyType(int type) { type_ = type; }
  bool isOutputColumn() const { return output_; }
  void setIsOutputColumn(bool output) { output_ = output; }
  const std::wstring& unmatchedValue() const { return unmatched_; }
  void setUnmatchedValue(const wchar_t* value) { unmatched_ = value ? value : L""; }
  bool isInvertible() const { return invertible_; }
  void setIsInvertible(bool invertible) { invertible_ = invertible; }

  bool operator==(const KyDbLookupColumnDesc& o) const = default;
  void dwgOut(KyDbDwgFiler* f) const;
  void dwgIn(KyDbDwgFiler* f);

 private:
  KyDbEvalNodeId node_ = kKyDbEvalNullNodeId;
  std::wstring connection_;
  int type_ = 0;
  bool output_ = false;
  std::wstring unmatched_;
  bool invertible_ = false;
};

// What an action kind keeps beyond its name: one record for every kind, each kind using the
// fields it names (the others keep their defaults, are filed and compared all the same).
struct KY_HOST_API KyDbBlockActionData {
  KyGePoint3d location;  // where the action's icon stands
  // The objects the action acts on, in their order (elements stand for themselves: an action
  // selects a parameter or a grip by the element's id). Erased members stay until set again.
  std::vector<KyDbObjectId> selection;
  std::vector<KyDbObjectId> rotateOnly;  // polar stretch: objects it only rotates
  // Rotate and scale: the base point, whether it follows the parameter (dependent) and, then,
  // its offset from the parameter's point.
  KyGePoint3d basePoint;
  bool basePointDependent = true;
  KyGePoint3d basePointOffset;             // x and y of the offset (z 0)
  std::vector<KyGePoint2d> frame;          // stretch and polar stretch: the frame's vertices
  double multiplier = 1.0;                 // move, stretch, polar stretch
  double angleOffset = 0;                  // move, stretch, polar stretch (radians)
  int distanceType = 0;                    // move, stretch: 0 XY, 1 X, 2 Y
  int scaleType = 0;                       // scale: 0 XY, 1 X, 2 Y
  double rowOffset = 0, columnOffset = 0;  // array
  // Lookup: the table's values row by row (a row holds one value per column) and its columns.
  std::vector<std::wstring> lookupValues;
  std::vector<KyDbLookupColumnDesc> lookupColumns;

  bool operator==(const KyDbBlockActionData& o) const = default;
  void dwgOut(KyDbDwgFiler* f) const;
  void dwgIn(KyDbDwgFiler* f);
};
