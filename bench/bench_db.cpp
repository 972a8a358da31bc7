// The database's cost against the size of a drawing: writing, saving, reading (beside a bare
// on-demand walk of the same text, the floor any reader stands on), and a write session on every
// entity.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include "ky/kydb.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kydbctl.h"
#include "kyhost/kyhost.h"

#include "bench_entities.h"

namespace {

namespace od = simdjson::ondemand;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The thread's processor time, for pairs timed in one iteration: on a shared machine a pair is
// not skewed by the time either side spent waiting for a processor.
double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The process's resident memory, once the allocator has handed back what was freed, so that
// what stays is what something still holds.
double residentMiB() {
  malloc_trim(0);
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

std::unique_ptr<KyDbDatabase> makeDrawing(int n) {
  auto db = std::make_unique<KyDbDatabase>();
  KyDbBlockTableRecord* ms = nullptr;
  kydbOpenObject(ms, db->modelSpaceId(), KyDb::kForWrite);
  appendBenchEntities(ms, n);
  ms->close();
  return db;
}

// One drawing and its text per size, made once.
struct Sample {
  std::unique_ptr<KyDbDatabase> db;
  std::string text;
};

std::map<int, Sample>& cache() {
  static std::map<int, Sample> c;
  return c;
}

Sample& sample(int n) {
  Sample& s = cache()[n];
  if (!s.db) {
    s.db = makeDrawing(n);
    s.db->writeDwgBuffer(s.text);
  }
  return s;
}

void BM_Write(benchmark::State& state) {
  Sample& s = sample(static_cast<int>(state.range(0)));
  std::string out;
  for (auto _ : state) {
    s.db->writeDwgBuffer(out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}

// A save as a user makes it: the drawing written beside its target, flushed and renamed over it.
// The counters are the median times per entity, which stay flat when saving is linear: in all,
// and of the processor (without the wait for the disk, a fixed cost that small drawings show).
void BM_Save(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  Sample& s = sample(n);
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("bench_db_save" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::wstring target = (dir / "drawing.dwg").wstring();
  std::vector<double> perEntity, cpuPerEntity;
  for (auto _ : state) {
    auto t0 = Clock::now();
    double c0 = cpuSeconds();
    if (s.db->saveAs(target.c_str()) != Zelv::eOk) {
      state.SkipWithError("save failed");
      break;
    }
    double t = since(t0);
    cpuPerEntity.push_back((cpuSeconds() - c0) / n);
    perEntity.push_back(t / n);
    state.SetIterationTime(t);
  }
  std::filesystem::remove_all(dir);
  state.SetComplexityN(n);
  state.counters["us_per_entity"] = median(perEntity) * 1e6;
  state.counters["cpu_us_per_entity"] = median(cpuPerEntity) * 1e6;
}

// The counter kept_MiB is what the first read of a size leaves held once its drawing is gone
// (the parser's buffers, for one), against what was held before it; later reads of the same size
// find it held already. idle_kept_MiB is what stays once the host has been idle.
void BM_Read(benchmark::State& state) {
  Sample& s = sample(static_cast<int>(state.range(0)));
  static std::map<int, std::pair<double, double>> kept;
  if (!kept.count(static_cast<int>(state.range(0)))) {
    kydbHostReleaseIdleMemory();
    const double before = residentMiB();
    {
      KyDbDatabase db(false);
      if (db.readDwgBuffer(s.text.data(), s.text.size()) != Zelv::eOk)
        state.SkipWithError("read failed");
    }
    const double afterRead = residentMiB() - before;
    kydbHostReleaseIdleMemory();
    kept[static_cast<int>(state.range(0))] = {afterRead, residentMiB() - before};
  }
  for (auto _ : state) {
    auto db = std::make_unique<KyDbDatabase>(false);
    std::wstring err;
    if (db->readDwgBuffer(s.text.data(), s.text.size(), &err) != Zelv::eOk)
      state.SkipWithError("read failed");
    benchmark::DoNotOptimize(db->numObjects());
    // Taking the drawing down again is not reading.
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  state.counters["kept_MiB"] = kept[static_cast<int>(state.range(0))].first;
  state.counters["idle_kept_MiB"] = kept[static_cast<int>(state.range(0))].second;
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.text.size()));
}

// Every value of every typed field touched through simdjson's on-demand API, nothing built; the
// text is copied into padded memory as the reader copies it.
void bareWalk(od::parser& parser, const std::string& text) {
  simdjson::padded_string json(text);
  od::document doc = parser.iterate(json);
  double sum = 0;
  size_t chars = 0;
  for (auto obj : doc["objects"].get_array()) {
    chars += std::string_view(obj["class"].get_string()).size();
    chars += std::string_view(obj["handle"].get_string()).size();
    chars += std::string_view(obj["owner"].get_string()).size();
    for (auto field : obj["fields"].get_array()) {
      for (auto kv : field.get_object()) {
        od::value v = kv.value();
        switch (v.type()) {
          case od::json_type::number:
            sum += v.get_double();
            break;
          case od::json_type::string:
            chars += std::string_view(v.get_string()).size();
            break;
          case od::json_type::array:
            for (auto d : v.get_array()) sum += d.get_double();
            break;
          default:
            sum += bool(v.get_bool());
        }
      }
    }
  }
  benchmark::DoNotOptimize(sum);
  benchmark::DoNotOptimize(chars);
}

void BM_BareWalk(benchmark::State& state) {
  Sample& s = sample(static_cast<int>(state.range(0)));
  od::parser parser;
  for (auto _ : state) bareWalk(parser, s.text);
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.text.size()));
}

// The read and the bare walk of the same text in each iteration, so that their ratio holds
// when the machine's speed drifts; the counters are the medians over the iterations (processor
// time). The time of the iteration is the read's. The walk is timed twice: with a parser kept
// from the walks before ("ratio"), and with a parser made for it ("cold_ratio"), as the reader's
// is after it let go of the buffers of a large document.
void BM_ReadVsBareWalk(benchmark::State& state) {
  Sample& s = sample(static_cast<int>(state.range(0)));
  od::parser parser;
  std::vector<double> reads, walks, coldWalks, ratios, coldRatios;
  for (auto _ : state) {
    auto db = std::make_unique<KyDbDatabase>(false);
    double t0 = cpuSeconds();
    if (db->readDwgBuffer(s.text.data(), s.text.size()) != Zelv::eOk) {
      state.SkipWithError("read failed");
      break;
    }
    double read = cpuSeconds() - t0;
    // Taking the drawing down is not reading.
    db.reset();
    t0 = cpuSeconds();
    bareWalk(parser, s.text);
    double walk = cpuSeconds() - t0;
    t0 = cpuSeconds();
    {
      od::parser fresh;
      bareWalk(fresh, s.text);
    }
    double coldWalk = cpuSeconds() - t0;
    reads.push_back(read);
    walks.push_back(walk);
    coldWalks.push_back(coldWalk);
    ratios.push_back(read / walk);
    coldRatios.push_back(read / coldWalk);
    state.SetIterationTime(read);
  }
  state.SetComplexityN(state.range(0));
  state.counters["read_ms"] = median(reads) * 1e3;
  state.counters["walk_ms"] = median(walks) * 1e3;
  state.counters["cold_walk_ms"] = median(coldWalks) * 1e3;
  state.counters["ratio"] = median(ratios);
  state.counters["cold_ratio"] = median(coldRatios);
}

void BM_OpenModifyClose(benchmark::State& state) {
  Sample& s = sample(static_cast<int>(state.range(0)));
  KyDbBlockTableRecord* ms = nullptr;
  kydbOpenObject(ms, s.db->modelSpaceId(), KyDb::kForRead);
  std::vector<KyDbObjectId> ids = ms->entityIds();
  ms->close();
  const KyGeMatrix3d step = KyGeMatrix3d::translation({0.5, 0, 0});
  for (auto _ : state) {
    for (const KyDbObjectId& id : ids) {
      KyDbEntity* e = nullptr;
      if (kydbOpenKyDbEntity(e, id, KyDb::kForWrite) != Zelv::eOk) continue;
      e->transformBy(step);
      e->close();
    }
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ids.size()));
}

// The commands' way: one write session of model space per entity added.
void BM_AppendOnePerSession(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto db = std::make_unique<KyDbDatabase>();
    state.ResumeTiming();
    for (int i = 0; i < n; ++i) {
      KyDbBlockTableRecord* ms = nullptr;
      kydbOpenObject(ms, db->modelSpaceId(), KyDb::kForWrite);
      auto* l = new KyDbLine({i * 1.0, 0, 0}, {i + 1.0, 1, 0});
      ms->appendKyDbEntity(l);
      l->close();
      ms->close();
    }
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}

#define KY_SIZES RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Write)->KY_SIZES->Complexity(benchmark::oN);
BENCHMARK(BM_Save)->KY_SIZES->UseManualTime()->Complexity(benchmark::oN);
BENCHMARK(BM_Read)->KY_SIZES->Complexity(benchmark::oN);
BENCHMARK(BM_BareWalk)->KY_SIZES->Complexity(benchmark::oN);
BENCHMARK(BM_ReadVsBareWalk)->KY_SIZES->UseManualTime()->Complexity(benchmark::oN);
BENCHMARK(BM_OpenModifyClose)->KY_SIZES->Complexity(benchmark::oN);
BENCHMARK(BM_AppendOnePerSession)->KY_SIZES->Complexity(benchmark::oN);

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
