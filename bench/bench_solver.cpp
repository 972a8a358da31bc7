// The 2-D solver on a chain of N lines, each with a length, joined end to start, the first start
// fixed: the time of one solve after a change of one length. The chain is one connected
// component, so each solve takes all of it. Beside it, N lines that are each a component of
// their own: a change solves only the component it touches.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>

#include "kyhost/kydbsolver.h"

namespace {

using namespace kysolver;

void buildChain(ConstraintSolver& s, int n, std::vector<int>& lengths) {
  std::vector<int> lines;
  for (int i = 0; i < n; ++i) {
    int id = 0;
    // A zigzag, so that no two neighbours are collinear.
    const double y0 = (i % 2) * 3.0, y1 = ((i + 1) % 2) * 3.0;
    s.addGeometry(GeomKind::kLine, {10.0 * i, y0, 10.0 * (i + 1), y1}, id);
    lines.push_back(id);
    ConstraintDef len;
    len.kind = ConstraintKind::kDistance;
    len.points = {{id, PointPart::kStart}, {id, PointPart::kEnd}};
    len.value = std::hypot(10.0, 3.0);
    s.addConstraint(len, id);
    lengths.push_back(id);
  }
  ConstraintDef fix;
  fix.kind = ConstraintKind::kFix;
  fix.fixWhole = false;
  fix.points = {{lines[0], PointPart::kStart}};
  int id = 0;
  s.addConstraint(fix, id);
  for (int i = 1; i < n; ++i) {
    ConstraintDef join;
    join.kind = ConstraintKind::kCoincident;
    join.points = {{lines[static_cast<size_t>(i - 1)], PointPart::kEnd},
                   {lines[static_cast<size_t>(i)], PointPart::kStart}};
    s.addConstraint(join, id);
  }
}

// Built once per size: the benchmark runs its function several times.
struct Chain {
  ConstraintSolver solver;
  std::vector<int> lengths;
};
Chain& chainOf(int n) {
  static std::map<int, std::unique_ptr<Chain>> chains;
  std::unique_ptr<Chain>& c = chains[n];
  if (!c) {
    c = std::make_unique<Chain>();
    buildChain(c->solver, n, c->lengths);
  }
  return *c;
}

void BM_ChainSolveAfterOneChange(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Chain& chain = chainOf(n);
  ConstraintSolver& s = chain.solver;
  const std::vector<int>& lengths = chain.lengths;
  if (s.dof() != n) state.SkipWithError("the chain is not built as expected");
  const int changed = lengths[static_cast<size_t>(n / 2)];
  const double base = s.value(changed);
  bool longer = true;
  for (auto _ : state) {
    if (s.setValue(changed, longer ? base + 0.5 : base) != Zelv::eOk)
      state.SkipWithError("a solve failed");
    longer = !longer;
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_ChainSolveAfterOneChange)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// N lines apart, each with its start fixed and a length: N components of one line. A change of
// one length solves its own component only, so the time per solve stays flat as N grows.
struct Lines {
  ConstraintSolver solver;
  std::vector<int> lengths;
};
Lines& linesOf(int n) {
  static std::map<int, std::unique_ptr<Lines>> all;
  std::unique_ptr<Lines>& l = all[n];
  if (l) return *l;
  l = std::make_unique<Lines>();
  for (int i = 0; i < n; ++i) {
    int line = 0, id = 0;
    l->solver.addGeometry(GeomKind::kLine, {0.0, 10.0 * i, 10.0, 10.0 * i + 3.0}, line);
    ConstraintDef fix;
    fix.kind = ConstraintKind::kFix;
    fix.fixWhole = false;
    fix.points = {{line, PointPart::kStart}};
    l->solver.addConstraint(fix, id);
    ConstraintDef len;
    len.kind = ConstraintKind::kDistance;
    len.points = {{line, PointPart::kStart}, {line, PointPart::kEnd}};
    len.value = std::hypot(10.0, 3.0);
    l->solver.addConstraint(len, id);
    l->lengths.push_back(id);
  }
  return *l;
}

void BM_ComponentsSolveAfterOneChange(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Lines& lines = linesOf(n);
  ConstraintSolver& s = lines.solver;
  if (s.dof() != n) state.SkipWithError("the lines are not built as expected");
  const int changed = lines.lengths[static_cast<size_t>(n / 2)];
  const double base = s.value(changed);
  bool longer = true;
  for (auto _ : state) {
    if (s.setValue(changed, longer ? base + 0.5 : base) != Zelv::eOk)
      state.SkipWithError("a solve failed");
    if (s.moved().size() != 1) state.SkipWithError("a solve moved another component");
    longer = !longer;
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_ComponentsSolveAfterOneChange)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
