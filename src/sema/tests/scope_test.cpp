/*
 * Exercises the scope stack in SemaState and the declaration helpers that work on it. Pushing a
 * scope changes the shared state: the stack, the current declaration scope, the visibility, or the
 * tables of the local scope on top; popping has to bring back what was there before. Routine types
 * come from declare_routine, which reads the surrounding container, and routine scopes are then
 * opened from those types. The state starts with the unit scope alone, so the pushes and pops of a
 * test must balance. The later tests cover helper lookup and when the end of a declaration stops a
 * cursor run.
 */
#include <gtest/gtest.h>

#include "parser/testing/frontend_db.h"
#include "sema/builtins.h"
#include "sema/decl.h"
#include "sema/scope.h"
#include "types/sym.h"
#include "types/ty.h"
#include "utils/panic_testing.h"

namespace sema {
namespace {

using types::Sym;
using types::Ty;
using types::Visibility;

class ScopeTest : public ::testing::Test {
 protected:
  ScopeTest()
      : db(options::CompilerOptions(options::DelphiVersion::Delphi12, options::Platform::Win32)),
        unit(db.create_unit(db.add_main(db.add_text("U.pas", "unit U;"), types::ModuleKind::Unit))),
        state(parser::testing::new_state(db, unit, false)) {}

  // The symbol is created first without a type and receives it through set_ty, because type and
  // symbol refer to each other. The members stay empty.
  Ty object_type(types::ObjectKind kind, std::string_view name) {
    Sym sym = Sym::create(db, types::SymSpelling::create(db, name), types::SymKind{types::SymType{}}, Visibility::Public,
                          {}, {}, {});
    types::ObjectDefData def;
    def.kind = kind;
    Ty ty = Ty::create(db, sym, types::TyData{types::TyObject{{}, types::ObjectDef::create(db, std::move(def))}},
                       db.Unit_ty(unit));
    sym.set_ty(db, ty);
    return ty;
  }

  // The symbol has neither a type nor a parent; declare_routine sets the type later.
  Sym method(std::string_view name) {
    return Sym::create(db, types::SymSpelling::create(db, name),
                       types::SymKind{types::SymMethod{types::RoutineKind::Procedure, {}}}, Visibility::Public, {},
                       {}, {});
  }

  // The top of the stack must be a local scope, otherwise std::get throws. Names come in table
  // order, which the tests rely on to see entries move.
  std::vector<std::string> local_names() {
    std::vector<std::string> out;
    auto& local = std::get<types::LocalScopeEntry>(state.scopes.back()).scope;
    for (const auto& e : local.symbols.iter()) out.push_back(e.key.name.str());
    return out;
  }

  // Members are initialized in the order of their declaration: the unit is created in db, and the
  // state needs both, so these three lines must keep their order.
  parser::testing::FrontEndDb db;
  types::Unit unit;
  SemaState state;
};

TEST_F(ScopeTest, ObjectBodiesStartWithTheirKindsVisibility) {
  struct Case {
    types::ObjectKind kind;
    Visibility inside;
  };
  const Case cases[] = {
      {types::ObjectKind::Class, Visibility::Published}, {types::ObjectKind::Record, Visibility::Public},
      {types::ObjectKind::Object, Visibility::Public},   {types::ObjectKind::Interface, Visibility::Public},
      {types::ObjectKind::ClassHelper, Visibility::Public},
  };
  for (const auto& c : cases) {
    // None of the kinds starts with Private, so the check after the push cannot pass on a leftover
    // value.
    state.visibility = Visibility::Private;
    scope::push_scope(state, scope::ScopeKind::object(object_type(c.kind, "T")));
    EXPECT_EQ(state.visibility, c.inside);
    // Scope positions count from 1: the unit scope is 1 and the object just pushed is 2.
    EXPECT_EQ(state.decl_scope, 2u);
    // A nested record restores the class's visibility when it ends.
    state.visibility = Visibility::Protected;
    scope::push_scope(state, scope::ScopeKind::object(object_type(types::ObjectKind::Record, "R")));
    EXPECT_EQ(state.visibility, Visibility::Public);
    scope::pop_scope(state);
    // The pop returns the value in force when the record was pushed, Protected, and not the
    // visibility the class started with.
    EXPECT_EQ(state.visibility, Visibility::Protected);
    scope::pop_scope(state);
    EXPECT_EQ(state.visibility, Visibility::Private);
    EXPECT_EQ(state.decl_scope, 1u);
  }
}

// Self comes first, then Result, then the parameters. Self depends on the container at the time of
// the declaration, Result on the heading having a result type.
TEST_F(ScopeTest, RoutineScopesHoldSelfResultAndParameters) {
  Ty cls = object_type(types::ObjectKind::Class, "TFoo");
  struct Case {
    bool in_class;
    bool function;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {true, true, {"Self", "Result", "A"}},
      {true, false, {"Self", "A"}},
      {false, true, {"Result", "A"}},
      {false, false, {"A"}},
  };
  for (const auto& c : cases) {
    // The class is on the stack just while the routine is declared. It is popped before the
    // routine scope opens, so Self has to come from what declare_routine recorded and not from the
    // stack.
    if (c.in_class) scope::push_scope(state, scope::ScopeKind::object(cls));
    decl::RoutineHeading heading;
    // The parameter list is optional, so it has to be created before a parameter can be added.
    heading.params.emplace();
    heading.params->push_back({std::nullopt, "A", source::SourcePos{1}, 1, {}, types::ParamModifier::Const});
    if (c.function) heading.result = object_type(types::ObjectKind::Record, "TRes");
    Sym m = method("M");
    Ty proc = decl::declare_routine(state, m, heading);
    EXPECT_EQ(db.Sym_data(m).ty, proc);
    if (c.in_class) scope::pop_scope(state);
    scope::push_scope(state, scope::ScopeKind::routine(proc));
    EXPECT_TRUE(scope::top_is_local(state));
    EXPECT_EQ(local_names(), c.names);
    if (c.in_class) {
      // Looked up in lower case on purpose: local names ignore case.
      Sym self = std::get<types::LocalScopeEntry>(state.scopes.back()).scope.symbols.get("self", 0);
      EXPECT_EQ(db.Sym_data(self).ty, cls);
    }
    EXPECT_EQ(scope::current_container(state), proc);
    scope::pop_scope(state);
    EXPECT_EQ(state.scopes.size(), 1u);
  }
}

TEST_F(ScopeTest, NestedBlocksDropTheirLocals) {
  scope::push_scope(state, scope::ScopeKind::section(false));
  // With and block scopes live inside this local entry instead of adding one of their own, so the
  // same reference serves through the pushes below.
  auto& local = std::get<types::LocalScopeEntry>(state.scopes.back()).scope;
  Sym outer = method("A");
  scope::insert_local(local, "A", outer);
  scope::push_scope(state, scope::ScopeKind::with(object_type(types::ObjectKind::Record, "R1")));
  // Declared inside the first with scope, so its depth is 1, while A from the section has depth 0.
  scope::insert_local(local, "B", method("B"));
  scope::push_scope(state, scope::ScopeKind::with(object_type(types::ObjectKind::Record, "R2")));
  scope::insert_local(local, "C", method("C"));
  EXPECT_EQ(local.with_scopes.size(), 2u);
  scope::pop_scope(state);
  // Closing the inner with scope removes its record and also C, which was declared in it.
  EXPECT_EQ(local.with_scopes.size(), 1u);
  EXPECT_EQ(local_names(), (std::vector<std::string>{"A", "B"}));
  // Declaring an outer name inside a block hides it there and is no
  // replacement; the outer one is back when the block closes.
  scope::push_scope(state, scope::ScopeKind::block());
  Sym inner = method("A2");
  EXPECT_EQ(scope::insert_local(local, "a", inner), Sym{});
  EXPECT_EQ(local_names(), (std::vector<std::string>{"B", "A"}));  // the key keeps its first spelling
  EXPECT_EQ(local.symbols.get("A", 0), inner);
  // Depths run parallel to the table order B, A. Hiding A moved its key to the end and gave it
  // depth 2, the level of the block.
  EXPECT_EQ(local.symbol_depths, (std::vector<std::uint32_t>{1, 2}));
  // A third A on top of two hidden ones: each pop must uncover just the next one, first inner and
  // then outer.
  scope::push_scope(state, scope::ScopeKind::block());
  Sym innermost = method("A3");
  scope::insert_local(local, "A", innermost);
  scope::pop_scope(state);
  EXPECT_EQ(local.symbols.get("A", 0), inner);
  scope::pop_scope(state);
  EXPECT_EQ(local_names(), (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(local.symbols.get("A", 0), outer);
  // The outer A has its old depth 0 again but keeps its new place behind B, so depths are not
  // sorted by position.
  EXPECT_EQ(local.symbol_depths, (std::vector<std::uint32_t>{1, 0}));
  // A second name at the same level replaces the first.
  EXPECT_EQ(scope::insert_local(local, "B", method("B2")).name_text(db), "B");
  scope::pop_scope(state);
  EXPECT_EQ(local_names(), (std::vector<std::string>{"A"}));
  scope::pop_scope(state);
  EXPECT_EQ(state.scopes.size(), 1u);
}

// The same hiding and replacing in a table large enough to be hashed: the
// name is found through the index, its depth by its place.
TEST_F(ScopeTest, LargeLocalTablesHideAndReplaceByPlace) {
  scope::push_scope(state, scope::ScopeKind::section(false));
  auto& local = std::get<types::LocalScopeEntry>(state.scopes.back()).scope;
  // Gives back what insert_local returns: the symbol replaced at the same level, or an empty Sym
  // if there was none.
  auto declare = [&](const std::string& name) { return scope::insert_local(local, name, method(name)); };
  for (int i = 0; i < 10; ++i) EXPECT_EQ(declare("V" + std::to_string(i)), Sym{});
  scope::push_scope(state, scope::ScopeKind::block());
  EXPECT_EQ(declare("W0"), Sym{});
  EXPECT_EQ(declare("W1"), Sym{});
  Sym outer = local.symbols.get("W0", 0);
  scope::push_scope(state, scope::ScopeKind::block());
  Sym inner = method("W0b");
  EXPECT_EQ(scope::insert_local(local, "w0", inner), Sym{});
  EXPECT_EQ(local.symbols.get("W0", 0), inner);
  std::vector<std::uint32_t> depths(10, 0);
  // The table order is now V0 to V9, W1, W0: hiding W0 moved it behind W1. The depths are
  // therefore ten zeros, 1 for W1 and 2 for the inner W0.
  depths.insert(depths.end(), {1, 2});
  EXPECT_EQ(local.symbol_depths, depths);
  scope::pop_scope(state);
  EXPECT_EQ(local.symbols.get("W0", 0), outer);
  // The outer W0 is back in the last place with its own depth 1, so the last two depths are both
  // 1.
  depths.back() = 1;
  EXPECT_EQ(local.symbol_depths, depths);
  EXPECT_EQ(local_names().back(), "W0");
  // At the same level the name is replaced and moves to the end with its depth.
  Sym replaced = local.symbols.get("W1", 0);
  EXPECT_EQ(scope::insert_local(local, "w1", method("W1b")), replaced);
  EXPECT_EQ(local_names().back(), "W1");
  // W1 moved behind W0, but both have depth 1, so the list of depths looks the same as before.
  EXPECT_EQ(local.symbol_depths, depths);
  scope::pop_scope(state);
  // Closing the outer block drops W0 and W1 and leaves the ten names of the section.
  EXPECT_EQ(local.symbols.size(), 10u);
  EXPECT_EQ(local.symbol_depths, std::vector<std::uint32_t>(10, 0));
  scope::pop_scope(state);
}

// A section runs under a made-up routine whose name contains "@", a character no Pascal identifier
// can have. Its symbol has no parent; the type's owner field is what links it to the unit.
TEST_F(ScopeTest, SectionScopeNamesItsRoutine) {
  for (bool fin : {false, true}) {
    scope::push_scope(state, scope::ScopeKind::section(fin));
    Ty proc = std::get<types::LocalScopeEntry>(state.scopes.back()).scope.proc_ty;
    const types::TyRecord& rec = db.Ty_data(proc);
    const types::SymData& sym = db.Sym_data(rec.sym);
    EXPECT_EQ(db.SymSpelling_data(sym.name).view(), fin ? "finalization@" : "initialization@");
    EXPECT_TRUE(sym.flags.has(types::SymFlag::Synthetic));
    EXPECT_TRUE(sym.flags.has(types::SymFlag::Section));
    EXPECT_FALSE(sym.parent);
    EXPECT_EQ(rec.owner, db.Unit_ty(unit));
    EXPECT_EQ(db.ProcDef_data(rec.data.get<types::TyProc>()->def).counts.packed(), 0u);
    scope::pop_scope(state);
  }
}

// A type parameter scope takes a place on the stack but does not become the declaration scope. It
// sits at 2 while decl_scope stays 1, and the object pushed after it gets 3.
TEST_F(ScopeTest, TransparentScopesKeepTheDeclarationScope) {
  Ty cls = object_type(types::ObjectKind::Class, "TList");
  scope::push_scope(state, scope::ScopeKind::type_params());
  EXPECT_EQ(state.decl_scope, 1u);
  scope::push_scope(state, scope::ScopeKind::object(cls));
  EXPECT_EQ(state.decl_scope, 3u);
  scope::insert_into_scope(state.scopes.back(), db, "Count", 0, method("Count"));
  // The name matches whatever its case, but the number that goes with it must match too: 0 finds
  // the entry and 1 does not.
  EXPECT_TRUE(scope::resolve_decl_name(state, "COUNT", 0));
  EXPECT_FALSE(scope::resolve_decl_name(state, "Count", 1));
  scope::pop_scope(state);
  EXPECT_EQ(state.decl_scope, 1u);
  // Count went into the object's scope, so it can no longer be resolved once that scope is closed.
  EXPECT_FALSE(scope::resolve_decl_name(state, "Count", 0));
  // Points the declaration scope at the type parameter scope by hand, a state that push_scope does
  // not produce here, to reach the panic.
  state.decl_scope = 2;
  EXPECT_PANIC(scope::current_container(state),
               "internal error: entered unreachable code: WithTypeParams/WithContainer is not container scope");
  // Put back before the pop, so that the pop works on a consistent stack.
  state.decl_scope = 1;
  scope::pop_scope(state);
}

TEST_F(ScopeTest, CurrentContainerFollowsTheDeclarationScope) {
  Ty first = object_type(types::ObjectKind::Class, "TFirst");
  Ty second = object_type(types::ObjectKind::Record, "TSecond");
  // Declared while the unit scope is current, so the routine belongs to no class.
  Ty proc = decl::declare_routine(state, method("P"), decl::RoutineHeading{});
  const Ty unit_ty = db.Unit_ty(unit);
  enum class Op { Check, PushObject, PushSecond, PushTypeParams, PushRoutine, PushBlock, Pop };
  struct Step {
    Op op;
    Ty expected;  // 0: not asked after this step
  };
  // The second object's scope takes the index the first one had, asked
  // for with no question in between.
  const Step steps[] = {
      {Op::Check, unit_ty},  {Op::PushObject, first},  {Op::PushTypeParams, first}, {Op::Pop, first},
      {Op::Pop, {}},         {Op::PushSecond, second}, {Op::Pop, unit_ty},          {Op::PushRoutine, proc},
      {Op::PushBlock, proc}, {Op::PushObject, first},  {Op::Pop, proc},             {Op::Pop, proc},
      {Op::Pop, unit_ty},
  };
  // The steps share one stack and each builds on those before it. Type parameters and blocks leave
  // the container as it was, while an object pushed inside the routine replaces it until it is
  // popped.
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    switch (steps[i].op) {
      case Op::Check: break;
      case Op::PushObject: scope::push_scope(state, scope::ScopeKind::object(first)); break;
      case Op::PushSecond: scope::push_scope(state, scope::ScopeKind::object(second)); break;
      case Op::PushTypeParams: scope::push_scope(state, scope::ScopeKind::type_params()); break;
      case Op::PushRoutine: scope::push_scope(state, scope::ScopeKind::routine(proc)); break;
      case Op::PushBlock: scope::push_scope(state, scope::ScopeKind::block()); break;
      case Op::Pop: scope::pop_scope(state); break;
    }
    if (steps[i].expected) {
      EXPECT_EQ(scope::current_container(state), steps[i].expected) << "step " << i;
    }
  }
  EXPECT_EQ(state.scopes.size(), 1u);
}

TEST_F(ScopeTest, RoutineSignatureCountsAndUntypedParameters) {
  decl::RoutineHeading heading;
  heading.kind = types::RoutineKind::Function;
  // Routine flags are a mask, with the enum value as bit position.
  heading.routine_flags = 1u << std::uint8_t(types::RoutineFlag::Overload);
  heading.params.emplace();
  heading.params->push_back({std::nullopt, "A", source::SourcePos{1}, 1, {}, types::ParamModifier::Var});
  // B carries a default value and A does not, which gives two parameters in total but one
  // required.
  heading.params->push_back({types::ConstValue{}, "B", source::SourcePos{3}, 1, {}, types::ParamModifier::None});
  Sym m = method("F");
  Ty proc = decl::declare_routine(state, m, heading);
  const types::ProcDefData& def = db.ProcDef_data(db.Ty_data(proc).data.get<types::TyProc>()->def);
  EXPECT_EQ(def.counts.total, 2u);
  EXPECT_EQ(def.counts.required, 1u);
  EXPECT_EQ(def.routine_kind, types::RoutineKind::Function);
  // The Overload flag of the heading must also be set on the symbol.
  EXPECT_TRUE(db.Sym_data(m).flags.has(types::SymFlag::Overload));
  ASSERT_EQ(def.params.size(), 2u);
  const types::SymData& a = db.Sym_data(def.params[0]);
  EXPECT_EQ(a.parent, m);
  EXPECT_TRUE(a.flags.has(types::SymFlag::Interface));
  // A parameter without a type gets System's untyped type.
  types::Unit system = system_unit(state);
  ASSERT_TRUE(system);
  EXPECT_EQ(a.ty, builtins::builtin_ty(db.Unit_builtin_types(system), builtins::BuiltinType::Untyped));
  // Without this check the comparison above would also pass if both types were empty.
  EXPECT_TRUE(a.ty);
  // Without a parameter list the count word is 0.
  EXPECT_EQ(db.ProcDef_data(db.Ty_data(decl::declare_routine(state, {}, {})).data.get<types::TyProc>()->def)
                .counts.packed(),
            0u);
}

TEST_F(ScopeTest, InsideTypeBodyThroughObjectAndTypeParameterScopes) {
  Ty outer = object_type(types::ObjectKind::Class, "TOuter");
  Ty inner = object_type(types::ObjectKind::Record, "TInner");
  Sym outer_sym = db.Ty_data(outer).sym;
  EXPECT_FALSE(scope::is_inside_type_body(state, outer_sym));
  scope::push_scope(state, scope::ScopeKind::object(outer));
  scope::push_scope(state, scope::ScopeKind::type_params());
  scope::push_scope(state, scope::ScopeKind::object(inner));
  // The walk starts at the innermost scope and goes outward through the type parameters, so both
  // the inner and the outer type count as entered.
  EXPECT_TRUE(scope::is_inside_type_body(state, outer_sym));
  EXPECT_TRUE(scope::is_inside_type_body(state, db.Ty_data(inner).sym));
  scope::pop_scope(state);
  scope::pop_scope(state);
  decl::RoutineHeading heading;
  // TOuter is still open below the routine scope when the question is asked.
  scope::push_scope(state, scope::ScopeKind::routine(decl::declare_routine(state, method("M"), heading)));
  EXPECT_FALSE(scope::is_inside_type_body(state, outer_sym));  // a routine scope stops the walk
  scope::pop_scope(state);
  scope::pop_scope(state);
}

TEST_F(ScopeTest, HelpersOfUsedUnitsAreFoundAndKept) {
  Ty helped = object_type(types::ObjectKind::Class, "TThing");
  types::ObjectDefData def;
  def.kind = types::ObjectKind::ClassHelper;
  def.helped_ty = helped;
  // The helper has neither a symbol nor an owner; it is found through its helped_ty and the unit's
  // helper list.
  Ty helper = Ty::create(db, {}, types::TyData{types::TyObject{{}, types::ObjectDef::create(db, std::move(def))}}, {});
  types::UnitInfo other = db.add_main(db.add_text("H.pas", "unit H;"), types::ModuleKind::Unit);
  db.Unit_data_mut(db.create_unit(other)).helper_types.push_back(helper);
  db.Unit_data_mut(unit).used_units.push_back(other);
  auto& helpers = std::get<types::UnitScope>(state.scopes[0]).helpers;
  // The last argument decides whether used units are searched. The first call finds nothing, the
  // second searches them and finds the helper, and the third finds it without searching because
  // the result was kept. The order of the three calls is therefore part of the test.
  EXPECT_FALSE(scope::helper_for(helpers, db, helped, false));
  EXPECT_EQ(scope::helper_for(helpers, db, helped, true), helper);
  EXPECT_EQ(scope::helper_for(helpers, db, helped, false), helper);
  // The helper itself has no helper, so the lookup goes from the helped type to its helper and not
  // back.
  EXPECT_FALSE(scope::helper_for(helpers, db, helper, true));
}

TEST_F(ScopeTest, DeclarationEndStopsACursorRunOnlyWhenComplete) {
  Ty cls = object_type(types::ObjectKind::Class, "TFoo");
  Sym type_sym = db.Ty_data(cls).sym;
  Sym m = method("Run");
  // Each call passes the same positions: start 1, end token 5 and a name of length 3, which the
  // source map checks at the end rely on.
  auto finish = [&](Sym sym, KibitzMode mode) {
    return decl::finish_decl(state, mode, sym, source::SourcePos{1}, source::SourcePos{5}, source::SourcePos{9},
                             source::SourcePos{2}, 3);
  };
  EXPECT_FALSE(finish(type_sym, KibitzMode::Definition));  // not the cursor's symbol
  state.code_insight.sym = type_sym;
  // Hover and None do not stop the run, even though the symbol is now the one at the cursor.
  EXPECT_FALSE(finish(type_sym, KibitzMode::Hover));
  EXPECT_FALSE(finish(type_sym, KibitzMode::None));
  EXPECT_TRUE(finish(type_sym, KibitzMode::Definition));
  scope::push_scope(state, scope::ScopeKind::object(cls));
  EXPECT_FALSE(finish(type_sym, KibitzMode::Definition));  // still inside its own body
  scope::pop_scope(state);
  state.code_insight.sym = m;
  // A symbol in the pending set still waits for its body, so an Implementation request cannot be
  // answered until it is removed.
  decl::pending_set_insert(state, m);
  EXPECT_FALSE(finish(m, KibitzMode::Implementation));  // its body is yet to come
  decl::pending_set_remove(state, m);
  EXPECT_TRUE(finish(m, KibitzMode::Implementation));
  // Each call recorded the span, ending one past the end token.
  const types::loc::UnitSourceMap& map = db.Unit_data(unit).decl_map;
  // The spans are recorded whatever finish returns: five calls for the type and two for the method
  // make seven.
  ASSERT_EQ(map.span_count(), 7u);
  // Spans are numbered from 1. The end token is at 5, so the recorded end is 6.
  EXPECT_EQ(map.get(1).end.value, 6u);
  EXPECT_EQ(map.get(1).name_len, 3u);
  const types::loc::DeclEntry* entry = map.find(m);
  ASSERT_NE(entry, nullptr);
  // The method was passed to the sixth and seventh calls, so its entry runs from span 6 to span 7.
  EXPECT_EQ(entry->last, 7u);
  EXPECT_EQ(entry->first, 6u);
}

// A variable leads to its type and a function to its result type. A procedure has neither, so
// there is no target.
TEST_F(ScopeTest, TypeDefinitionGoesToTheDeclaredType) {
  Ty cls = object_type(types::ObjectKind::Class, "TFoo");
  Sym type_sym = db.Ty_data(cls).sym;
  Sym var = Sym::create(db, types::SymSpelling::create(db, "V"), types::SymKind{types::SymVar{}}, Visibility::Public, {},
                        cls, {});
  decl::RoutineHeading function;
  function.result = cls;
  Sym f = method("F");
  decl::declare_routine(state, f, function);
  Sym p = method("P");
  decl::declare_routine(state, p, {});
  EXPECT_EQ(decl::type_definition_target(db, var), type_sym);
  EXPECT_EQ(decl::type_definition_target(db, f), type_sym);
  EXPECT_FALSE(decl::type_definition_target(db, p));
  for (Sym s : {var, f}) {
    // Set anew for each symbol, because a successful call overwrites it with the symbol of the
    // type.
    state.code_insight.sym = s;
    EXPECT_TRUE(decl::declaration_complete_at_cursor(state, s, KibitzMode::TypeDefinition));
    EXPECT_EQ(state.code_insight.sym, type_sym);
  }
  state.code_insight.sym = p;
  EXPECT_FALSE(decl::declaration_complete_at_cursor(state, p, KibitzMode::TypeDefinition));
  // With no type to go to, the run is not stopped and the cursor's symbol is cleared.
  EXPECT_FALSE(state.code_insight.sym);
}

// Each call breaks a rule of the initial state, where the unit scope stands alone: that scope
// cannot be popped, a block needs a local scope on top, and the unit's own type is neither an
// object nor an enumeration.
TEST_F(ScopeTest, BrokenContractsStop) {
  EXPECT_PANIC(scope::pop_scope(state), "Cannot end global scope");
  EXPECT_PANIC(scope::push_scope(state, scope::ScopeKind::block()), "Expect local scope for with/block scope");
  EXPECT_PANIC(scope::push_scope(state, scope::ScopeKind::object(db.Unit_ty(unit))), "Expect object type");
  EXPECT_PANIC(scope::push_scope(state, scope::ScopeKind::enumeration(db.Unit_ty(unit))), "Expect enum type");
}

}  // namespace
}  // namespace sema
