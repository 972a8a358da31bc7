// The cost of the undo history against the length of a session: a script of n LINE commands
// typed on the command line, each command its own undo group, into a new drawing; and one LINE
// in a drawing that already holds m entities. Per command, the time and the bytes the heap
// grew by stay flat when a command records only what it changed.
//
// `bench_undo --write-drawing FILE N` writes a drawing whose block "B" holds N entities (the mix
// of bench_entities.h), for the whole-process runs of bench/zelv_runs.sh.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ky/kyap.h"
#include "ky/kydb.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "ky/kyrx.h"
#include "kyhost/kyhost.h"
#include "kyhost/kyhostcmd.h"

#include "bench_entities.h"

namespace {

using Clock = std::chrono::steady_clock;

void startHost() {
  static bool started = [] {
    kyHostStart();
    kyrxLoadModule(L"KyAuthEnviron.kyx", false);
    return true;
  }();
  (void)started;
}

KyApDocument* freshDocument() {
  startHost();
  KyApDocument* doc = kyDocManagerPtr()->newDocument();
  kyDocManagerPtr()->activateDocument(doc);
  return doc;
}

void closeDocument(KyApDocument* doc) {
  kyDocManagerPtr()->closeDocument(doc);
}

void type(KyApDocument* doc, const std::wstring& text) {
  kyedHostType(doc, text.c_str(), true);
  kyedHostRunUntilIdle();
}

// Large blocks are mapped apart from the heap's arena: both count.
size_t heapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// n LINE commands, each drawing one segment, as a script types them.
std::wstring lineScript(int n, int offset = 0) {
  std::wstring s;
  s.reserve(static_cast<size_t>(n) * 32);
  for (int i = 0; i < n; ++i) {
    const int k = offset + i;
    s += L"LINE " + std::to_wstring(k % 1000) + L"," + std::to_wstring(k / 1000) + L" @1,0.5 \n";
  }
  return s;
}

int entityCount(KyDbObjectId block) {
  KyDbBlockTableRecord* b = nullptr;
  if (kydbOpenObject(b, block, KyDb::kForRead) != Zelv::eOk) return -1;
  const int n = static_cast<int>(b->entityIds().size());
  b->close();
  return n;
}

void BM_LineScript(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::wstring script = lineScript(n);
  double perCommand = 0, bytesPerCommand = 0;
  for (auto _ : state) {
    state.PauseTiming();
    KyApDocument* doc = freshDocument();
    const size_t heap0 = heapInUse();
    state.ResumeTiming();
    auto t0 = Clock::now();
    type(doc, script);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    state.PauseTiming();
    const size_t heap1 = heapInUse();
    const int drawn = entityCount(doc->database()->modelSpaceId());
    closeDocument(doc);
    if (drawn != n) {
      state.SkipWithError("the script did not draw every line");
      break;
    }
    state.SetIterationTime(s);
    perCommand = s / n;
    bytesPerCommand = heap1 > heap0 ? static_cast<double>(heap1 - heap0) / n : 0;
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
  state.counters["us_per_cmd"] = perCommand * 1e6;
  state.counters["bytes_per_cmd"] = bytesPerCommand;
}

// One LINE command (and its undo group) in a drawing whose model space holds m entities.
void BM_LineAmong(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0));
  KyApDocument* doc = freshDocument();
  {
    KyDbBlockTableRecord* ms = nullptr;
    kydbOpenObject(ms, doc->database()->modelSpaceId(), KyDb::kForWrite);
    appendBenchEntities(ms, m);
    ms->close();
  }
  type(doc, lineScript(10));  // the first commands of a drawing set up what the rest reuse
  int k = 10;
  const size_t heap0 = heapInUse();
  for (auto _ : state) type(doc, lineScript(1, k++));
  const size_t heap1 = heapInUse();
  state.counters["bytes_per_cmd"] =
      k > 0 && heap1 > heap0 ? static_cast<double>(heap1 - heap0) / k : 0;
  closeDocument(doc);
}

int writeDrawing(const char* path, int n) {
  KyApDocument* doc = freshDocument();
  KyDbDatabase* db = doc->database();
  KyDbBlockTable* bt = nullptr;
  db->getSymbolTable(bt, KyDb::kForWrite);
  auto* b = new KyDbBlockTableRecord();
  b->setName(L"B");
  bt->add(b);
  bt->close();
  appendBenchEntities(b, n);
  b->close();
  std::wstring wpath(path, path + std::strlen(path));
  std::wstring error;
  const Zelv::ErrorStatus es = db->saveAs(wpath.c_str(), &error);
  closeDocument(doc);
  kyHostQuit();
  if (es != Zelv::eOk) {
    std::fprintf(stderr, "bench_undo: cannot write %s\n", path);
    return 1;
  }
  return 0;
}

}  // namespace

BENCHMARK(BM_LineScript)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_LineAmong)->Arg(0)->Arg(100000)->Iterations(500)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--write-drawing") == 0)
    return writeDrawing(argv[2], std::atoi(argv[3]));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  kyHostQuit();
  return 0;
}
