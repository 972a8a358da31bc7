// The block editor's cost against the size of the edited block: entering (-BEDIT), saving
// (BSAVE) and leaving (BCLOSE) a block of n entities, typed as a user types them, each beside a
// plain deep clone of the same n entities timed in the same iteration. The counter "ratio" is
// the editor step's time over the clone's: it stays flat when the editor's cost grows as the
// clone's does, linearly with the block. The whole cycle is set against two clones, as it
// copies the block in and out once each.
//
// Against the size of the rest of the drawing: -BEDIT, BSAVE and BCLOSE of a block of 1000
// entities while model space holds m others; they stay flat when the editor's checks cost what
// the block's references cost, and the swaps that set model space aside cost the same, whatever
// the drawing holds.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>
#include <map>
#include <utility>
#include <string>

#include "ky/kyap.h"
#include "ky/kydb.h"
#include "ky/kydbclone.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kyhost.h"
#include "kyhost/kyhostcmd.h"
#include "ky/kyrx.h"

#include "bench_entities.h"

namespace {

using Clock = std::chrono::steady_clock;

// One host with the module loaded for the whole run. The benchmarks by block size share one
// document; those by drawing size have one of their own per size.
KyApDocument*& current() {
  static KyApDocument* doc = nullptr;
  return doc;
}

KyApDocument* document() {
  static bool started = [] {
    kyHostStart();
    kyrxLoadModule(L"KyAuthEnviron.kyx", false);
    current() = kyDocManagerPtr()->newDocument();
    return true;
  }();
  (void)started;
  return current();
}

void useDocument(KyApDocument* doc) {
  current() = doc;
  kyDocManagerPtr()->activateDocument(doc);
}

KyDbDatabase* database() {
  return document()->database();
}

KyDbObjectId addBlock(const std::wstring& name) {
  KyDbBlockTable* bt = nullptr;
  database()->getSymbolTable(bt, KyDb::kForWrite);
  auto* b = new KyDbBlockTableRecord();
  b->setName(name.c_str());
  KyDbObjectId id;
  bt->add(id, b);
  b->close();
  bt->close();
  return id;
}

// Block "B<n>" of n entities of five kinds, made once per size and drawing.
KyDbObjectId block(int n) {
  static std::map<std::pair<KyDbDatabase*, int>, KyDbObjectId> made;
  KyDbObjectId& id = made[{database(), n}];
  if (!id.isNull()) return id;
  id = addBlock(L"B" + std::to_wstring(n));
  KyDbBlockTableRecord* b = nullptr;
  kydbOpenObject(b, id, KyDb::kForWrite);
  appendBenchEntities(b, n);
  b->close();
  return id;
}

void type(const std::wstring& text) {
  kyedHostType(document(), text.c_str());
  kyedHostRunUntilIdle();
}

// An edit of a named block is marked on model space (1001 "KYAUTHENVIRON", 1005 the stash).
bool editorOpen() {
  KyDbBlockTableRecord* ms = nullptr;
  if (kydbOpenObject(ms, database()->modelSpaceId(), KyDb::kForRead) != Zelv::eOk) return false;
  KyResBuf* rb = ms->xData(L"KYAUTHENVIRON");
  ms->close();
  bool marked = false;
  for (const KyResBuf* p = rb; p; p = p->rbnext)
    if (p->restype == 1005) marked = true;
  kyutRelRb(rb);
  return marked;
}

double since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The thread's processor time: a pair timed in one iteration on a shared machine is not skewed by
// the time either side spent waiting for a processor.
double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// A step's time, in all and of the processor.
struct Took {
  double wall = 0, cpu = 0;
  Took& operator+=(const Took& o) {
    wall += o.wall;
    cpu += o.cpu;
    return *this;
  }
};

template <class F>
Took timed(F f) {
  auto t0 = Clock::now();
  double c0 = cpuSeconds();
  f();
  return {since(t0), cpuSeconds() - c0};
}

// A plain deep clone of the block's entities into a new anonymous record, which is erased
// afterwards (outside the time).
Took cloneTime(KyDbObjectId source) {
  KyDbObjectIdArray ids;
  {
    KyDbBlockTableRecord* b = nullptr;
    kydbOpenObject(b, source, KyDb::kForRead);
    for (const KyDbObjectId& id : b->entityIds()) ids.append(id);
    b->close();
  }
  KyDbObjectId target = addBlock(L"*U");
  KyDbIdMapping map;
  const Took s = timed([&] { database()->deepCloneObjects(ids, target, map); });
  KyDbBlockTableRecord* t = nullptr;
  kydbOpenObject(t, target, KyDb::kForWrite);
  for (const KyDbObjectId& id : t->entityIds()) {
    KyDbEntity* e = nullptr;
    if (kydbOpenObject(e, id, KyDb::kForWrite) == Zelv::eOk) {
      e->erase();
      e->close();
    }
  }
  t->erase();
  t->close();
  return s;
}

enum class Step { kEnter, kSave, kLeave, kCycle };

// Each iteration enters, saves and leaves; only the measured step counts as the iteration's
// time. The clone is timed in the same iteration on the same entities, twice for the cycle. The
// counters "ratio" and "cpu_ns_per_entity" are medians over the iterations of the processor
// time, so that they hold when the machine's speed drifts.
void runOn(benchmark::State& state, Step step, int n) {
  KyDbObjectId b = block(n);
  std::wstring name = L"B" + std::to_wstring(n);
  double editTotal = 0, cloneTotal = 0;
  std::vector<double> ratios, perEntity;
  for (auto _ : state) {
    const Took enter = timed([&] { type(L"-BEDIT " + name + L"\n"); });
    if (!editorOpen()) {
      state.SkipWithError("-BEDIT did not enter the editor");
      break;
    }
    const Took save = timed([&] { type(L"BSAVE\n"); });
    const Took leave = timed([&] { type(L"BCLOSE\n"); });
    if (editorOpen()) {
      state.SkipWithError("BCLOSE did not leave the editor");
      break;
    }
    Took s = step == Step::kEnter ? enter : step == Step::kSave ? save : leave;
    if (step == Step::kCycle) {
      s = enter;
      s += save;
      s += leave;
    }
    Took c = cloneTime(b);
    if (step == Step::kCycle) c += cloneTime(b);
    editTotal += s.wall;
    cloneTotal += c.wall;
    if (c.cpu > 0) ratios.push_back(s.cpu / c.cpu);
    perEntity.push_back(s.cpu * 1e9 / n);
    state.SetIterationTime(s.wall);
  }
  state.SetComplexityN(n);
  state.counters["clone_s"] = benchmark::Counter(cloneTotal, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = median(ratios);
  state.counters["ns_per_entity"] =
      benchmark::Counter(editTotal * 1e9 / n, benchmark::Counter::kAvgIterations);
  state.counters["cpu_ns_per_entity"] = median(perEntity);
}

void run(benchmark::State& state, Step step) {
  runOn(state, step, static_cast<int>(state.range(0)));
}

// A drawing whose model space holds m entities of the bench mix, made once per size.
KyApDocument* drawingOf(int m) {
  static std::map<int, KyApDocument*> made;
  KyApDocument*& doc = made[m];
  if (doc) return doc;
  KyApDocument* shared = document();
  doc = kyDocManagerPtr()->newDocument();
  useDocument(doc);
  KyDbBlockTableRecord* ms = nullptr;
  kydbOpenObject(ms, database()->modelSpaceId(), KyDb::kForWrite);
  appendBenchEntities(ms, m);
  ms->close();
  useDocument(shared);
  return doc;
}

void runAmong(benchmark::State& state, Step step) {
  KyApDocument* shared = document();
  useDocument(drawingOf(static_cast<int>(state.range(0))));
  runOn(state, step, 1000);
  state.counters.erase("ns_per_entity");
  state.counters.erase("cpu_ns_per_entity");
  useDocument(shared);
}

void BM_BEdit(benchmark::State& state) {
  run(state, Step::kEnter);
}
void BM_BSave(benchmark::State& state) {
  run(state, Step::kSave);
}
void BM_BClose(benchmark::State& state) {
  run(state, Step::kLeave);
}

void BM_EditCycle(benchmark::State& state) {
  run(state, Step::kCycle);
}
void BM_BEditAmong(benchmark::State& state) {
  runAmong(state, Step::kEnter);
}
void BM_BSaveAmong(benchmark::State& state) {
  runAmong(state, Step::kSave);
}
void BM_BCloseAmong(benchmark::State& state) {
  runAmong(state, Step::kLeave);
}

void BM_DeepClone(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  KyDbObjectId b = block(n);
  for (auto _ : state) state.SetIterationTime(cloneTime(b).wall);
  state.SetComplexityN(n);
}

}  // namespace

BENCHMARK(BM_DeepClone)->RangeMultiplier(10)->Range(1000, 100000)->UseManualTime()->Complexity();
BENCHMARK(BM_BEdit)->RangeMultiplier(10)->Range(1000, 100000)->UseManualTime()->Complexity();
BENCHMARK(BM_BSave)->RangeMultiplier(10)->Range(1000, 100000)->UseManualTime()->Complexity();
BENCHMARK(BM_BClose)->RangeMultiplier(10)->Range(1000, 100000)->UseManualTime()->Complexity();
BENCHMARK(BM_EditCycle)->RangeMultiplier(10)->Range(1000, 100000)->UseManualTime()->Complexity();
BENCHMARK(BM_BEditAmong)->Arg(0)->Arg(400000)->UseManualTime();
BENCHMARK(BM_BSaveAmong)->Arg(0)->Arg(400000)->UseManualTime();
BENCHMARK(BM_BCloseAmong)->Arg(0)->Arg(400000)->UseManualTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // A module that cannot enter the editor yet would time nothing: refuse to report.
  block(1);
  type(L"-BEDIT B1\n");
  bool entered = editorOpen();
  type(L"BCLOSE\n");
  if (!entered || editorOpen()) {
    std::fprintf(stderr, "bench_edit: -BEDIT and BCLOSE do not enter and leave the editor\n");
    kyHostQuit();
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  kyHostQuit();
  return 0;
}
