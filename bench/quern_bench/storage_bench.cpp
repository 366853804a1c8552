// Hot paths of the engine's tables: recorded reads, interning, entity
// creation and reads, and the reset of a write. Figures are ns per operation.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "quern/quern.h"
#include "runestr/rune_str.h"

namespace {

using namespace quern;

// Names as the analysis holds them: compact strings, 16 bytes inline.
using Name = runestr::RuneStr;
// Exercises the interned and tracked tables directly with a Runtime, without a Database or real
// queries. Name16 tells the interned table how to hash and compare names, both by their bytes, so
// equal names hash alike. Where reads or creations must be recorded, a guard keeps a placeholder
// query active around them. Filling, building and dropping of tables stay outside the timing, and
// the last benchmark times the reset that Storage::get_mut sets off.
struct Name16 {
  static uint64_t hash(const Name& s) {
    Hasher h;
    h.write_bytes(s.view());
    return h.finish();
  }
  static bool eq(const Name& a, const Name& b) { return a.view() == b.view(); }
};

Name name16(uint32_t i) {
  // Five characters of prefix and 11 digits make 16, plus the terminating zero: 1 gives
  // "name_00000000001". A uint32_t has at most 10 digits, so the length never varies.
  char buf[17];
  snprintf(buf, sizeof buf, "name_%011u", i);
  return Name(std::string_view(buf, 16));
}

// Only an identity for the recorded reads and creations to belong to; no query function is run for
// it.
constexpr DatabaseKeyIndex kQuery{IngredientIndex::of(IngredientKind::Query, 0), Id{1}};

void BM_RecordedWholeTableRead(benchmark::State& state) {
  Runtime rt;
  InternedTable<Name, Name16> table(IngredientIndex::of(IngredientKind::Interned, 0), "Name");
  Id id = table.intern(rt, name16(1));
  for (auto _ : state) {
    auto guard = rt.push_active_query(kQuery);
    // Takes the address of the data, so that copying a name is not part of the figure.
    for (int i = 0; i < 1000000; ++i) benchmark::DoNotOptimize(&table.data(rt, id));
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_RecordedWholeTableRead)->Unit(benchmark::kMillisecond);

void BM_InternHit(benchmark::State& state) {
  Runtime rt;
  InternedTable<Name, Name16> table(IngredientIndex::of(IngredientKind::Interned, 0), "Name");
  std::vector<Name> keys;
  for (uint32_t i = 0; i < 1000000; ++i) keys.push_back(name16(i));
  // Every key is interned beforehand, so the timed calls find an existing entry.
  for (auto& k : keys) table.intern(rt, k);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.intern(rt, keys[i]));
    if (++i == keys.size()) i = 0;
  }
}
BENCHMARK(BM_InternHit);

void BM_InternMiss(benchmark::State& state) {
  Runtime rt;
  std::vector<Name> keys;
  // The names are made once, up front, which keeps their formatting out of the timing.
  for (uint32_t i = 0; i < 1000000; ++i) keys.push_back(name16(i));
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration needs an empty table: in a reused one, the second pass would find every key.
    auto table = std::make_unique<InternedTable<Name, Name16>>(IngredientIndex{0}, "Name");
    state.ResumeTiming();
    for (auto& k : keys) benchmark::DoNotOptimize(table->intern(rt, k));
    state.PauseTiming();
    // Dropped while the clock is paused, as freeing a million entries would otherwise count as
    // interning.
    table.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * keys.size());
}
BENCHMARK(BM_InternMiss)->Unit(benchmark::kMillisecond);

struct Entity {
  uint32_t a, b, c, d;
  friend bool operator==(const Entity&, const Entity&) = default;
};

void BM_EntityCreate(benchmark::State& state) {
  Runtime rt;
  for (auto _ : state) {
    state.PauseTiming();
    auto table = std::make_unique<TrackedTable<Entity>>(IngredientIndex::of(IngredientKind::Tracked, 0), "Sym");
    state.ResumeTiming();
    {
      // The inner block ends the active query before the clock is paused, so closing it is timed
      // with the creations.
      auto guard = rt.push_active_query(kQuery);
      for (uint32_t i = 0; i < 1000000; ++i) benchmark::DoNotOptimize(table->new_entity(rt, Entity{i, i, i, i}));
    }
    state.PauseTiming();
    table.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_EntityCreate)->Unit(benchmark::kMillisecond);

void BM_EntityRead(benchmark::State& state) {
  Runtime rt;
  TrackedTable<Entity> table(IngredientIndex::of(IngredientKind::Tracked, 0), "Sym");
  {
    auto guard = rt.push_active_query(kQuery);
    // The entities are made once under a query of their own, which ends before the timed reads
    // open theirs.
    for (uint32_t i = 0; i < 1000000; ++i) table.new_entity(rt, Entity{i, i, i, i});
  }
  for (auto _ : state) {
    auto guard = rt.push_active_query(kQuery);
    uint64_t sum = 0;
    // Relies on a fresh table numbering its entities from 1, so the Ids run from 1 to 1000000. The
    // sum keeps the reads from being optimised away.
    for (uint32_t i = 1; i <= 1000000; ++i) sum += table.data(rt, Id{i}).a;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_EntityRead)->Unit(benchmark::kMillisecond);

struct Deferred {
  DeferredQueue<std::unique_ptr<std::string>> queue;
  // Emptying the queue destroys the strings it owns; this is the work being measured.
  void reset_for_new_revision() { queue.clear(); }
};

void BM_GetMutReset100k(benchmark::State& state) {
  Storage<Deferred> storage;
  for (auto _ : state) {
    state.PauseTiming();
    // Refilled in each iteration, untimed, because the previous get_mut emptied the queue.
    for (int i = 0; i < 100000; ++i) storage.tables().queue.push(std::make_unique<std::string>("replaced record"));
    state.ResumeTiming();
    // The result is not needed: the call itself triggers the reset.
    storage.get_mut();
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_GetMutReset100k)->Unit(benchmark::kMillisecond);

}  // namespace
