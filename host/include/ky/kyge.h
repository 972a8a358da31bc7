// Geometry: points, vectors, matrices and tolerances.
#pragma once

#include <cmath>

// Small value types for coordinates work together through operators: subtracting two points gives
// a vector, adding a vector to a point gives a point, and a matrix transforms either. Matrices
// move points with their translation but turn and scale vectors without it. Equality comes in two
// forms: operator== compares components exactly, while isEqualTo measures a distance against a
// tolerance. That tolerance defaults to one shared, changeable object, the only mutable state the
// types have in common.
class KyGeTol {
 public:
  double equalPoint() const { return point_; }
  double equalVector() const { return vector_; }
  void setEqualPoint(double t) { point_ = t; }
  void setEqualVector(double t) { vector_ = t; }

 private:
  // Both tolerances are absolute distances, not scaled to the coordinates, and the limit itself
  // still counts as equal. A negative value would make isEqualTo answer false even for identical
  // operands.
  double point_ = 1e-10;
  double vector_ = 1e-12;
};

struct KyGeContext {
  // The default argument of isEqualTo refers to this object and is evaluated at each call, so a
  // change here affects later comparisons that pass no tolerance.
  static inline KyGeTol gTol{};
};

struct KyGeVector3d {
  double x = 0, y = 0, z = 0;
  constexpr KyGeVector3d() = default;
  constexpr KyGeVector3d(double a, double b, double c) : x(a), y(b), z(c) {}
  double length() const { return std::sqrt(x * x + y * y + z * z); }
  KyGeVector3d operator+(const KyGeVector3d& o) const { return {x + o.x, y + o.y, z + o.z}; }
  KyGeVector3d operator-(const KyGeVector3d& o) const { return {x - o.x, y - o.y, z - o.z}; }
  KyGeVector3d operator*(double s) const { return {x * s, y * s, z * s}; }
  KyGeVector3d operator-() const { return {-x, -y, -z}; }
  double dotProduct(const KyGeVector3d& o) const { return x * o.x + y * o.y + z * o.z; }
  KyGeVector3d crossProduct(const KyGeVector3d& o) const {
    return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
  }
  // A zero vector comes back unchanged, which avoids a division by zero, so the result has unit
  // length only for nonzero input: (3, 0, 4) gives (0.6, 0, 0.8).
  KyGeVector3d normal() const {
    double l = length();
    return l > 0 ? KyGeVector3d{x / l, y / l, z / l} : *this;
  }
  bool isEqualTo(const KyGeVector3d& o, const KyGeTol& t = KyGeContext::gTol) const {
    return (*this - o).length() <= t.equalVector();
  }
  // A vector perpendicular to this one: Z x v, so that a vector of the XY plane turns a quarter
  // anticlockwise and keeps its length; Y x v for a vector within 1/64 of its length of Z.
  // Zero for zero.
  KyGeVector3d perpVector() const {
    // The limit scales with the vector, so the choice depends on direction alone. Near Z, the
    // product with Z would shrink towards zero; (0, 0, 64) has limit 1 and gives (64, 0, 0)
    // instead. The result is not normalised: (3, 0, 4) gives (0, 3, 0).
    const double near = length() / 64;
    const bool alongZ = std::fabs(x) < near && std::fabs(y) < near;
    return alongZ ? KyGeVector3d{z, 0, -x} : KyGeVector3d{-y, x, 0};
  }
  bool operator==(const KyGeVector3d& o) const { return x == o.x && y == o.y && z == o.z; }
  static const KyGeVector3d kXAxis, kYAxis, kZAxis, kIdentity;
};
// The constants are defined after the struct because its type is incomplete inside its own body;
// inline lets several source files include the definitions.
inline const KyGeVector3d KyGeVector3d::kXAxis{1, 0, 0};
inline const KyGeVector3d KyGeVector3d::kYAxis{0, 1, 0};
inline const KyGeVector3d KyGeVector3d::kZAxis{0, 0, 1};
// The identity of vector addition, hence zero; it has no direction to normalise.
inline const KyGeVector3d KyGeVector3d::kIdentity{0, 0, 0};

struct KyGePoint3d {
  double x = 0, y = 0, z = 0;
  constexpr KyGePoint3d() = default;
  constexpr KyGePoint3d(double a, double b, double c) : x(a), y(b), z(c) {}
  KyGePoint3d operator+(const KyGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
  KyGePoint3d operator-(const KyGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
  KyGeVector3d operator-(const KyGePoint3d& p) const { return {x - p.x, y - p.y, z - p.z}; }
  KyGeVector3d asVector() const { return {x, y, z}; }
  double distanceTo(const KyGePoint3d& p) const { return (*this - p).length(); }
  bool isEqualTo(const KyGePoint3d& p, const KyGeTol& t = KyGeContext::gTol) const {
    return distanceTo(p) <= t.equalPoint();
  }
  bool operator==(const KyGePoint3d& p) const { return x == p.x && y == p.y && z == p.z; }
  bool operator!=(const KyGePoint3d& p) const { return !(*this == p); }
  // There is no range check: an index other than 0 or 1 reaches z, so callers keep i from 0 to 2.
  double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  static const KyGePoint3d kOrigin;
};
inline const KyGePoint3d KyGePoint3d::kOrigin{0, 0, 0};

// An angle in radians brought into [0, 2 pi).
inline double fixangle(double a) {
  constexpr double kTwoPi = 6.283185307179586476925286766559;
  // fmod keeps the sign of its first operand, so -pi/2 stays negative here and the next step lifts
  // it to 3 pi/2.
  a = std::fmod(a, kTwoPi);
  if (a < 0) a += kTwoPi;
  // A tiny negative angle plus 2 pi can round to exactly 2 pi, which lies outside the half-open
  // range, so it becomes 0.
  return a >= kTwoPi ? 0 : a;
}

struct KyGePoint2d {
  double x = 0, y = 0;
  constexpr KyGePoint2d() = default;
  constexpr KyGePoint2d(double a, double b) : x(a), y(b) {}
  bool operator==(const KyGePoint2d& p) const { return x == p.x && y == p.y; }
  static const KyGePoint2d kOrigin;
};
inline const KyGePoint2d KyGePoint2d::kOrigin{0, 0};

// Affine 4x4 transform, row-major, acting on column vectors.
class KyGeMatrix3d {
 public:
  // Starts as the identity, so the factories below write only the entries that differ. The
  // translation sits in the last column.
  double entry[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  static KyGeMatrix3d identity() { return {}; }
  static KyGeMatrix3d translation(const KyGeVector3d& v) {
    KyGeMatrix3d m;
    m.entry[0][3] = v.x;
    m.entry[1][3] = v.y;
    m.entry[2][3] = v.z;
    return m;
  }
  static KyGeMatrix3d scaling(double s, const KyGePoint3d& c = KyGePoint3d::kOrigin) {
    KyGeMatrix3d m;
    for (int i = 0; i < 3; ++i) m.entry[i][i] = s;
    // This offset keeps the centre fixed, since s * c + c * (1 - s) = c. With s = 2 and c.x = 1 it
    // is -1, so x = 3 goes to 5: its distance from the centre grows from 2 to 4.
    m.entry[0][3] = c.x * (1 - s);
    m.entry[1][3] = c.y * (1 - s);
    m.entry[2][3] = c.z * (1 - s);
    return m;
  }
  // Rotation about an axis parallel to Z through a centre; other axes are not needed here.
  static KyGeMatrix3d rotation(double angle, const KyGeVector3d& axis = KyGeVector3d::kZAxis,
                               const KyGePoint3d& c = KyGePoint3d::kOrigin) {
    // The terms below need a unit axis, so any nonzero length may be passed. A positive angle
    // turns anticlockwise about the axis: a quarter turn about Z takes (1, 0, 0) to (0, 1, 0),
    // within rounding.
    KyGeVector3d a = axis.normal();
    double co = std::cos(angle), si = std::sin(angle), t = 1 - co;
    KyGeMatrix3d r;
    r.entry[0][0] = t * a.x * a.x + co;
    r.entry[0][1] = t * a.x * a.y - si * a.z;
    r.entry[0][2] = t * a.x * a.z + si * a.y;
    r.entry[1][0] = t * a.x * a.y + si * a.z;
    r.entry[1][1] = t * a.y * a.y + co;
    r.entry[1][2] = t * a.y * a.z - si * a.x;
    r.entry[2][0] = t * a.x * a.z - si * a.y;
    r.entry[2][1] = t * a.y * a.z + si * a.x;
    r.entry[2][2] = t * a.z * a.z + co;
    // Read from right to left: the centre moves to the origin, the rotation acts there, and the
    // centre moves back. Reversing the translations would turn about a different point.
    return translation(c.asVector()) * r * translation(-c.asVector());
  }
  // The right operand acts first on a point: (a * b) * p equals a * (b * p) up to rounding, for
  // affine matrices.
  KyGeMatrix3d operator*(const KyGeMatrix3d& o) const {
    KyGeMatrix3d m;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        double s = 0;
        for (int k = 0; k < 4; ++k) s += entry[i][k] * o.entry[k][j];
        m.entry[i][j] = s;
      }
    return m;
  }
  // The last row is not read and nothing is divided by it, so the matrix must be affine.
  KyGePoint3d operator*(const KyGePoint3d& p) const {
    return {entry[0][0] * p.x + entry[0][1] * p.y + entry[0][2] * p.z + entry[0][3],
            entry[1][0] * p.x + entry[1][1] * p.y + entry[1][2] * p.z + entry[1][3],
            entry[2][0] * p.x + entry[2][1] * p.y + entry[2][2] * p.z + entry[2][3]};
  }
  // The last column is left out because a direction or displacement has no position; a pure
  // translation returns the vector unchanged.
  KyGeVector3d operator*(const KyGeVector3d& v) const {
    return {entry[0][0] * v.x + entry[0][1] * v.y + entry[0][2] * v.z,
            entry[1][0] * v.x + entry[1][1] * v.y + entry[1][2] * v.z,
            entry[2][0] * v.x + entry[2][1] * v.y + entry[2][2] * v.z};
  }
  // Uses its own fixed limit per entry, independent of KyGeContext::gTol, and applies it to
  // translation and rotation entries alike.
  bool isIdentity() const {
    KyGeMatrix3d i;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        if (std::fabs(entry[r][c] - i.entry[r][c]) > 1e-12) return false;
    return true;
  }
  static const KyGeMatrix3d kIdentity;
};
inline const KyGeMatrix3d KyGeMatrix3d::kIdentity{};
