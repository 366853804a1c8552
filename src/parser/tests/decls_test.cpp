/*
 * Checks what parsing Pascal units leaves in the front-end database: which symbols are declared,
 * their kinds, types, flags, source spans, documentation comments and error messages, and how
 * names are then looked up. Most tests wrap a fragment in a unit, parse it into a fresh database
 * and query the result through the unit's symbols. The lookup tests instead keep the parser after
 * its run, because its semantic state holds the open scopes that name resolution walks. Units
 * named in a uses clause are put in the database before the unit that uses them is parsed. Stored
 * positions include the main file's base, so they become indexes into the text only once that base
 * is subtracted.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include "parser/tests/test_support.h"
#include "sema/decl.h"
#include "sema/lookup.h"
#include "sema/scope.h"
#include "types/display.h"
#include "types/generics.h"
#include "types/unit.h"

namespace parser {
namespace {

using test::own_sym;
using test::parse_text;

// Wraps interface declarations in a complete unit with an empty implementation part and enters it
// in the database as `name`.pas. The text goes straight after "interface", so it may hold
// declaration sections but must not contain "implementation" itself.
void add_unit(testing::FrontEndDb& db, const std::string& name, const std::string& interface_part) {
  std::string text = "unit " + name + "; interface " + interface_part + " implementation end.";
  db.add_main(db.add_text(name + ".pas", text), types::ModuleKind::Unit);
}

using test::unit_text;

TEST(Declarations, EachNameOfAListIsItsOwnVariableAtItsName) {
  testing::FrontEndDb db(test::default_options());
  // Both forms are needed: a, b and c share one declaration while d has its own, and the two get
  // different spans.
  auto run = parse_text(db, "U.pas", unit_text("var a, b, c: Integer; d: Integer;"));
  // The streamed text is evaluated only when the assertion fails, so front() is not called on an
  // empty list. A failed ASSERT also ends the test here, before the symbol checks could report
  // follow-on errors.
  ASSERT_TRUE(run.messages.empty()) << run.messages.front();
  // The offsets below index this text, so source file 1 has to be the unit just parsed. A file
  // entered in the database ahead of it would break that.
  const std::string& text = db.SourceFile_text(source::SourceFile{1});
  const types::loc::UnitSourceMap& map = db.Unit_data(run.parsed.unit).decl_map;
  for (std::string_view name : {"a", "b", "c"}) {
    types::Sym sym = own_sym(db, run.parsed.unit, name);
    ASSERT_TRUE(sym) << name;
    EXPECT_TRUE(db.Sym_data(sym).kind.tag() == types::SymKindTag::Var);
    const types::loc::Span& span = map.get(map.find(sym)->last);
    // Positions of the main file are offsets after its base.
    std::uint32_t offset = span.name_start.value - source::kMainFileBase;
    EXPECT_EQ(text.substr(offset, span.name_len), name);
    // A name from a list gets a span of just the name. The names here are one letter long, so the
    // width must be 1, without the comma or the shared type.
    EXPECT_EQ(span.end.value - span.start.value, 1u) << name;
    EXPECT_EQ(types::fmt::display_ty_text(db, db.Sym_data(sym).ty), "Integer");
  }
  // One name: the span is the whole declaration through its ";".
  types::Sym d = own_sym(db, run.parsed.unit, "d");
  // For d the span covers "d: Integer;", which is 11 characters, while the name inside it is still
  // a single character.
  const types::loc::Span& span = map.get(map.find(d)->last);
  EXPECT_EQ(text.substr(span.start.value - source::kMainFileBase, span.end.value - span.start.value), "d: Integer;");
}

TEST(Declarations, KindsTypesAndHintFlags) {
  testing::FrontEndDb db(test::default_options());
  // The first argument of unit_text is the interface part and the second the implementation part,
  // so Z is the one symbol declared outside the interface. TLater and M name types that are
  // declared nowhere, and that must not produce a message.
  auto run = parse_text(db, "U.pas",
                        unit_text("resourcestring S = 1; const C = 1; T: Integer = 2; threadvar V: string;"
                                  " type TAlias = Cardinal; TLater = TMissing;"
                                  " var X: Integer deprecated 'use Y' platform = 5 experimental; L: TAlias library;"
                                  " M: TNowhere;",
                                  "var Z: Integer;"));
  ASSERT_TRUE(run.messages.empty()) << run.messages.front();
  // The lambda returns by value, so each call hands out a copy of the symbol's row instead of a
  // reference into the database's storage.
  auto sym = [&](std::string_view n) { return db.Sym_data(own_sym(db, run.parsed.unit, n)); };
  EXPECT_TRUE(sym("S").kind.tag() == types::SymKindTag::ResourceString);
  // The initializer of S is the number 1, yet its type is a string: the resourcestring section
  // decides the type, not the value.
  EXPECT_EQ(db.Ty_data(sym("S").ty).data.tag(), types::TyTag::String);
  // C and T stand in the same const section. The written type alone makes T a typed constant.
  EXPECT_TRUE(sym("C").kind.tag() == types::SymKindTag::Constant);
  EXPECT_TRUE(sym("T").kind.tag() == types::SymKindTag::TypedConstant);
  EXPECT_TRUE(sym("V").kind.tag() == types::SymKindTag::ThreadVar);
  EXPECT_EQ(db.Ty_data(sym("V").ty).data.tag(), types::TyTag::String);
  types::SymFlags x = sym("X").flags;
  // The hints of X stand on both sides of its initializer, "deprecated 'use Y' platform" before "=
  // 5" and "experimental" after it. Flags from both places must end up on the one symbol.
  EXPECT_TRUE(x.has(types::SymFlag::Deprecated) && x.has(types::SymFlag::Platform) &&
              x.has(types::SymFlag::Experimental));
  EXPECT_FALSE(x.has(types::SymFlag::Library));
  EXPECT_TRUE(sym("L").flags.has(types::SymFlag::Library));
  EXPECT_TRUE(x.has(types::SymFlag::Interface));
  EXPECT_FALSE(sym("Z").flags.has(types::SymFlag::Interface));
  // An alias has the named type itself; an unknown name gets a placeholder
  // the database resolves by name.
  EXPECT_EQ(sym("L").ty, sym("TAlias").ty);
  EXPECT_EQ(db.Ty_data(sym("M").ty).data.tag(), types::TyTag::GenericInstance);
  EXPECT_EQ(types::fmt::display_ty_text(db, sym("M").ty), "TNowhere");
}

TEST(Declarations, LabelListsAndTheirErrors) {
  struct Case {
    const char* section;
    std::vector<std::string> messages;
  };
  // A comma before the semicolon is accepted, but at least one label is required: "label 1, 2, ;"
  // is silent and "label ;" is an error. A missing comma is reported as a missing semicolon,
  // because "label 1" could already end there.
  const Case cases[] = {
      {"label 1, 2, ;", {}},
      {"label 1, Done;", {}},
      {"label 1 2;", {"E2029 'Semicolon' expected but number found"}},
      {"label ;", {"E2029 Identifier or number expected but ';' found"}},
  };
  for (const Case& c : cases) {
    // Each case gets its own database, so a name declared by one cannot clash with the same name
    // in the next.
    testing::FrontEndDb db(test::default_options());
    auto run = parse_text(db, "U.pas", unit_text(c.section));
    // The whole list is compared, so an extra message fails the case just as a missing one does.
    EXPECT_EQ(run.messages, c.messages) << c.section;
  }
  // Silence alone would not show that the labels were entered. The list with the trailing comma is
  // parsed once more to see that both are unit symbols, found by their digits as text.
  testing::FrontEndDb db(test::default_options());
  auto run = parse_text(db, "U.pas", unit_text("label 1, 2, ;"));
  EXPECT_TRUE(own_sym(db, run.parsed.unit, "1") && own_sym(db, run.parsed.unit, "2"));
}

TEST(Declarations, RedeclarationsAndKeys) {
  struct Case {
    const char* text;
    std::vector<std::string> messages;
  };
  // Declarations clash by name and number of type parameters, whatever their kind: a variable X
  // and a constant X collide, while TList<T> (one parameter) and TList (none) live side by side. A
  // forward class or interface is completed by its later definition without a clash. Of the two
  // conditional branches just one is read, so X is declared once.
  const Case cases[] = {
      {"var X: Integer; const X = 1;", {"E2004 Identifier redeclared 'X'"}},
      {"type TList<T> = class end; TList = class end; TPair<K, V: class> = record end;", {}},
      {"type TList = Integer; TList = Byte;", {"E2004 Identifier redeclared 'TList'"}},
      {"type TFoo = class; IBar = interface; TFoo = class end; IBar = interface end;", {}},
      {"{$IFDEF A} var X: Integer; {$ELSE} var X: Byte; {$ENDIF}", {}},
  };
  for (const Case& c : cases) {
    testing::FrontEndDb db(test::default_options());
    auto run = parse_text(db, "U.pas", unit_text(c.text));
    EXPECT_EQ(run.messages, c.messages) << c.text;
  }
  testing::FrontEndDb db(test::default_options());
  auto run = parse_text(db, "U.pas", unit_text("type TList<T> = class end; TList = class end; TPair<K, V: class> = record end;"));
  // The last argument of own_sym is the number of type parameters: 1 finds TList<T>, 0 the plain
  // TList and 2 TPair<K, V>. The constraint on V does not affect the count.
  types::Sym generic = own_sym(db, run.parsed.unit, "TList", 1);
  types::Sym plain = own_sym(db, run.parsed.unit, "TList", 0);
  EXPECT_TRUE(generic && plain && generic != plain);
  EXPECT_TRUE(own_sym(db, run.parsed.unit, "TPair", 2));
}

// A symbol is found by a name that ignores ASCII letter case
// (its SymName) and shows the spelling of its own declaration, whichever
// form of the name was interned first (the placeholder read `tnode` before
// `TNode` was declared; `foo` and `FOO` are declared after `Foo`).
TEST(Declarations, NamesIgnoreLetterCaseAndSymbolsKeepTheirSpelling) {
  testing::FrontEndDb db(test::default_options());
  auto run = parse_text(db, "U.pas",
                        unit_text("type PNode = ^tnode; TNode = record Next: PNode; end;"
                                  " TList<T> = class end;"
                                  " var Foo: Integer; A: tlist<Integer>; B: TLIST<Integer>;"
                                  " procedure P(FOO: Integer); procedure Q(foo: Integer);"));
  ASSERT_TRUE(run.messages.empty()) << run.messages.front();
  // An empty same_name_as means the row has no partner to compare with.
  struct Row {
    std::string_view spelling;
    types::SymKindTag kind;
    std::string_view same_name_as;  // another row's spelling
    std::string_view shown;
  };
  const Row rows[] = {
      {"TNode", types::SymKindTag::Type, "", "TNode"},
      {"Foo", types::SymKindTag::Var, "", "Foo"},
      {"FOO", types::SymKindTag::Param, "Foo", "FOO"},
      {"foo", types::SymKindTag::Param, "Foo", "foo"},
      {"TList", types::SymKindTag::Type, "", "TList<T>"},
  };
  // Goes through the symbol rows because parameters are not names of the unit. Ids start at 1, so
  // the loop includes size() itself, and an empty Sym means nothing was found. The spelling is
  // compared with its letter case, which is what tells Foo, FOO and foo apart here.
  auto find = [&](std::string_view spelling, types::SymKindTag kind) {
    for (std::uint32_t id = 1; id <= db.Sym_rows.size(); ++id) {
      types::Sym s = types::Sym::from_value(id);
      if (s.name_text(db) == spelling && db.Sym_data(s).kind.tag() == kind) return s;
    }
    return types::Sym{};
  };
  for (const Row& r : rows) {
    types::Sym s = find(r.spelling, r.kind);
    ASSERT_TRUE(s) << r.spelling;
    std::string shown;
    types::fmt::write_sym_name(db, s, shown);
    EXPECT_EQ(shown, r.shown);
    // The declared spelling and its lower-case form must both give the SymName the symbol already
    // has. For TNode that name was first read as "tnode", so equality here does not depend on
    // which form came first.
    EXPECT_EQ(s.name(db), types::SymName::create(db, r.spelling)) << r.spelling;
    EXPECT_EQ(s.name(db), types::SymName::create(db, utils::ascii::to_lower(r.spelling))) << r.spelling;
    if (!r.same_name_as.empty()) {
      // The partner is always looked up as a variable, which fits the rows that have one: both
      // point at the variable Foo. The names must then be equal while the spellings differ.
      types::Sym other = find(r.same_name_as, types::SymKindTag::Var);
      EXPECT_EQ(s.name(db), other.name(db)) << r.spelling;
      EXPECT_NE(s.name_text(db), other.name_text(db)) << r.spelling;
    }
  }
  // The placeholder's name is the form read first; the type shows its declaration.
  EXPECT_EQ(types::SymName::create(db, "TNODE").text(db), "tnode");
  EXPECT_EQ(types::fmt::display_ty_text(db, db.Sym_data(own_sym(db, run.parsed.unit, "A")).ty), "TList<Integer>");
  EXPECT_EQ(types::fmt::display_ty_text(db, db.Sym_data(own_sym(db, run.parsed.unit, "B")).ty), "TList<Integer>");
  // Equal display text would not prove that the two instances count as the same type, so this is
  // asked separately.
  EXPECT_TRUE(types::ty::same_type(db, db.Sym_data(own_sym(db, run.parsed.unit, "A")).ty,
                                   db.Sym_data(own_sym(db, run.parsed.unit, "B")).ty));
}

TEST(Declarations, MethodsOfOneNameChainAsOverloads) {
  testing::FrontEndDb db(test::default_options());
  // An empty unit is parsed first so that the parser's semantic state has a scope into which the
  // methods can be declared by hand.
  Parser p = testing::parser_over(db, "U.pas", unit_text(""));
  parse_main_file(p, MainFileKind::Unit);
  auto name = [](const char* n) { return sema::decl::DeclName{runestr::RuneStr(n), {}, {}, false}; };
  auto method = std::uint8_t(types::RoutineKind::Procedure);
  // The order of these two calls matters. The later declaration becomes the head of the chain and
  // links back to the earlier one: looking up P gives `second`, whose next_overload is `first`.
  types::Sym first = sema::decl::declare(p.sema, {}, name("P"), sema::decl::DeclKind::Method, method);
  types::Sym second = sema::decl::declare(p.sema, {}, name("P"), sema::decl::DeclKind::Method, method);
  const auto* m = std::get_if<types::SymMethod>(&db.Sym_data(second).kind.v);
  // get_if yields null when the symbol is of another kind, so the test must stop here before the
  // pointer is read.
  ASSERT_TRUE(m);
  EXPECT_EQ(m->next_overload, first);
  EXPECT_EQ(sema::scope::resolve_decl_name(p.sema, "P", 0), second);
  // Class constructors and operators are entered under their own names.
  auto ctor = std::uint8_t(types::RoutineKind::ClassConstructor);
  // The entry name is derived from the routine kind, not only from the text: Create as a class
  // constructor is found as "Create@", and Add as a class operator as "&op_Addition".
  types::Sym cc = sema::decl::declare(p.sema, {}, name("Create"), sema::decl::DeclKind::Method, ctor);
  EXPECT_EQ(sema::scope::resolve_decl_name(p.sema, "Create@", 0), cc);
  auto op = std::uint8_t(types::RoutineKind::ClassOperator);
  types::Sym add = sema::decl::declare(p.sema, {}, name("Add"), sema::decl::DeclKind::Method, op);
  EXPECT_EQ(sema::scope::resolve_decl_name(p.sema, "&op_Addition", 0), add);
}

// A parser after the interface part of `text`, its scopes open for lookups.
Parser after_interface(testing::FrontEndDb& db, const std::string& text) {
  // The parser is handed back because later lookups go through its semantic state. Units that
  // `text` uses have to be in the database before this call.
  Parser p = testing::parser_over(db, "U.pas", text);
  parse_main_file(p, MainFileKind::Unit);
  return p;
}

TEST(Lookup, AttributeNamesAndTheUsedUnitCache) {
  testing::FrontEndDb db(test::default_options());
  // BarAttribute is only an alias of Integer and still serves as an attribute name, while the
  // variable Baz does not: what counts is that the name denotes a type.
  add_unit(db, "A", "type FooAttribute = class end; Foo = class end; Bar = class end;");
  add_unit(db, "B", "type BarAttribute = Integer; var Baz: Integer;");
  Parser p = after_interface(db, "unit U; interface uses A, B; implementation end.");
  using namespace sema::lookup;
  // A lookup that finds nothing is shown as "-", so a miss can be compared like any other result.
  auto name_of = [&](types::Sym s) { return s ? std::string(s.name_text(db)) : std::string("-"); };
  auto resolve = [&](const char* n, std::uint16_t flags) {
    return name_of(sema::scope::resolve_name(p.sema, {}, n, 0, flags).sym);
  };
  // The same name is asked for with, without and again with AttributeRef. A cached answer must not
  // cross over between these: Foo has to give FooAttribute, then Foo, then FooAttribute again.
  EXPECT_EQ(resolve("Foo", AttributeRef | FullSearch), "FooAttribute");
  EXPECT_EQ(resolve("Foo", FullSearch), "Foo");
  EXPECT_EQ(resolve("Foo", AttributeRef | FullSearch), "FooAttribute");
  // BarAttribute of the later unit wins over Bar of the earlier one.
  EXPECT_EQ(resolve("Bar", AttributeRef | FullSearch), "BarAttribute");
  // Without AttributeRef the suffix is not tried, so B offers nothing for Bar and the search
  // reaches the class in A.
  EXPECT_EQ(resolve("Bar", FullSearch), "Bar");
  // A non-type is never an attribute; without a full search used units are not reached.
  EXPECT_EQ(resolve("Baz", AttributeRef | FullSearch), "-");
  EXPECT_EQ(resolve("Baz", FullSearch), "Baz");
  // Foo has already been found by full searches at this point, and that cached result must not
  // leak into a search limited to the open scopes.
  EXPECT_EQ(resolve("Foo", 0), "-");
}

TEST(Lookup, LaterUsedUnitWinsAndTheUnitItselfWinsOverBoth) {
  testing::FrontEndDb db(test::default_options());
  // X is in A and B, Y in A, B and U, and Z in A alone, so each name tests a different step of the
  // search.
  add_unit(db, "A", "var X, Y, Z: Integer;");
  add_unit(db, "B", "var X, Y: Integer;");
  Parser p = after_interface(db, "unit U; interface uses A, B; var Y: Integer; implementation end.");
  // Reads the origin off the symbol's parent, which for a unit-level symbol is the unit. "-"
  // stands for a name not found and an empty string for a parent without a name.
  auto origin_unit = [&](const char* n) {
    types::Sym s = sema::scope::resolve_name(p.sema, {}, n, 0, sema::lookup::FullSearch).sym;
    if (!s) return std::string("-");
    return std::string(db.Sym_data(db.Sym_data(s).parent).name ? db.SymSpelling_data(db.Sym_data(db.Sym_data(s).parent).name).view() : "");
  };
  EXPECT_EQ(origin_unit("X"), "B");
  EXPECT_EQ(origin_unit("Y"), "U");
  // Z is missing from B, so the search has to go on to the earlier unit A.
  auto hit = sema::scope::resolve_name(p.sema, {}, "Z", 0, sema::lookup::FullSearch);
  EXPECT_EQ(hit.origin, sema::lookup::Origin::UsedUnit);
  // The second lookup is answered by the cache.
  auto again = sema::scope::resolve_name(p.sema, {}, "z", 0, sema::lookup::FullSearch);
  EXPECT_EQ(again.sym, hit.sym);
  EXPECT_EQ(again.origin, sema::lookup::Origin::Found);
}

// Object types built by hand: a record with field F, a pointer to it, and
// two classes that are each other's ancestor.
TEST(Lookup, MembersThroughPointersAndAncestorCycles) {
  testing::FrontEndDb db(test::default_options());
  Parser p = after_interface(db, "unit U; interface implementation end.");
  types::Sym field = types::Sym::create(db, types::SymSpelling::create(db, "F"), types::SymKind{types::SymField{}},
                                        types::Visibility::Public, {}, {}, {});
  types::ObjectDefData rec_def;
  rec_def.kind = types::ObjectKind::Record;
  // Members are keyed by name and number of type parameters, hence the 0 for a plain field.
  rec_def.members.insert({runestr::RuneStr("F"), 0}, field);
  types::Ty rec = types::Ty::create(db, {}, types::TyData{types::TyObject{{}, types::ObjectDef::create(db, std::move(rec_def))}}, {});
  types::Ty ptr = types::Ty::create(db, {}, types::TyData{types::TyPointer{rec}}, {});
  // A pointer to a pointer is followed through both levels to the record, and the lower-case "f"
  // finds F there as well.
  types::Ty ptr2 = types::Ty::create(db, {}, types::TyData{types::TyPointer{ptr}}, {});
  EXPECT_EQ(sema::scope::resolve_name(p.sema, ptr, "F", 0, 0).sym, field);
  EXPECT_EQ(sema::scope::resolve_name(p.sema, ptr2, "f", 0, 0).sym, field);
  EXPECT_FALSE(sema::scope::resolve_name(p.sema, ptr, "G", 0, 0).sym);

  // Chains of classes closing on themselves, short and past the types a walk
  // holds in place: the member of the last is found and a missing name ends.
  for (std::size_t length : {2, 3, 4, 5, 7}) {
    SCOPED_TRACE(length);
    std::vector<types::ObjectDef> defs;
    std::vector<types::Ty> classes;
    // The definitions and class types must all exist before they are linked, since the first class
    // needs the type of the next as its ancestor.
    for (std::size_t i = 0; i < length; ++i) {
      defs.push_back(types::ObjectDef::create(db, {}));
      classes.push_back(types::Ty::create(db, {}, types::TyData{types::TyObject{{}, defs.back()}}, {}));
    }
    // The modulo closes the ring: with a length of 3 the ancestors run 0 to 1, 1 to 2 and 2 back
    // to 0. The member sits in the last class, so a walk from the first takes length - 1 steps to
    // reach it.
    for (std::size_t i = 0; i < length; ++i) db.ObjectDef_data_mut(defs[i]).ancestor = classes[(i + 1) % length];
    db.ObjectDef_data_mut(defs.back()).members.insert({runestr::RuneStr("Inherited"), 0}, field);
    EXPECT_EQ(sema::scope::resolve_name(p.sema, classes.front(), "Inherited", 0, 0).sym, field);
    // A missing name drives the walk round the whole ring. It must notice that it has come back
    // and end with an empty symbol; otherwise this call would not return.
    EXPECT_FALSE(sema::scope::resolve_name(p.sema, classes.front(), "Missing", 0, sema::lookup::FullSearch).sym);
  }
}

// A routine's scope walks the owner chain of its Self type; a container scope
// under it is walked too unless it is that same type.
TEST(Lookup, AContainerUnderAMethodOfAnotherClassIsWalked) {
  testing::FrontEndDb db(test::default_options());
  Parser p = after_interface(db, "unit U; interface type TA = class InA: Integer; end; "
                                 "TB = class InB: Integer; procedure M; end; implementation "
                                 "procedure TB.M; begin end; end.");
  types::Unit unit = p.sema.unit;
  auto class_ty = [&](std::string_view name) { return db.Sym_data(own_sym(db, unit, name)).ty; };
  // Looks in the type's own member table without walking ancestors, so the expected symbols do not
  // depend on the lookup under test.
  auto member = [&](types::Ty ty, std::string_view name) {
    return db.ObjectDef_data(db.Ty_data(ty).data.get<types::TyObject>()->def).members.get(name, 0);
  };
  types::Ty a = class_ty("TA");
  types::Ty b = class_ty("TB");
  // The routine scope is opened from the method's type, and through it the lookup reaches TB as
  // the Self type.
  types::Ty method = db.Sym_data(member(b, "M")).ty;
  struct Case {
    types::Ty container;
    const char* name;
    types::Sym want;
  };
  // InB is found under either container because Self is TB in each case. InA is found only when TA
  // is the container, since TA and TB are unrelated classes.
  const Case cases[] = {
      {a, "InA", member(a, "InA")}, {a, "InB", member(b, "InB")},
      {b, "InA", {}},               {b, "InB", member(b, "InB")},
  };
  for (const Case& c : cases) {
    // The cast gives both list elements the type int, without which the loop's braced list would
    // have no single element type. Each case runs with and without a full search, as the walk must
    // not depend on that flag.
    for (std::uint16_t flags : {0, static_cast<int>(sema::lookup::FullSearch)}) {
      SCOPED_TRACE(std::string(c.name) + (c.container == a ? " under TA" : " under TB") + (flags ? " full" : ""));
      // The container is pushed first so that it lies under the routine's scope.
      sema::scope::push_scope(p.sema, sema::scope::ScopeKind::container(c.container));
      sema::scope::push_scope(p.sema, sema::scope::ScopeKind::routine(method));
      EXPECT_EQ(sema::scope::resolve_name(p.sema, {}, c.name, 0, flags).sym, c.want);
      // Two pops for the two pushes. A scope left open would stay visible to the next case and
      // could make InA appear under TB.
      sema::scope::pop_scope(p.sema);
      sema::scope::pop_scope(p.sema);
    }
  }
}

TEST(Declarations, LocalDeclarationsStayInTheirRoutine) {
  testing::FrontEndDb db(test::default_options());
  // P and F are headed in the interface and again in the implementation without counting as
  // redeclarations. Their bodies contain nested begin and case blocks, each with its own "end". G
  // follows them, so it is a unit symbol only if those blocks were matched and the routine's scope
  // was closed.
  auto run = parse_text(db, "U.pas",
                        unit_text("procedure P(A: Integer); overload; function F: Integer; stdcall;",
                                  "procedure P(A: Integer); var L: Integer; const K = 1; begin if A > 0 then begin end; "
                                  "end; function F: Integer; begin case 1 of 1: ; end; end; var G: Integer;"));
  ASSERT_TRUE(run.messages.empty()) << run.messages.front();
  EXPECT_FALSE(own_sym(db, run.parsed.unit, "L"));
  EXPECT_FALSE(own_sym(db, run.parsed.unit, "K"));
  EXPECT_TRUE(own_sym(db, run.parsed.unit, "G"));
}

TEST(Declarations, LocalEnumerationMembersBelongToTheirRoutine) {
  struct Case {
    const char* implementation;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      // Two routines may use the same member names.
      {"procedure P; type TState = (stStart, stEnd); var S: TState; begin S := stEnd; end;"
       " procedure Q; type TState = (stEat, stStart); begin end;",
       {}},
      // Within one routine a member still clashes with another.
      {"procedure P; type TA = (stStart, stEnd); TB = (stNext, stStart); begin end;",
       {"E2004 Identifier redeclared 'stStart'"}},
      // A local member may hide a unit-level one.
      {"type TUnit = (stStart, stOther); procedure P; type TLocal = (stStart); begin end;", {}},
  };
  // The declarations go into the implementation part and the interface stays empty, so a clash can
  // only come from the case's own text.
  for (const Case& c : cases) {
    testing::FrontEndDb db(test::default_options());
    auto run = parse_text(db, "U.pas", unit_text("", c.implementation));
    EXPECT_EQ(run.messages, c.messages) << c.implementation;
  }
  // Local members are not names of the unit; those of a unit-level type are.
  testing::FrontEndDb db(test::default_options());
  auto run = parse_text(db, "U.pas",
                        unit_text("type TUnit = (uOne);", "procedure P; type TLocal = (lOne, lTwo); begin end;"));
  ASSERT_TRUE(run.messages.empty()) << run.messages.front();
  EXPECT_TRUE(own_sym(db, run.parsed.unit, "uOne"));
  EXPECT_FALSE(own_sym(db, run.parsed.unit, "lOne"));
  EXPECT_FALSE(own_sym(db, run.parsed.unit, "lTwo"));
}

TEST(Declarations, TypeFormsNotReadYetAreSilent) {
  // Nothing but the absence of messages is checked for these forms. In "TH < T, TT >= class" the
  // characters ">=" have to be read as the end of the parameter list followed by the equals sign.
  // The last form ends with an attribute list that no declaration follows, which is silent too.
  const char* forms[] = {
      "type TP = procedure(A: Integer); cdecl; TQ = reference to function(const B: string): Integer;",
      "type TR = record X, Y: Integer; case Integer of 0: (Z: Byte); end; TS = set of Byte;",
      "type TC = class abstract(TObject); TD = class of TC; TH = class helper for TC end;",
      "type TG<T: record> = class procedure M<U: record, constructor>; end; TH < T, TT >= class(TObject) end;",
      "var F: function(A: Integer): Integer; stdcall = nil; G: procedure; cdecl;",
      "var A: array[0..1] of Integer = (1, 2); R: record A: Integer; end; P: procedure; stdcall;",
      "const E: array[0..1] of string = ('a', 'b'); D = 1 + 2 * 3; exports F index 1 name 'f', G;",
      "[Attr] [Other(1)] var X: Integer; [Dangling]",
  };
  for (const char* form : forms) {
    testing::FrontEndDb db(test::default_options());
    auto run = parse_text(db, "U.pas", unit_text(form));
    EXPECT_TRUE(run.messages.empty()) << form << ": " << run.messages.front();
  }
}

// The node kinds of `text`'s tree from the first node of kind `from` on, up
// to `count` of them.
std::string node_names_from(const std::string& text, syntax::NodeKind from, std::size_t count) {
  // This form of parse_text needs no database, and the tree cursor is passed so that there is a
  // tree to walk.
  test::Run run = parse_text("U.pas", text, test::tree_cursor());
  // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
  // returns a string. The run therefore goes on, and a missing tree is handled next.
  EXPECT_TRUE(run.messages.empty()) << text << ": " << run.messages.front();
  if (!run.parsed.tree) return "no tree";
  std::string out;
  bool seen = false;
  for (const syntax::TreeEntry& e : *run.parsed.tree) {
    // Tokens are skipped. Testing the count before it is lowered keeps the unsigned value from
    // wrapping below 0.
    if (!e.is_node() || count == 0) continue;
    // Once the first matching node has been met the flag stays set, so later nodes of any kind are
    // listed too.
    seen = seen || e.node_kind() == from;
    if (!seen) continue;
    if (!out.empty()) out += ' ';
    out += syntax::node_kind_name(e.node_kind());
    --count;
  }
  return out;
}

// An absolute target is an expression; an exports item's parameter list is
// a formal parameter list and its "index" and "name" take constant
// expressions, in either order.
TEST(Declarations, AbsoluteTargetsAndExportsItemsAreReadInFull) {
  // In the last case "1 + 2" gives a BinaryExpression with two literals and 'Q' the third, while
  // "resident" adds no node. The second item, R.S, shows that the list goes on after it.
  const struct {
    const char* section;
    syntax::NodeKind from;
    const char* nodes;
  } cases[] = {
      {"var X: Integer absolute P;", syntax::NodeKind::VarDeclaration, "VarDeclaration NameList Name Name"},
      {"exports P(A: Integer) name 'Q' index 3;", syntax::NodeKind::ExportsItem,
       "ExportsItem QualifiedName ParameterList ParameterGroup ParameterName TypeAnnotation Name Literal Literal"},
      {"exports P index 1 + 2 name 'Q' resident, R.S;", syntax::NodeKind::ExportsItem,
       "ExportsItem QualifiedName BinaryExpression Literal Literal Literal ExportsItem QualifiedName"},
  };
  for (const auto& c : cases) {
    std::string text = unit_text("", std::string("procedure P(A: Integer); begin end; ") + c.section);
    // The limit of 12 is above the longest expected list, which has nine names, so a surplus node
    // would show up in the result instead of being cut off.
    EXPECT_EQ(node_names_from(text, c.from, 12), c.nodes) << c.section;
  }
}

// Each documented symbol of the unit as "Parent.Name" ("Name" at unit level)
// with its comment's text, sorted.
std::vector<std::string> documented(testing::FrontEndDb& db, types::Unit unit) {
  const std::string& text = db.SourceFile_text(source::SourceFile{1});
  std::vector<std::string> out;
  for (const auto& [sym, span] : db.Unit_data(unit).doc_comments) {
    std::string name(sym.name_text(db));
    types::Sym parent = db.Sym_data(sym).parent;
    // Only the direct parent is shown. Symbols without a parent, such as the type parameter T in
    // the cases below, are listed by name alone, as are those of the unit.
    if (parent && !db.Sym_data(parent).kind.is_unit()) name = std::string(parent.name_text(db)) + "." + name;
    std::string_view raw = std::string_view(text).substr(span.start - source::kMainFileBase, span.length);
    // A comment whose text cannot be extracted appears as "?", so it fails the comparison visibly
    // instead of dropping out.
    out.push_back(name + ": " + types::sym::doc_comment_text(raw).value_or("?"));
  }
  // Sorting makes the result independent of the order in which the comments are stored. Duplicates
  // stay: an element of an unnamed enumeration and its unit-level constant both give "V1: One.".
  std::sort(out.begin(), out.end());
  return out;
}

// A documentation comment documents the declaration right after it (past
// its attributes, a "class" prefix or a section keyword), whatever that
// declares; a comment that no declaration follows at once documents nothing,
// and a declaration after it takes none.
TEST(Declarations, DocumentationCommentsStayWithTheirOwnDeclaration) {
  struct Case {
    const char* what;
    std::string interface_part;
    std::string implementation_part;
    std::vector<std::string> documented;
  };
  // An element and the constant that repeats it at unit level share its comment.
  const Case cases[] = {
      {"an enumeration element", "type TE = (\n/// First.\nA,\n/// Last.\nB);\nTNext = Integer;", "",
       {"A: First.", "B: Last.", "TE.A: First.", "TE.B: Last."}},
      {"an element with a value, then a type", "type TE = (A,\n/// Five.\nB = 5);\n/// Next.\nTNext = Integer;", "",
       {"B: Five.", "TE.B: Five.", "TNext: Next."}},
      {"an element of a type in place", "var V: (\n/// One.\nV1, V2);\nW: Integer;", "", {"V1: One.", "V1: One."}},
      {"an element with attributes", "type TE = (\n/// First.\n[Mark] A, B);\nTNext = Integer;", "",
       {"A: First.", "TE.A: First."}},
      {"a type parameter", "type TBox<\n/// The item.\nT> = class\nF: T;\nend;", "", {"T: The item."}},
      {"a parameter", "procedure P(\n/// A.\nA: Integer);\nprocedure Q;", "", {}},
      {"a parameter of a procedural type", "type TFn = function(\n/// A.\nA: Integer): Boolean;\nTNext = Integer;",
       "", {}},
      {"a variant's fields", "type R = record case Integer of\n/// Zero.\n0: (A: Byte);\n1: (\n/// Bee.\nB: Word);\nend;\nTNext = Integer;",
       "", {"R.B: Bee."}},
      {"a variant part's tag", "type R = record\n/// Tag.\ncase Kind: Byte of 0: (A: Byte);\nend;\nTNext = Integer;",
       "", {"R.Kind: Tag."}},
      {"a field and a property", "type T = class\n/// F.\nF: Integer;\n/// P.\nproperty P: Integer read F;\nend;", "",
       {"T.F: F.", "T.P: P."}},
      {"a class method and a class field", "type T = class\n/// M.\nclass procedure M;\n/// V.\nclass var V: Integer;\nend;",
       "", {"T.M: M.", "T.V: V."}},
      {"before a section keyword", "/// C.\nconst C = 1;\n/// V.\nvar V: Integer;\n/// T.\ntype T = Integer;", "",
       {"C: C.", "T: T.", "V: V."}},
      {"a declaration with attributes", "type\n/// T.\n[Mark] T = class end;\n[Mark]\n/// U.\nU = class end;", "",
       {"T: T.", "U: U."}},
      {"a routine after a statement comment", "procedure P;",
       "procedure P;\nbegin\n/// Stray.\nP;\nend;\nprocedure Q;\nbegin\nend;", {}},
      {"a label", "procedure P;", "procedure P;\n/// L.\nlabel L;\nvar X: Integer;\nbegin\nL:\nend;", {"P.L: L."}},
      {"an inline variable", "procedure P;", "procedure P;\nbegin\n/// X.\nvar X: Integer := 1;\nend;", {"P.X: X."}},
      {"a uses entry", "uses\n/// Used.\nSysUtils;\nvar V: Integer;", "", {}},
  };
  // The complete list is compared, so a comment attached to a wrong neighbour fails the case even
  // when the right declaration has it as well. An empty expected list means that no symbol may
  // carry a comment.
  for (const Case& c : cases) {
    testing::FrontEndDb db(test::default_options());
    auto run = parse_text(db, "U.pas", unit_text(c.interface_part, c.implementation_part));
    EXPECT_EQ(documented(db, run.parsed.unit), c.documented) << c.what;
  }
}

// An enumeration element's declaration runs from its documentation comment
// or attributes, else its name, through the token after it.
TEST(Declarations, EnumerationElementsSpanTheirWholeDeclaration) {
  struct Case {
    const char* type;
    const char* element;
    const char* span;
  };
  // The token after the element belongs to its span: a comma for the earlier ones, as in "B = 5,",
  // and the closing parenthesis for the last, as in "C)". The spaces in "A = 1 + 2 ," stay because
  // the span is one continuous stretch of text.
  const Case cases[] = {
      {"(A, B, C)", "A", "A,"},
      {"(A, B = 5, C)", "B", "B = 5,"},
      {"(A, B, C)", "C", "C)"},
      {"(A,\n/// Bee.\nB)", "B", "/// Bee.\nB)"},
      {"(A, [Mark] B, C)", "B", "[Mark] B,"},
      {"(A = 1 + 2 , B)", "A", "A = 1 + 2 ,"},
  };
  for (const Case& c : cases) {
    testing::FrontEndDb db(test::default_options());
    auto run = parse_text(db, "U.pas", unit_text(std::string("type TE = ") + c.type + ";"));
    const std::string& text = db.SourceFile_text(source::SourceFile{1});
    const types::loc::UnitSourceMap& map = db.Unit_data(run.parsed.unit).decl_map;
    types::Ty ty = db.Sym_data(own_sym(db, run.parsed.unit, "TE")).ty;
    const auto* ord = db.Ty_data(ty).data.get<types::TyOrdinal>();
    // The first test covers a type that is not ordinal and the second an ordinal without an
    // enumeration definition. Both must hold before the members are read.
    ASSERT_TRUE(ord && ord->enum_def) << c.type;
    // The element is taken from the enumeration's own members, since the unit-level constant of
    // the same name is a separate symbol.
    types::Sym element = db.EnumDef_data(ord->enum_def).members.get(c.element, 0);
    ASSERT_TRUE(element) << c.type;
    const types::loc::Span& span = map.get(map.find(element)->last);
    EXPECT_EQ(text.substr(span.start.value - source::kMainFileBase, span.end.value - span.start.value), c.span)
        << c.type;
    // The name's position is kept apart from the start of the span. For "[Mark] B," the span
    // starts at the bracket and the name 7 characters later.
    EXPECT_EQ(text.substr(span.name_start.value - source::kMainFileBase, span.name_len), c.element) << c.type;
  }
}

}  // namespace
}  // namespace parser
