/*
 * Tests how the parser declares structured types, their members, properties and attributes. A test
 * writes declarations as source text, parses them as a unit into a fresh database, and then reads
 * back symbols, types and object definitions, mostly through one small fixture. Diagnostics are
 * usually checked first, since the later questions make sense only if the text was accepted. Other
 * tests feed broken text and compare the messages, or compare two ways of reading the same fields.
 * Tables of cases carry most variations, and the source text is printed when a case fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "parser/tests/test_support.h"
#include "types/display.h"
#include "types/inheritance.h"
#include "types/unit.h"

namespace parser {
namespace {

using test::parse_text;

using test::unit_text;

// A unit parsed from one interface section, with shortcuts into what the parse declared. The path
// runs from name to symbol, symbol to type, type to object definition and definition to member.
// The definitions are handed out as references into db, so they are good only while the fixture
// lives.
struct ParsedStructs {
  testing::FrontEndDb db{test::default_options()};
  test::Run run;

  // db is set up by its default initialiser before this body runs. Only the interface section is
  // passed on, so tests that need the implementation section call parse_text themselves.
  explicit ParsedStructs(const std::string& interface_part) { run = parse_text(db, "U.pas", unit_text(interface_part)); }

  // Looks in the unit's own symbol table. A nested type is absent there: TInner inside TOuter is
  // reached through member, not through sym.
  types::Sym sym(std::string_view name, std::uint8_t arity = 0) {
    return db.Unit_data(run.parsed.unit).symbols.get(name, arity);
  }
  types::Ty ty(std::string_view name) { return db.Sym_data(sym(name)).ty; }
  const types::ObjectDefData& def(std::string_view name) { return def_of(ty(name)); }
  const types::ObjectDefData& def_of(types::Ty t) {
    // A type that is no object type, such as a "class of" reference, which is a TyClassRef, ends
    // in an exception. gtest reports it as a failure of the running test.
    const auto* obj = db.Ty_data(t).data.get<types::TyObject>();
    if (!obj) throw std::runtime_error("not an object type");
    return db.ObjectDef_data(obj->def);
  }
  // Reads the type's own member table; nothing here walks up to an ancestor or an interface.
  types::Sym member(std::string_view type, std::string_view name) { return def(type).members.get(name, 0); }
  // Joins the diagnostics, one to a line, for the text of a failed expectation. Exact comparisons
  // use run.messages itself.
  std::string messages() const {
    std::string out;
    for (const auto& m : run.messages) out += m + "\n";
    return out;
  }
};

TEST(StructuredTypes, ForwardAndFullDeclarationAreOneType) {
  // TBar sits between the two declarations of TFoo: it uses the forward type for a field and then
  // becomes the ancestor of the full one. This circle is allowed, since a field's type is no
  // ancestor link.
  ParsedStructs u("type TFoo = class; TBar = class F: TFoo; end; TFoo = class(TBar) X: Integer; end;");
  ASSERT_TRUE(u.run.messages.empty()) << u.messages();
  types::Ty foo = u.ty("TFoo");
  // The field typed before the full declaration has the very type it completes.
  EXPECT_EQ(u.db.Sym_data(u.member("TBar", "F")).ty, foo);
  // The kind, the member and the ancestor are all read through the handle fetched by name, so the
  // full declaration must have filled in the type that the forward one made.
  EXPECT_EQ(u.def("TFoo").kind, types::ObjectKind::Class);
  EXPECT_TRUE(u.member("TFoo", "X"));
  EXPECT_EQ(u.def("TFoo").ancestor, u.ty("TBar"));
  EXPECT_TRUE(types::ty::is_derived_from(u.db, foo, u.ty("TBar")));
}

TEST(StructuredTypes, BodyKindsAndForms) {
  struct Case {
    const char* text;
    const char* name;
    types::ObjectKind kind;
  };
  // "helper" followed by "for" makes a helper type, but followed by ":" it is an ordinary field
  // name, so TF stays a Class and TG a Record. "packed" before a record and "align 16" after it
  // leave the kind at Record.
  const Case cases[] = {
      {"type TC = class end;", "TC", types::ObjectKind::Class},
      {"type TObj = object A: Integer; end;", "TObj", types::ObjectKind::Object},
      {"type TR = packed record A: Byte; end;", "TR", types::ObjectKind::Record},
      {"type IF1 = interface procedure P; end;", "IF1", types::ObjectKind::Interface},
      {"type ID = dispinterface ['{00000000-0000-0000-0000-000000000000}'] property P: Integer readonly dispid 1; end;",
       "ID", types::ObjectKind::DispInterface},
      {"type TH = class helper for TObject procedure P; end;", "TH", types::ObjectKind::ClassHelper},
      {"type TRH = record helper for Integer function Twice: Integer; end;", "TRH", types::ObjectKind::RecordHelper},
      {"type TF = class helper: Integer; end;", "TF", types::ObjectKind::Class},
      {"type TG = record helper: Byte; end;", "TG", types::ObjectKind::Record},
      {"type TA = record A, B: Integer end align 16;", "TA", types::ObjectKind::Record},
  };
  for (const Case& c : cases) {
    ParsedStructs u(c.text);
    EXPECT_TRUE(u.run.messages.empty()) << c.text << ": " << u.messages();
    // The definition can be asked for only once the name is known to be declared.
    ASSERT_TRUE(u.sym(c.name)) << c.text;
    EXPECT_EQ(u.def(c.name).kind, c.kind) << c.text;
  }
  // The kind alone does not show what became of the word, so the field called helper is looked up
  // as well.
  ParsedStructs field("type TF = class helper: Integer; end;");
  EXPECT_TRUE(field.member("TF", "helper"));
}

TEST(StructuredTypes, ClassWithAncestorOnlyNeedsNoEnd) {
  // TMyError closes at its ";" without an "end". A parser that went on looking for one would run
  // into the declaration of TNext, which is why TNext is checked too.
  ParsedStructs u("type Exception = class end; TMyError = class(Exception); TNext = class end;");
  ASSERT_TRUE(u.run.messages.empty()) << u.messages();
  EXPECT_EQ(u.def("TMyError").ancestor, u.ty("Exception"));
  EXPECT_EQ(u.def("TNext").kind, types::ObjectKind::Class);
  // With a member section the "end" is wanted.
  ParsedStructs missing("type TFoo = class private ; TNext = class end;");
  // The wording is left open; at least one diagnostic is required.
  EXPECT_FALSE(missing.run.messages.empty());
}

TEST(StructuredTypes, ModifiersKeepTheLastOne) {
  struct Case {
    const char* text;
    bool abstract;
    bool sealed;
  };
  // A later modifier replaces the earlier one: "abstract sealed" leaves Sealed set and Abstract
  // clear, and the reverse order does the opposite. Both flags are compared in each row, so a
  // parser that gathered the two would fail the first two rows.
  const Case cases[] = {
      {"type T = class abstract sealed end;", false, true},
      {"type T = class sealed abstract end;", true, false},
      {"type T = class abstract(TObject) end;", true, false},
      {"type T = class end;", false, false},
  };
  for (const Case& c : cases) {
    ParsedStructs u(c.text);
    ASSERT_TRUE(u.run.messages.empty()) << c.text << ": " << u.messages();
    EXPECT_EQ(u.def("T").has_flag(types::ObjectFlag::Abstract), c.abstract) << c.text;
    EXPECT_EQ(u.def("T").has_flag(types::ObjectFlag::Sealed), c.sealed) << c.text;
  }
}

TEST(StructuredTypes, InterfaceGuidOrFirstMemberAttributes) {
  // A string literal cannot name a type, so this bracket is the GUID and P is an ordinary first
  // member.
  ParsedStructs guid("type IFoo = interface(IInterface) ['{12345678-1234-1234-1234-123456789012}'] procedure P; end;");
  ASSERT_TRUE(guid.run.messages.empty()) << guid.messages();
  EXPECT_TRUE(guid.member("IFoo", "P"));
  // A bracket whose first word names a type is the first member's attribute list.
  ParsedStructs attr("type MyAttr = class end; IFoo = interface [MyAttr] procedure P; end;");
  ASSERT_TRUE(attr.run.messages.empty()) << attr.messages();
  types::Sym p = attr.member("IFoo", "P");
  ASSERT_TRUE(p);
  // The attribute list is optional, so its presence is tested before its size.
  const auto& attrs = attr.db.Sym_attrs(p);
  ASSERT_TRUE(attrs && attrs->size() == 1);
  EXPECT_EQ(attrs->front().ty, attr.ty("MyAttr"));
  // An unknown name, or a constant, is a GUID expression.
  ParsedStructs constant("const G = '{12345678-1234-1234-1234-123456789012}'; type IFoo = interface [G] procedure P; end;");
  ASSERT_TRUE(constant.run.messages.empty()) << constant.messages();
  // P without an attribute list shows that the bracket was used up by the interface.
  EXPECT_FALSE(constant.db.Sym_attrs(constant.member("IFoo", "P")).has_value());
}

TEST(StructuredTypes, ImplicitAncestorsByKind) {
  // None of the four names an ancestor. The class and the interface are given TObject and
  // IInterface, while the record and the old-style object stay without one.
  ParsedStructs u("type TC = class end; IF1 = interface end; TR = record end; TOb = object end;");
  ASSERT_TRUE(u.run.messages.empty()) << u.messages();
  // An empty type handle becomes "none", so a missing ancestor is compared as text like the
  // others.
  auto named = [&](types::Ty t) { return t ? types::fmt::display_ty_text(u.db, t) : std::string("none"); };
  EXPECT_EQ(named(u.def("TC").ancestor), "TObject");
  EXPECT_EQ(named(u.def("IF1").ancestor), "IInterface");
  EXPECT_EQ(named(u.def("TR").ancestor), "none");
  EXPECT_EQ(named(u.def("TOb").ancestor), "none");
}

TEST(StructuredTypes, SelfOrDescendantAsAncestorIsIncomplete) {
  struct Case {
    const char* text;
    const char* name;
  };
  // The first row closes the circle at once, the other two through a forward declaration: TB
  // descends from TA, so TA may not descend from TB. The message names the type whose declaration
  // closes the circle.
  const Case cases[] = {
      {"type TFoo = class(TFoo) end;", "TFoo"},
      {"type TA = class; TB = class(TA) end; TA = class(TB) end;", "TA"},
      {"type IA = interface; IB = interface(IA) end; IA = interface(IB) end;", "IA"},
  };
  for (const Case& c : cases) {
    // TZ follows the rejected declaration to show that parsing goes on, and serves below as an
    // unrelated class to ask about.
    ParsedStructs u(std::string(c.text) + " TZ = class end;");
    ASSERT_EQ(u.run.messages.size(), 1u) << c.text << ": " << u.messages();
    EXPECT_EQ(u.run.messages[0], std::string("E2086 Type '") + c.name + "' is not yet completely defined");
    // The ancestor is the Error type, not an empty handle. Storing the named type instead would
    // make the chain circular, and a walk from TA to TB would come back to TA.
    types::Ty ancestor = u.def(c.name).ancestor;
    ASSERT_TRUE(ancestor) << c.text;
    EXPECT_EQ(u.db.Ty_data(ancestor).data.tag(), types::TyTag::Error);
    // No ancestor chain loops: derivation questions end.
    EXPECT_FALSE(types::ty::is_derived_from(u.db, u.ty(c.name), u.ty("TZ")));
  }
  // The same in the implementation part, whose types belong to the same unit.
  for (const Case& c : cases) {
    testing::FrontEndDb db{test::default_options()};
    // The interface section is left empty and the second argument puts the same declarations into
    // the implementation section.
    test::Run run = parse_text(db, "U.pas", unit_text("", std::string(c.text) + " TZ = class end;"));
    ASSERT_EQ(run.messages.size(), 1u) << c.text;
    EXPECT_EQ(run.messages[0], std::string("E2086 Type '") + c.name + "' is not yet completely defined");
  }
}

TEST(StructuredTypes, VisibilitySectionsAndFieldKinds) {
  ParsedStructs u(
      "type T = class F0: Integer; private F1: Integer; strict private F2: Integer; protected F3: Integer;"
      " strict protected F4: Integer; public F5: Integer; published F6: Integer; automated F7: Integer;"
      " public var V: Integer; class var C: Integer; class threadvar TV: Integer; end;");
  ASSERT_TRUE(u.run.messages.empty()) << u.messages();
  using V = types::Visibility;
  // F0 stands before any section keyword and comes out as Published, the default in this class.
  // The others follow the nearest keyword before them, so a section that leaked into the next one
  // would show as a wrong visibility.
  const std::pair<const char*, V> expected[] = {
      {"F0", V::Published}, {"F1", V::Private}, {"F2", V::StrictPrivate}, {"F3", V::Protected},
      {"F4", V::StrictProtected}, {"F5", V::Public}, {"F6", V::Published}, {"F7", V::Automated},
  };
  for (const auto& [name, vis] : expected) {
    types::Sym s = u.member("T", name);
    ASSERT_TRUE(s) << name;
    EXPECT_EQ(u.db.Sym_data(s).visibility, vis) << name;
    EXPECT_EQ(types::fmt::display_ty_text(u.db, u.db.Sym_data(s).ty), "Integer") << name;
  }
  auto is_class_field = [&](const char* name) {
    // std::get throws unless the symbol is a field, so the three calls also check that "var",
    // "class var" and "class threadvar" sections declare fields.
    return std::get<types::SymField>(u.db.Sym_data(u.member("T", name)).kind.v).is_class;
  };
  EXPECT_FALSE(is_class_field("V"));
  EXPECT_TRUE(is_class_field("C"));
  EXPECT_TRUE(is_class_field("TV"));
  // A record's default visibility is public; "strict" needs private or protected.
  ParsedStructs rec("type R = record A: Integer; end;");
  EXPECT_EQ(rec.db.Sym_data(rec.member("R", "A")).visibility, V::Public);
  ParsedStructs strict("type T = class strict F: Integer; end;");
  ASSERT_EQ(strict.run.messages.size(), 1u) << strict.messages();
  EXPECT_EQ(strict.run.messages[0], "E2375 PRIVATE or PROTECTED expected");
  // The lone "strict" costs one diagnostic, yet F is kept and treated as if "private" had
  // followed.
  EXPECT_EQ(strict.db.Sym_data(strict.member("T", "F")).visibility, V::StrictPrivate);
}

// A field of one plain name is read without a tree past the name list: it
// is declared, placed and checked for cancellation as the name list (read
// with a tree) declares, places and checks it.
TEST(StructuredTypes, FieldsOfOneNameAreDeclaredAsNameListsDeclareThem) {
  // Both ways of reading must also agree on broken fields such as "FCount: ;", on name lists, and
  // on what may stand between the name and its colon: a directive that defines Y for a later
  // {$IFDEF}, or a documentation comment.
  const char* const members[] = {
      "FCount: Integer;",
      "FCount: Integer",
      "FCount: Integer deprecated;",
      "FCount: Integer; FName: string; FOwner: TObject;",
      "FCount, FName: Integer;",
      "FCount: ;",
      "FCount: Integer FName: Integer;",
      "&Begin: Integer; Index: Integer;",
      "[Weak] FOwner: TObject;",
      "/// Counts.\n FCount: Integer;",
      "FCount {$DEFINE Y} : Integer; {$IFDEF Y} FName: Integer; {$ENDIF}",
      "FCount /// After.\n : Integer;",
      "FCount: procedure of object; cdecl;",
      "class var FCount: Integer;",
  };
  for (const char* member : members) {
    for (const char* kind : {"class", "record"}) {
      // X follows the type, so a field reader that stops at the wrong token can disturb a
      // declaration outside the type as well.
      const std::string text = unit_text(std::string("type T = ") + kind + " " + member + " end; X = Integer;");
      // The text is the same for both runs and only the cursor differs; the second one asks for a
      // tree.
      test::Outcome plain = test::parse_outcome(text, {});
      test::Outcome read = test::parse_outcome(text, test::tree_cursor());
      EXPECT_EQ(plain.syms, read.syms) << text;
      EXPECT_EQ(plain.tys, read.tys) << text;
      EXPECT_EQ(plain.messages, read.messages) << text;
      EXPECT_EQ(plain.checks, read.checks) << text;
      // Two runs that declared nothing would compare equal, so a minimum number of symbols keeps
      // the comparisons above from passing on empty results.
      EXPECT_GT(plain.syms.size(), 2u) << text;
    }
  }
}

// Hint directives after a field's type mark each of its symbols; a field
// that ends at its ";" has none.
TEST(StructuredTypes, FieldHintsMarkTheirSymbols) {
  using F = types::SymFlag;
  struct Case {
    const char* fields;
    std::vector<F> hints;
  };
  // In "A, B: Integer platform" the hint counts for both names. "deprecated" may carry a text and
  // be followed by another hint, and in the last row the hint stands directly before "end" with no
  // ";".
  const Case cases[] = {
      {"A: Integer;", {}},
      {"A: Integer deprecated;", {F::Deprecated}},
      {"A: Integer platform;", {F::Platform}},
      {"A: Integer library;", {F::Library}},
      {"A: Integer deprecated 'use B' experimental;", {F::Deprecated, F::Experimental}},
      {"A, B: Integer platform;", {F::Platform}},
      {"A: Integer deprecated", {F::Deprecated}},
  };
  for (const Case& c : cases) {
    ParsedStructs u(std::string("type T = class ") + c.fields + " end;");
    ASSERT_TRUE(u.run.messages.empty()) << c.fields << ": " << u.messages();
    for (const char* name : {"A", "B"}) {
      types::Sym s = u.member("T", name);
      // Only one row declares B, and the others pass over it here. The check for A after the loop
      // keeps a lost A from being passed over in the same way.
      if (!s) continue;
      const types::SymFlags flags = u.db.Sym_data(s).flags;
      // All four flags are compared for each name, so a hint that sets a flag beyond its own fails
      // too.
      for (F f : {F::Deprecated, F::Experimental, F::Platform, F::Library}) {
        bool expected = std::find(c.hints.begin(), c.hints.end(), f) != c.hints.end();
        EXPECT_EQ(flags.has(f), expected) << c.fields << " " << name << " flag " << static_cast<int>(f);
      }
    }
    EXPECT_TRUE(u.member("T", "A")) << c.fields;
  }
}

TEST(StructuredTypes, ClassMarkerBeforeANonMember) {
  // The first "class" opens the type; the second is a marker with no routine, property or var
  // after it. It is reported once, and F is still read as a field, so the error costs no member.
  ParsedStructs u("type T = class class F: Integer; end;");
  ASSERT_EQ(u.run.messages.size(), 1u) << u.messages();
  EXPECT_EQ(u.run.messages[0], "E2123 PROCEDURE, FUNCTION, PROPERTY, or VAR expected");
  EXPECT_TRUE(u.member("T", "F"));
}

TEST(StructuredTypes, NestedTypesConstantsAndMethods) {
  ParsedStructs u(
      "type TOuter = class type TInner = record X: Integer; end; const Size = 4; public"
      " constructor Create; destructor Destroy; override; class function Make: TOuter; static;"
      " procedure Overloaded(A: Integer); overload; procedure Overloaded(A: string); overload;"
      " class constructor Init; function Get<T>: T; Inner: TInner; end;");
  ASSERT_TRUE(u.run.messages.empty()) << u.messages();
  // The class constructor Init is filed under "Init@", while the other names are looked up as
  // written. Get is generic, but as a member it is found with the arity 0 that member passes.
  for (const char* name : {"TInner", "Size", "Create", "Destroy", "Make", "Overloaded", "Init@", "Get", "Inner"}) {
    EXPECT_TRUE(u.member("TOuter", name)) << name;
  }
  // Size comes before the "public" keyword and so has the class's default visibility, while Create
  // comes after it.
  EXPECT_EQ(u.db.Sym_data(u.member("TOuter", "Size")).visibility, types::Visibility::Published);
  EXPECT_EQ(u.db.Sym_data(u.member("TOuter", "Create")).visibility, types::Visibility::Public);
  // The "class" before "function" is kept as part of the routine kind, not dropped after parsing.
  const auto& make = std::get<types::SymMethod>(u.db.Sym_data(u.member("TOuter", "Make")).kind.v);
  EXPECT_EQ(make.kind, types::RoutineKind::ClassFunction);
  // Two overloads form a chain, newest first.
  const auto& newest = std::get<types::SymMethod>(u.db.Sym_data(u.member("TOuter", "Overloaded")).kind.v);
  // The member table gives one symbol for the name, and the other overload is reached from it
  // through this link.
  EXPECT_TRUE(newest.next_overload);
  // The nested type is a member of the outer one, not of the unit.
  EXPECT_FALSE(u.sym("TInner"));
  // The two handles must be equal: the field refers to the nested type itself, which is found by
  // name while the outer class is still being read.
  EXPECT_EQ(u.db.Sym_data(u.member("TOuter", "Inner")).ty, u.db.Sym_data(u.member("TOuter", "TInner")).ty);
}

TEST(StructuredTypes, MembersOfRealCode) {
  // Forms from real libraries: generic method headings with ";" between
  // parameter groups, procedural fields with a trailing convention, member
  // types of generic instances as property types.
  ParsedStructs u(
      "type TRec = record Get: function(Context: Pointer): Integer; cdecl; Next: Integer; end;"
      " TC = class procedure Reg<TI: IInterface; TImpl: class>(const Name: string = ''); overload;"
      " function Deco<TS; TD: TS>: TC; overload; inline; property Root: TNodes<T>.PNode read GetRoot;"
      " property Refs[const Key: TKey]: Ref<TValue>.PT read GetRef; end;");
  ASSERT_TRUE(u.run.messages.empty()) << u.messages();
  EXPECT_TRUE(u.member("TRec", "Get"));
  EXPECT_TRUE(u.member("TRec", "Next"));
  // The "cdecl" after the ";" belongs to the procedural type of Get. Taken for the start of
  // another field, it would turn up here as a member.
  EXPECT_FALSE(u.member("TRec", "cdecl"));
  for (const char* name : {"Reg", "Deco", "Root", "Refs"}) EXPECT_TRUE(u.member("TC", name)) << name;
}

TEST(StructuredTypes, MethodResolutionClauseDeclaresNothing) {
  // "procedure IFoo.Bar = Baz" ties the interface's Bar to the method Baz, so Baz is declared by
  // its own heading and Bar is not a name in TFoo.
  ParsedStructs u("type IFoo = interface procedure Bar; end; TFoo = class(TObject, IFoo) procedure IFoo.Bar = Baz;"
           " procedure Baz; end;");
  ASSERT_TRUE(u.run.messages.empty()) << u.messages();
  EXPECT_TRUE(u.member("TFoo", "Baz"));
  EXPECT_FALSE(u.member("TFoo", "Bar"));
  // TObject stands first in the parentheses but is not counted among the interfaces, which leaves
  // IFoo alone.
  ASSERT_EQ(u.def("TFoo").interfaces.size(), 1u);
  EXPECT_EQ(u.def("TFoo").interfaces[0], u.ty("IFoo"));
}

TEST(StructuredTypes, HelpersRecordTheirExtendedType) {
  // TRH is a record helper for a class; the parse takes this without a diagnostic and records the
  // type as it does for TH.
  ParsedStructs u("type TBar = class end; TH = class helper for TBar procedure P; end;"
           " TRH = record helper for TBar end;");
  ASSERT_TRUE(u.run.messages.empty()) << u.messages();
  EXPECT_EQ(u.def("TH").helped_ty, u.ty("TBar"));
  EXPECT_EQ(u.def("TRH").helped_ty, u.ty("TBar"));
  // The unit keeps its helpers in a list of their own, in order of declaration, so TH comes before
  // TRH.
  const auto& helpers = u.db.Unit_data(u.run.parsed.unit).helper_types;
  ASSERT_EQ(helpers.size(), 2u);
  EXPECT_EQ(helpers[0], u.ty("TH"));
}

TEST(StructuredTypes, ClassReference) {
  // TFoo is still undeclared when "class of TFoo" is read, so the reference has to be completed by
  // the later declaration.
  ParsedStructs u("type TFooClass = class of TFoo; TFoo = class end;");
  ASSERT_TRUE(u.run.messages.empty()) << u.messages();
  const auto* ref = u.db.Ty_data(u.ty("TFooClass")).data.get<types::TyClassRef>();
  ASSERT_TRUE(ref);
  EXPECT_EQ(types::fmt::display_ty_text(u.db, ref->instance), "TFoo");
}

TEST(StructuredTypes, VariantPartsDeclareTheirFields) {
  // In TRec the selectors Integer and Boolean are bare types and add no field, nor do labels such
  // as "1, 2". B and the nested C land in the same table as X. In TTagged the selector has a name,
  // so Tag is a field like the others.
  ParsedStructs u("type TRec = record X: Integer; case Integer of 0: (A: Byte); 1, 2: (B: Word; case Boolean of"
           " True: (C: Char)) end; TTagged = record case Tag: Byte of 0: (D: Integer); end;");
  ASSERT_TRUE(u.run.messages.empty()) << u.messages();
  for (const char* name : {"X", "A", "B", "C"}) EXPECT_TRUE(u.member("TRec", name)) << name;
  // X, A, B and C make four. A fifth member would mean that a selector or a label had been
  // declared.
  EXPECT_EQ(u.def("TRec").members.iter().size(), 4u);
  EXPECT_TRUE(u.member("TTagged", "Tag"));
  EXPECT_EQ(types::fmt::display_ty_text(u.db, u.db.Sym_data(u.member("TTagged", "Tag")).ty), "Byte");
  EXPECT_TRUE(u.member("TTagged", "D"));
}

TEST(StructuredTypes, BrokenInputEnds) {
  // Each ends with diagnostics and without a hang; the unit's end is still found.
  const char* texts[] = {
      "type TRec = record case Integer of 0: (A: Byte) begin",
      "type TRec = record case Integer of 0: (A: Byte) begin end; var X: Integer;",
      "type TRec = record case of",
      "type T = class procedure",
      "type T = class property",
      "type T = class property P[ : Integer read",
      "type T = interface [",
      "type T = class [A(1, ",
      "type T = record case Integer of : : : end;",
  };
  // A parser that loops without reading a token would keep this test from finishing, so coming
  // back at all is part of the check.
  for (const char* text : texts) {
    ParsedStructs u(text);
    EXPECT_FALSE(u.run.messages.empty()) << text;
  }
}

TEST(Properties, DefaultRedeclaredAndSpecifiers) {
  ParsedStructs u(
      "type TBase = class function GetItem(I: Integer): string; property Items[I: Integer]: string"
      " read GetItem; default; property Count: Integer read FCount; end;"
      " TDerived = class(TBase) published property Count; property X: Integer index 3 read GetX write SetX"
      " stored False default 0 nodefault; property Y: Integer read FRec.Y[0] implements IA, IB,;"
      " property E[]: string readonly; class property C: Integer read FC; end;");
  // GetX, SetX, FRec, IA and other names used by the specifiers are declared nowhere in the text,
  // and still no message is expected: unknown names there are not reported by this parse.
  ASSERT_TRUE(u.run.messages.empty()) << u.messages();
  types::Sym items = u.member("TBase", "Items");
  ASSERT_TRUE(items);
  EXPECT_EQ(u.def("TBase").default_property, items);
  // An indexed property's type is its signature: the index parameters and the property type.
  const auto* items_sig = u.db.Ty_data(u.db.Sym_data(items).ty).data.get<types::TyProc>();
  ASSERT_TRUE(items_sig);
  EXPECT_EQ(types::fmt::display_ty_text(u.db, u.db.ProcDef_data(items_sig->def).result), "string");
  // The definition that declares the default property records it. TDerived does not receive a copy
  // from TBase, so code that wants an inherited one has to look at the ancestor.
  EXPECT_FALSE(u.def("TDerived").default_property);
  types::Sym count = u.member("TDerived", "Count");
  ASSERT_TRUE(count);
  // "property Count;" gives no type and redeclares the inherited property. The new symbol is
  // marked Override and has the Untyped type, while the original in TBase stays unmarked.
  EXPECT_TRUE(u.db.Sym_data(count).flags.has(types::SymFlag::Override));
  EXPECT_EQ(u.db.Ty_data(u.db.Sym_data(count).ty).data.tag(), types::TyTag::Untyped);
  EXPECT_FALSE(u.db.Sym_data(u.member("TBase", "Count")).flags.has(types::SymFlag::Override));
  EXPECT_EQ(u.db.Sym_data(count).visibility, types::Visibility::Published);
  for (const char* name : {"X", "Y", "E", "C"}) EXPECT_TRUE(u.member("TDerived", name)) << name;
  // The "class" before "property" is stored on the symbol. X in the same type has no such prefix
  // and serves as the contrast.
  EXPECT_TRUE(std::get<types::SymProperty>(u.db.Sym_data(u.member("TDerived", "C")).kind.v).is_class);
  EXPECT_FALSE(std::get<types::SymProperty>(u.db.Sym_data(u.member("TDerived", "X")).kind.v).is_class);
}

TEST(Properties, IndexParametersMakeTheSignature) {
  ParsedStructs u(
      "type TList = class function Get(I: Integer; const S: string): TObject; property Items[I: Integer;"
      " const S: string;]: TObject read Get; property Empty[]: string read FE; property Plain: Integer read FP; end;");
  ASSERT_TRUE(u.run.messages.empty()) << u.messages();
  struct Case {
    const char* property;
    std::vector<std::pair<std::string, std::string>> params;  // name, type
    const char* result;
  };
  // The ";" before the "]" of Items adds no parameter, so it has two. Empty has brackets with
  // nothing between them and still gets a signature, with no parameters at all.
  const Case cases[] = {
      {"Items", {{"I", "Integer"}, {"S", "string"}}, "TObject"},
      {"Empty", {}, "string"},
  };
  for (const Case& c : cases) {
    types::Sym prop = u.member("TList", c.property);
    ASSERT_TRUE(prop) << c.property;
    const auto* sig = u.db.Ty_data(u.db.Sym_data(prop).ty).data.get<types::TyProc>();
    ASSERT_TRUE(sig) << c.property;
    const types::ProcDefData& def = u.db.ProcDef_data(sig->def);
    // The flag marks the signature as that of a property with brackets, even when they are empty.
    EXPECT_TRUE(def.has_flag(types::RoutineFlag::Indexed)) << c.property;
    EXPECT_EQ(types::fmt::display_ty_text(u.db, def.result), c.result) << c.property;
    ASSERT_EQ(def.params.size(), c.params.size()) << c.property;
    // No parameter here has a default value, so the required count equals the full count: 2 for
    // Items and 0 for Empty.
    EXPECT_EQ(def.counts.required, c.params.size()) << c.property;
    for (std::size_t i = 0; i < c.params.size(); ++i) {
      const types::SymData& param = u.db.Sym_data(def.params[i]);
      EXPECT_EQ(def.params[i].name_text(u.db), c.params[i].first) << c.property;
      EXPECT_EQ(types::fmt::display_ty_text(u.db, param.ty), c.params[i].second) << c.property;
      // The parameters belong to the property's symbol, not to the class around it.
      EXPECT_EQ(param.parent, prop) << c.property;
    }
  }
  // Without brackets the property has its plain type.
  EXPECT_EQ(types::fmt::display_ty_text(u.db, u.db.Sym_data(u.member("TList", "Plain")).ty), "Integer");
}

// The values inside declarations are read as expressions: well-formed ones
// pass silently, and a broken one is reported where the expression breaks.
TEST(StructuredTypes, ValuesInsideDeclarationsAreExpressions) {
  struct Case {
    const char* text;
    std::vector<std::string> messages;
  };
  // Each broken row appends the token where its expression breaks: "(8 +)" expects this text
  // followed by "')' found".
  const std::string broken = "E2029 Expression expected but ";
  // The messages are compared as a whole list, so after a broken expression no second message may
  // follow. The reader therefore has to carry on from the token it named, for example closing the
  // parenthesis at the ")" after "8 +".
  const Case cases[] = {
      {"const G = '{1}'; type IFoo = interface [G + ''] end;", {}},
      {"type IFoo = interface [('{1}' +)] end;", {broken + "')' found"}},
      {"type TRec = record A: Byte; end align 4 * 2;", {}},
      {"type TRec = record A: Byte; end align (8 +);", {broken + "')' found"}},
      {"const K = 1; type TRec = record case Integer of K, K + 1: (A: Byte); 3 * 1: (B: Word) end;", {}},
      {"type TRec = record case Integer of 1 + : (A: Byte) end;", {broken + "':' found"}},
      {"type T = class property X: Integer read FX stored (1 = 1) default 2 * 3; property Y: Integer index 1 + 1"
       " read FY; end;",
       {}},
      {"type T = class property X: Integer read FX default (1 +); end;", {broken + "')' found"}},
      {"type T = dispinterface ['{1}'] property X: Integer dispid 1 + 2; procedure P; dispid 4; end;", {}},
      {"type T = dispinterface ['{1}'] procedure P; dispid (4 *); end;", {broken + "')' found"}},
  };
  for (const Case& c : cases) {
    ParsedStructs u(c.text);
    EXPECT_EQ(u.run.messages, c.messages) << c.text;
  }
}

TEST(StructuredTypes, AncestorsHelpersAndReferencesAreTypeReferences) {
  ParsedStructs u(
      "type TBox<T> = class end; TIntBox = class(TBox<Integer>) end; TLaterClass = class of TLater;"
      " TLater = class end; THelp = class helper for TBox<string> end;");
  ASSERT_TRUE(u.run.messages.empty()) << u.messages();
  // A generic ancestor keeps its type arguments.
  const auto* ancestor = u.db.Ty_data(u.def("TIntBox").ancestor).data.get<types::TyGenericInstance>();
  ASSERT_TRUE(ancestor);
  // The arguments are a handle whose items lie in the database, so the handle is tested before its
  // length is read.
  ASSERT_TRUE(ancestor->args);
  ASSERT_EQ(ancestor->args.len(u.db), 1u);
  EXPECT_EQ(types::fmt::display_ty_text(u.db, ancestor->args.items(u.db)[0]), "Integer");
  // The helped type is the instance, resolved.
  types::TypeArgs helped = u.db.Ty_data(u.def("THelp").helped_ty).data.type_args();
  ASSERT_TRUE(helped);
  ASSERT_EQ(helped.len(u.db), 1u);
  EXPECT_EQ(types::fmt::display_ty_text(u.db, helped.items(u.db)[0]), "string");
  // "class of" names a class declared later in the section.
  EXPECT_EQ(u.db.Ty_data(u.ty("TLaterClass")).data.get<types::TyClassRef>()->instance, u.ty("TLater"));
}

TEST(Attributes, ArgumentsAreTypedConstants) {
  // K is 7, so "K * 2" is stored as 14 and "K + 1" as 8: the expressions are evaluated and their
  // values kept. The named argument takes its place as the fourth entry of the same list.
  ParsedStructs u("type FooAttribute = class end; const K = 7; [Foo(1, 'ab', K * 2, Name = K + 1)] var V: Integer;");
  ASSERT_TRUE(u.run.messages.empty()) << u.messages();
  const auto& attrs = u.db.Sym_attrs(u.sym("V"));
  ASSERT_TRUE(attrs && attrs->size() == 1);
  const std::vector<types::AttrArg>& args = attrs->front().args;
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[0].value, types::ConstValue::integer(1));
  EXPECT_EQ(args[1].value.tag(), types::ConstValue::Tag::String);
  EXPECT_EQ(args[2].value, types::ConstValue::integer(14));
  EXPECT_EQ(args[3].value, types::ConstValue::integer(8));
  for (const types::AttrArg& a : args) EXPECT_TRUE(a.ty);
  EXPECT_EQ(types::fmt::display_ty_text(u.db, args[3].ty), "Integer");
  // A broken argument is reported and the list still ends at ")".
  ParsedStructs broken("type FooAttribute = class end; [Foo(1 +)] var V: Integer;");
  // Exactly one message means that the rest of the bracket and the declaration of V were read
  // without further complaint.
  EXPECT_EQ(broken.run.messages, std::vector<std::string>{"E2029 Expression expected but ')' found"});
}

// Attributes before a section keyword go to the section's first
// declaration wherever the section stands, and a declaration with
// attributes starts at their first "[".
TEST(Attributes, BeforeASectionKeywordTheFirstDeclarationTakesThem) {
  struct Case {
    const char* what;
    std::string interface_part;
    std::string implementation_part;
    const char* type;  // the container of X, or none
    std::vector<std::string> attributes;  // X's
    const char* declaration;  // X's whole declaration
  };
  // Put before the interface part of each row, so that [Mark] and [Tag] resolve to MarkAttribute
  // and TagAttribute.
  const std::string marks = "type MarkAttribute = class end; TagAttribute = class end; ";
  // With an attribute ahead of the section keyword, the declaration takes in that keyword: "[Mark]
  // var [Tag] X: Integer;" starts before "var". Otherwise the keyword stays outside, as in "[Mark]
  // X: Integer;" after a plain "var". In the row with A and X, A uses up the mark, so X has no
  // attributes and starts at its name.
  const Case cases[] = {
      {"var at the start of the interface", "[Mark] var X: Integer;", "", nullptr, {"MarkAttribute"},
       "[Mark] var X: Integer;"},
      {"const at the start of the interface", "[Mark] const X = 1;", "", nullptr, {"MarkAttribute"},
       "[Mark] const X = 1;"},
      {"a typed const", "[Mark] const X: Integer = 1;", "", nullptr, {"MarkAttribute"},
       "[Mark] const X: Integer = 1;"},
      {"type", "[Mark] type X = class end;", "", nullptr, {"MarkAttribute"}, "[Mark] type X = class end;"},
      {"threadvar", "[Mark] threadvar X: Integer;", "", nullptr, {"MarkAttribute"}, "[Mark] threadvar X: Integer;"},
      {"resourcestring", "[Mark] resourcestring X = 'x';", "", nullptr, {"MarkAttribute"},
       "[Mark] resourcestring X = 'x';"},
      {"after a routine heading", "procedure P; [Mark] var X: Integer;", "", nullptr, {"MarkAttribute"},
       "[Mark] var X: Integer;"},
      {"after another section", "var A: Integer; [Mark] var X: Integer;", "", nullptr, {"MarkAttribute"},
       "[Mark] var X: Integer;"},
      {"after a routine with a body", "", "procedure P; begin end; [Mark] var X: Integer;", nullptr,
       {"MarkAttribute"}, "[Mark] var X: Integer;"},
      {"with the declaration's own", "[Mark] var [Tag] X: Integer;", "", nullptr, {"MarkAttribute", "TagAttribute"},
       "[Mark] var [Tag] X: Integer;"},
      {"only the first declaration", "[Mark] var A: Integer; X: Integer;", "", nullptr, {}, "X: Integer;"},
      {"before a plain declaration", "var [Mark] X: Integer;", "", nullptr, {"MarkAttribute"}, "[Mark] X: Integer;"},
      {"a class's var section", "type T = class [Mark] var X: Integer; end;", "", "T", {"MarkAttribute"},
       "[Mark] var X: Integer;"},
      {"a class's class var section", "type T = class [Mark] class var X: Integer; end;", "", "T",
       {"MarkAttribute"}, "[Mark] class var X: Integer;"},
      {"a class's const section", "type T = class [Mark] const X = 1; end;", "", "T", {"MarkAttribute"},
       "[Mark] const X = 1;"},
      {"a field", "type T = class [Mark] X: Integer; end;", "", "T", {"MarkAttribute"}, "[Mark] X: Integer;"},
      {"a property", "type T = class F: Integer; [Mark] property X: Integer read F; end;", "", "T", {"MarkAttribute"},
       "[Mark] property X: Integer read F;"},
      {"a routine", "[Mark] procedure X;", "", nullptr, {"MarkAttribute"}, "[Mark] procedure X;"},
      {"a method", "type T = class [Mark] class procedure X; end;", "", "T", {"MarkAttribute"},
       "[Mark] class procedure X;"},
      // A label section takes none: they go nowhere.
      {"before a label section", "", "[Mark] label L; var X: Integer;", nullptr, {}, "X: Integer;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::FrontEndDb db(test::default_options());
    auto run = parse_text(db, "U.pas", unit_text(marks + c.interface_part, c.implementation_part));
    EXPECT_TRUE(run.messages.empty()) << run.messages.front();
    types::Sym x;
    // X is a member of T in some rows and a symbol of the unit in the others, so it is fetched
    // from the matching table.
    if (c.type) {
      types::Ty ty = db.Sym_data(test::own_sym(db, run.parsed.unit, c.type)).ty;
      const auto* obj = db.Ty_data(ty).data.get<types::TyObject>();
      ASSERT_TRUE(obj);
      x = db.ObjectDef_data(obj->def).members.get("X", 0);
    } else {
      x = test::own_sym(db, run.parsed.unit, "X");
    }
    ASSERT_TRUE(x);
    std::vector<std::string> names;
    // An absent list leaves names empty, which is what the rows without attributes expect.
    if (const types::SymAttrs& attrs = db.Sym_attrs(x)) {
      // The order counts: the section's attribute comes first and the declaration's own after it,
      // as in MarkAttribute, TagAttribute.
      for (const types::Attribute& a : *attrs) names.emplace_back(db.Ty_data(a.ty).sym.name_text(db));
    }
    EXPECT_EQ(names, c.attributes);
    const std::string& text = db.SourceFile_text(source::SourceFile{1});
    const types::loc::UnitSourceMap& map = db.Unit_data(run.parsed.unit).decl_map;
    const types::loc::Span& span = map.get(map.find(x)->last);
    // Span positions count from kMainFileBase, so the base is taken off to get an index into the
    // text. A span from base + 40 to base + 62 gives substr(40, 22), the length of "[Mark] var X:
    // Integer;". The end is exclusive.
    EXPECT_EQ(text.substr(span.start.value - source::kMainFileBase, span.end.value - span.start.value),
              c.declaration);
  }
}

TEST(Attributes, NameFindsTheAttributeClassFirst) {
  struct Case {
    const char* decls;
    const char* found;  // the type the attribute on V names
  };
  // When both classes exist, [Foo] means FooAttribute, although Foo matches as written. The plain
  // name is used when the longer one is missing.
  const Case cases[] = {
      {"type FooAttribute = class end; Foo = class end;", "FooAttribute"},
      {"type Foo = class end;", "Foo"},
      {"type FooAttribute = class end;", "FooAttribute"},
  };
  for (const Case& c : cases) {
    // W has two attributes in one bracket, the second with a positional and a named argument. The
    // comma inside its parentheses must not split the list, so the count is 2.
    ParsedStructs u(std::string(c.decls) + " var [Foo] V: Integer; [Foo, Foo('x', Name = 1)] W: Integer;");
    ASSERT_TRUE(u.run.messages.empty()) << c.decls << ": " << u.messages();
    const auto& attrs = u.db.Sym_attrs(u.sym("V"));
    ASSERT_TRUE(attrs && attrs->size() == 1) << c.decls;
    EXPECT_EQ(attrs->front().ty, u.ty(c.found)) << c.decls;
    const auto& two = u.db.Sym_attrs(u.sym("W"));
    ASSERT_TRUE(two && two->size() == 2) << c.decls;
  }
}

TEST(Attributes, TakenByTheNextDeclarationOnly) {
  // The attribute is given to a record field, to a type and to a constant, each time directly
  // before the name.
  ParsedStructs u("type Foo = class end; TRec = record [Foo] A: Integer; B: Integer; end; [Foo] TNext = class end;"
           " const [Foo] C = 1;");
  ASSERT_TRUE(u.run.messages.empty()) << u.messages();
  EXPECT_TRUE(u.db.Sym_attrs(u.member("TRec", "A")).has_value());
  // A has used up the attribute, so nothing is left for the field after it.
  EXPECT_FALSE(u.db.Sym_attrs(u.member("TRec", "B")).has_value());
  EXPECT_TRUE(u.db.Sym_attrs(u.sym("TNext")).has_value());
  EXPECT_TRUE(u.db.Sym_attrs(u.sym("C")).has_value());
  // Foo is declared before the first bracket and must not pick up an attribute that comes later.
  EXPECT_FALSE(u.db.Sym_attrs(u.sym("Foo")).has_value());
}

}  // namespace
}  // namespace parser
