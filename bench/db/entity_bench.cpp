// Creating and reading symbols and types through `types::Db` inside one
// query: what the analysis does for every declaration and every name it
// resolves. Reports ns per entity.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "db/database.h"
#include "quern/testing.h"

namespace {

constexpr int kCount = 1'000'000;

void BM_CreateSymAndTy(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto database_owner = std::make_unique<db::Database>();
    db::Database& database = *database_owner;
    types::Db& db = database;
    quern::testing::with_active_query(database, [&] {
      types::SymSpelling name = db.intern_SymSpelling("Value");
      for (int i = 0; i < count; ++i) {
        types::Ty ty = db.new_Ty(types::TyRecord{types::TyData{types::TyPointer{}}, types::Sym{}, types::Ty{}});
        types::SymData d;
        d.name = name;
        d.ty = ty;
        benchmark::DoNotOptimize(db.new_Sym(std::move(d)));
      }
    });
    state.PauseTiming();
    database_owner.reset();  // teardown is not the analysis's cost
    state.ResumeTiming();
  }
  state.counters["ns/sym+ty"] = benchmark::Counter(
      double(state.iterations()) * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// 10^4 and 10^5 show how the cost grows with the number of entities one query makes.
BENCHMARK(BM_CreateSymAndTy)->Arg(10'000)->Arg(100'000)->Arg(kCount)->Unit(benchmark::kMillisecond);

void BM_ReadSymAndTy(benchmark::State& state) {
  db::Database database;
  types::Db& db = database;
  std::vector<types::Sym> syms;
  quern::testing::with_active_query(database, [&] {
    types::SymSpelling name = db.intern_SymSpelling("Value");
    for (int i = 0; i < kCount; ++i) {
      types::Ty ty = db.new_Ty(types::TyRecord{types::TyData{types::TyPointer{}}, types::Sym{}, types::Ty{}});
      types::SymData d;
      d.name = name;
      d.ty = ty;
      syms.push_back(db.new_Sym(std::move(d)));
    }
  });
  for (auto _ : state) {
    quern::testing::with_active_query(database, [&] {
      uint64_t sum = 0;
      for (types::Sym s : syms) {
        types::Ty ty = db.Sym_data(s).ty;
        sum += db.Ty_data(ty).data.v.index();
      }
      benchmark::DoNotOptimize(sum);
    });
  }
  state.counters["ns/sym+ty"] = benchmark::Counter(
      double(state.iterations()) * kCount, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadSymAndTy)->Unit(benchmark::kMillisecond);

}  // namespace
