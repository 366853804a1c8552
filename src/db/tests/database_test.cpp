/*
 * Exercises the database end to end through its generated accessors: tracked entities, interned
 * values, inputs and singletons, queries, and read-only snapshots. Tracked entities are created
 * inside `with_active_query`, because completing one, or specifying a value for it, is accepted
 * only from the query that created it. Inputs are set outside a query, and each such write starts
 * a new revision that later reads are answered against. Refusals are checked by the text of the
 * panic, or by concepts and static assertions where the call must not compile. The snapshot tests
 * at the end add threads: a write waits until the snapshots alive at that moment are dropped, so
 * promises fix the order in which reader and writer proceed.
 */
#include "db/database.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "db/ingredients.h"
#include "quern/panic.h"
#include "quern/testing.h"
#include "types/tests/test_db.h"
#include "utils/panic_testing.h"
#include "utils/text_encoding.h"

namespace db {
namespace {

using namespace std::chrono_literals;
using quern::testing::with_active_query;
using types::Sym;
using types::SymData;
using types::SymKind;
using types::Ty;

// Leaves the type, parent and other fields at their defaults. A symbol made from this therefore
// belongs to no unit unless the caller sets `parent`, which several query tests rely on.
SymData var_named(types::SymSpelling name) {
  SymData d;
  d.kind = SymKind{types::SymVar{}};
  d.name = name;
  return d;
}

// One query encloses the whole body because `Sym_data_mut` accepts a symbol only while its
// creating query is running.
TEST(Database, EntitiesInsideAQuery) {
  Database db;
  with_active_query(db, [&] {
    types::SymSpelling name = db.intern_SymSpelling("Count");
    Sym s = db.new_Sym(var_named(name));
    // Ids start at 1, which leaves 0 for the empty handle `Sym{}`.
    EXPECT_EQ(s.value, 1u);
    // Creating a tracked entity does not deduplicate: the same data a second time gives a second
    // id, unlike interning the name above.
    EXPECT_EQ(db.new_Sym(var_named(name)).value, 2u);
    Ty integer = db.new_Ty(types::TyRecord{types::TyData{types::TyOrdinal{}}, Sym{}, Ty{}});
    // The symbol was created before its type existed, so the type is filled in afterwards, still
    // within the creating query.
    db.Sym_data_mut(s).ty = integer;
    EXPECT_EQ(db.Sym_data(s).ty, integer);
    EXPECT_EQ(s.name_text(db), "Count");
    // The model's accessors run on the real database too.
    EXPECT_EQ(types::ty::ty_kind(db, integer), types::TyKind::Int);
    s.set_ty(db, Ty{});
    EXPECT_EQ(s.ty(db), Ty{});
  });
}

// Takes the remaining tracked kinds through creation, a read back and, for some, a change in
// between. The handles built with `from_value` (3, 9, 4) name no real entity; they are only stored
// and compared, never looked up.
TEST(Database, EveryTrackedKindRoundTrips) {
  Database db;
  with_active_query(db, [&] {
    types::ObjectDefData od;
    od.kind = types::ObjectKind::Record;
    types::ObjectDef o = db.new_ObjectDef(std::move(od));
    // Inserted as "X" and found as "x": member lookup ignores ASCII letter case, while the number
    // beside the name must be passed as part of the key.
    db.ObjectDef_data_mut(o).members.insert({"X", 0}, Sym::from_value(3));
    EXPECT_EQ(db.ObjectDef_data(o).members.get("x", 0), Sym::from_value(3));
    types::EnumDef e = db.new_EnumDef(types::EnumDefData{{}, types::EnumScoping::Scoped});
    EXPECT_EQ(db.EnumDef_data(e).scoping, types::EnumScoping::Scoped);
    types::ProcDefData pd;
    pd.routine_kind = types::RoutineKind::Function;
    types::ProcDef p = db.new_ProcDef(std::move(pd));
    db.ProcDef_data_mut(p).result = Ty::from_value(9);
    EXPECT_EQ(db.ProcDef_data(p).result, Ty::from_value(9));
    types::Unit u = db.new_Unit(types::UnitData{});
    db.Unit_data_mut(u).helper_types.push_back(Ty::from_value(4));
    EXPECT_EQ(db.Unit_data(u).helper_types.size(), 1u);
    types::Package pk = db.new_Package(PackageData{std::nullopt, "Pkg"});
    EXPECT_EQ(db.Package_data(pk).name, "Pkg");
    // An ingredient index carries the kind in its upper 16 bits and the table within that kind in
    // the lower 16, so 0x30000 is kind 3, the tracked tables, table 0.
    EXPECT_EQ(db.Package_key(pk).ingredient_index.value, 0x30000u);
    // The key uses the entity's id value as it stands, with no shift to a zero-based index.
    EXPECT_EQ(db.Package_key(pk).key_index.value, pk.value);
  });
}

TEST(Database, BadIds) {
  Database db;
  // The bound is exclusive: an index of exactly 0xFFFFFF00 is already refused, when the handle is
  // built and before a table is involved.
  EXPECT_PANIC(Sym::from_index(0xFFFFFF00u), "assertion failed: x < Self::MAX_U32");
  // `from_value` makes a handle without asking a table whether the entity exists, so the stop
  // comes from the read. The message names the kind and the id in decimal.
  EXPECT_PANIC(db.Sym_data(Sym::from_value(5)), "invalid Sym id 5");
  // 1 << 30 is 1073741824, far past the end of an empty table. The read has to stop instead of
  // growing storage to reach it.
  EXPECT_PANIC(db.Ty_data(Ty::from_value(1u << 30)), "invalid Ty id 1073741824");
  EXPECT_PANIC(db.SymName_data(types::SymName::from_value(1)), "invalid SymName id 1");
  EXPECT_PANIC(db.Sym_data(Sym{}), "invalid Sym id 0");
  // The failed reads made nothing: the first entity still gets id 1.
  with_active_query(db, [&] { EXPECT_EQ(db.new_Sym(var_named(db.intern_SymSpelling("A"))).value, 1u); });
  // No type was ever created here, so the table must still be empty after the failed read of a
  // huge type id.
  EXPECT_EQ(db.tables().Ty.size(), 0u);
}

// `with_active_query` hands back the lambda's result, so the symbol's handle outlives the query
// that made it. From then on the entity can be read but no longer changed.
TEST(Database, CompletingAnEntityOutsideItsQueryStops) {
  Database db;
  Sym s = with_active_query(db, [&] { return db.new_Sym(var_named(db.intern_SymSpelling("A"))); });
  EXPECT_PANIC(db.Sym_data_mut(s), "Sym_data_mut outside the query that created Id { value: 1 }");
  // The refused write left the data intact, and both reading and interning work with no query
  // running.
  EXPECT_EQ(db.Sym_data(s).name, db.intern_SymSpelling("A"));
}

// Two texts that differ only in ASCII letter case are one
// SymName, whose text is the form interned first; the declared spelling
// (SymSpelling) stays byte-exact, and its SymName is the folded one. Alike in
// the code database and in the model's test database.
template <class AnyDb>
void expect_names_fold_letter_case(AnyDb& db) {
  // `one_name` tells whether the two texts must share a SymName. The spellings are expected to
  // differ in each row, so a row never pairs a text with itself.
  struct Row {
    std::string_view first, second;
    bool one_name;
  };
  // The rows share one database, so a name keeps the form from the first row that interned it.
  // "Foo" is fixed by the first row; a later row whose `first` were "FOO" would read back "Foo"
  // and fail.
  const Row rows[] = {
      {"Foo", "FOO", true},
      {"Foo", "foo", true},
      {"TList", "tLiSt", true},
      {"A_1", "a_1", true},
      {"Foo", "Foo1", false},
      {"Foo", "Fo", false},
      {"[", "{", false},                 // 0x5B and 0x7B: not letters
      {"@", "`", false},                 // 0x40 and 0x60
      {"\xC3\x91", "\xC3\xB1", false},  // non-ASCII letters keep their case
  };
  for (const Row& r : rows) {
    const std::string what = std::string(r.first) + " / " + std::string(r.second);
    // `first` must be interned before `second`, since the earlier text becomes the stored form of
    // a shared name.
    types::SymName a = db.intern_SymName(r.first);
    types::SymName b = db.intern_SymName(r.second);
    EXPECT_EQ(a == b, r.one_name) << what;
    EXPECT_EQ(db.SymName_data(a), r.first) << what;
    // For "Foo" / "FOO" the second handle reads back "Foo"; for "Foo" / "Fo" it reads back its own
    // text.
    EXPECT_EQ(db.SymName_data(b), r.one_name ? r.first : r.second) << what;
    types::SymSpelling sa = db.intern_SymSpelling(r.first);
    types::SymSpelling sb = db.intern_SymSpelling(r.second);
    // Spellings stay apart even where the names fold together, so the declared form of "FOO" is
    // still available for display while lookups go through the shared name.
    EXPECT_NE(sa, sb) << what;
    EXPECT_EQ(db.SymSpelling_data(sb), r.second) << what;
    // A spelling leads to the same SymName that interning its text directly gives, so the two
    // routes to a name can be mixed freely.
    EXPECT_EQ(sa.name(db), a) << what;
    EXPECT_EQ(sb.name(db), b) << what;
  }
}

TEST(Database, NamesAreOneLetterCaseAside) {
  Database db;
  expect_names_fold_letter_case(db);
  types::testing::TestDb test_db;
  expect_names_fold_letter_case(test_db);
}

TEST(Database, Interning) {
  Database db;
  // Names, keys and unit references fold ASCII case and keep the first
  // form (names: NamesAreOneLetterCaseAside below); paths are byte-exact.
  types::SymKey key = db.intern_SymKey("Unit1.TFoo");
  EXPECT_EQ(db.intern_SymKey("UNIT1.tfoo"), key);
  EXPECT_EQ(db.SymKey_data(key), "Unit1.TFoo");  // first spelling kept
  // These packages are bare handles with no data behind them. Interning compares them as part of a
  // key and does not need them to exist.
  types::Package p1 = types::Package::from_value(1), p2 = types::Package::from_value(2);
  // The key is the pair of name and package: the name folds its case, but the same name in another
  // package is a different reference.
  EXPECT_EQ(db.intern_UnitRef({"SysUtils", p1}), db.intern_UnitRef({"sysutils", p1}));
  EXPECT_NE(db.intern_UnitRef({"SysUtils", p1}), db.intern_UnitRef({"SysUtils", p2}));
  EXPECT_EQ(db.intern_NameEntry({"a.inc", p1}), db.intern_NameEntry({"A.INC", p1}));
  EXPECT_NE(db.intern_SourceFile("/src/a.pas"), db.intern_SourceFile("/src/A.pas"));
  EXPECT_EQ(db.SourceFile_data(db.intern_SourceFile("/src/a.pas")), "/src/a.pas");

  types::SourceFile f = db.intern_SourceFile("/src/u.pas");
  // Baseline for the comparisons below. Each variant starts from these values and alters one
  // aspect, so a differing id can be traced to that aspect.
  types::UnitInfoData source{{types::UnitFileKind::Source, types::ModuleKind::Unit, f}, "U", p1, 0};
  types::UnitInfoData no_source{{types::UnitFileKind::NoSource, types::ModuleKind::Unit, {}}, "U", p1, 0};
  types::UnitInfo u = db.intern_UnitInfo(source);
  auto renamed = source;
  // Differs from the baseline by letter case alone, so it must find the existing entry.
  renamed.name = "u";
  EXPECT_EQ(db.intern_UnitInfo(renamed), u);
  // The same name and package without a source file is another unit: the file part takes part in
  // the key.
  EXPECT_NE(db.intern_UnitInfo(no_source), u);
  auto main_unit = source;
  main_unit.flag = 1;
  EXPECT_NE(db.intern_UnitInfo(main_unit), u);
  auto other_kind = source;
  other_kind.file.module_kind = types::ModuleKind::Program;
  EXPECT_NE(db.intern_UnitInfo(other_kind), u);
  // Interning the "u" variant returned this entry without overwriting the name it was first stored
  // with.
  EXPECT_EQ(db.UnitInfo_data(u).name, "U");

  Ty a = Ty::from_value(1), b = Ty::from_value(2);
  // The same two types in opposite order, to show that argument lists compare by position and not
  // as sets.
  Ty ab[] = {a, b}, ba[] = {b, a};
  types::TypeArgs args = db.intern_TypeArgs(ab);
  EXPECT_EQ(db.intern_TypeArgs(ab), args);
  EXPECT_NE(db.intern_TypeArgs(ba), args);
  EXPECT_EQ(db.TypeArgs_data(args).size(), 2u);
  EXPECT_EQ(db.intern_GenericInstance({a, args}), db.intern_GenericInstance({a, args}));
  EXPECT_NE(db.intern_GenericInstance({a, args}), db.intern_GenericInstance({b, args}));
}

// Follows the revision counter through the writes of inputs, then asks the engine whether a given
// input changed after a given revision.
TEST(Database, InputsStartRevisions) {
  Database db;
  quern::Revision r0 = db.runtime().current_revision();
  // A singleton has no default: reading it before it is set stops. The exact count further down
  // also shows that this failed read does not advance the revision.
  EXPECT_PANIC(db.ProjectGroup(), "Singleton not found");
  types::SourceFile main = db.intern_SourceFile("/p/app.dpr");
  types::Project p = db.new_Project(ProjectData{main});
  db.set_ProjectGroup(ProjectGroupData{{p}});
  db.set_OpenFiles(OpenFilesData{{main}});
  db.set_EnvOptions(EnvOptionsData{});
  // Four writes give four revisions: creating the project and setting the project group, the open
  // files and the environment options. Interning the path adds none, because interned values are
  // not inputs.
  EXPECT_EQ(db.runtime().current_revision().value, r0.value + 4);
  EXPECT_EQ(db.ProjectGroup().projects.size(), 1u);
  EXPECT_EQ(db.Project_data(p).main_source, main);
  types::SourceFile other = db.intern_SourceFile("/p/other.dpr");
  // Taken after the new path is interned and directly before the write, so the field change is the
  // one thing that separates the two revisions.
  quern::Revision before = db.runtime().current_revision();
  db.set_Project_main_source(p, other);
  EXPECT_EQ(db.Project_data(p).main_source, other);
  // The project's input table answers for the project as a whole: changing one field marks the
  // entity as changed after `before`.
  EXPECT_TRUE(db.maybe_changed_after({quern::IngredientIndex{0x10000}, quern::Id::from_value(p.value)}, before));
  // Asked against the current revision, nothing can have changed later, even for a singleton that
  // was set earlier in the test.
  EXPECT_FALSE(db.maybe_changed_after({quern::IngredientIndex{0x20001}, quern::Id{1}},
                                      db.runtime().current_revision()));
}

// Calls the engine-facing entry points with hand-built indices. The upper 16 bits choose the
// branch, as in 0x50000 for kind 5, and a kind that the database does not have must stop instead
// of being answered as unchanged.
TEST(Database, EngineDispatch) {
  Database db;
  quern::Revision now = db.runtime().current_revision();
  // Interned and tracked tables never count as changed.
  for (uint32_t index : {0x00000u, 0x00008u, 0x30000u, 0x30007u})
    EXPECT_FALSE(db.maybe_changed_after({quern::IngredientIndex{index}, quern::Id{}}, now));
  // An unset singleton is unchanged.
  EXPECT_FALSE(db.maybe_changed_after({quern::IngredientIndex{0x20000}, quern::Id{1}}, now));
  EXPECT_PANIC(db.maybe_changed_after({quern::IngredientIndex{0x50000}, quern::Id{1}}, now),
               "Invalid ingredient kind 5");
  EXPECT_PANIC(db.cycle_recovery_strategy(quern::IngredientIndex{0x70000}), "Invalid ingredient kind 7");
  // Kind 4 holds the queries. Their strategy is to panic on a dependency cycle, so a query over
  // data that may be cyclic has to handle the cycle within its own body.
  EXPECT_EQ(db.cycle_recovery_strategy(quern::IngredientIndex{0x40000}), quern::CycleRecoveryStrategy::Panic);
  // Plays the part of the query that reports an output. Tracked entities are acceptable outputs;
  // inputs and interned values are not, since a query does not produce them in this sense, and
  // reporting one stops.
  quern::DatabaseKeyIndex exec{quern::IngredientIndex{0x40000}, quern::Id{1}};
  db.mark_validated_output(exec, {quern::IngredientIndex{0x30003}, quern::Id{1}});  // tracked: nothing
  EXPECT_PANIC(db.mark_validated_output(exec, {quern::IngredientIndex{0x10000}, quern::Id{1}}),
               "internal error: entered unreachable code: mark_validated_output: Input(Project)");
  EXPECT_PANIC(db.mark_validated_output(exec, {quern::IngredientIndex{0x00000}, quern::Id{1}}),
               "internal error: entered unreachable code: mark_validated_output: Interned(SymName)");
}

// open_index_type is keyed by the eight OrdRepr kinds, Ids 1 to 8: any other
// key is no key of it, and stops instead of answering.
TEST(Database, OpenIndexTypeKeysOutsideTheEightKindsStop) {
  Database db;
  quern::Revision now = db.runtime().current_revision();
  const quern::IngredientIndex open_index = queries::open_index_type::kIndex;
  // Id 8 is the last valid key. With no stored result to validate, the answer is "changed", which
  // makes the asker compute the value.
  EXPECT_TRUE(db.maybe_changed_after({open_index, quern::Id{8}}, now));  // a kind never fetched
  quern::DatabaseKeyIndex exec{quern::IngredientIndex{0x40000}, quern::Id{1}};
  // 9 is the first key past the valid range and 0xFFFFFFFF the largest possible one. Both entry
  // points must apply the same check.
  for (uint32_t key : {9u, 10u, 0x100u, 0xFFFFFFFFu}) {
    // The loop reuses the same source lines, so the trace is what tells which key failed.
    SCOPED_TRACE(key);
    EXPECT_PANIC(db.maybe_changed_after({open_index, quern::Id{key}}, now), "Invalid OrdRepr id");
    EXPECT_PANIC(db.mark_validated_output(exec, {open_index, quern::Id{key}}), "Invalid OrdRepr id");
  }
}

// Makes a unit named `name` with its unit symbol and unit type, inside the running query.
struct UnitFixture {
  types::Unit unit;
  Sym unit_sym;
  Ty unit_ty;
};
// The creation order follows the references: the type holds the unit, and the symbol holds the
// type. The unit's link back to its symbol can only be filled in last, through `Unit_data_mut`,
// which is why the caller's query must still be running.
UnitFixture make_unit(Database& db, std::string_view name) {
  // File and package are left empty, so two fixtures of the same name in one database would share
  // this key although their units are distinct.
  types::UnitInfo key = db.intern_UnitInfo({{}, runestr::RuneStr(name), types::Package{}, 0});
  types::UnitData data;
  data.key = key;
  UnitFixture f;
  f.unit = db.new_Unit(std::move(data));
  f.unit_ty = db.new_Ty(types::TyRecord{types::TyData{types::TyUnit{f.unit}}, Sym{}, Ty{}});
  SymData sd;
  sd.kind = SymKind{types::SymUnit{}};
  sd.name = db.intern_SymSpelling(name);
  sd.ty = f.unit_ty;
  f.unit_sym = db.new_Sym(std::move(sd));
  db.Unit_data_mut(f.unit).sym = f.unit_sym;
  return f;
}

// Covers the three outcomes of reading a value that analysis normally supplies: it was specified,
// it has a default, or its absence stops the read.
TEST(Queries, SpecifiedValuesAndDefaults) {
  Database db;
  with_active_query(db, [&] {
    UnitFixture u = make_unit(db, "Main");
    Sym s = db.new_Sym(var_named(db.intern_SymSpelling("X")));
    // A specified value comes back as given; the default body (absent) does not run.
    types::SymAttrs attrs = std::vector<types::Attribute>{{u.unit_ty, {}}};
    // Specified before the first read, while the query that created the symbol is still active.
    db.specify_Sym_attrs(s, attrs);
    EXPECT_EQ(db.Sym_attrs(s), attrs);
    // Defaults where the model has one.
    Sym other = db.new_Sym(var_named(db.intern_SymSpelling("Y")));
    EXPECT_EQ(db.Sym_attrs(other), std::nullopt);
    EXPECT_EQ(db.sym_type_params(other), std::nullopt);
    // The default for a handle is the empty handle, where optional values default to `nullopt`.
    EXPECT_EQ(db.Unit_intf(u.unit), types::Unit{});
    EXPECT_EQ(db.Unit_source_map(u.unit), std::nullopt);
    // Values only the analysis gives stop with the unit's name.
    EXPECT_PANIC(db.Unit_ty(u.unit), "Expect ty for unit Main");
    // The fixture for "Main" only made entities and specified none of these values, so the message
    // takes the unit's name from its key.
    EXPECT_PANIC(db.Unit_special_types(u.unit), "Expect special types for the unit Main");
    EXPECT_PANIC(db.Unit_builtin_types(u.unit), "Expect builtin types for the unit Main");
    UnitFixture v = make_unit(db, "Other");
    // Having `unit_ty` in the fixture is not enough: the query answers with it only once it has
    // been specified for the unit.
    db.specify_Unit_ty(v.unit, v.unit_ty);
    EXPECT_EQ(db.Unit_ty(v.unit), v.unit_ty);
    // `s` has no parent and so no unit, whereas a unit's own symbol counts as lying inside that
    // unit.
    EXPECT_EQ(s.containing_unit(db), types::Unit{});
    EXPECT_EQ(v.unit_sym.containing_unit(db), v.unit);
  });
}

TEST(Queries, SpecifyNeedsTheCreatingQuery) {
  Database db;
  Sym s = with_active_query(db, [&] { return db.new_Sym(var_named(db.intern_SymSpelling("X"))); });
  // The creating query ended with the call above, so there is no active query to attach the value
  // to.
  EXPECT_PANIC(db.specify_Sym_doc(s, std::string("doc")), "can only use `specify` with an active query");
  // Another query that did not create the symbol may not specify for it.
  auto other = quern::DatabaseKeyIndex{quern::IngredientIndex::of(IngredientKind::Query, 0xFFFE), quern::Id{1}};
  // Makes a different key the running query. The guard is kept in a named variable so that this
  // query is still active during the check below.
  auto guard = db.runtime().push_active_query(other);
  EXPECT_PANIC(db.specify_Sym_doc(s, std::string("doc")),
               "can only use `specfiy` on entities created during current query");
}

// Tests whether the call is well formed without running it. A refusal must therefore be part of
// the declaration of `specify`; an error raised inside its body would not make the concept false.
template <class Q>
concept CanSpecify = requires(Database& d, const typename Q::Key& k, typename Q::Value v) {
  d.template specify<Q>(k, std::move(v));
};
// The accepted queries come first, the refused ones after. Opening up a refused query by accident
// breaks the build here, before any test runs.
static_assert(CanSpecify<queries::Unit_ty>);
static_assert(CanSpecify<queries::Sym_attrs>);
static_assert(CanSpecify<queries::package_options>);
static_assert(CanSpecify<queries::Unit_source_map>);
static_assert(!CanSpecify<queries::unit_module>);           // refuses
static_assert(!CanSpecify<queries::package_deps>);          // refuses
static_assert(!CanSpecify<queries::Unit_sym_key_map>);      // refuses
static_assert(!CanSpecify<queries::SourceFile_text>);       // no specify slot
static_assert(!CanSpecify<queries::GenericInstance_resolve>);

TEST(Queries, LaterBodiesStop) {
  Database db;
  // Each lambda has its own type, so `std::function` lets them share an array. They capture `db`
  // by reference and run only inside the panic check below.
  const struct {
    std::function<void()> call;
    const char* text;
  } rows[] = {
      // These two walk the project group, which was never given.
      {[&] { db.fetch<queries::package_dep_graph>(); }, "Singleton not found"},
      {[&] { db.fetch<queries::package_source_project>(types::Package::from_value(1)); }, "Singleton not found"},
      {[&] { db.fetch<queries::package_main_source>(types::Package::from_value(1)); },
       "package_main_source unspecified"},
  };
  for (const auto& r : rows) EXPECT_PANIC(r.call(), r.text);
}

// Replaces generic parameters by position in the argument list, here 0 by `integer` and 1 by
// `str`, and checks both the rebuilt types and the cases where the original type must come back.
TEST(Queries, GenericInstancesResolveBySubstitution) {
  Database db;
  with_active_query(db, [&] {
    // Each call creates a new type entity, so equality in the checks below means the same entity,
    // not merely the same shape.
    auto make = [&](types::TyData d, Sym sym = {}) { return db.new_Ty(types::TyRecord{std::move(d), sym, Ty{}}); };
    Ty integer = make(types::TyData{types::TyOrdinal{}});
    Ty str = make(types::TyData{types::TyString{}});
    Ty t0 = make(types::TyData{types::TyGenParam{0}});
    Ty t1 = make(types::TyData{types::TyGenParam{1}});
    Ty args_items[] = {integer, str};
    types::TypeArgs args = db.intern_TypeArgs(args_items);
    auto resolve = [&](Ty g) { return types::GenericInstance::resolve_ty(db, g, args); };

    EXPECT_EQ(resolve(t0), integer);
    EXPECT_EQ(resolve(t1), str);
    Ty t5 = make(types::TyData{types::TyGenParam{5}});
    EXPECT_EQ(resolve(t5), t5);  // beyond the arguments: unchanged
    // With an empty argument handle even parameter 0, which the full list would replace, stays as
    // it is.
    EXPECT_EQ(types::GenericInstance::resolve_ty(db, t0, types::TypeArgs{}), t0);  // no args

    Sym named = db.new_Sym(var_named(db.intern_SymSpelling("TArr")));
    // A named array whose element is parameter 1, so substitution has to look inside the type and
    // cannot just swap the handle.
    Ty dyn = make(types::TyData{types::TyArray{Ty{}, t1}}, named);
    Ty concrete = resolve(dyn);
    ASSERT_NE(concrete, dyn);
    EXPECT_EQ(db.Ty_data(concrete).data.get<types::TyArray>()->element, str);
    // The instance is a new type but keeps the symbol of the generic declaration, so it still goes
    // by the declared name.
    EXPECT_EQ(db.Ty_data(concrete).sym, named);
    EXPECT_EQ(resolve(dyn), concrete);  // memoised: one type per instance
    EXPECT_EQ(types::ty::ty_kind(db, concrete), types::TyKind::DynArray);

    Ty plain = make(types::TyData{types::TyArray{Ty{}, integer}});
    // A type that mentions no parameter is returned itself, without a copy, so identity
    // comparisons on ordinary types stay valid.
    EXPECT_EQ(resolve(plain), plain);  // nothing to substitute
    Ty ptr = make(types::TyData{types::TyPointer{t0}});
    EXPECT_EQ(db.Ty_data(resolve(ptr)).data.get<types::TyPointer>()->target, integer);

    // Deliberately the reverse of the parameter order. Substitution must give {str, integer}; a
    // resolver that simply put in the outer `args` would give {integer, str} and be caught below.
    Ty own_items[] = {t1, t0};
    types::TypeArgs own = db.intern_TypeArgs(own_items);
    types::ObjectDef def = db.new_ObjectDef(types::ObjectDefData{});
    Ty list = make(types::TyData{types::TyObject{own, def}});
    Ty list_concrete = resolve(list);
    const auto* o = db.Ty_data(list_concrete).data.get<types::TyObject>();
    // `get` yields null when the type holds another alternative, so the test has to stop here
    // before dereferencing.
    ASSERT_NE(o, nullptr);
    // The instance refers to the same definition as the generic; only the argument list is
    // replaced.
    EXPECT_EQ(o->def, def);
    ASSERT_EQ(db.TypeArgs_data(o->args).size(), 2u);
    EXPECT_EQ(db.TypeArgs_data(o->args)[0], str);
    EXPECT_EQ(db.TypeArgs_data(o->args)[1], integer);
    EXPECT_EQ(resolve(integer), integer);
  });
}

TEST(Queries, OpenIndexTypeIsMemoised) {
  Database db;
  with_active_query(db, [&] {
    Ty i32 = db.open_index_type(types::OrdRepr::Int32);
    // The second call must return the entity made by the first. A fresh type per call would make
    // equal index types compare unequal.
    EXPECT_EQ(db.open_index_type(types::OrdRepr::Int32), i32);
    Ty i64 = db.open_index_type(types::OrdRepr::Int64);
    EXPECT_NE(i64, i32);
    const auto* o = db.Ty_data(i64).data.get<types::TyOrdinal>();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->repr, types::OrdRepr::Int64);
    EXPECT_EQ(o->low, 0);
    // With low 0, a high of -1 is one below it, so the range is empty: the bounds of an open index
    // are not known from the type.
    EXPECT_EQ(o->high, -1);
    EXPECT_EQ(o->cls, types::OrdClass::Int);
    EXPECT_EQ(db.Ty_data(i64).sym, Sym{});
    EXPECT_EQ(db.Ty_data(i64).owner, Ty{});
  });
}
TEST(Queries, InheritedMembersWalkAClassCycleInOneBody) {
  Database db;
  with_active_query(db, [&] {
    // Symbol and type refer to each other, so the symbol is made with an empty type first and
    // completed once the type exists.
    auto class_named = [&](std::string_view name) {
      Sym s = db.new_Sym(SymData{SymKind{types::SymType{}}, db.intern_SymSpelling(name), Ty{}, Sym{}, {},
                                 types::Visibility::Public});
      types::ObjectDef def = db.new_ObjectDef(types::ObjectDefData{});
      Ty t = db.new_Ty(types::TyRecord{types::TyData{types::TyObject{{}, def}}, s, Ty{}});
      db.Sym_data_mut(s).ty = t;
      return std::pair{t, def};
    };
    auto [self_ty, self_def] = class_named("TSelf");
    // The shortest cycle: the walk comes straight back to its starting class, which contributes
    // nothing to its own inherited members.
    db.ObjectDef_data_mut(self_def).ancestor = self_ty;  // TSelf = class(TSelf)
    EXPECT_EQ(db.ObjectDef_inherited_members(self_def), std::vector<Sym>{});

    // TA and TB name each other as ancestor, a cycle of two, and only TB has a member. Starting
    // from either class shows whether the walk ends and what it collects.
    auto [a_ty, a_def] = class_named("TA");
    auto [b_ty, b_def] = class_named("TB");
    db.ObjectDef_data_mut(a_def).ancestor = b_ty;
    db.ObjectDef_data_mut(b_def).ancestor = a_ty;
    Sym field = db.new_Sym(SymData{SymKind{types::SymField{}}, db.intern_SymSpelling("FB"), Ty{}, Sym{}, {},
                                   types::Visibility::Protected});
    db.ObjectDef_data_mut(b_def).members.insert({"FB", 0}, field);
    // From TA the walk reaches TB and collects FB, then meets TA again and stops. The field is
    // listed once.
    EXPECT_EQ(a_def.inherited_members(db), std::vector<Sym>{field});
    // From TB the walk finds nothing in TA and ends on returning to TB. FB is TB's own member and
    // so is not inherited.
    EXPECT_EQ(b_def.inherited_members(db), std::vector<Sym>{});  // TA adds nothing of its own
  });
}

TEST(Queries, SourceTextFromDiskOrSetByTheServer) {
  Database db;
  std::string path = ::testing::TempDir() + "corvane_db_text.pas";
  {
    // The inner scope closes the stream, so the bytes are on disk before the first read. Binary
    // mode keeps "\r\n" and the mark exactly as written.
    std::ofstream out(path, std::ios::binary);
    out << "\xEF\xBB\xBFunit A;\r\nend.";  // a UTF-8 byte-order mark is dropped
  }
  types::SourceFile f = db.intern_SourceFile(path);
  EXPECT_EQ(db.SourceFile_text(f), "unit A;\r\nend.");
  // "\r\n" counts as one line break, giving two lines.
  EXPECT_EQ(db.SourceFile_line_map(f).line_count(), 2u);
  // A text that is set takes precedence over the file, and the line map, computed earlier for the
  // old text, has to follow it from two lines to one.
  db.set_SourceFile_text(f, "unit B;");
  EXPECT_EQ(db.SourceFile_text(f), "unit B;");
  EXPECT_EQ(db.SourceFile_line_map(f).line_count(), 1u);
  std::remove(path.c_str());
  // A missing file is an empty text, not a failure.
  EXPECT_EQ(db.SourceFile_text(db.intern_SourceFile(path + ".missing")), "");
}

// A client's text follows the disk's rule: a single leading byte-order mark
// is no Pascal text. The line map keeps it for the client's columns, the
// client's text gives it back, and a revert returns to the disk's text,
// whose mark decoding dropped and no client counts.
TEST(Queries, AClientsByteOrderMarkIsDroppedAndKeptInTheLineMap) {
  Database db;
  std::string path = ::testing::TempDir() + "corvane_db_client_mark.pas";
  // The stream is a temporary, so the file is closed at the end of this statement. The text on
  // disk differs from the client texts below, which lets the revert be told apart from a leftover.
  std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBFunit D;";
  types::SourceFile f = db.intern_SourceFile(path);
  const std::string mark(utils::text_encoding::kByteOrderMark);
  struct Case {
    std::string client, text;
    bool mark;
  };
  // Besides the plain cases, these cover a doubled mark, a text that is nothing but the mark, and
  // a mark at the end, which is ordinary content because only a leading one is dropped.
  const Case cases[] = {
      {mark + "unit A;\nend.", "unit A;\nend.", true},
      {"unit B;", "unit B;", false},
      {mark + mark + "unit C;", mark + "unit C;", true},  // only one mark is dropped
      {mark, "", true},
      {"unit E;" + mark, "unit E;" + mark, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Replaces the previous case's text on the same file, so the unmarked case after the first
    // also proves that the remembered mark is cleared again.
    db.set_SourceFile_client_text(f, c.client);
    EXPECT_EQ(db.SourceFile_text(f), c.text);
    EXPECT_EQ(db.SourceFile_line_map(f).leading_mark(), c.mark);
    EXPECT_EQ(db.SourceFile_line_map(f), source::LineMap::from_text(c.text, c.mark));
    // The client's text must return byte for byte: for the doubled mark, the stored text still has
    // one and the line map supplies the other.
    EXPECT_EQ(db.SourceFile_client_text(f), c.client);
  }
  // The last text before the revert carries a mark, so the revert has to discard both the text and
  // the flag.
  db.set_SourceFile_client_text(f, mark + "unit A;");
  db.revert_SourceFile_text(f);
  EXPECT_EQ(db.SourceFile_text(f), "unit D;");
  // The file on disk does begin with a mark, but decoding removed it, so the line map must not
  // count it.
  EXPECT_FALSE(db.SourceFile_line_map(f).leading_mark());
  EXPECT_EQ(db.SourceFile_client_text(f), "unit D;");
  std::remove(path.c_str());
}

TEST(Queries, DocumentationFromTheUnitSourceMap) {
  Database db;
  const std::string text = "unit U;\n  /// Counts\n  ///  things\nvar X: Integer;\n";
  types::SourceFile file = db.intern_SourceFile("/virtual/u.pas");
  db.set_SourceFile_text(file, text);
  with_active_query(db, [&] {
    UnitFixture u = make_unit(db, "U");
    SymData d = var_named(db.intern_SymSpelling("X"));
    // The parent links the symbol to its unit, and through the unit to the comment spans and the
    // source map.
    d.parent = u.unit_sym;
    Sym x = db.new_Sym(std::move(d));
    Sym undocumented = db.new_Sym(var_named(db.intern_SymSpelling("Y")));
    // "unit U;\n" is 8 bytes and two spaces follow, so the first "///" is at offset 10 and the
    // position is 11.
    uint32_t start = uint32_t(text.find("///")) + 1;  // positions of the main file are offset + 1
    // Runs up to the line break before "var", at offset 34, so the length is 34 - 10 = 24 and
    // covers both comment lines.
    uint32_t length = uint32_t(text.find("\nvar") - text.find("///"));
    db.Unit_data_mut(u.unit).doc_comments[x] = types::DocSpan{start, length};
    // This symbol gets a valid span as well, so its missing documentation can only come from
    // having no parent unit, not from a missing entry.
    db.Unit_data_mut(u.unit).doc_comments[undocumented] = types::DocSpan{start, length};
    db.specify_Unit_source_map(u.unit, source::SourceMap(file, text.size()));
    // Each line loses its indentation, the "///" and one space. The second line has two spaces
    // after the slashes, so one of them remains in " things".
    EXPECT_EQ(db.Sym_doc(x), std::optional<std::string>("Counts\n things"));
    // Outside any unit: no documentation.
    EXPECT_EQ(db.Sym_doc(undocumented), std::nullopt);
  });
}

// Sets the results of the queries that the search reads, so the packages, projects and units are
// bare ids and no group has to be loaded.
TEST(Queries, FindUnitInGroupWalksTheGroupInItsOrder) {
  Database db;
  auto pkg = [](uint32_t v) { return types::Package::from_value(v); };
  auto info = [](uint32_t v) { return types::UnitInfo::from_value(v); };
  auto units = [](std::initializer_list<std::pair<const char*, types::UnitInfo>> rows) {
    PackageUnits u;
    for (auto [name, key] : rows) u.units.emplace(runestr::RuneStr(name), key);
    return u;
  };
  types::Project p1 = types::Project::from_value(1), p2 = types::Project::from_value(2),
                 p3 = types::Project::from_value(3);
  // Package 1 belongs to none of the projects below, so its units can be found only by a search
  // that starts from package 1.
  db.set<queries::package_units>(pkg(1), units({{"Own", info(10)}}));
  db.set<queries::package_units>(pkg(2), units({}));
  db.set<queries::package_units>(pkg(3), units({{"Shared", info(30)}, {"Own", info(31)}}));
  db.set<queries::package_units>(pkg(4), units({{"Shared", info(40)}}));
  // Maps projects to packages with the numbers shifted by one (p1 to 2, p2 to 3, p3 to 4), so
  // mixing up the two kinds of id would give wrong answers.
  db.set<queries::Project_package>(p1, pkg(2));
  db.set<queries::Project_package>(p2, pkg(3));
  db.set<queries::Project_package>(p3, pkg(4));
  // The group's order puts p3 before p2.
  db.set<queries::ProjectGroup_package_projects>(NoKey{}, PackageProjects{{{runestr::RuneStr("P1"), p1}, {runestr::RuneStr("P3"), p3}, {runestr::RuneStr("P2"), p2}}});
  EXPECT_EQ(db.find_unit_in_group("own", pkg(1)), info(10));      // the package itself first
  // The group is walked as p1, p3, p2, that is packages 2, 4, 3. Package 2 is empty and package 4
  // has "Shared", so 40 wins over the 30 in package 3.
  EXPECT_EQ(db.find_unit_in_group("SHARED", pkg(1)), info(40));   // first package of the group that has it
  // Neither package 2 itself nor package 4 has "Own", so the walk ends at package 3. Package 1's
  // unit 10 is not considered.
  EXPECT_EQ(db.find_unit_in_group("Own", pkg(2)), info(31));
  // A name found nowhere gives the empty handle, which callers must check before using it.
  EXPECT_EQ(db.find_unit_in_group("Missing", pkg(1)), types::UnitInfo{});
}

TEST(Snapshot, AnswersReadsAndCopiesFields) {
  Database db;
  // Created before the snapshot is taken, so the snapshot can read it.
  Sym s = with_active_query(db, [&] { return db.new_Sym(var_named(db.intern_SymSpelling("Shared"))); });
  DatabaseSnapshot snap = db.snapshot();
  EXPECT_TRUE(snap.is_snapshot());
  EXPECT_EQ(snap.Sym_data(s).name, db.intern_SymSpelling("Shared"));
  EXPECT_EQ(snap.SymSpelling_data(snap.Sym_data(s).name), "Shared");
  EXPECT_EQ(snap.kibitz(), std::nullopt);
  EXPECT_TRUE(snap.default_parse_flag());
  // Interning through either handle gives one id.
  EXPECT_EQ(snap.intern_SymKey("K"), db.intern_SymKey("k"));
}

// A snapshot has no write entries: each of these compiles on the database only.
template <class D>
concept SetsASingleton = requires(D& d) { d.set_OpenFiles(OpenFilesData{}); };
template <class D>
concept SetsAQuery = requires(D& d, types::SourceFile f) { d.template set<queries::SourceFile_text>(f, ""); };
template <class D>
concept SetsANamedQuery = requires(D& d, types::SourceFile f) { d.set_SourceFile_text(f, ""); };
template <class D>
concept EvictsAQuery = requires(D& d, types::SourceFile f) { d.template evict<queries::SourceFile_text>(f); };
template <class D>
concept CreatesAProject = requires(D& d) { d.new_Project(ProjectData{}); };
template <class D>
concept SetsAProjectField = requires(D& d) { d.set_Project_main_source(types::Project{}, types::SourceFile{}); };
template <class D>
concept TakesASnapshot = requires(D& d) { d.snapshot(); };
// Each assertion also requires the expression to compile for `Database`. Without that half, a
// renamed or mistyped call would make the refusal for the snapshot hold for the wrong reason.
static_assert(SetsASingleton<Database> && !SetsASingleton<DatabaseSnapshot>);
static_assert(SetsAQuery<Database> && !SetsAQuery<DatabaseSnapshot>);
static_assert(SetsANamedQuery<Database> && !SetsANamedQuery<DatabaseSnapshot>);
static_assert(EvictsAQuery<Database> && !EvictsAQuery<DatabaseSnapshot>);
static_assert(CreatesAProject<Database> && !CreatesAProject<DatabaseSnapshot>);
static_assert(SetsAProjectField<Database> && !SetsAProjectField<DatabaseSnapshot>);
static_assert(TakesASnapshot<Database> && !TakesASnapshot<DatabaseSnapshot>);

// Hiding write methods at compile time does not cover the engine's interface, which a snapshot
// still has to expose, so the attempt must stop at run time.
TEST(Snapshot, TheEngineStillRefusesAWriteThroughOne) {
  Database db;
  DatabaseSnapshot snap = db.snapshot();
  // The engine's own entry to a write, reached through its interface.
  quern::Database& engine = snap.as_quern_database();
  EXPECT_PANIC(engine.runtime_mut(), "a snapshot cannot write");
}

TEST(Snapshot, AnswersQueriesOfItsRevision) {
  Database db;
  types::SourceFile f = db.intern_SourceFile("/virtual/a.pas");
  db.set_SourceFile_text(f, "unit A;\nend.");
  {
    // The scope ends the snapshot before the next write. A write waits for living snapshots, so
    // holding this one across the `set` on the same thread would block forever.
    DatabaseSnapshot snap = db.snapshot();
    EXPECT_EQ(snap.SourceFile_text(f), "unit A;\nend.");
    EXPECT_EQ(snap.SourceFile_line_map(f).line_count(), 2u);
    EXPECT_EQ(snap.runtime().current_revision(), db.runtime().current_revision());
  }
  db.set_SourceFile_text(f, "unit A;");
  // A snapshot taken after the write sees the new text, and its line map is that of the one-line
  // version.
  DatabaseSnapshot later = db.snapshot();
  EXPECT_EQ(later.SourceFile_line_map(f).line_count(), 1u);
}

TEST(Snapshot, WriteWaitsAndCancelsAPollingQuery) {
  Database db;
  db.set_OpenFiles(OpenFilesData{});
  std::promise<void> started;
  std::atomic<bool> cancelled{false};
  std::atomic<bool> write_done{false};
  std::atomic<bool> write_done_seen_by_reader{false};
  // The capture is initialised on the calling thread, so the snapshot exists before the reader
  // starts. Holding it in an `optional` lets the body drop it at a chosen point, which is also why
  // the lambda is `mutable`.
  auto reader = std::async(std::launch::async, [&, held = std::optional<DatabaseSnapshot>(db.snapshot())]() mutable {
    DatabaseSnapshot& snap = *held;
    try {
      with_active_query(snap, [&] {
        // Signalled from inside the query, so the writer starts only once the reader is about to
        // poll.
        started.set_value();
        // A long parse polling for a pending write.
        for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
          // Leaves the loop by throwing `Cancelled` once a write is pending. If that never
          // happens, the 20 s deadline ends the loop and `cancelled` stays false.
          snap.check_cancelled();
          std::this_thread::yield();
        }
      });
    } catch (const quern::Cancelled& c) {
      cancelled = c.kind == quern::Cancelled::WritePending;
    }
    // Must be read before the snapshot is dropped; after the reset the writer may finish at once,
    // and the value would prove nothing.
    write_done_seen_by_reader = write_done.load();
    held.reset();  // dropping the snapshot lets the writer through
  });
  started.get_future().wait();
  auto writer = std::async(std::launch::async, [&] {
    db.set_OpenFiles(OpenFilesData{{db.intern_SourceFile("/a.pas")}});
    write_done = true;
  });
  // If this fails, leaving the test still joins both threads, since futures from `std::async` wait
  // in their destructors; the reader's deadline keeps that wait finite.
  ASSERT_EQ(writer.wait_for(10s), std::future_status::ready) << "writer never got through";
  ASSERT_EQ(reader.wait_for(10s), std::future_status::ready);
  reader.get();
  writer.get();
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(write_done_seen_by_reader);  // the write waited for the snapshot
  EXPECT_EQ(db.OpenFiles().files.size(), 1u);
}

// Checks made at once, as a skim makes those of its ";"s, return while no
// write waits and unwind as one check does once one waits.
TEST(Snapshot, ChecksMadeAtOnceUnwindOnceAWriteWaits) {
  Database db;
  DatabaseSnapshot snap = db.snapshot();
  // Goes through the model's interface, so the overload that takes a number of checks is tested as
  // code written against `types::Db` reaches it.
  types::Db& checked = snap;
  with_active_query(snap, [&] {
    EXPECT_NO_THROW(checked.check_cancelled(3));
    // Raises the flag by hand in place of a waiting writer, which keeps the test on one thread.
    snap.runtime().set_cancellation_flag();
    // The flag stays up after the first throw, so both the single check and the batch of three
    // must unwind.
    for (std::uint32_t checks : {1u, 3u}) EXPECT_THROW(checked.check_cancelled(checks), quern::Cancelled) << checks;
  });
}

TEST(Snapshot, WriterBlocksWhileASnapshotLives) {
  Database db;
  std::promise<void> release;
  std::promise<void> holding;
  std::atomic<bool> wrote{false};
  // As in the previous threaded test, the snapshot is taken before the thread starts. This holder
  // never polls, so the writer can proceed only when it lets go.
  auto holder = std::async(std::launch::async, [&, held = std::optional<DatabaseSnapshot>(db.snapshot())]() mutable {
    holding.set_value();
    release.get_future().wait();
    // Still holding the snapshot here, so the write cannot have completed yet.
    EXPECT_FALSE(wrote.load());
    held.reset();
  });
  holding.get_future().wait();
  auto writer = std::async(std::launch::async, [&] {
    db.set_EnvOptions(EnvOptionsData{});
    wrote = true;
  });
  // The timeout is the expected result: the writer is still stuck after 200 ms. The release must
  // come after this check, or the write could finish in time.
  EXPECT_EQ(writer.wait_for(200ms), std::future_status::timeout);
  release.set_value();
  ASSERT_EQ(writer.wait_for(10s), std::future_status::ready);
  holder.get();
  EXPECT_TRUE(wrote);
}

}  // namespace
}  // namespace db
