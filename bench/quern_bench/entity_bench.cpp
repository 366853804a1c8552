// Tracked entities over many revisions: each revision sets the input of a
// creator that makes 50 000 entities with equal data, which keep their Ids
// and change revisions. Reports the per-revision cost (set + re-execution)
// and, at the first and the last revision, the tracked table's size, its
// identity map and the resident memory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "quern/quern.h"

namespace {

using namespace quern;

// Runs a two-query database through a long series of writes. Each iteration sets input 1 and
// fetches the creator, whose memo depends on that input, so it runs again and makes its entities
// anew in the tracked table. EntityDb connects the engine to the tables: it sends each dependency
// check to the table that owns the ingredient and marks entities that are no longer made as gone.
// One EntityDb lives through all the iterations, so the first and last counters show whether its
// tables grow.
class EntityDb;

struct Entity {
  uint32_t a, b, c, d;
  friend bool operator==(const Entity&, const Entity&) = default;
};

constexpr uint32_t kEntities = 50000;
constexpr IngredientIndex kEntityTable = IngredientIndex::of(IngredientKind::Tracked, 0);

struct input_q {
  static constexpr IngredientIndex kIndex = IngredientIndex::of(IngredientKind::Query, 0);
  using Key = Id;
  using Value = int64_t;
  static bool equal(const Value& a, const Value& b) { return a == b; }
  static Value execute(EntityDb&, Id) { return 0; }
};
// Reads input(1) and makes kEntities entities whose data does not depend on it.
struct creator_q {
  static constexpr IngredientIndex kIndex = IngredientIndex::of(IngredientKind::Query, 1);
  using Key = Id;
  using Value = std::vector<Id>;
  // Compares the Ids, not the entities' data: a run that gets the same Ids back in the same order
  // gives an equal value although the input has changed.
  static bool equal(const Value& a, const Value& b) { return a == b; }
  static Value execute(EntityDb& db, Id);
};

struct Tables {
  TrackedTable<Entity> entities{kEntityTable, "Entity"};
  MemoTable<input_q> input;
  MemoTable<creator_q> creator;
  // Must name every table: one added to Tables without a line here would miss its reset at a new
  // revision.
  void reset_for_new_revision() {
    entities.reset_for_new_revision();
    input.reset_for_new_revision();
    creator.reset_for_new_revision();
  }
};

class EntityDb final : public Database {
 public:
  Runtime& runtime() override { return storage_.runtime(); }
  Runtime& runtime_mut() override { return storage_.runtime_mut(); }
  Tables& t() { return storage_.tables(); }
  void set_input(int64_t v) {
    auto [tables, rt] = storage_.get_mut();
    quern::set(tables.input, rt, Id{1}, v);
  }
  bool maybe_changed_after(DependencyIndex d, Revision r) override {
    // A dependency with a key concerns one entity, one without a key the table as a whole.
    // Whatever is neither an entity nor the input goes to the creator, so a further query needs
    // its own test before the last return.
    if (d.ingredient_index == kEntityTable)
      return d.key_index.present() ? t().entities.maybe_changed_after(runtime(), d.key_index, r)
                                   : t().entities.maybe_changed_after(r);
    if (d.ingredient_index == input_q::kIndex) return quern::maybe_changed_after(t().input, *this, d.key_index, r);
    return quern::maybe_changed_after(t().creator, *this, d.key_index, r);
  }
  CycleRecoveryStrategy cycle_recovery_strategy(IngredientIndex i) override { return panic_strategy_for(i); }
  void mark_validated_output(DatabaseKeyIndex, DependencyIndex) override {}
  void on_stale_output(DatabaseKeyIndex, DependencyIndex output) override {
    if (output.ingredient_index == kEntityTable) t().entities.mark_gone(runtime(), output.key_index);
  }

 private:
  Storage<Tables> storage_;
};

std::vector<Id> creator_q::execute(EntityDb& db, Id) {
  // The value is dropped, but the fetch records the dependency on input 1. Without it a write
  // would give the creator no reason to run again.
  fetch(db.t().input, db, Id{1});
  std::vector<Id> out;
  out.reserve(kEntities);
  // The data follows from i alone, so every run makes the same entities in the same order: i = 7
  // gives {7, 7, 7, 7} each time.
  for (uint32_t i = 0; i < kEntities; ++i) out.push_back(db.t().entities.new_entity(db.runtime(), Entity{i, i, i, i}));
  return out;
}

// The first two fields of statm are the total and the resident size in pages: 25600 resident pages
// of 4096 bytes give 100 MiB. The result is 0 if the file cannot be opened or the fields cannot be
// read.
double resident_mib() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_EqualEntitiesEachRevision(benchmark::State& state) {
  EntityDb db;
  int64_t v = 0;
  int64_t revision = 0;
  for (auto _ : state) {
    db.set_input(++v);
    benchmark::DoNotOptimize(fetch(db.t().creator, db, Id{1}).size());
    if (++revision == 1) {
      state.counters["entities_first"] = db.t().entities.size();
      state.counters["identity_slots_first"] = double(db.t().entities.identity_slots());
      state.counters["rss_mib_first"] = resident_mib();
    }
    // The second revision is the first to hold a replaced memo.
    if (revision == 2) state.counters["rss_mib_second"] = resident_mib();
  }
  state.counters["entities_last"] = db.t().entities.size();
  state.counters["identity_slots_last"] = double(db.t().entities.identity_slots());
  state.counters["rss_mib_last"] = resident_mib();
  // The inverted rate is time divided by entities made, in seconds: 5 ms per iteration over 50000
  // entities is 1e-7, or 100 ns.
  state.counters["ns_per_entity"] =
      benchmark::Counter(double(state.iterations()) * kEntities, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// The count is fixed so that the "last" counters describe the same revision in every run.
BENCHMARK(BM_EqualEntitiesEachRevision)->Iterations(10000)->Unit(benchmark::kMillisecond);

}  // namespace
