// The 2-D solver: residual templates differentiated by Eigen's AutoDiffScalar (exact Jacobian
// rows, no hand-written derivatives), sparse assembly per connected component, minimum-norm
// Gauss-Newton steps from the normal equations of J J^T, Levenberg-Marquardt damping after two
// failed line searches, and the rank from the pivots of the same normal equations. Chains of
// constrained geometry give banded systems, so a solve grows with the component, not with its
// square.
#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>
#include <unsupported/Eigen/AutoDiff>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "kyhost/kydbsolver.h"

namespace kysolver {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Deriv reserves this many entries inline, so a gradient needs no heap. An arc has five unknowns,
// and the three points of a three-point angle can lie on three different arcs, which gives 15. A
// constraint kind touching more unknowns must raise it.
constexpr int kMaxLocal = 15;  // three points of three arcs
constexpr int kMaxIterations = 50;
constexpr double kTolerance = 1e-10;  // on scaled residuals: lengths over the sketch's size
// Relative to the sketch's size: in a sketch 1000 units across, a line shorter than 1e-6 counts as
// collapsed.
constexpr double kDegenerate = 1e-9;
// Keeps a dependent row from leaving an exact zero pivot, which would make the factorization fail.
// It must stay well below kRankPivot, or the shift alone would make such a row count towards the
// rank.
constexpr double kRankShift = 1e-15;
constexpr double kRankPivot = 1e-12;  // a sine of 1e-6, squared

using Deriv = Eigen::Matrix<double, Eigen::Dynamic, 1, 0, kMaxLocal, 1>;
using AD = Eigen::AutoDiffScalar<Deriv>;

// The two overloads let the templates below branch on a plain number whether T is double or AD.
double valueOf(double v) {
  return v;
}
double valueOf(const AD& v) {
  return v.value();
}

// Into (-pi, pi]; the shift is a constant, so derivatives pass through.
template <class T>
T wrapAngle(const T& a) {
  // For v = 1.5 pi the quotient is 0.25, so k is 1 and the result is -0.5 pi. For v = -pi it is
  // -1, so k is -1 and the result is +pi, which keeps the lower bound open.
  double v = valueOf(a);
  double k = std::ceil((v - kPi) / (2 * kPi));
  return a - 2 * kPi * k;
}

template <class T>
struct P2 {
  T x, y;
};

// Computes the point from the geometry's own unknowns, so with AD the derivatives reach the line
// ends, radius and angles behind it. Parts that don't fit the kind fall back to the first two
// unknowns instead of failing; build() rejects them beforehand through partAllowed.
template <class T>
P2<T> pointOf(GeomKind k, PointPart part, const T* p) {
  using std::cos;
  using std::sin;
  switch (k) {
    case GeomKind::kPoint:
      return {p[0], p[1]};
    case GeomKind::kLine:
      if (part == PointPart::kEnd) return {p[2], p[3]};
      if (part == PointPart::kMid) return {(p[0] + p[2]) * 0.5, (p[1] + p[3]) * 0.5};
      return {p[0], p[1]};
    case GeomKind::kCircle:
      return {p[0], p[1]};
    case GeomKind::kArc: {
      if (part == PointPart::kCenter) return {p[0], p[1]};
      T a = p[3];
      if (part == PointPart::kEnd) {
        a = p[4];
      } else if (part == PointPart::kMid) {
        T sweep = p[4] - p[3];
        // Arcs run counter-clockwise from p[3] to p[4], so an end at or below the start has passed
        // the zero angle. With start 1.5 pi and end 0.5 pi the sweep is -pi, becomes pi, and the
        // middle lies at 2 pi. Equal angles give a full turn.
        if (valueOf(sweep) <= 0) sweep = sweep + 2 * kPi;
        a = p[3] + sweep * 0.5;
      }
      return {p[0] + p[2] * cos(a), p[1] + p[2] * sin(a)};
    }
  }
  return {p[0], p[1]};
}

bool partAllowed(GeomKind k, PointPart part) {
  switch (k) {
    case GeomKind::kPoint:
      return part == PointPart::kPosition;
    case GeomKind::kLine:
      return part == PointPart::kStart || part == PointPart::kEnd || part == PointPart::kMid;
    case GeomKind::kCircle:
      return part == PointPart::kCenter;
    case GeomKind::kArc:
      return part != PointPart::kPosition;
  }
  return false;
}

// An arc is stored as centre x, centre y, radius, start angle, end angle, so indices 3 and 4 are
// angles and must not be scaled by the sketch's size.
bool isAngleParam(GeomKind k, int i) {
  return k == GeomKind::kArc && i >= 3;
}

struct Geom {
  GeomKind kind;
  // Grows with the id, because geometries are appended and stay in place; geomOfUnknown searches
  // on that order.
  int offset;  // into the unknowns
};

struct Slot {
  int geom;
  int local;  // offset into the constraint's local unknowns
};

// A constraint in solver form. Residuals read a compact local vector, and idx maps each local
// position back to x, so one residual template serves wherever the geometry sits in the sketch.
struct Con {
  ConstraintKind kind;
  std::vector<Slot> slots;                     // the lines, circles and arcs, in order
  std::vector<std::pair<int, PointPart>> pts;  // slot and part of each point
  std::vector<int> idx;                        // global unknowns, local order
  // One entry per residual row, true where the row is an angle. Its size is also the row count, so
  // it must be filled before rows() is used.
  std::vector<bool> angleRow;
  // s1 and s2 are +1 or -1: the side of a signed distance, or the direction in which a line is
  // read for an angle.
  double value = 0, fraction = 0.5, s1 = 1, s2 = 1;
  // Target values of a kFix: all parameters of a whole geometry, or the x and y of one point.
  std::vector<double> fixed;
  // Removal clears this instead of erasing the entry, because ids are indices into cons and later
  // ones must keep their meaning.
  bool alive = true;
  int rows() const { return static_cast<int>(angleRow.size()); }
};

}  // namespace

// Defines how many consecutive entries of x a geometry owns. The layouts are x, y for a point,
// both ends for a line, centre and radius for a circle, and those plus two angles for an arc.
int parameterCount(GeomKind kind) {
  switch (kind) {
    case GeomKind::kPoint:
      return 2;
    case GeomKind::kLine:
      return 4;
    case GeomKind::kCircle:
      return 3;
    case GeomKind::kArc:
      return 5;
  }
  return 0;
}

// The state behind the public class. compRank and dof are caches over x and the living
// constraints, so code that changes either has to refresh them through solveComponents, rerankAll,
// or rankOf followed by updateDof.
struct ConstraintSolver::Impl {
  std::vector<Geom> geoms;
  std::vector<double> x;
  std::vector<Con> cons;
  std::vector<int> moved;
  // Entries at ids that are no longer a component's root may be stale after a merge; updateDof
  // reads the roots alone.
  std::vector<int> compRank;  // per geometry: its component's rank, kept at the smallest id
  int dof = 0;

  GeomKind kindOf(const Con& c, int slot) const {
    return geoms[static_cast<size_t>(c.slots[static_cast<size_t>(slot)].geom)].kind;
  }

  // ---- residuals ----------------------------------------------------------------------------

  template <class T>
  P2<T> point(const Con& c, int i, const T* local) const {
    const auto& [slot, part] = c.pts[static_cast<size_t>(i)];
    return pointOf(kindOf(c, slot), part, local + c.slots[static_cast<size_t>(slot)].local);
  }

  // Writes c.rows() unscaled values to r, each zero when the constraint holds. It runs with double
  // for plain values and with AD for values and gradients, so both come from the same formulas.
  template <class T>
  void residual(const Con& c, const T* p, T* r) const {
    using std::atan2;
    using std::sqrt;
    auto geom = [&](int slot) { return p + c.slots[static_cast<size_t>(slot)].local; };
    switch (c.kind) {
      case ConstraintKind::kFix:
        for (size_t i = 0; i < c.fixed.size(); ++i) {
          // No point reference means the whole geometry is fixed, and local unknown i is compared
          // with fixed value i. Otherwise the two rows are the x and y of the single point.
          if (c.pts.empty()) {
            r[i] = p[i] - c.fixed[i];
          } else {
            P2<T> a = point(c, 0, p);
            r[i] = (i == 0 ? a.x : a.y) - c.fixed[i];
          }
        }
        return;
      case ConstraintKind::kCoincident: {
        P2<T> a = point(c, 0, p), b = point(c, 1, p);
        r[0] = b.x - a.x;
        r[1] = b.y - a.y;
        return;
      }
      case ConstraintKind::kDistance: {
        P2<T> a = point(c, 0, p), b = point(c, 1, p);
        T dx = b.x - a.x, dy = b.y - a.y;
        // The square root has no gradient when both points coincide; assemble() turns the
        // resulting non-finite entries into zeros.
        r[0] = sqrt(dx * dx + dy * dy) - c.value;
        return;
      }
      case ConstraintKind::kHorizontalDistance: {
        P2<T> a = point(c, 0, p), b = point(c, 1, p);
        r[0] = c.s1 * (b.x - a.x) - c.value;
        return;
      }
      case ConstraintKind::kVerticalDistance: {
        P2<T> a = point(c, 0, p), b = point(c, 1, p);
        r[0] = c.s1 * (b.y - a.y) - c.value;
        return;
      }
      case ConstraintKind::kPointLineDistance: {
        const T* l = geom(0);
        P2<T> q = point(c, 0, p);
        r[0] = c.s1 * signedDistance(q, l) - c.value;
        return;
      }
      case ConstraintKind::kLineLineDistance: {
        const T* l1 = geom(0);
        const T* l2 = geom(1);
        // Measures from one point of the first line, at the given fraction of its length, to the
        // infinite second line. At 0.5 that is the midpoint. The lines are not forced to be
        // parallel.
        P2<T> q{l1[0] + (l1[2] - l1[0]) * c.fraction, l1[1] + (l1[3] - l1[1]) * c.fraction};
        r[0] = c.s1 * signedDistance(q, l2) - c.value;
        return;
      }
      case ConstraintKind::kAngle: {
        const T* l1 = geom(0);
        const T* l2 = geom(1);
        T ux = (l1[2] - l1[0]) * c.s1, uy = (l1[3] - l1[1]) * c.s1;
        T vx = (l2[2] - l2[0]) * c.s2, vy = (l2[3] - l2[1]) * c.s2;
        // atan2 of cross and dot product gives the signed angle from u to v, counter-clockwise
        // positive: u = (1, 0) and v = (0, 1) give pi/2. Wrapping the difference matters near the
        // half turn: measured -3.1 against a value of 3.1 is -6.2 raw, but only about 0.083
        // wrapped.
        r[0] = wrapAngle(atan2(ux * vy - uy * vx, ux * vx + uy * vy) - c.value);
        return;
      }
      case ConstraintKind::kAngle3Point: {
        P2<T> v = point(c, 0, p), a = point(c, 1, p), b = point(c, 2, p);
        T ux = a.x - v.x, uy = a.y - v.y, wx = b.x - v.x, wy = b.y - v.y;
        r[0] = wrapAngle(atan2(ux * wy - uy * wx, ux * wx + uy * wy) - c.value);
        return;
      }
      case ConstraintKind::kArcAngle: {
        const T* a = geom(0);
        // Wrapping makes sweeps that differ by full turns equal, so the stored end angle may be
        // smaller than the start angle.
        r[0] = wrapAngle(a[4] - a[3] - c.value);
        return;
      }
      case ConstraintKind::kRadius:
        r[0] = geom(0)[2] - c.value;
        return;
      case ConstraintKind::kDiameter:
        r[0] = geom(0)[2] * 2.0 - c.value;
        return;
    }
  }

  // The cross product of the line's direction with the vector from its start to q, divided by the
  // line's length; positive to the left. For the line (0, 0) to (2, 0) and q = (1, 3) it is 6 / 2
  // = 3. A line of zero length divides by zero.
  template <class T>
  static T signedDistance(const P2<T>& q, const T* l) {
    using std::sqrt;
    T dx = l[2] - l[0], dy = l[3] - l[1];
    return (dx * (q.y - l[1]) - dy * (q.x - l[0])) / sqrt(dx * dx + dy * dy);
  }

  std::vector<double> localValues(const Con& c) const {
    std::vector<double> v;
    for (int i : c.idx) v.push_back(x[static_cast<size_t>(i)]);
    return v;
  }

  void residualOf(const Con& c, double* r) const {
    std::vector<double> v = localValues(c);
    residual(c, v.data(), r);
  }

  // Each row's value and derivatives with respect to the local unknowns.
  void rowsOf(const Con& c, std::vector<AD>& r) const {
    const int n = static_cast<int>(c.idx.size());
    std::vector<AD> p(static_cast<size_t>(n));
    // Seeds local unknown i with the i-th unit vector as its derivative, so each residual comes
    // out with its whole Jacobian row over the local unknowns.
    for (int i = 0; i < n; ++i)
      p[static_cast<size_t>(i)] = AD(x[static_cast<size_t>(c.idx[static_cast<size_t>(i)])], n, i);
    r.assign(static_cast<size_t>(c.rows()), AD(0.0, Deriv::Zero(n)));
    residual(c, p.data(), r.data());
  }

  // ---- components ---------------------------------------------------------------------------

  std::vector<int> componentOf() const {
    std::vector<int> parent(geoms.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](int a) {
      // Path halving: each visited node is pointed at its grandparent, which keeps later searches
      // short.
      while (parent[static_cast<size_t>(a)] != a)
        a = parent[static_cast<size_t>(a)] =
            parent[static_cast<size_t>(parent[static_cast<size_t>(a)])];
      return a;
    };
    for (const Con& c : cons) {
      if (!c.alive || c.slots.empty()) continue;
      int root = find(c.slots[0].geom);
      for (const Slot& s : c.slots) {
        int o = find(s.geom);
        if (o == root) continue;
        // The smaller id stays the root, so a component is named by its first geometry.
        if (o < root) std::swap(o, root);
        parent[static_cast<size_t>(o)] = root;
      }
    }
    std::vector<int> comp(geoms.size());
    for (size_t g = 0; g < geoms.size(); ++g) comp[g] = find(static_cast<int>(g));
    return comp;
  }

  // One independent subproblem with its own dense column numbering. unknowns maps a column back to
  // x and col does the reverse; colScale runs parallel to unknowns.
  struct System {
    std::vector<int> geoms;  // in id order
    std::vector<int> cons;   // in creation order
    std::vector<int> col;    // global unknown -> column, -1 outside
    std::vector<int> unknowns;
    std::vector<double> colScale;
    double size = 1;
  };

  // Collects the geometries and living constraints of the given components. Several roots may be
  // passed: addConstraint joins all components a new constraint touches, using a comp computed
  // before that constraint existed, and names the constraint itself as extra.
  System systemOf(const std::vector<int>& roots, const std::vector<int>& comp, int extra) const {
    System s;
    s.col.assign(x.size(), -1);
    for (size_t g = 0; g < geoms.size(); ++g)
      if (std::find(roots.begin(), roots.end(), comp[g]) != roots.end())
        s.geoms.push_back(static_cast<int>(g));
    for (size_t i = 0; i < cons.size(); ++i) {
      const Con& c = cons[i];
      if (!c.alive || c.slots.empty()) continue;
      if (static_cast<int>(i) != extra &&
          std::find(roots.begin(), roots.end(), comp[static_cast<size_t>(c.slots[0].geom)]) ==
              roots.end())
        continue;
      s.cons.push_back(static_cast<int>(i));
    }
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL}, radius = 0;
    for (int g : s.geoms) {
      const Geom& gm = geoms[static_cast<size_t>(g)];
      const double* p = &x[static_cast<size_t>(gm.offset)];
      int n = parameterCount(gm.kind);
      for (int i = 0; i < n; ++i) {
        s.col[static_cast<size_t>(gm.offset + i)] = static_cast<int>(s.unknowns.size());
        s.unknowns.push_back(gm.offset + i);
      }
      // Only x and y coordinates enter the bounding box: four for a line, two for a point or a
      // centre. Radii and angles come later in the layout and must stay out.
      int coords = gm.kind == GeomKind::kLine ? 4 : 2;
      for (int i = 0; i < coords; ++i) {
        lo[i % 2] = std::min(lo[i % 2], p[i]);
        hi[i % 2] = std::max(hi[i % 2], p[i]);
      }
      if (gm.kind == GeomKind::kCircle || gm.kind == GeomKind::kArc)
        radius = std::max(radius, p[2]);
    }
    double extent = s.geoms.empty() ? 0 : std::max(hi[0] - lo[0], hi[1] - lo[1]);
    // A line from (0, 0) to (30, 40) gives a size of 40. A lone circle has no extent between
    // centres, so its diameter sets the size instead.
    s.size = std::max(extent, 2 * radius);
    // A single point has no extent, and dividing residuals by zero would ruin them. The negated
    // comparison also catches NaN.
    if (!(s.size > 0) || !std::isfinite(s.size)) s.size = 1;
    for (int u : s.unknowns) {
      const Geom& gm = geomOfUnknown(u);
      s.colScale.push_back(isAngleParam(gm.kind, u - gm.offset) ? 1.0 : s.size);
    }
    return s;
  }

  const Geom& geomOfUnknown(int u) const {
    // Finds the first geometry that starts after u and steps back one. With offsets 0, 4 and 6,
    // unknown 5 belongs to the geometry at 4. u must be a valid unknown, or there may be nothing
    // to step back to.
    auto it = std::upper_bound(geoms.begin(), geoms.end(), u,
                               [](int v, const Geom& g) { return v < g.offset; });
    return *(it - 1);
  }

  // Scaled residuals and Jacobian of a system: lengths over the size, angles as they are; the
  // columns in units of the size for lengths, so that a least-norm step weighs both alike.
  void assemble(const System& s, Eigen::VectorXd& f, Eigen::SparseMatrix<double>* j) const {
    int m = 0;
    for (int ci : s.cons) m += cons[static_cast<size_t>(ci)].rows();
    f.resize(m);
    std::vector<Eigen::Triplet<double>> t;
    int row = 0;
    std::vector<AD> r;
    // Enough for the longest constraint, a whole fixed arc with five rows.
    std::vector<double> rv(16);
    for (int ci : s.cons) {
      const Con& c = cons[static_cast<size_t>(ci)];
      if (j) {
        rowsOf(c, r);
      } else {
        residualOf(c, rv.data());
      }
      for (int k = 0; k < c.rows(); ++k) {
        double rs = c.angleRow[static_cast<size_t>(k)] ? 1.0 : 1.0 / s.size;
        f(row + k) = (j ? r[static_cast<size_t>(k)].value() : rv[static_cast<size_t>(k)]) * rs;
        if (!j) continue;
        const Deriv& d = r[static_cast<size_t>(k)].derivatives();
        for (int i = 0; i < d.size(); ++i) {
          double v = d(i);
          if (v == 0) continue;
          int col = s.col[static_cast<size_t>(c.idx[static_cast<size_t>(i)])];
          if (!std::isfinite(v)) v = 0;  // a gradient undefined at a coincidence carries none
          // The size cancels for a length row in a length column, remains as a factor for an angle
          // row in a length column, and divides a length row in an angle column. applyStep undoes
          // the column scale when it writes back to x.
          t.emplace_back(row + k, col, v * rs * s.colScale[static_cast<size_t>(col)]);
        }
      }
      row += c.rows();
    }
    if (j) {
      j->resize(m, static_cast<int>(s.unknowns.size()));
      j->setFromTriplets(t.begin(), t.end());  // duplicates (a geometry used twice) add up
    }
  }

  // The rank from an LDL^T of J J^T with each row scaled to unit length: the pivot of a row is
  // the squared sine of its angle to the rows eliminated before it (plus the tiny shift), so a
  // row counts when that sine exceeds 1e-6. A QR would see smaller angles, but sparse QR of a
  // long chain fills in and costs the square of its length; this stays linear.
  int rankOf(const System& s) const {
    if (s.cons.empty() || s.unknowns.empty()) return 0;
    Eigen::VectorXd f;
    Eigen::SparseMatrix<double, Eigen::RowMajor> j;
    {
      Eigen::SparseMatrix<double> cm;
      assemble(s, f, &cm);
      j = cm;
    }
    // A row without slope (a gradient undefined at a coincidence) stays zero and never counts.
    for (int r = 0; r < j.outerSize(); ++r) {
      double n = 0;
      for (Eigen::SparseMatrix<double, Eigen::RowMajor>::InnerIterator it(j, r); it; ++it)
        n += it.value() * it.value();
      if (n == 0) continue;
      const double inv = 1 / std::sqrt(n);
      for (Eigen::SparseMatrix<double, Eigen::RowMajor>::InnerIterator it(j, r); it; ++it)
        it.valueRef() *= inv;
    }
    Eigen::SparseMatrix<double> jc = j;
    Eigen::SparseMatrix<double> a = jc * Eigen::SparseMatrix<double>(jc.transpose());
    // Two identical unit rows show the effect: the second pivot would be 1 - 1 = 0 and becomes
    // about 2e-15, which lets the factorization finish yet lies below kRankPivot, so the pair
    // counts once.
    for (int k = 0; k < a.rows(); ++k) a.coeffRef(k, k) += kRankShift;
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> ldlt(a);
    if (ldlt.info() != Eigen::Success) return 0;
    int rank = 0;
    const Eigen::VectorXd d = ldlt.vectorD();
    for (int k = 0; k < d.size(); ++k)
      if (d(k) > kRankPivot) ++rank;
    // The rank can't exceed the number of columns, whatever rounding leaves in the pivots.
    return std::min(rank, static_cast<int>(s.unknowns.size()));
  }

  // ---- solving ------------------------------------------------------------------------------

  bool degenerate(const System& s) const {
    const double tiny = kDegenerate * s.size;
    for (int g : s.geoms) {
      const Geom& gm = geoms[static_cast<size_t>(g)];
      const double* p = &x[static_cast<size_t>(gm.offset)];
      if (gm.kind == GeomKind::kLine && std::hypot(p[2] - p[0], p[3] - p[1]) < tiny) return true;
      if ((gm.kind == GeomKind::kCircle || gm.kind == GeomKind::kArc) && p[2] <= tiny) return true;
    }
    for (int ci : s.cons) {
      const Con& c = cons[static_cast<size_t>(ci)];
      if (c.kind != ConstraintKind::kDistance) continue;
      std::vector<double> v = localValues(c);
      P2<double> a = point(c, 0, v.data()), b = point(c, 1, v.data());
      if (std::hypot(b.x - a.x, b.y - a.y) < tiny) return true;
    }
    return false;
  }

  static bool finite(const Eigen::VectorXd& v) { return v.allFinite(); }

  // Writes base plus alpha times the step, turned back from scaled units. It starts from base and
  // not from the current x, so successive trials of the line search don't add up.
  void applyStep(const System& s, const std::vector<double>& base, const Eigen::VectorXd& step,
                 double alpha) {
    for (size_t k = 0; k < s.unknowns.size(); ++k)
      x[static_cast<size_t>(s.unknowns[k])] =
          base[k] + alpha * step(static_cast<int>(k)) * s.colScale[k];
  }

  // Moves the system's unknowns until the largest scaled residual is within kTolerance. On failure
  // they return to their starting values and the result is false. compRank, dof and moved are left
  // to the caller.
  bool solveSystem(const System& s) {
    std::vector<double> start;
    for (int u : s.unknowns) start.push_back(x[static_cast<size_t>(u)]);
    auto restore = [&] {
      for (size_t k = 0; k < s.unknowns.size(); ++k)
        x[static_cast<size_t>(s.unknowns[k])] = start[k];
      return false;
    };
    Eigen::VectorXd f;
    Eigen::SparseMatrix<double> j;
    int failedSearches = 0;
    double lambda = 0;
    for (int it = 0;; ++it) {
      assemble(s, f, &j);
      if (!finite(f)) return restore();
      if (f.size() == 0 || f.lpNorm<Eigen::Infinity>() <= kTolerance) break;
      // Checked after the convergence test, so the result of the last permitted step still gets
      // its chance to pass.
      if (it >= kMaxIterations) return restore();
      Eigen::SparseMatrix<double> a = j * Eigen::SparseMatrix<double>(j.transpose());
      double diag = 0;
      for (int k = 0; k < a.rows(); ++k) diag = std::max(diag, a.coeff(k, k));
      // A tiny shift keeps dependent rows (a singular configuration) solvable; the damped
      // step of the dual form is still the least-norm one.
      double mu = failedSearches >= 2 ? lambda : 1e-14 * std::max(1.0, diag);
      for (int k = 0; k < a.rows(); ++k) a.coeffRef(k, k) += mu;
      Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> ldlt(a);
      if (ldlt.info() != Eigen::Success) return restore();
      // Dual form: y solves (J J^T + mu I) y = f, and the step is -J^T y. The matrix has one row
      // per residual, not per unknown, and the step lies in the row space of J, so freedom the
      // constraints don't use causes no drift.
      Eigen::VectorXd y = ldlt.solve(f);
      Eigen::VectorXd step = -(j.transpose() * y);
      if (!finite(step)) return restore();
      std::vector<double> base;
      for (int u : s.unknowns) base.push_back(x[static_cast<size_t>(u)]);
      const double f2 = f.squaredNorm();
      bool accepted = false;
      Eigen::VectorXd trial;
      // Halves from 1 down to 2^-13, about 1.2e-4, which makes at most 14 trials. A trial must
      // lower the squared residual by a small share proportional to alpha, so a mere rounding gain
      // isn't accepted.
      for (double alpha = 1; alpha > 1e-4; alpha *= 0.5) {
        applyStep(s, base, step, alpha);
        assemble(s, trial, nullptr);
        if (finite(trial) && trial.squaredNorm() < (1 - 1e-4 * alpha) * f2) {
          accepted = true;
          break;
        }
      }
      if (accepted) {
        // Damping relaxes tenfold after a success, down to a floor that keeps the matrix solvable.
        // failedSearches isn't reset, so once damping has begun it stays on for this solve.
        if (failedSearches >= 2) lambda = std::max(lambda * 0.1, 1e-12 * std::max(1.0, diag));
        continue;
      }
      // An alpha of zero puts x back at base, so the next round starts from the last accepted
      // point and not from the last rejected trial.
      applyStep(s, base, step, 0);
      // The second failed search starts lambda at 1e-3 of the largest diagonal entry, taken as at
      // least 1, and each later failure multiplies it by ten. A larger lambda shortens the step.
      if (++failedSearches >= 2) lambda = lambda > 0 ? lambda * 10 : 1e-3 * std::max(1.0, diag);
    }
    if (degenerate(s)) return restore();
    return true;
  }

  // Solves the components of the given geometries; false, with nothing moved, when one of them
  // fails. `rankIfUnmoved`, when known, is the rank of their one component where it stands, kept
  // when the solve moves nothing.
  bool solveComponents(const std::vector<int>& touched, int rankIfUnmoved = -1) {
    std::vector<int> comp = componentOf();
    std::vector<int> roots;
    for (int g : touched) roots.push_back(comp[static_cast<size_t>(g)]);
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    std::vector<double> before = x;
    for (int root : roots) {
      System s = systemOf({root}, comp, -1);
      if (!solveSystem(s)) {
        x = before;
        return false;
      }
    }
    // Has to precede the rank update, which tests moved to decide whether the known rank still
    // applies. The rank depends on position, so after a move it is computed anew.
    recordMoves(before);
    for (int root : roots)
      compRank[static_cast<size_t>(root)] = moved.empty() && rankIfUnmoved >= 0 && roots.size() == 1
                                                ? rankIfUnmoved
                                                : rankOf(systemOf({root}, comp, -1));
    updateDof(comp);
    return true;
  }

  void recordMoves(const std::vector<double>& before) {
    moved.clear();
    for (size_t g = 0; g < geoms.size(); ++g) {
      const Geom& gm = geoms[g];
      for (int i = 0; i < parameterCount(gm.kind); ++i)
        if (x[static_cast<size_t>(gm.offset + i)] != before[static_cast<size_t>(gm.offset + i)]) {
          moved.push_back(static_cast<int>(g));
          break;
        }
    }
  }

  // Unknowns less the ranks of all components. A line and a point have 4 + 2 unknowns; a
  // coincidence of rank 2 between them leaves 4 degrees of freedom.
  void updateDof(const std::vector<int>& comp) {
    dof = static_cast<int>(x.size());
    for (size_t g = 0; g < geoms.size(); ++g)
      if (comp[g] == static_cast<int>(g)) dof -= compRank[g];
  }

  // Needed when components may have split, since ids that were plain members can become roots and
  // their compRank entries would be out of date.
  void rerankAll() {
    std::vector<int> comp = componentOf();
    for (size_t g = 0; g < geoms.size(); ++g)
      compRank[g] =
          comp[g] == static_cast<int>(g) ? rankOf(systemOf({static_cast<int>(g)}, comp, -1)) : 0;
    updateDof(comp);
  }

  std::vector<int> geomsOf(const Con& c) const {
    std::vector<int> g;
    for (const Slot& s : c.slots) g.push_back(s.geom);
    return g;
  }

  // ---- definitions --------------------------------------------------------------------------

  int slotOf(Con& c, int geom) {
    for (size_t i = 0; i < c.slots.size(); ++i)
      if (c.slots[i].geom == geom) return static_cast<int>(i);
    const Geom& g = geoms[static_cast<size_t>(geom)];
    c.slots.push_back({geom, static_cast<int>(c.idx.size())});
    for (int i = 0; i < parameterCount(g.kind); ++i) c.idx.push_back(g.offset + i);
    return static_cast<int>(c.slots.size()) - 1;
  }

  bool validGeom(int g) const { return g >= 0 && g < static_cast<int>(geoms.size()); }

  // Checks a definition against the current geometry and fills c. Rejections happen before any
  // slot is added, and x is only read.
  Zelv::ErrorStatus build(const ConstraintDef& d, Con& c) {
    c.kind = d.kind;
    c.value = d.value;
    c.fraction = d.fraction;
    auto needs = [&](size_t lines, size_t points) {
      return d.geoms.size() == lines && d.points.size() == points;
    };
    auto kindIs = [&](int g, std::initializer_list<GeomKind> ks) {
      return validGeom(g) &&
             std::find(ks.begin(), ks.end(), geoms[static_cast<size_t>(g)].kind) != ks.end();
    };
    bool ok = std::isfinite(d.value);
    switch (d.kind) {
      case ConstraintKind::kFix:
        // The count test comes first in each of these chains, because the kind and index tests
        // read elements that exist only if it passed.
        ok = ok && (d.fixWhole ? needs(1, 0) && validGeom(d.geoms[0]) : needs(0, 1));
        break;
      case ConstraintKind::kCoincident:
      case ConstraintKind::kDistance:
      case ConstraintKind::kHorizontalDistance:
      case ConstraintKind::kVerticalDistance:
        ok = ok && needs(0, 2);
        break;
      case ConstraintKind::kPointLineDistance:
        ok = ok && needs(1, 1) && kindIs(d.geoms[0], {GeomKind::kLine});
        break;
      case ConstraintKind::kLineLineDistance:
      case ConstraintKind::kAngle:
        ok = ok && needs(2, 0) && kindIs(d.geoms[0], {GeomKind::kLine}) &&
             kindIs(d.geoms[1], {GeomKind::kLine}) && d.geoms[0] != d.geoms[1];
        break;
      case ConstraintKind::kAngle3Point:
        ok = ok && needs(0, 3);
        break;
      case ConstraintKind::kArcAngle:
        ok = ok && needs(1, 0) && kindIs(d.geoms[0], {GeomKind::kArc});
        break;
      case ConstraintKind::kRadius:
      case ConstraintKind::kDiameter:
        ok = ok && needs(1, 0) && kindIs(d.geoms[0], {GeomKind::kCircle, GeomKind::kArc});
        break;
    }
    const bool length = d.kind == ConstraintKind::kDistance ||
                        d.kind == ConstraintKind::kHorizontalDistance ||
                        d.kind == ConstraintKind::kVerticalDistance ||
                        d.kind == ConstraintKind::kPointLineDistance ||
                        d.kind == ConstraintKind::kLineLineDistance ||
                        d.kind == ConstraintKind::kRadius || d.kind == ConstraintKind::kDiameter;
    // Lengths must not be negative; the side is held in s1, not in the sign of the value. Angles
    // may have either sign.
    if (!ok || (length && d.value < 0)) return Zelv::eInvalidInput;
    for (const PointRef& p : d.points)
      if (!validGeom(p.geom) || !partAllowed(geoms[static_cast<size_t>(p.geom)].kind, p.part))
        return Zelv::eInvalidInput;
    for (int g : d.geoms) slotOf(c, g);
    for (const PointRef& p : d.points) c.pts.push_back({slotOf(c, p.geom), p.part});

    std::vector<double> v = localValues(c);
    int rows = 1;
    if (d.kind == ConstraintKind::kCoincident) rows = 2;
    if (d.kind == ConstraintKind::kFix) {
      if (d.fixWhole) {
        const Geom& g = geoms[static_cast<size_t>(d.geoms[0])];
        rows = parameterCount(g.kind);
        c.fixed.assign(v.begin(), v.begin() + rows);
        for (int i = 0; i < rows; ++i) c.angleRow.push_back(isAngleParam(g.kind, i));
      } else {
        P2<double> a = point(c, 0, v.data());
        // Fixes the point where it stands now; the definition supplies no target.
        c.fixed = {a.x, a.y};
        rows = 2;
      }
    }
    if (c.angleRow.empty())
      c.angleRow.assign(static_cast<size_t>(rows), d.kind == ConstraintKind::kAngle ||
                                                       d.kind == ConstraintKind::kAngle3Point ||
                                                       d.kind == ConstraintKind::kArcAngle);
    // Sides are taken from where the geometry stands, so a solve never flips it over.
    auto side = [](double measured) { return measured < 0 ? -1.0 : 1.0; };
    if (d.kind == ConstraintKind::kHorizontalDistance ||
        d.kind == ConstraintKind::kVerticalDistance) {
      P2<double> a = point(c, 0, v.data()), b = point(c, 1, v.data());
      // With a.x = 10 and b.x = 4 the sign is -1, so the residual is 6 minus the value and b stays
      // to the left of a. A difference of zero takes the positive side.
      c.s1 = side(d.kind == ConstraintKind::kHorizontalDistance ? b.x - a.x : b.y - a.y);
    } else if (d.kind == ConstraintKind::kPointLineDistance ||
               d.kind == ConstraintKind::kLineLineDistance) {
      c.s1 = 1;
      double r = 0;
      residual(c, v.data(), &r);
      // With s1 at 1 the residual is the signed distance minus the value, so adding the value back
      // gives the measured distance. At -3 the sign becomes -1, and the constraint then sees +3.
      c.s1 = side(r + c.value);
    } else if (d.kind == ConstraintKind::kAngle) {
      c.s1 = d.sign1 < 0 ? -1 : 1;
      c.s2 = d.sign2 < 0 ? -1 : 1;
    }
    return Zelv::eOk;
  }
};

namespace {

// The length is tested first, so params[2] exists when the radius is read. A line of zero length
// passes here; degenerate() rejects it when its component is solved.
bool validParameters(GeomKind kind, const std::vector<double>& params) {
  if (static_cast<int>(params.size()) != parameterCount(kind)) return false;
  for (double p : params)
    if (!std::isfinite(p)) return false;
  return (kind != GeomKind::kCircle && kind != GeomKind::kArc) || params[2] > 0;
}

}  // namespace

ConstraintSolver::ConstraintSolver() : impl_(std::make_unique<Impl>()) {}
// Defaulted here, where Impl is complete, because deleting it through the smart pointer requires
// the full type.
ConstraintSolver::~ConstraintSolver() = default;

Zelv::ErrorStatus ConstraintSolver::addGeometry(GeomKind kind, const std::vector<double>& params,
                                                int& id) {
  if (!validParameters(kind, params)) return Zelv::eInvalidInput;
  Impl& m = *impl_;
  id = static_cast<int>(m.geoms.size());
  m.geoms.push_back({kind, static_cast<int>(m.x.size())});
  m.x.insert(m.x.end(), params.begin(), params.end());
  // The new geometry is a component of its own without constraints, so its rank is 0 and all its
  // unknowns add to dof.
  m.compRank.push_back(0);
  m.dof += parameterCount(kind);
  m.moved.clear();
  return Zelv::eOk;
}

int ConstraintSolver::geometryCount() const {
  return static_cast<int>(impl_->geoms.size());
}

GeomKind ConstraintSolver::kind(int geom) const {
  // at() throws std::out_of_range for an unknown id; a negative one becomes a huge index and
  // throws as well.
  return impl_->geoms.at(static_cast<size_t>(geom)).kind;
}

std::vector<double> ConstraintSolver::parameters(int geom) const {
  const Geom& g = impl_->geoms.at(static_cast<size_t>(geom));
  auto b = impl_->x.begin() + g.offset;
  return std::vector<double>(b, b + parameterCount(g.kind));
}

// Places the geometry without solving, so its constraints may be violated until solve() runs. The
// rank of its component is renewed at once because it depends on position. Sides chosen when
// constraints were added are kept.
Zelv::ErrorStatus ConstraintSolver::setParameters(int geom, const std::vector<double>& params) {
  Impl& m = *impl_;
  if (!m.validGeom(geom)) return Zelv::eInvalidIndex;
  const auto& g = m.geoms[static_cast<size_t>(geom)];
  if (!validParameters(g.kind, params)) return Zelv::eInvalidInput;
  std::copy(params.begin(), params.end(), m.x.begin() + g.offset);
  std::vector<int> comp = m.componentOf();
  m.compRank[static_cast<size_t>(comp[static_cast<size_t>(geom)])] =
      m.rankOf(m.systemOf({comp[static_cast<size_t>(geom)]}, comp, -1));
  m.updateDof(comp);
  m.moved = {geom};
  return Zelv::eOk;
}

Zelv::ErrorStatus ConstraintSolver::addConstraint(const ConstraintDef& def, int& id) {
  Impl& m = *impl_;
  Con c;
  m.moved.clear();
  if (auto s = m.build(def, c)) return s;
  // Redundancy at the current configuration: the rows must raise the rank of the components
  // they join.
  std::vector<int> comp = m.componentOf();
  std::vector<int> roots;
  for (const Slot& s : c.slots) roots.push_back(comp[static_cast<size_t>(s.geom)]);
  std::sort(roots.begin(), roots.end());
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
  // The components are separate before the new constraint joins them, so their ranks simply add
  // up.
  int before = 0;
  for (int r : roots) before += m.compRank[static_cast<size_t>(r)];
  // Must be in the list before the rank test and the solve, since both look constraints up by
  // index. It is last, so pop_back undoes it and disturbs no other id.
  m.cons.push_back(c);
  const int index = static_cast<int>(m.cons.size()) - 1;
  int after = m.rankOf(m.systemOf(roots, comp, index));
  // All new rows must be independent. A repeated distance is refused even with the same value, and
  // a coincidence that raises the rank by one instead of two is refused too. The rank found here
  // is passed on to save a second factorization if nothing moves.
  if (after < before + c.rows() || !m.solveComponents(m.geomsOf(c), after)) {
    m.cons.pop_back();
    m.moved.clear();
    return Zelv::eOverConstrained;
  }
  id = index;
  return Zelv::eOk;
}

bool ConstraintSolver::hasConstraint(int id) const {
  return id >= 0 && id < static_cast<int>(impl_->cons.size()) &&
         impl_->cons[static_cast<size_t>(id)].alive;
}

Zelv::ErrorStatus ConstraintSolver::removeConstraint(int id) {
  if (!hasConstraint(id)) return Zelv::eInvalidIndex;
  impl_->cons[static_cast<size_t>(id)].alive = false;
  impl_->moved.clear();
  impl_->rerankAll();
  return Zelv::eOk;
}

Zelv::ErrorStatus ConstraintSolver::setValue(int id, double value) {
  if (!hasConstraint(id)) return Zelv::eInvalidIndex;
  Impl& m = *impl_;
  Con& c = m.cons[static_cast<size_t>(id)];
  if (c.kind == ConstraintKind::kFix || c.kind == ConstraintKind::kCoincident ||
      !std::isfinite(value))
    return Zelv::eInvalidInput;
  // Kinds that get this far have a single row, so the first entry tells whether the value is an
  // angle, which may be negative, or a length.
  if (value < 0 && !c.angleRow[0]) return Zelv::eInvalidInput;
  const double old = c.value;
  c.value = value;
  if (!m.solveComponents(m.geomsOf(c))) {
    // solveComponents has already put the geometry back; with the old value restored, the cached
    // ranks and dof are valid again.
    m.cons[static_cast<size_t>(id)].value = old;
    m.moved.clear();
    return Zelv::eOverConstrained;
  }
  return Zelv::eOk;
}

double ConstraintSolver::value(int id) const {
  return hasConstraint(id) ? impl_->cons[static_cast<size_t>(id)].value : 0;
}

// Handles components independently: one that fails returns to its start while the others keep
// their solutions, so an error can still come with moved geometry.
Zelv::ErrorStatus ConstraintSolver::solve() {
  Impl& m = *impl_;
  std::vector<int> comp = m.componentOf();
  bool all = true;
  std::vector<double> before = m.x;
  for (size_t g = 0; g < m.geoms.size(); ++g) {
    if (comp[g] != static_cast<int>(g)) continue;
    Impl::System s = m.systemOf({static_cast<int>(g)}, comp, -1);
    if (s.cons.empty()) continue;
    Eigen::VectorXd f;
    m.assemble(s, f, nullptr);
    // Components already within tolerance are skipped, so they don't move and aren't tested for
    // degeneracy.
    if (f.lpNorm<Eigen::Infinity>() <= kTolerance) continue;
    if (!m.solveSystem(s)) all = false;
  }
  m.recordMoves(before);
  // Ranks all components, including skipped ones, which also brings the cache up to date after
  // setAllParameters.
  m.rerankAll();
  return all ? Zelv::eOk : Zelv::eOverConstrained;
}

int ConstraintSolver::dof() const {
  return impl_->dof;
}

std::vector<int> ConstraintSolver::moved() const {
  return impl_->moved;
}

// Raw values in drawing units and radians, without the scaling used in solving. Rows follow the
// creation order of the living constraints, the same order as in jacobian().
void ConstraintSolver::residuals(std::vector<double>& f) const {
  f.clear();
  for (const Con& c : impl_->cons) {
    if (!c.alive) continue;
    std::vector<double> r(static_cast<size_t>(c.rows()));
    impl_->residualOf(c, r.data());
    f.insert(f.end(), r.begin(), r.end());
  }
}

// Fills j as a dense row-major matrix over all unknowns, so entry (r, c) is j[r * cols + c].
// Derivatives are unscaled, unlike those of assemble().
void ConstraintSolver::jacobian(std::vector<double>& j, int& rows, int& cols) const {
  const Impl& m = *impl_;
  cols = static_cast<int>(m.x.size());
  rows = 0;
  j.clear();
  std::vector<AD> r;
  for (const Con& c : m.cons) {
    if (!c.alive) continue;
    m.rowsOf(c, r);
    for (const AD& row : r) {
      std::vector<double> line(static_cast<size_t>(cols), 0.0);
      for (int i = 0; i < row.derivatives().size(); ++i)
        line[static_cast<size_t>(c.idx[static_cast<size_t>(i)])] += row.derivatives()(i);
      j.insert(j.end(), line.begin(), line.end());
      ++rows;
    }
  }
}

int ConstraintSolver::unknownCount() const {
  return static_cast<int>(impl_->x.size());
}

std::vector<double> ConstraintSolver::allParameters() const {
  return impl_->x;
}

// A vector of the wrong size is ignored. Ranks, dof and moved keep their earlier values until a
// later call such as solve() recomputes them.
void ConstraintSolver::setAllParameters(const std::vector<double>& x) {
  if (x.size() == impl_->x.size()) impl_->x = x;
}

}  // namespace kysolver
