/*
 * Builds small class and interface hierarchies by hand and checks what the ancestry queries
 * answer: derivation, inherited members, overridden members, implemented interfaces and the
 * relation table. Except for the relation table, each test starts from a fresh HierarchyModel,
 * adds types and members through the builder, and then compares query results by id. Generic
 * ancestors are reached by name through a second unit that Main uses. Cycles are closed by editing
 * a definition after its types exist, and those tests check above all that each walk ends.
 */
#include "types/inheritance.h"

#include <gtest/gtest.h>

#include "types/tests/model_builder.h"

namespace types {
namespace {

using testing::ModelBuilder;
using P = ModelBuilder::Param;

// The flag matters to the lookup: a member without Override yields no overridden member, even
// where its name could be searched for in the ancestors.
const SymFlags kOverride{SymFlag::Override};
const SymFlags kOverload{SymFlag::Overload};
const SymFlags kOverrideOverload{SymFlag::Override, SymFlag::Overload};

// A second unit declares generic classes; Main uses it.
struct HierarchyModel : ModelBuilder {
  // Holds the generic declarations apart from Main, so an instance written in Main has to find
  // them through the used units.
  Unit generics;
  Ty tobject = object_type("TObject", ObjectKind::Class);
  Ty iinterface = object_type("IInterface", ObjectKind::Interface);

  HierarchyModel() {
    UnitInfo info = db.add_unit_info(UnitInfoData{{}, "Generics", Package{}, 0});
    generics = db.add_unit(info);
    // Without this entry a lookup starting in Main would not reach the symbols of Generics, and
    // the generic ancestors below would stay unresolved.
    db.Unit_data_mut(unit).used_units.push_back(info);
  }
  // A generic class Name<T> declared in Generics.
  Ty generic_class(std::string_view n, Ty ancestor) {
    // The type is first made as a plain class, which gives it a symbol and an object definition;
    // only then is its data swapped for the generic form.
    Ty t = object_type(n, ObjectKind::Class, ancestor);
    Ty param = anon(TyData{TyGenParam{0}});
    // The right side reads def(t) before the assignment replaces the data, so the generic type
    // keeps the definition that already holds its ancestor. Members added later through def_mut
    // therefore land in the same place.
    db.Ty_data_mut(t).data = TyData{TyObject{type_args({param}), def(t)}};
    // The 1 in the key is the number of type parameters. An instance with one argument finds this
    // entry, while a key with 0 would not match it.
    db.Unit_data_mut(generics).symbols.insert({n, 1}, t.sym(db));
    return t;
  }
};

// Derivation is asked of type ids, one row per question. A class reaches its ancestors and the
// interfaces listed along its ancestor chain, but not the parents of those interfaces; an
// interface reaches its whole chain of parents.
TEST(DerivedFrom, Table) {
  HierarchyModel m;
  Ty iparent = m.object_type("IParent", ObjectKind::Interface, m.iinterface);
  Ty ichild = m.object_type("IChild", ObjectKind::Interface, iparent);
  // TA lists only IChild. TB inherits that listing, so TB to IChild holds while TB to IParent does
  // not, although IChild descends from IParent.
  Ty ta = m.object_type("TA", ObjectKind::Class, m.tobject, {ichild});
  Ty tb = m.object_type("TB", ObjectKind::Class, ta);
  // Listing IParent directly makes TC to IParent true, yet IInterface, one step further up, is
  // still out of reach.
  Ty tc = m.object_type("TC", ObjectKind::Class, tb, {iparent});
  Ty gen = m.generic_class("TGen", m.tobject);
  // The ancestor is an instance of TGen and not TGen itself, which the two rows about TD tell
  // apart: the walk passes through it to TObject but does not count the declaration as an
  // ancestor.
  Ty td = m.object_type("TD", ObjectKind::Class, m.instance("TGen", {m.integer}));
  struct Row {
    const char* what;
    Ty a, b;
    bool derived;
  };
  // The last rows fix the order of the checks: equal ids answer true even for Integer, and only
  // unequal ids with a non-object on either side answer false.
  const Row rows[] = {
      {"itself", ta, ta, true},
      {"its ancestor", tb, ta, true},
      {"the root", tc, m.tobject, true},
      {"a descendant", ta, tb, false},
      {"an interface its ancestor lists", tb, ichild, true},
      {"that interface's parent", tb, iparent, false},
      {"the parent listed on its own chain", tc, iparent, true},
      {"the grandparent interface", tc, m.iinterface, false},
      {"interface to its ancestor", ichild, iparent, true},
      {"interface to its grandparent", ichild, m.iinterface, true},
      {"interface to a descendant", iparent, ichild, false},
      {"through a generic ancestor", td, m.tobject, true},
      {"class to its generic ancestor's declaration", td, gen, false},
      {"non-object target", ta, m.integer, false},
      {"non-object source", m.integer, ta, false},
      {"equal non-object ids", m.integer, m.integer, true},
  };
  for (const auto& r : rows) EXPECT_EQ(ty::is_derived_from(m.db, r.a, r.b), r.derived) << r.what;
  EXPECT_EQ(m.def(tb).ancestor_object(m.db), m.def(ta));
  // Unlike is_derived_from, this compares definitions. The instance leads to the definition of the
  // generic declaration, so the two agree here.
  EXPECT_EQ(m.def(td).ancestor_object(m.db), m.def(gen));
  // A root class has no ancestor, and the answer is the null definition.
  EXPECT_EQ(m.def(m.tobject).ancestor_object(m.db), ObjectDef{});
}

// Inherited members come back nearest ancestor first and in declaration order within one ancestor.
// Members of the asked type are left out, but they decide which inherited names are hidden.
TEST(InheritedMembers, VisibilityKindsHidingAndOverrides) {
  HierarchyModel m;
  Ty base = m.object_type("TBase", ObjectKind::Class, m.tobject);
  // Neither private form is inherited, so both fields are missing from the lists expected below;
  // the protected method is present.
  m.add_field(base, "FPriv", m.integer, Visibility::Private);
  m.add_field(base, "FStrict", m.integer, Visibility::StrictPrivate);
  Sym protected_method = m.add_method(base, "DoProtected", {}, {}, Visibility::Protected);
  Sym count = m.add_field(base, "Count", m.integer);
  m.add_method(base, "Run", {});
  m.add_method(base, "Paint", {{m.integer}});
  // This class constructor, the class operator and the nested type after it are public and still
  // absent from the expected lists, so visibility alone does not decide what is inherited.
  m.add_method(base, "Create@", {}, {}, Visibility::Public, RoutineKind::ClassConstructor);
  m.add_method(base, "&op_Addition", {{m.integer}}, {}, Visibility::Public, RoutineKind::ClassOperator);
  m.add_member(base, "TNested", SymKind{SymType{}}, m.integer);
  Sym max = m.add_member(base, "Max", SymKind{SymConstant{ConstValue::integer(9)}}, m.integer);
  Sym items = m.add_member(base, "Items", SymKind{SymProperty{false, Sym{}}}, m.integer);
  Sym class_fn = m.add_method(base, "Make", {}, {}, Visibility::Public, RoutineKind::ClassFunction);

  Ty derived = m.object_type("TDerived", ObjectKind::Class, base);
  Sym run_field = m.add_field(derived, "Run", m.string_ty);                // hides the method Run
  Sym paint = m.add_method(derived, "Paint", {{m.integer}}, kOverride);  // overrides Paint
  Sym extra = m.add_method(derived, "Extra", {});

  Ty leaf = m.object_type("TLeaf", ObjectKind::Class, derived);
  m.add_member(leaf, "Count", SymKind{SymProperty{false, Sym{}}}, m.integer);  // hides the field
  m.add_method(leaf, "Extra", {});  // redeclared without override: both stay

  // TObject has no members in this model, so TBase inherits nothing; its own members do not count.
  EXPECT_EQ(m.def(base).inherited_members(m.db), std::vector<Sym>{});
  // Of the public members of TBase, Run is hidden by the field and Paint is replaced by the
  // override, which leaves Count, Max, Items and Make after DoProtected.
  EXPECT_EQ(m.def(derived).inherited_members(m.db),
            (std::vector<Sym>{protected_method, count, max, items, class_fn}));
  // Members of TDerived precede those of TBase. Paint appears once, as the override; Count is gone
  // because TLeaf has a property of that name, while Extra survives a plain redeclaration as a
  // method.
  EXPECT_EQ(m.def(leaf).inherited_members(m.db),
            (std::vector<Sym>{run_field, paint, extra, protected_method, max, items, class_fn}));
  // Through a generic ancestor: the generic declaration's members.
  Ty gen = m.generic_class("TGen", m.tobject);
  Sym gen_field = m.add_field(gen, "FItem", m.integer, Visibility::Protected);
  Ty from_gen = m.object_type("TFromGen", ObjectKind::Class, m.instance("TGen", {m.string_ty}));
  // The expected symbol is the one declared in TGen, not a copy made for the string instance.
  EXPECT_EQ(m.def(from_gen).inherited_members(m.db), std::vector<Sym>{gen_field});
  // A record without ancestor inherits nothing.
  EXPECT_EQ(m.def(m.object_type("TRec", ObjectKind::Record)).inherited_members(m.db), std::vector<Sym>{});
}

// An overridden member is searched for by name upwards from the parent of the owner. Methods must
// also agree in parameter types, and the found member must be of the same sort, so a property does
// not override a method.
TEST(Overrides, FindTheOverriddenMember) {
  HierarchyModel m;
  Ty base = m.object_type("TBase", ObjectKind::Class, m.tobject);
  // Added first, so it ends up behind the string overload: the member table yields draw_str, whose
  // next overload is draw_int. Finding it proves that the whole chain is searched.
  Sym draw_int = m.add_method(base, "Draw", {{m.integer}}, kOverload);
  Sym draw_str = m.add_method(base, "Draw", {{m.string_ty}}, kOverload);  // heads the chain
  Sym paint = m.add_method(base, "Paint", {});
  Sym items = m.add_member(base, "Items", SymKind{SymProperty{false, Sym{}}}, m.integer);
  m.add_method(base, "Run", {});
  // TMid declares nothing, so a search that stopped at the direct ancestor would fail the rows for
  // TDerived.
  Ty mid = m.object_type("TMid", ObjectKind::Class, base);
  Ty derived = m.object_type("TDerived", ObjectKind::Class, mid);
  // Const on the parameter does not spoil the match, since Integer is the type on both sides.
  Sym over_int = m.add_method(derived, "Draw", {{m.integer, ParamModifier::Const}}, kOverrideOverload);
  // With a Double parameter neither overload fits, and the answer is null instead of the head of
  // the chain.
  Sym over_dbl = m.add_method(derived, "Draw", {{m.double_ty}}, kOverrideOverload);
  Sym over_paint = m.add_method(derived, "Paint", {}, kOverride);
  Sym redeclared = m.add_method(derived, "Redeclared", {});
  // The property is given no type of its own, so the match with the ancestor's Items cannot rest
  // on equal types.
  Sym over_items = m.add_member(derived, "Items", SymKind{SymProperty{false, Sym{}}}, Ty{}, Visibility::Public, kOverride);
  Sym over_run = m.add_member(derived, "Run", SymKind{SymProperty{false, Sym{}}}, Ty{}, Visibility::Public, kOverride);
  Ty gen = m.generic_class("TGen", m.tobject);
  Sym reset = m.add_method(gen, "Reset", {});
  Ty from_gen = m.object_type("TFromGen", ObjectKind::Class, m.instance("TGen", {m.integer}));
  // The owner derives from an instance of TGen, and the expected result is the Reset symbol of the
  // declaration.
  Sym over_reset = m.add_method(from_gen, "Reset", {}, kOverride);

  struct Row {
    const char* what;
    Sym member, overridden;
  };
  const Row rows[] = {
      {"the overload with the same parameter types", over_int, draw_int},
      {"no overload matches", over_dbl, Sym{}},
      {"two levels up", over_paint, paint},
      {"without the override flag", redeclared, Sym{}},
      {"a property", over_items, items},
      {"a property over a method", over_run, Sym{}},
      {"through a generic ancestor", over_reset, reset},
      {"an ancestor's own method", draw_str, Sym{}},
  };
  for (const auto& r : rows) EXPECT_EQ(r.member.overridden(m.db), r.overridden) << r.what;
}

// Looks up the class member that answers an interface method, then picks one overload from a
// chain. Both fall back to the head of the chain when no signature fits, unlike overridden(),
// which returns null.
TEST(Overrides, OverrideChainsAndOverloadRoots) {
  HierarchyModel m;
  Ty base = m.object_type("TBase", ObjectKind::Class, m.tobject);
  Sym draw_int = m.add_method(base, "Draw", {{m.integer}}, kOverload);
  Sym draw_str = m.add_method(base, "Draw", {{m.string_ty}}, kOverload);
  Sym go = m.add_method(base, "Go", {});
  Ty impl = m.object_type("TImpl", ObjectKind::Class, base);
  // TImpl itself has only Stop and the field Go; the Draw overloads have to come from TBase.
  Sym stop = m.add_method(impl, "Stop", {});
  m.add_field(impl, "Go", m.integer);  // not callable: the ancestor's Go implements
  Ty intf = m.object_type("IFoo", ObjectKind::Interface, m.iinterface);
  Sym i_draw_int = m.add_method(intf, "Draw", {{m.integer}});
  Sym i_draw_str = m.add_method(intf, "draw", {{m.string_ty}});  // other case, own chain in the test
  // IBar is unrelated to TImpl, which shows that the search uses just the name and signature of
  // the member and does not ask whether the class lists the interface.
  Sym i_draw_dbl = m.add_method(m.object_type("IBar", ObjectKind::Interface), "Draw", {{m.double_ty}});
  Sym i_stop = m.add_method(intf, "Stop", {});
  Sym i_go = m.add_method(intf, "Go", {});
  Sym i_missing = m.add_method(intf, "Missing", {});

  struct Row {
    const char* what;
    Sym member, found;
  };
  const Row rows[] = {
      {"overload in an ancestor", i_draw_int, draw_int},
      {"other overload in an ancestor", i_draw_str, draw_str},
      {"no overload matches: the chain's head", i_draw_dbl, draw_str},
      {"own member", i_stop, stop},
      {"own field skipped", i_go, go},
      {"nowhere", i_missing, Sym{}},
  };
  for (const auto& r : rows)
    EXPECT_EQ(Sym::find_override_chain(m.db, m.def(impl), r.member), r.found) << r.what;

  // These signatures are built apart from the methods, so a match has to come from comparing
  // parameter types.
  ProcDef by_int = m.signature({{m.integer}});
  ProcDef by_dbl = m.signature({{m.double_ty}});
  Sym field = m.add_field(base, "FValue", m.integer);
  // The walk starts at draw_str, whose parameter is a string, and moves on to draw_int, which
  // fits.
  EXPECT_EQ(Sym::overload_root(m.db, by_int, draw_str), draw_int);
  EXPECT_EQ(Sym::overload_root(m.db, by_dbl, draw_str), draw_str);
  // A null signature selects nothing, so the symbol passed in is returned, as it is for Double
  // above.
  EXPECT_EQ(Sym::overload_root(m.db, ProcDef{}, draw_str), draw_str);
  // Go takes no parameters and by_int has one, yet a method without overloads is returned as it
  // stands.
  EXPECT_EQ(Sym::overload_root(m.db, by_int, go), go);  // not overloaded
  // A field is not callable, so there is no fallback to the symbol passed in.
  EXPECT_EQ(Sym::overload_root(m.db, by_int, field), Sym{});
}

// A listed interface is preceded by its parents, and each interface appears once. For TFoo,
// IInterface and IFoo are reachable through TBase as well as IBar, but the result is IInterface,
// IFoo, IBar, IOther.
TEST(ImplementedInterfaces, BaseInterfacesFirst) {
  HierarchyModel m;
  Ty ifoo = m.object_type("IFoo", ObjectKind::Interface, m.iinterface);
  Ty ibar = m.object_type("IBar", ObjectKind::Interface, ifoo);
  Ty iother = m.object_type("IOther", ObjectKind::Interface, m.iinterface);
  Ty base = m.object_type("TBase", ObjectKind::Class, m.tobject, {ifoo});
  Ty cls = m.object_type("TFoo", ObjectKind::Class, base, {ibar, iother});
  EXPECT_EQ(cls.implemented_interfaces(m.db), (std::vector<Ty>{m.iinterface, ifoo, ibar, iother}));
  EXPECT_EQ(base.implemented_interfaces(m.db), (std::vector<Ty>{m.iinterface, ifoo}));
  // Only the object kind differs from TBase here: a record yields nothing even when its definition
  // lists an interface.
  EXPECT_EQ(m.object_type("TRec", ObjectKind::Record, {}, {ifoo}).implemented_interfaces(m.db), std::vector<Ty>{});
  // A generic interface listed as an instance counts as its concrete type.
  Ty igen = m.object_type("IGen", ObjectKind::Interface, ifoo);
  // Same two steps as generic_class, written out because that helper makes only classes.
  m.db.Ty_data_mut(igen).data = TyData{TyObject{m.type_args({m.anon(TyData{TyGenParam{0}})}), m.def(igen)}};
  m.db.Unit_data_mut(m.generics).symbols.insert({"IGen", 1}, igen.sym(m.db));
  Ty listed = m.instance("IGen", {m.integer});
  Ty with_gen = m.object_type("TWithGen", ObjectKind::Class, m.tobject, {listed});
  EXPECT_EQ(with_gen.implemented_interfaces(m.db), (std::vector<Ty>{m.iinterface, ifoo, listed.resolve(m.db)}));
  // Guards the line above, which would also hold if the instance had stayed unresolved and been
  // listed as itself.
  EXPECT_NE(listed.resolve(m.db), listed);
  // An interface has parents but implements nothing, so IBar gives an empty list, as does a type
  // that is not an object.
  EXPECT_EQ(ibar.implemented_interfaces(m.db), std::vector<Ty>{});
  EXPECT_EQ(m.integer.implemented_interfaces(m.db), std::vector<Ty>{});
}

// Wrong source that must not hang: every walk returns.
TEST(Cycles, EveryWalkEnds) {
  HierarchyModel m;
  Ty self = m.object_type("TSelf", ObjectKind::Class);
  // The type must exist before it can be named as its own ancestor, so the loop is closed through
  // def_mut afterwards.
  m.def_mut(self).ancestor = self;
  Ty ta = m.object_type("TA", ObjectKind::Class);
  Ty tb = m.object_type("TB", ObjectKind::Class, ta);
  m.def_mut(ta).ancestor = tb;
  Ty helper = m.object_type("THelper", ObjectKind::ClassHelper);
  m.def_mut(helper).ancestor = helper;
  // A helper has two links that can lead back to itself, the ancestor and the helped type, and
  // both are closed here.
  m.def_mut(helper).helped_ty = helper;
  Ty gen = m.generic_class("TCyc", Ty{});
  // TCyc<T> descends from TCyc<T>: the argument is its own type parameter, so each resolution of
  // the ancestor leads back to the declaration.
  m.def_mut(gen).ancestor = m.instance("TCyc", {gen.type_args(m.db).items(m.db)[0]});
  Ty ix = m.object_type("IX", ObjectKind::Interface);
  m.def_mut(ix).ancestor = ix;
  Ty iy = m.object_type("IY", ObjectKind::Interface);
  Ty iz = m.object_type("IZ", ObjectKind::Interface, iy);
  m.def_mut(iy).ancestor = iz;
  // Combines two loops: the class chain runs into TA and TB, and the listed interface is its own
  // parent.
  Ty lists_ix = m.object_type("TListsIX", ObjectKind::Class, ta, {ix});
  Ty lists_iy = m.object_type("TListsIY", ObjectKind::Class, self, {iy});

  Sym b_field = m.add_field(tb, "FB", m.integer);
  for (Ty t : {self, ta, tb, helper, gen, ix, iy, lists_ix, lists_iy}) {
    const std::string what(t.sym(m.db).name_text(m.db));
    // Each type gets a member flagged as an override, so the search goes up the ancestors and
    // round the loop to where it began.
    Sym over = m.add_method(t, "Paint", {}, kOverride);
    Sym prop = m.add_member(t, "Items", SymKind{SymProperty{false, Sym{}}}, Ty{}, Visibility::Public, kOverride);
    // TObject lies outside these loops, so the answer is false only once the walk notices that it
    // is repeating itself.
    EXPECT_FALSE(ty::is_derived_from(m.db, t, m.tobject)) << what;
    EXPECT_FALSE(ty::is_derived_from(m.db, t, m.iinterface)) << what;
    // Another type of the cycle may answer first; the member itself never does.
    EXPECT_NE(over.overridden(m.db), over) << what;
    EXPECT_NE(prop.overridden(m.db), prop) << what;
    // The symbol is not in any member table, which forces the search through the entire chain
    // before it gives up.
    EXPECT_EQ(Sym::find_override_chain(m.db, m.def(t), m.sym("Missing", SymKind{SymMethod{}})), Sym{}) << what;
    (void)t.implemented_interfaces(m.db);
    (void)t.strip_generic_instances(m.db);
  }
  // Paint and Items were added to TSelf above. Reaching TSelf again as its own ancestor must not
  // turn them into inherited members.
  EXPECT_EQ(m.def(self).inherited_members(m.db), std::vector<Sym>{});
  EXPECT_EQ(m.def(helper).inherited_members(m.db), std::vector<Sym>{});
  EXPECT_EQ(m.def(gen).inherited_members(m.db), std::vector<Sym>{});
  // TA inherits TB's members, then the walk meets TA again and stops.
  const std::vector<Sym>& from_b = m.def(ta).inherited_members(m.db);
  EXPECT_NE(std::find(from_b.begin(), from_b.end(), b_field), from_b.end());
  EXPECT_TRUE(ty::is_derived_from(m.db, ta, tb));
  // These three are alone in their loops, so no other type can supply a Paint and the result has
  // to be null.
  for (Ty t : {self, helper, gen}) {
    Sym paint = m.def(t).members(m.db).get("Paint", 0);
    EXPECT_EQ(paint.overridden(m.db), Sym{});
  }
  // An interface whose parents form a loop is left out altogether, even though the class lists it
  // directly.
  EXPECT_EQ(lists_ix.implemented_interfaces(m.db), std::vector<Ty>{});
  EXPECT_EQ(lists_iy.implemented_interfaces(m.db), std::vector<Ty>{});
}

// Repeats the cycle checks with forty classes, so that the walks must remember many types and not
// just a neighbour or two.
TEST(Cycles, ALongChainClosingOnItself) {
  HierarchyModel m;
  std::vector<Ty> chain;
  for (int i = 0; i < 40; ++i)
    chain.push_back(m.object_type("T" + std::to_string(i), ObjectKind::Class, i ? chain.back() : Ty{}));
  // T0 is the top of the chain and T39 the bottom; this link makes T39 the ancestor of T0.
  m.def_mut(chain.front()).ancestor = chain.back();
  Sym deep = m.add_field(chain.front(), "FDeep", m.integer);
  EXPECT_TRUE(ty::is_derived_from(m.db, chain.back(), chain.front()));
  // Crosses the closing link: T0 goes to T39 and then down the numbers to T20, twenty steps in
  // all.
  EXPECT_TRUE(ty::is_derived_from(m.db, chain.front(), chain[20]));
  EXPECT_FALSE(ty::is_derived_from(m.db, chain.front(), m.tobject));
  // The field sits at the far end, 39 steps up, and is listed once although the chain would lead
  // round again.
  EXPECT_EQ(m.def(chain.back()).inherited_members(m.db), std::vector<Sym>{deep});
  // The same field belongs to T0 itself, so coming back to T0 adds nothing.
  EXPECT_EQ(m.def(chain.front()).inherited_members(m.db), std::vector<Sym>{});
}

// Each triple links a first id to a second with a number. The down side maps the first id to the
// second ids; the up side maps the second id to pairs of first id and number.
TEST(RelationTable, BothDirectionsAsSets) {
  RelationTable t;
  // The triple {10, 20, 0} is given twice but leaves one entry on each side.
  t.insert_all({{10, 20, 0}, {10, 21, 0}, {11, 20, 1}, {10, 20, 0}});
  ASSERT_NE(RelationTable::get(t.up, 20), nullptr);
  EXPECT_EQ(*RelationTable::get(t.up, 20), (std::vector<RelationTable::Up>{{10, 0}, {11, 1}}));
  EXPECT_EQ(*RelationTable::get(t.down, 10), (std::vector<uint32_t>{20, 21}));
  EXPECT_EQ(*RelationTable::get(t.down, 11), (std::vector<uint32_t>{20}));
  // 10 occurs only as a first id, so the up side has no entry for it, and get answers null rather
  // than an empty list.
  EXPECT_EQ(RelationTable::get(t.up, 10), nullptr);
  EXPECT_EQ(RelationTable::get(t.down, 20), nullptr);
  RelationTable u;
  u.insert_all({{11, 20, 1}, {10, 21, 0}, {10, 20, 0}});
  EXPECT_EQ(t, u);  // sets: insertion order and repeats do not matter
}

}  // namespace
}  // namespace types
