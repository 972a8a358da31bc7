// The evaluation graph's cost against its size: finding nodes by number and by object, and
// activation from every parameter at once and from each in turn. The cost per node should not
// grow with the graph.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "ky/kydb.h"
#include "ky/kydbdynelem.h"
#include "ky/kydbevalgraph.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kyhost.h"

namespace {

// A block-like graph: parameters, each with two grips (grip and feedback edges) and an action
// it drives, four nodes a group; `n` nodes in all.
struct Sample {
  std::unique_ptr<KyDbDatabase> db;
  KyDbObjectId graph;
  std::vector<KyDbEvalNodeId> parameters;
  std::vector<KyDbObjectId> objects;
};

Sample make(int n) {
  Sample s;
  s.db = std::make_unique<KyDbDatabase>();
  KyDbEvalGraph::createGraph(s.db->modelSpaceId(), KyDbEvalGraph::kEnhancedBlockKey, &s.graph);
  KyDbEvalGraph* g = nullptr;
  kydbOpenObject(g, s.graph, KyDb::kForWrite);
  auto add = [&](KyDbEvalExpr* node) {
    KyDbEvalNodeId id = 0;
    g->addNode(node, id);
    s.objects.push_back(node->objectId());
    node->close();
    return id;
  };
  for (int i = 0; i + 4 <= n; i += 4) {
    const KyDbEvalNodeId p = add(new KyDbBlockLinearParameter());
    const KyDbEvalNodeId g1 = add(new KyDbBlockGrip()), g2 = add(new KyDbBlockGrip());
    const KyDbEvalNodeId a = add(new KyDbBlockMoveAction());
    for (KyDbEvalNodeId grip : {g1, g2}) {
      g->addEdge(p, grip, KyDbEvalEdgeKind::kGrip);
      g->addEdge(grip, p, KyDbEvalEdgeKind::kFeedback);
    }
    g->addEdge(p, a, KyDbEvalEdgeKind::kConnection);
    s.parameters.push_back(p);
  }
  g->close();
  return s;
}

std::map<int, Sample>& cache() {
  static std::map<int, Sample> c;
  return c;
}

Sample& sample(int n) {
  Sample& s = cache()[n];
  if (!s.db) s = make(n);
  return s;
}

const KyDbEvalGraph* graphOf(Sample& s, KyDbEvalGraph*& g) {
  kydbOpenObject(g, s.graph, KyDb::kForRead);
  return g;
}

void BM_NodeLookup(benchmark::State& state) {
  Sample& s = sample(static_cast<int>(state.range(0)));
  KyDbEvalGraph* g = nullptr;
  graphOf(s, g);
  for (auto _ : state)
    for (const KyDbObjectId& obj : s.objects) {
      const KyDbEvalNodeId id = g->nodeIdOf(obj);
      benchmark::DoNotOptimize(g->nodeObjectId(id));
    }
  g->close();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.objects.size()));
}

void BM_ActivateAll(benchmark::State& state) {
  Sample& s = sample(static_cast<int>(state.range(0)));
  KyDbEvalGraph* g = nullptr;
  graphOf(s, g);
  KyDbEvalNodeIdArray start, active;
  for (KyDbEvalNodeId p : s.parameters) start.append(p);
  for (auto _ : state) {
    g->activate(start, &active);
    benchmark::DoNotOptimize(active.length());
  }
  g->activate(KyDbEvalNodeIdArray());
  g->close();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.objects.size()));
}

// What the validator does: one activation per parameter.
void BM_ActivateEach(benchmark::State& state) {
  Sample& s = sample(static_cast<int>(state.range(0)));
  KyDbEvalGraph* g = nullptr;
  graphOf(s, g);
  KyDbEvalNodeIdArray start, active;
  start.append(0);
  for (auto _ : state)
    for (KyDbEvalNodeId p : s.parameters) {
      start[0] = p;
      g->activate(start, &active);
      benchmark::DoNotOptimize(active.length());
    }
  g->activate(KyDbEvalNodeIdArray());
  g->close();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.objects.size()));
}

#define KY_SIZES Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_NodeLookup)->KY_SIZES;
BENCHMARK(BM_ActivateAll)->KY_SIZES;
BENCHMARK(BM_ActivateEach)->KY_SIZES;

}  // namespace

int main(int argc, char** argv) {
  kyHostStart();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  cache().clear();
  kyHostQuit();
  return 0;
}
