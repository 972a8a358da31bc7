// Element validation and the relationship queries against the size of the block's graph. The
// graph of model space holds n elements in groups of four: a linear parameter, its two grips and
// a move action wired to its end point and selecting a line. Each benchmark goes over every
// element once per iteration; the counter "per_element" is the time of one element, which
// stays flat when each element's check costs the same whatever the graph holds. The largest
// graph shows what is left once the elements no longer fit the processor's caches.
#include <benchmark/benchmark.h>

#include <map>

#include "ky/kyap.h"
#include "ky/kydb.h"
#include "ky/kydbdynelem.h"
#include "ky/kydbdynparam.h"
#include "ky/kydbents.h"
#include "ky/kydbevalgraph.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kyhost.h"

#include "authoring/wiring/KyAeElementSetUtil.h"
#include "authoring/wiring/KyElementSetValidatorImp.h"

namespace {

struct Graph {
  KyApDocument* doc = nullptr;
  KyDbObjectIdArray parameters, actions;
  int elements = 0;
};

KyApDocument* newDocument() {
  static bool started = [] {
    kyHostStart();
    return true;
  }();
  (void)started;
  return kyDocManagerPtr()->newDocument();
}

// Model space's graph of a document of its own for each size, made once.
const Graph& graphOf(int n) {
  static std::map<int, Graph> made;
  Graph& g = made[n];
  if (g.doc) {
    kyDocManagerPtr()->activateDocument(g.doc);
    return g;
  }
  g.doc = newDocument();
  kyDocManagerPtr()->activateDocument(g.doc);
  KyDbDatabase* db = g.doc->database();
  KyDbObjectId graphId;
  KyDbEvalGraph::createGraph(db->modelSpaceId(), KyDbEvalGraph::kEnhancedBlockKey, &graphId);
  KyDbBlockTableRecord* ms = nullptr;
  kydbOpenObject(ms, db->modelSpaceId(), KyDb::kForWrite);
  for (int i = 0; i < n / 4; ++i) {
    auto* line = new KyDbLine(KyGePoint3d(i, 0, 0), KyGePoint3d(i, 1, 0));
    KyDbObjectId lineId;
    ms->appendKyDbEntity(lineId, line);
    line->close();
    KyDbEvalGraph* graph = nullptr;
    kydbOpenObject(graph, graphId, KyDb::kForWrite);
    auto* parameter = new KyDbBlockLinearParameter();
    auto* move = new KyDbBlockMoveAction();
    KyDbEvalNodeId p = 0, a = 0;
    graph->addNode(parameter, p);
    graph->addNode(move, a);
    graph->close();
    parameter->setGripCount(2);
    g.parameters.append(parameter->objectId());
    parameter->close();
    move->connectTo(L"DeltaX", p, L"EndXDelta");
    move->connectTo(L"DeltaY", p, L"EndYDelta");
    KyDbObjectIdArray selection;
    selection.append(lineId);
    move->setSelectionSet(selection);
    g.actions.append(move->objectId());
    move->close();
  }
  ms->close();
  g.elements = 4 * (n / 4);
  return g;
}

void perElement(benchmark::State& state, int elements) {
  state.counters["per_element"] = benchmark::Counter(
      static_cast<double>(elements),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The search a command makes after its change: every element validated, no cycle found.
void BM_FindCircularDependency(benchmark::State& state) {
  const Graph& g = graphOf(static_cast<int>(state.range(0)));
  KyElementSetValidatorImp validator;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        validator.findElementWithResult(KyElementSetResult::kCircularDependency));
  }
  perElement(state, g.elements);
}
BENCHMARK(BM_FindCircularDependency)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// Every parameter's actions and every action's parameter and related elements.
void BM_RelationshipQueries(benchmark::State& state) {
  const Graph& g = graphOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    KyDbObjectIdArray ids;
    for (const KyDbObjectId& id : g.parameters) {
      KyAeElementSetUtil::getParameterActions(id, ids);
      KyAeElementSetUtil::getRelatedElements(id, ids);
    }
    for (const KyDbObjectId& id : g.actions) {
      KyDbObjectId parameter;
      KyAeElementSetUtil::getActionParameter(id, parameter);
      KyAeElementSetUtil::getRelatedElements(id, ids);
    }
    benchmark::DoNotOptimize(ids.length());
  }
  perElement(state, g.elements);
}
BENCHMARK(BM_RelationshipQueries)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
