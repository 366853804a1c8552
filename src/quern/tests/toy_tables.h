// A small schema of tables for the storage tests: two interned tables (exact
// and case-folding names), one tracked kind, one keyed input and a singleton.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "quern/quern.h"

namespace quern_test {

// Gives storage tests one set of tables and a reset that ends the wait of retired records. Each
// name policy pairs a hash with an equality, and strings that compare equal must hash alike.
struct ExactName {
  static uint64_t hash(std::string_view s) {
    quern::Hasher h;
    h.write_bytes(s);
    return h.finish();
  }
  static bool eq(std::string_view a, std::string_view b) { return a == b; }
};

struct FoldedName {
  static uint64_t hash(std::string_view s) {
    quern::Hasher h;
    // Folds case as `eq` does: "Foo" and "foo" compare equal, so they need the same hash.
    h.write_bytes_folded(s);
    return h.finish();
  }
  static bool eq(std::string_view a, std::string_view b) { return quern::ascii_iequal(a, b); }
};

// Counts destructions, to see when deferred records are freed.
struct Tracer {
  std::atomic<int>* freed = nullptr;
  Tracer() = default;
  explicit Tracer(std::atomic<int>* f) : freed(f) {}
  // The source is left null, so a moved record counts once, at its final destruction.
  Tracer(Tracer&& o) noexcept : freed(std::exchange(o.freed, nullptr)) {}
  Tracer& operator=(Tracer&& o) noexcept {
    // Swapping hands the old counter to `o`, whose destructor then reports it.
    std::swap(freed, o.freed);
    return *this;
  }
  ~Tracer() {
    if (freed) freed->fetch_add(1);
  }
};

struct Project {
  std::string name;
  std::vector<std::string> paths;
};

struct ToyTables {
  quern::InternedTable<std::string, ExactName> names{quern::IngredientIndex::of(quern::IngredientKind::Interned, 0),
                                                     "Name"};
  // Number 1 keeps this index apart from `names`; the tables below reuse 0 under other kinds.
  quern::InternedTable<std::string, FoldedName> keys{quern::IngredientIndex::of(quern::IngredientKind::Interned, 1),
                                                     "Key"};
  quern::TrackedTable<std::string> syms{quern::IngredientIndex::of(quern::IngredientKind::Tracked, 0), "Sym"};
  quern::InputTable<Project> projects{quern::IngredientIndex::of(quern::IngredientKind::Input, 0), "Project"};
  quern::SingletonCell<std::vector<uint32_t>> group{quern::IngredientIndex::of(quern::IngredientKind::Singleton, 0)};
  quern::DeferredQueue<Tracer> deferred;
  int resets = 0;

  void reset_for_new_revision() {
    // Needs exclusive access: references to replaced `syms` records dangle afterwards.
    syms.reset_for_new_revision();
    deferred.clear();
    ++resets;
  }
};

}  // namespace quern_test
