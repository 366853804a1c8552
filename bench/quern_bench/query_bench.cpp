// Memoised queries: fetch hits, verification after writes, backdating along a
// chain, and hot fetches from snapshot threads. Figures are ns per operation.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "quern/quern.h"

namespace {

using namespace quern;

// Times fetches from memo tables in different states: already valid, checked again after an
// unrelated write, and checked along a chain of queries. The queries read each other through
// fetch, which records dependencies; after a write the engine asks BenchDb::maybe_changed_after
// about them, and it passes each to the table that owns it. The benchmarks fill the memos before
// their loops, so the first computation is not measured. Where a write comes before each fetch,
// timed() and UseManualTime go together to report the fetch alone.
class BenchDb;

struct input_q {
  static constexpr IngredientIndex kIndex = IngredientIndex::of(IngredientKind::Query, 0);
  using Key = Id;
  using Value = int64_t;
  static bool equal(const Value& a, const Value& b) { return a == b; }
  static Value execute(BenchDb&, Id) { return 0; }
};
// Reads inputs 1..n of its key's width.
struct wide_q {
  static constexpr IngredientIndex kIndex = IngredientIndex::of(IngredientKind::Query, 1);
  using Key = Id;
  using Value = int64_t;
  static bool equal(const Value& a, const Value& b) { return a == b; }
  static Value execute(BenchDb& db, Id width);
};
// chain(1) = input(0) % 2; chain(k) = chain(k - 1).
struct chain_q {
  static constexpr IngredientIndex kIndex = IngredientIndex::of(IngredientKind::Query, 2);
  using Key = Id;
  using Value = int64_t;
  static bool equal(const Value& a, const Value& b) { return a == b; }
  static Value execute(BenchDb& db, Id k);
};
// Reads nothing: durability HIGH.
struct constant_q {
  static constexpr IngredientIndex kIndex = IngredientIndex::of(IngredientKind::Query, 3);
  using Key = Id;
  using Value = int64_t;
  static bool equal(const Value& a, const Value& b) { return a == b; }
  static Value execute(BenchDb&, Id k) { return k.value; }
};

struct Tables {
  MemoTable<input_q> input;
  MemoTable<wide_q> wide;
  MemoTable<chain_q> chain;
  MemoTable<constant_q> constant;
  // Each table needs its line here, or its reset is missed when a write starts a new revision.
  void reset_for_new_revision() {
    input.reset_for_new_revision();
    wide.reset_for_new_revision();
    chain.reset_for_new_revision();
    constant.reset_for_new_revision();
  }
};

class BenchDb final : public Database {
 public:
  BenchDb() = default;
  // Lets a snapshot be moved into a vector. Declaring it also rules out copying a BenchDb.
  BenchDb(BenchDb&&) = default;
  BenchDb snapshot() { return BenchDb(storage_.snapshot()); }
  Runtime& runtime() override { return storage_.runtime(); }
  Runtime& runtime_mut() override { return storage_.runtime_mut(); }
  Tables& t() { return storage_.tables(); }
  void set_input(uint32_t key, int64_t v) {
    auto [tables, rt] = storage_.get_mut();
    quern::set(tables.input, rt, Id{key}, v);
  }
  bool maybe_changed_after(DependencyIndex d, Revision r) override {
    // The cases are the numbers the queries pass to IngredientIndex::of: 0 input, 1 wide, 2 chain.
    // Any other number goes to constant, so a new query needs its own case as well as its table.
    switch (d.ingredient_index.member()) {
      case 0:
        return quern::maybe_changed_after(t().input, *this, d.key_index, r);
      case 1:
        return quern::maybe_changed_after(t().wide, *this, d.key_index, r);
      case 2:
        return quern::maybe_changed_after(t().chain, *this, d.key_index, r);
      default:
        return quern::maybe_changed_after(t().constant, *this, d.key_index, r);
    }
  }
  CycleRecoveryStrategy cycle_recovery_strategy(IngredientIndex i) override { return panic_strategy_for(i); }
  void mark_validated_output(DatabaseKeyIndex, DependencyIndex) override {}
  // These queries make no tracked entities, so there is no output to mark as gone.
  void on_stale_output(DatabaseKeyIndex, DependencyIndex) override {}

 private:
  explicit BenchDb(Storage<Tables> s) : storage_(std::move(s)) {}
  Storage<Tables> storage_;
};

int64_t wide_q::execute(BenchDb& db, Id width) {
  int64_t sum = 0;
  // Each fetch records one dependency, so the width is also the number of inputs to check later:
  // width 3 reads inputs 1, 2 and 3.
  for (uint32_t i = 1; i <= width.value; ++i) sum += fetch(db.t().input, db, Id{i});
  return sum;
}
// Keys start at 1, where the recursion ends. A first fetch of key 1000 nests through 999 further
// chain fetches before it reaches the input.
int64_t chain_q::execute(BenchDb& db, Id k) {
  if (k.value == 1) return fetch(db.t().input, db, Id{1}) % 2;
  return fetch(db.t().chain, db, Id{k.value - 1});
}

// Times `f` alone, leaving out the write that precedes it.
template <class F>
void timed(benchmark::State& state, F&& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  // The time is given in seconds and counts only for benchmarks registered with UseManualTime.
  state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}

void BM_FetchHit(benchmark::State& state) {
  BenchDb db;
  db.set_input(1, 1);
  for (uint32_t k = 1; k <= 1000; ++k) fetch(db.t().constant, db, Id{k});
  uint32_t k = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fetch(db.t().constant, db, Id{k}));
    // Going back to 1 keeps to the keys filled above; key 1001 would have no memo and would be
    // computed.
    if (++k > 1000) k = 1;
  }
}
BENCHMARK(BM_FetchHit);

void BM_FetchHighMemoAfterLowWrite(benchmark::State& state) {
  BenchDb db;
  fetch(db.t().constant, db, Id{1});
  int64_t v = 0;
  for (auto _ : state) {
    // The write moves the database to a new revision but touches only an input that constant_q
    // does not read, so the memo's value still holds.
    db.set_input(1, ++v);
    timed(state, [&] { benchmark::DoNotOptimize(fetch(db.t().constant, db, Id{1})); });
  }
}
BENCHMARK(BM_FetchHighMemoAfterLowWrite)->UseManualTime();

void BM_DeepVerifyUnchanged(benchmark::State& state) {
  BenchDb db;
  uint32_t width = uint32_t(state.range(0));
  // One input more than the query reads: for width 10, inputs 1 to 11 are set and the loop
  // rewrites number 11. The memo must then be verified, but no input it depends on has changed.
  for (uint32_t i = 1; i <= width + 1; ++i) db.set_input(i, i);
  fetch(db.t().wide, db, Id{width});
  int64_t v = 0;
  for (auto _ : state) {
    db.set_input(width + 1, ++v);  // an input wide does not read
    timed(state, [&] { benchmark::DoNotOptimize(fetch(db.t().wide, db, Id{width})); });
  }
  // Counts the inputs behind the memo, so the item rate is per dependency, comparable across
  // widths.
  state.SetItemsProcessed(state.iterations() * width);
}
BENCHMARK(BM_DeepVerifyUnchanged)->Arg(10)->Arg(1000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ChainRevalidationAfterBackdate(benchmark::State& state) {
  BenchDb db;
  // An even start with steps of 2 keeps chain(1) at 0: writing 4 after 2 changes the input, but 4
  // % 2 equals 2 % 2, so chain_q::equal holds.
  db.set_input(1, 2);
  fetch(db.t().chain, db, Id{1000});
  int64_t v = 2;
  for (auto _ : state) {
    v += 2;  // same parity: chain(1) is backdated, chain(2..1000) only verified
    db.set_input(1, v);
    timed(state, [&] { benchmark::DoNotOptimize(fetch(db.t().chain, db, Id{1000})); });
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ChainRevalidationAfterBackdate)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Snapshots for four reader threads; the database is never written again.
struct HotKeys {
  BenchDb db;
  std::vector<BenchDb> snapshots;
  HotKeys() {
    for (uint32_t k = 1; k <= 1000; ++k) fetch(db.t().constant, db, Id{k});
    // Taken after the fetches above, so the memos are already filled when the readers start.
    for (int i = 0; i < 4; ++i) snapshots.push_back(db.snapshot());
  }
};

void BM_SnapshotThreadsFetchHotKeys(benchmark::State& state) {
  // A static local is initialised once even when the four threads arrive together. It is not
  // deleted, so no destructor runs at exit.
  static HotKeys* hot = new HotKeys();
  // Each thread reads through its own snapshot: indexes 0 to 3 match the four that HotKeys makes,
  // so more threads need more snapshots.
  BenchDb& snap = hot->snapshots[size_t(state.thread_index())];
  // The threads start at keys 1, 18, 35 and 52, so that they do not begin on the same key.
  uint32_t k = 1 + uint32_t(state.thread_index()) * 17;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fetch(snap.t().constant, snap, Id{k}));
    if (++k > 1000) k = 1;
  }
}
BENCHMARK(BM_SnapshotThreadsFetchHotKeys)->Threads(4);

}  // namespace
BENCHMARK_MAIN();
