// The database's cost against the size of a drawing: writing, reading (beside a bare on-demand
// walk of the same text, the floor any reader stands on), and a write session on every entity.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <map>
#include <memory>
#include <string>

#include "ky/kydb.h"
#include "ky/kydbents.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kyhost.h"

#include "bench_entities.h"

namespace {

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

void BM_Read(benchmark::State& state) {
  Sample& s = sample(static_cast<int>(state.range(0)));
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
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.text.size()));
}

// Every value of every typed field touched through simdjson's on-demand API, nothing built.
void BM_BareWalk(benchmark::State& state) {
  namespace od = simdjson::ondemand;
  Sample& s = sample(static_cast<int>(state.range(0)));
  od::parser parser;
  for (auto _ : state) {
    simdjson::padded_string json(s.text);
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
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.text.size()));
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
BENCHMARK(BM_Read)->KY_SIZES->Complexity(benchmark::oN);
BENCHMARK(BM_BareWalk)->KY_SIZES->Complexity(benchmark::oN);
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
