// BPARAMETER's cost against the size of the edited block's graph: n point parameters placed one
// after another into one block, typed as a user types them. The time is counted per parameter;
// it stays flat when a placement costs the same whatever the graph already holds. The counter
// "per_parameter_us" is that cost in microseconds; "peak_mib" is the process's peak resident size
// after the run, which stays in proportion to n when nothing is kept per placement that grows
// with the graph.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <string>

#include "ky/kyap.h"
#include "ky/kydb.h"
#include "ky/kydbevalgraph.h"
#include "ky/kydbsymtb.h"
#include "ky/kyrx.h"
#include "kyhost/kyhost.h"
#include "kyhost/kyhostcmd.h"

namespace {

using Clock = std::chrono::steady_clock;

KyApDocument* newDocument() {
  static bool started = [] {
    kyHostStart();
    kyrxLoadModule(L"KyAuthEnviron.kyx", false);
    return true;
  }();
  (void)started;
  KyApDocument* doc = kyDocManagerPtr()->newDocument();
  kyDocManagerPtr()->activateDocument(doc);
  return doc;
}

void type(KyApDocument* doc, const std::wstring& text) {
  kyedHostType(doc, text.c_str());
  kyedHostRunUntilIdle();
}

void addBlock(KyDbDatabase* db, const wchar_t* name) {
  KyDbBlockTable* bt = nullptr;
  db->getSymbolTable(bt, KyDb::kForWrite);
  auto* b = new KyDbBlockTableRecord();
  b->setName(name);
  KyDbObjectId id;
  bt->add(id, b);
  b->close();
  bt->close();
}

int graphNodes(KyDbDatabase* db) {
  KyDbEvalGraph* graph = nullptr;
  if (KyDbEvalGraph::getGraph(db->modelSpaceId(), KyDbEvalGraph::kEnhancedBlockKey, graph,
                              KyDb::kForRead) != Zelv::eOk)
    return -1;
  const int n = graph->nodeCount();
  graph->close();
  return n;
}

// One placement: a point parameter at its own place, its label beside it, one grip.
std::wstring placement(int i) {
  const std::wstring x = std::to_wstring(i % 100), y = std::to_wstring(i / 100);
  return L"BPARAMETER\nPoint\n" + x + L"," + y + L"\n" + x + L".5," + y + L"\n1\n";
}

// Each iteration places n parameters into a block of its own, in a document of its own; the
// last tenth is what is timed, so that the cost is the one at a graph of about n nodes.
void BM_BParameter(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int timed = n / 10;
  double seconds = 0;
  for (auto _ : state) {
    KyApDocument* doc = newDocument();
    addBlock(doc->database(), L"DOOR");
    type(doc, L"-BEDIT\nDOOR\n");
    for (int i = 0; i < n - timed; ++i) type(doc, placement(i));
    const auto t0 = Clock::now();
    for (int i = n - timed; i < n; ++i) type(doc, placement(i));
    const double spent = std::chrono::duration<double>(Clock::now() - t0).count();
    seconds += spent;
    state.SetIterationTime(spent);
    if (graphNodes(doc->database()) != 2 * n) {
      state.SkipWithError("the parameters did not all reach the graph");
      break;
    }
    type(doc, L"BCLOSE\nDiscard\n");
    kyDocManagerPtr()->closeDocument(doc);
  }
  state.counters["per_parameter_us"] =
      benchmark::Counter(seconds * 1e6 / (static_cast<double>(timed) * state.iterations()));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_mib"] = benchmark::Counter(static_cast<double>(usage.ru_maxrss) / 1024);
}
BENCHMARK(BM_BParameter)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
