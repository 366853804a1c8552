// Type relations through the real database: assignment compatibility of a
// derived class to its base (the walk up the ancestors that overload
// resolution does per argument) and the inherited members of a deep class.
// Reports ns per call.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "db/database.h"
#include "quern/testing.h"
#include "types/compat.h"
#include "types/inheritance.h"

namespace {

// A chain of `depth` classes, each with `members` public fields and methods.
struct Hierarchy {
  std::vector<types::Ty> classes;
  std::vector<types::ObjectDef> defs;
};

Hierarchy build(types::Db& db, int depth, int members) {
  Hierarchy h;
  types::Ty integer = db.new_Ty(types::TyRecord{types::TyData{types::TyOrdinal{}}, types::Sym{}, types::Ty{}});
  for (int i = 0; i < depth; ++i) {
    types::ObjectDefData d;
    d.ancestor = h.classes.empty() ? types::Ty{} : h.classes.back();
    for (int m = 0; m < members; ++m) {
      std::string name = "M" + std::to_string(i) + "_" + std::to_string(m);
      types::SymData s;
      s.name = db.intern_SymSpelling(name);
      s.kind = types::SymKind{types::SymField{}};
      s.ty = integer;
      d.members.insert({name, 0}, db.new_Sym(std::move(s)));
    }
    types::ObjectDef def = db.new_ObjectDef(std::move(d));
    h.defs.push_back(def);
    h.classes.push_back(
        db.new_Ty(types::TyRecord{types::TyData{types::TyObject{types::TypeArgs{}, def}}, types::Sym{}, types::Ty{}}));
  }
  return h;
}

void BM_AssignCompatDerivedToBase(benchmark::State& state) {
  db::Database database;
  types::Db& db = database;
  quern::testing::with_active_query(database, [&] {
    Hierarchy h = build(db, static_cast<int>(state.range(0)), 4);
    for (auto _ : state)
      benchmark::DoNotOptimize(types::ty::assign_compat(db, h.classes.front(), h.classes.back()));
  });
  state.counters["ns/call"] = benchmark::Counter(
      double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AssignCompatDerivedToBase)->Arg(2)->Arg(10)->Arg(40);

void BM_InheritedMembersBody(benchmark::State& state) {
  db::Database database;
  types::Db& db = database;
  quern::testing::with_active_query(database, [&] {
    Hierarchy h = build(db, static_cast<int>(state.range(0)), 16);
    for (auto _ : state)
      benchmark::DoNotOptimize(types::ty::object_def_inherited_members_query(db, h.defs.back()));
  });
  state.counters["ns/call"] = benchmark::Counter(
      double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_InheritedMembersBody)->Arg(2)->Arg(10);

}  // namespace
