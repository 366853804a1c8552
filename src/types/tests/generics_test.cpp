/*
 * Checks when two types count as the same, how instances of a generic class become concrete types,
 * and how routine signatures compare. Each test starts from a fresh GenericsModel, in which the
 * generic class TList<T> is declared in a second unit that the main one uses. Types are handles to
 * entries in the model's database, so a test can make two entries with equal contents and see
 * whether they are told apart. The comparisons run through tables of cases, while the resolution
 * tests follow an instance from its name to a symbol and on to that symbol's type.
 */
#include "types/generics.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "types/tests/model_builder.h"

namespace types {
namespace {

using testing::ModelBuilder;

// Main uses a unit Generics that declares the class TList<T>.
struct GenericsModel : ModelBuilder {
  // The declared class with its parameter T still open, and the symbol that instances of TList
  // resolve to.
  Ty list_generic;
  Sym list_sym;

  GenericsModel() {
    UnitInfo info = db.add_unit_info(UnitInfoData{{}, "Generics", Package{}, 0});
    Unit generics = db.add_unit(info);
    Ty t = anon(TyData{TyGenParam{0}});
    list_generic = object_type("TList", ObjectKind::Class);
    // Gives the class the argument list {T} and keeps its definition. The right side is evaluated
    // first, so def still reads the old data before the assignment replaces it.
    db.Ty_data_mut(list_generic).data = TyData{TyObject{type_args({t}), def(list_generic)}};
    list_sym = list_generic.sym(db);
    // The key pairs the name with the number of type parameters, 1 for TList<T>.
    db.Unit_data_mut(generics).symbols.insert({"TList", 1}, list_sym);
    // The use is recorded by the unit's info record, not by the Unit handle.
    db.Unit_data_mut(unit).used_units.push_back(info);
  }
};

TEST(SameType, Table) {
  GenericsModel m;
  // An ordinal is the same only as itself: this one stands for an equal copy of Integer under
  // another id, and the table expects false for the pair.
  Ty other_int = m.anon(TyData{TyOrdinal{OrdRepr::Int32, INT32_MIN, INT32_MAX, OrdClass::Int}});
  // Two index types with the same range 0 to 9 but separate ids; arrays over them differ even when
  // their elements agree.
  Ty index = m.anon(TyData{TyOrdinal{OrdRepr::Int32, 0, 9, OrdClass::Int}});
  Ty index2 = m.anon(TyData{TyOrdinal{OrdRepr::Int32, 0, 9, OrdClass::Int}});
  // Both name TList with the argument Integer and differ only in the extra list that comes first,
  // which is enough to make them different types.
  Ty refs_a = m.anon(TyData{TyGenericInstance{std::vector<Ty>{m.integer}, m.name("TList"),
                                              m.type_args({m.integer})}});
  Ty refs_b = m.anon(TyData{TyGenericInstance{std::vector<Ty>{m.string_ty}, m.name("TList"),
                                              m.type_args({m.integer})}});
  // A type name read before its declaration: an instance without arguments.
  auto placeholder = [&](std::string_view name, std::optional<std::vector<Ty>> refs = std::nullopt) {
    return m.anon(TyData{TyGenericInstance{std::move(refs), m.name(name), TypeArgs{}}});
  };
  struct Row {
    const char* what;
    Ty a, b;
    bool same;
  };
  const Row rows[] = {
      {"one id", m.integer, m.integer, true},
      {"TList<Integer> and tlist<Integer>", m.instance("TList", {m.integer}), m.instance("tlist", {m.integer}), true},
      {"TList<Integer> and TList<string>", m.instance("TList", {m.integer}), m.instance("TList", {m.string_ty}), false},
      {"other arity", m.instance("TList", {m.integer}), m.instance("TList", {m.integer, m.integer}), false},
      {"other name", m.instance("TList", {m.integer}), m.instance("TStack", {m.integer}), false},
      {"nested, case folded", m.instance("TList", {m.instance("TList", {m.integer})}),
       m.instance("TLIST", {m.instance("tList", {m.integer})}), true},
      {"nested, other argument", m.instance("TList", {m.instance("TList", {m.integer})}),
       m.instance("TList", {m.instance("TList", {m.string_ty})}), false},
      {"extra lists differ", refs_a, refs_b, false},
      {"placeholders of one name", placeholder("TFoo"), placeholder("TFoo"), true},
      {"placeholders, case folded", placeholder("TFoo"), placeholder("tfoo"), true},
      {"placeholders of other names", placeholder("TFoo"), placeholder("TBar"), false},
      {"placeholders, extra lists differ", placeholder("TFoo", std::vector<Ty>{m.integer}),
       placeholder("TFoo", std::vector<Ty>{m.string_ty}), false},
      {"placeholders, one extra list", placeholder("TFoo", std::vector<Ty>{m.integer}), placeholder("TFoo"), false},
      {"placeholder and an instance of its name", placeholder("TList"), m.instance("TList", {m.integer}), false},
      {"equal contents, two ids", m.integer, other_int, false},
      {"arrays of one index, elements identical", m.array(index, m.instance("TList", {m.integer})),
       m.array(index, m.instance("tlist", {m.integer})), true},
      {"arrays of two index ids", m.array(index, m.integer), m.array(index2, m.integer), false},
      {"dynamic arrays of one element", m.array(Ty{}, m.integer), m.array(Ty{}, m.integer), true},
      {"dynamic arrays of other elements", m.array(Ty{}, m.integer), m.array(Ty{}, m.string_ty), false},
      {"type parameters of one index", m.anon(TyData{TyGenParam{1}}), m.anon(TyData{TyGenParam{1}}), true},
      {"type parameters of two indices", m.anon(TyData{TyGenParam{0}}), m.anon(TyData{TyGenParam{1}}), false},
      {"instance and its class", m.instance("TList", {m.integer}), m.list_generic, false},
      {"types of two kinds", m.integer, m.array(Ty{}, m.integer), false},
      {"none and a type", Ty{}, m.integer, false},
      {"none and none", Ty{}, Ty{}, true},
  };
  // Counts the answers given without the walk, so that a shortcut that never decides anything
  // cannot pass unnoticed.
  std::size_t at_once = 0;
  for (const auto& r : rows) {
    // Sameness must not depend on the order of the two types, so every row is asked both ways.
    EXPECT_EQ(ty::same_type(m.db, r.a, r.b), r.same) << r.what;
    EXPECT_EQ(ty::same_type(m.db, r.b, r.a), r.same) << r.what;
    // The walk is also called directly, since it has to reach the right answer on its own even for
    // pairs that the shortcut settles.
    EXPECT_EQ(ty::same_type_walk(m.db, r.a, r.b), r.same) << r.what;
    EXPECT_EQ(ty::same_type_walk(m.db, r.b, r.a), r.same) << r.what;
    // The answer without the walk, where there is one, is the walk's.
    for (auto [a, b] : {std::pair{r.a, r.b}, std::pair{r.b, r.a}}) {
      // An empty result means undecided, not different, and such pairs are left to the walk.
      if (std::optional<bool> same = ty::same_type_at_once(m.db, a, b)) {
        EXPECT_EQ(*same, r.same) << r.what;
        ++at_once;
      }
    }
  }
  // Both ways: one id, none and none, none and a type, and four pairs of
  // placeholders of one name id (names differing in letter case are one).
  EXPECT_EQ(at_once, 2u * 7);
}

TEST(GenericInstances, ResolvedSymAndStrip) {
  GenericsModel m;
  // Written in lower case on purpose: the lookup has to fold case to arrive at TList.
  Ty list_int = m.instance("tlist", {m.integer});
  EXPECT_EQ(list_int.resolved_sym(m.db), m.list_sym);
  EXPECT_EQ(m.integer.resolved_sym(m.db), m.integer.sym(m.db));
  EXPECT_EQ(m.untyped.resolved_sym(m.db), Sym{});
  EXPECT_EQ(m.instance("TMissing", {m.integer}).resolved_sym(m.db), Sym{});

  // Stripping turns the instance into an object type that shares the definition of the declared
  // class but carries Integer in place of T.
  Ty concrete = list_int.strip_generic_instances(m.db);
  ASSERT_TRUE(concrete);
  EXPECT_EQ(concrete.data(m.db).tag(), TyTag::Object);
  EXPECT_EQ(concrete.object_def(m.db).def, m.def(m.list_generic));
  // Stops the test on a wrong length, because the next line reads element 0.
  ASSERT_EQ(concrete.type_args(m.db).len(m.db), 1u);
  EXPECT_EQ(concrete.type_args(m.db).items(m.db)[0], m.integer);
  EXPECT_EQ(m.integer.strip_generic_instances(m.db), m.integer);

  // An instance named by a symbol whose type is another instance: two steps.
  Ty alias = m.named("TIntList", TyData{TyGenericInstance{std::nullopt, m.name("TIntList"), TypeArgs{}}});
  // The symbol first has the alias itself as its type; redirecting it makes the path TIntList,
  // then TList<Integer>, then the concrete class.
  alias.sym(m.db).set_ty(m.db, list_int);
  // Expects the very type found earlier, so arriving at TList<Integer> by another path must not
  // yield a second id.
  EXPECT_EQ(alias.strip_generic_instances(m.db), concrete);

  // No progress: an instance that resolves to itself, one that does not
  // resolve, and two instances that resolve to each other.
  Ty self = m.named("TSelf", TyData{TyGenericInstance{std::nullopt, m.name("TSelf"), TypeArgs{}}});
  Ty a = m.named("TA", TyData{TyGenericInstance{std::nullopt, m.name("TA"), TypeArgs{}}});
  Ty b = m.named("TB", TyData{TyGenericInstance{std::nullopt, m.name("TB"), TypeArgs{}}});
  // Crossing the two symbols makes TA lead to TB and TB back to TA, a loop that a check for
  // self-reference alone would miss.
  a.sym(m.db).set_ty(m.db, b);
  b.sym(m.db).set_ty(m.db, a);
  // All four end in no type, not in the last instance reached.
  for (Ty t : {self, m.instance("TMissing", {m.integer}), a, b})
    EXPECT_EQ(t.strip_generic_instances(m.db), Ty{});
  EXPECT_EQ(Ty{}.strip_generic_instances(m.db), Ty{});
}

TEST(GenericInstances, SubstitutionLeavesIndexSetsAndClassReferences) {
  GenericsModel m;
  Ty t = m.anon(TyData{TyGenParam{0}});
  TypeArgs ints = m.type_args({m.integer});
  Ty index = m.anon(TyData{TyOrdinal{OrdRepr::Int32, 0, 9, OrdClass::Int}});
  // An array over 0 to 9 with T as element; substituting Integer for T may change the element
  // only.
  Ty arr = m.array(index, t);
  Ty concrete = GenericInstance::resolve_ty(m.db, arr, ints);
  // Substitution has to produce a new type and leave the generic array as it was; otherwise the
  // checks below would say nothing about a copy.
  ASSERT_NE(concrete, arr);
  EXPECT_EQ(concrete.data(m.db).get<TyArray>()->index, index);
  EXPECT_EQ(concrete.data(m.db).get<TyArray>()->element, m.integer);
  // A set of T and a class reference to T come back with the same id, still holding T. Code that
  // extends substitution to them has to change these expectations.
  Ty set = m.anon(TyData{TySet{t}});
  Ty class_ref = m.anon(TyData{TyClassRef{t}});
  EXPECT_EQ(GenericInstance::resolve_ty(m.db, set, ints), set);
  EXPECT_EQ(GenericInstance::resolve_ty(m.db, class_ref, ints), class_ref);
}

TEST(Signatures, MatchUnderSubstitution) {
  GenericsModel m;
  using P = ModelBuilder::Param;
  Ty t = m.anon(TyData{TyGenParam{0}});
  TypeArgs ints = m.type_args({m.integer});
  // Most rows compare against this function, which takes (Integer, string) and returns Integer.
  ProcDef base = m.signature({{m.integer}, {m.string_ty}}, m.integer, RoutineKind::Function);
  struct Row {
    const char* what;
    ProcDef a;
    // Substituted into a alone; b is always compared as written.
    TypeArgs args_a;
    ProcDef b;
    // The two answers part in three rows. A different result or calling convention spoils the
    // signature but not the parameters, while T matches Integer only with the substitution, which
    // params_match is not given.
    bool signatures, params;
  };
  const Row rows[] = {
      {"only a modifier differs", base, {},
       m.signature({P{m.integer, ParamModifier::Var}, P{m.string_ty, ParamModifier::Const}}, m.integer,
                   RoutineKind::Function),
       true, true},
      {"other parameter type", base, {}, m.signature({{m.integer}, {m.integer}}, m.integer, RoutineKind::Function),
       false, false},
      {"other count", base, {}, m.signature({{m.integer}}, m.integer, RoutineKind::Function), false, false},
      {"other result", base, {}, m.signature({{m.integer}, {m.string_ty}}, m.string_ty, RoutineKind::Function), false, true},
      {"other kind", base, {}, m.signature({{m.integer}, {m.string_ty}}, m.integer, RoutineKind::Procedure), false,
       false},
      {"other calling convention", base, {},
       m.signature({{m.integer}, {m.string_ty}}, m.integer, RoutineKind::Function, CallingConvention::Stdcall), false,
       true},
      {"type parameter substituted", m.signature({{t}, {m.string_ty}}, t, RoutineKind::Function), ints, base, true,
       false},
      {"untyped on one side only", m.signature({{Ty{}}, {m.string_ty}}, m.integer, RoutineKind::Function), {}, base,
       false, false},
      {"both untyped", m.signature({{Ty{}}}), {}, m.signature({{Ty{}}}), true, true},
      {"instances of one generic, case folded", m.signature({{m.instance("TList", {m.integer})}}), {},
       m.signature({{m.instance("tlist", {m.integer})}}), true, true},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(ProcDef::signature_matches(m.db, r.a, r.args_a, r.b, {}), r.signatures) << r.what;
    EXPECT_EQ(ProcDef::params_match(m.db, r.a, r.b), r.params) << r.what;
  }
  // A missing signature matches nothing, whether it stands second, as here, or first, as in the
  // next check.
  EXPECT_FALSE(ProcDef::signature_matches(m.db, base, {}, ProcDef{}, {}));
  EXPECT_FALSE(ProcDef::params_match(m.db, ProcDef{}, base));
}

}  // namespace
}  // namespace types
