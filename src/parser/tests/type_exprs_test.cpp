/*
 * Parses short Pascal declarations and checks the types, symbols, sizes and messages they leave
 * behind. Most tests go through one fixture that wraps the text in a unit, parses it into its own
 * database and then looks results up by name. The parse must be finished, and its messages looked
 * at, before the types are read, because the lookups assume that a name was declared. The last
 * test drives a parser by hand instead: it reads the same field type by two routes, each over a
 * fresh database, and compares everything the two leave.
 */
#include <gtest/gtest.h>

#include <climits>

#include "parser/decls.h"
#include "parser/tests/test_support.h"
#include "parser/type_exprs.h"
#include "parser/type_names.h"
#include "sema/scope.h"
#include "sema/type_size.h"
#include "types/display.h"
#include "types/unit.h"

namespace parser {
namespace {

using test::parse_text;
using types::TyTag;

using test::unit_text;

// A unit parsed from its interface text, with lookups of its own symbols.
struct ParsedTypes {
  // Must outlive every handle taken from the run: units, symbols and types are small handles that
  // mean something only when looked up in this database.
  testing::FrontEndDb db{test::default_options()};
  test::Run run;
  // Messages are kept, not checked, so a test that expects a clean parse has to look at
  // run.messages itself.
  explicit ParsedTypes(const std::string& interface_part) { run = parse_text(db, "U.pas", unit_text(interface_part)); }
  // Searches only the unit's own table, with the arity as part of the key: a generic type is not
  // found with the default 0. An unknown name gives an empty Sym, which tests also use to prove
  // that a name did not leak into the unit.
  types::Sym sym(std::string_view name, std::uint8_t arity = 0) {
    return db.Unit_data(run.parsed.unit).symbols.get(name, arity);
  }
  // For a type name this is the type itself, for a variable or constant the type it was declared
  // with. A missing symbol gives an empty Ty.
  types::Ty ty(std::string_view name) {
    types::Sym s = sym(name);
    return s ? db.Sym_data(s).ty : types::Ty{};
  }
  // The name must exist and have a type, since the result of ty() goes on to Ty_data without a
  // test.
  const types::TyData& data(std::string_view name) { return db.Ty_data(ty(name)).data; }
  // Throws when the type has another form, so that a wrong parse fails with the name in the
  // message and not by reading through a null pointer.
  const types::TyOrdinal& ord(std::string_view name) {
    const auto* o = data(name).get<types::TyOrdinal>();
    if (!o) throw std::runtime_error(std::string(name) + " is not ordinal");
    return *o;
  }
  // Finds the type as the System unit declares it, so a test can compare handles and prove that a
  // name led to that very type, not to a copy that looks alike.
  types::Ty system_ty(std::string_view name) {
    sema::SemaState state = testing::new_state(db, run.parsed.unit, false);
    types::Sym s = db.Unit_data(sema::system_unit(state)).symbols.get(name, 0);
    return s ? db.Sym_data(s).ty : types::Ty{};
  }
  // Sizes are for Win32, where a pointer takes 4 bytes; the expected numbers of the size test
  // depend on that.
  std::optional<std::uint64_t> size(types::Ty t) {
    return sema::ty::type_size(db, options::Platform::Win32, t);
  }
};

TEST(TypeExpressions, SubrangesAndNamesAreToldApart) {
  struct Case {
    const char* decl;
    // Both bounds are inclusive. 64 signed bits are needed for the case that spans all of Int64.
    std::int64_t low, high;
    types::OrdClass cls;
  };
  // Bounds are whole constant expressions, folded before they are stored: 1 + 1..2 * 5 becomes
  // 2..10, and High(ShortInt) - 1..High(Word) div 2 becomes 127 - 1 = 126 up to 65535 div 2 =
  // 32767. A bare Succ as the lower bound leaves 0..0 and no message.
  const Case cases[] = {
      {"T = Low(Integer)..High(Integer);", INT32_MIN, INT32_MAX, types::OrdClass::Int},
      {"T = '0'..'9';", '0', '9', types::OrdClass::WChar},
      {"T = -5..5;", -5, 5, types::OrdClass::Int},
      {"T = 1 + 1..2 * 5;", 2, 10, types::OrdClass::Int},
      {"T = Succ..5;", 0, 0, types::OrdClass::Int},
      {"T = Low(Byte)..High(Byte);", 0, 255, types::OrdClass::Int},
      {"T = Low(Boolean)..High(Boolean);", 0, 1, types::OrdClass::Bool},
      {"T = Low(Int64)..High(Int64);", INT64_MIN, INT64_MAX, types::OrdClass::Int},
      {"T = High(ShortInt) - 1..High(Word) div 2;", 126, 32767, types::OrdClass::Int},
  };
  for (const Case& c : cases) {
    ParsedTypes u(std::string("type ") + c.decl);
    // The operands after << are evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(u.run.messages.empty()) << c.decl << ": " << u.run.messages.front();
    // Stops the test here if T is no ordinal, before ord() would throw.
    ASSERT_EQ(u.data("T").tag(), TyTag::Ordinal) << c.decl;
    EXPECT_EQ(u.ord("T").low, c.low) << c.decl;
    EXPECT_EQ(u.ord("T").high, c.high) << c.decl;
    EXPECT_EQ(u.ord("T").cls, c.cls) << c.decl;
  }
  // Low and High of an enumeration, a subrange and a static array's index.
  ParsedTypes bounds(
      "type TE = (e0, e1, e2, e3); TS = e1..e2; TA = array[3..7] of Byte;"
      " T1 = Low(TE)..High(TE); T2 = Low(TS)..High(TS); T3 = Low(TA)..High(TA);");
  // The bounds come from the named type: TE has ordinals 0 to 3, TS covers 1..2, and for the array
  // TA it is the index 3..7 that counts, not the Byte element.
  ASSERT_TRUE(bounds.run.messages.empty()) << bounds.run.messages.front();
  EXPECT_EQ(bounds.ord("T1").high, 3);
  // A range over an enumeration keeps pointing at the definition it was cut from, so its values
  // still belong to TE and are not plain numbers.
  EXPECT_EQ(bounds.ord("T1").enum_def, bounds.ord("TE").enum_def);
  EXPECT_EQ(bounds.ord("T2").high, 2);
  EXPECT_EQ(bounds.ord("T3").low, 3);
  EXPECT_EQ(bounds.ord("T3").high, 7);
  // A dotted name is a type name unless ".." or "(" follows the run.
  ParsedTypes u("type TAlias = System.Integer; TEnum = (A, B, C); TSub = TEnum.B..C; TSub2 = A + 1 .. 10;");
  // An alias makes no new type: the qualified name leads to the same handle that System holds.
  EXPECT_EQ(u.ty("TAlias"), u.system_ty("Integer"));
  EXPECT_EQ(u.ord("TSub").low, 1);
  EXPECT_EQ(u.ord("TSub").high, 2);
  // Here low is 1 while sub stays 0, so the two fields must not be taken for one another in a
  // subrange.
  EXPECT_EQ(u.ord("TSub").sub, 0);
  EXPECT_EQ(u.ord("TSub").enum_def, u.ord("TEnum").enum_def);
  // TSub2 begins with A followed by "+", which is neither of the two tokens that make a run an
  // expression. A is therefore taken as a complete type name, and the parser wants the semicolon
  // where it finds "+".
  ASSERT_EQ(u.run.messages.size(), 1u);
  EXPECT_TRUE(u.run.messages[0].starts_with("E2029 'Semicolon' expected but '+' found")) << u.run.messages[0];
}

// A subrange that ends the type of a typed constant or an initialised
// variable ends before the "=" that starts the value, however the type
// nests it; the declarations after it are read.
TEST(TypeExpressions, ASubrangeThatEndsATypeBeforeAValueStopsBeforeTheValue) {
  struct Case {
    const char* decl;
    const char* name;
    const char* shown;  // the declaration as displayed
  };
  // Were "=" read as a comparison, 31 = 5 would become the upper bound of the first case and its
  // value would be lost. The cases place the subrange directly, under a set, under an array and
  // under a set within an array. Bounds that are expressions are shown folded: High(Byte) - 1
  // appears as 254 and fxMax as 7.
  const Case cases[] = {
      {"const Small: 0..31 = 5;", "Small", "const Small: 0..31"},
      {"const fxMax = 7; fxValid: set of 0..fxMax = [0..5];", "fxValid", "const fxValid: set of 0..7"},
      {"const D2D: array [0..9] of 1..3 = (3, 1, 2, 2, 2, 3, 3, 3, 3, 3);", "D2D",
       "const D2D: array[0..9] of 1..3"},
      {"const NOTTOQUOTE: array[Boolean] of set of 0..31 = ([0..31], [1]);", "NOTTOQUOTE",
       "const NOTTOQUOTE: array[Boolean] of set of 0..31"},
      {"var V: 1..3 = 2;", "V", "var V: 1..3"},
      {"const Neg: -5..-1 = -2;", "Neg", "const Neg: -5..-1"},
      {"const Letter: 'a'..'z' = 'q';", "Letter", "const Letter: 'a'..'z'"},
      {"const Top: Low(Byte)..High(Byte) - 1 = 3;", "Top", "const Top: 0..254"},
      {"type TE = (eA, eB, eC); const E: eA..eC = eB;", "E", "const E: eA..eC"},
      {"type TE = (eA, eB, eC); var Marks: set of eA..eC = [eB];", "Marks", "var Marks: set of eA..eC"},
  };
  for (const Case& c : cases) {
    // The added declaration opens a section of its own, so it also fits after a var or type
    // section. It is found only if the value before it was read up to its semicolon.
    ParsedTypes u(std::string(c.decl) + " const After = 1;");
    EXPECT_TRUE(u.run.messages.empty()) << c.decl << ": " << u.run.messages.front();
    types::Sym sym = u.sym(c.name);
    ASSERT_TRUE(sym) << c.decl;
    // The expected text ends with the type, so a bound that had swallowed part of the value would
    // show up as a different range.
    EXPECT_EQ(types::fmt::format_sym_decl_for_db(u.db, sym, u.ty(c.name),
                                                 types::fmt::kShowKeyword | types::fmt::kShowName |
                                                     types::fmt::kShowTail)
                  .view(),
              c.shown)
        << c.decl;
    EXPECT_TRUE(u.sym("After")) << c.decl;
  }
  // In a routine: a local typed constant and an inline one.
  auto run = parse_text("U.pas", unit_text("", "procedure R; const K: 0..9 = 4; begin const C: 1..3 = 2; end;"),
                        test::tree_cursor());
  // One constant stands before begin and the other among the statements, so both places where a
  // routine can declare a typed constant have to stop before the value.
  EXPECT_TRUE(run.messages.empty()) << run.messages.front();
}

TEST(TypeExpressions, ConstructedForms) {
  ParsedTypes u(
      "type TS = set of Byte; TA = array[0..9] of Byte; TM = array[Boolean, 1..2] of Char;"
      " TD = array of Integer; TP = ^Integer; TF = file of Integer; TU = file; TSS = string[20];"
      " TLong = string[300]; TStr = string; TDist = type Integer; TCP = type AnsiString(1252);"
      " TC = class end; TCC = class of TC; TT = type of TC; TRef = reference to procedure(A: Integer);");
  ASSERT_TRUE(u.run.messages.empty()) << u.run.messages.front();
  EXPECT_EQ(u.data("TS").tag(), TyTag::Set);
  const auto& ta = *u.data("TA").get<types::TyArray>();
  // The index is a type of its own, not a pair of numbers: 0..9 is an ordinal whose high is 9.
  EXPECT_EQ(u.db.Ty_data(ta.index).data.get<types::TyOrdinal>()->high, 9);
  // array[A, B] of T is array[A] of array[B] of T, the outer one the symbol's.
  const auto& tm = *u.data("TM").get<types::TyArray>();
  // Boolean is an index given by name, so the handle is resolved before its data is read. The
  // range 1..2 is written in place and is read directly below.
  EXPECT_EQ(u.db.Ty_data(tm.index.resolve(u.db)).data.get<types::TyOrdinal>()->cls, types::OrdClass::Bool);
  const auto* inner = u.db.Ty_data(tm.element).data.get<types::TyArray>();
  ASSERT_TRUE(inner);
  EXPECT_EQ(u.db.Ty_data(inner->index).data.get<types::TyOrdinal>()->high, 2);
  // The inner array has no name in the source, so it carries no symbol; only the outer one is tied
  // to TM.
  EXPECT_FALSE(u.db.Ty_data(tm.element).sym);
  EXPECT_EQ(u.db.Ty_data(u.ty("TM")).sym, u.sym("TM"));
  // A dynamic array is an array type with an empty index, so code that reads the index has to test
  // it first.
  EXPECT_FALSE(u.data("TD").get<types::TyArray>()->index);
  EXPECT_EQ(u.data("TP").tag(), TyTag::Pointer);
  EXPECT_EQ(u.data("TF").tag(), TyTag::File);
  sema::SemaState state = testing::new_state(u.db, u.run.parsed.unit, false);
  // A file without an element type makes nothing new: TU is the built-in file type itself, unlike
  // TF, which gets a type with the File tag.
  EXPECT_EQ(u.ty("TU"), sema::builtins_of::file(state));
  EXPECT_EQ(u.data("TSS").get<types::TyString>()->max_length, 20);
  // A short string holds at most 255 characters. string[300] is accepted without a message, but
  // its length is kept as 0, whereas string[20] keeps its 20.
  EXPECT_EQ(u.data("TLong").get<types::TyString>()->max_length, 0);
  EXPECT_EQ(u.data("TStr").tag(), TyTag::String);
  EXPECT_EQ(u.data("TCP").get<types::TyString>()->code_page, 1252);
  EXPECT_EQ(u.data("TCP").get<types::TyString>()->kind, types::StringKind::Ansi);
  // A distinct type is a copy: the same data under a new id.
  EXPECT_NE(u.ty("TDist"), u.db.Sym_data(u.sym("TA")).ty);
  EXPECT_EQ(u.data("TDist").tag(), TyTag::Ordinal);
  EXPECT_EQ(u.data("TDist").get<types::TyOrdinal>()->high, INT32_MAX);
  // "class of" and "type of" give the same form here: a class reference whose instance is the
  // handle of TC.
  EXPECT_EQ(u.data("TCC").get<types::TyClassRef>()->instance, u.ty("TC"));
  EXPECT_EQ(u.data("TT").get<types::TyClassRef>()->instance, u.ty("TC"));
  // A method reference is an interface with one Invoke method.
  const types::ObjectDefData& ref = u.db.ObjectDef_data(u.data("TRef").get<types::TyObject>()->def);
  EXPECT_EQ(ref.kind, types::ObjectKind::Interface);
  EXPECT_TRUE(ref.has_flag(types::ObjectFlag::Reference));
  ASSERT_EQ(ref.members.size(), 1u);
  types::Sym invoke = ref.members.get("Invoke", 0);
  ASSERT_TRUE(invoke);
  EXPECT_EQ(u.db.Ty_data(u.db.Sym_data(invoke).ty).data.tag(), TyTag::Proc);
  // The source names no ancestor for a method reference, yet the interface made for it has one.
  EXPECT_TRUE(ref.ancestor);
}

// Procedural types and method references read a whole routine heading.
TEST(TypeExpressions, ProceduralHeadingsCarryTheirParameters) {
  struct Case {
    const char* decl;
    std::vector<std::pair<std::string, std::string>> params;  // name, type
    // Compared with the displayed result type; a procedure has no result type, which the check
    // below turns into the same empty string.
    const char* result;                                     // "" for none
    bool of_object;
    types::CallingConvention convention;
    bool reference;
  };
  using CC = types::CallingConvention;
  // Directives may follow a semicolon, as in "of object; stdcall;", and still belong to the type.
  // Without one the convention is Register. The semicolon inside a parameter list must not end the
  // declaration either.
  const Case cases[] = {
      {"T = procedure(A: Integer; const B: string);", {{"A", "Integer"}, {"B", "string"}}, "", false, CC::Register,
       false},
      {"T = function(X: Byte): Boolean of object;", {{"X", "Byte"}}, "Boolean", true, CC::Register, false},
      {"T = procedure(A: Integer) of object; stdcall;", {{"A", "Integer"}}, "", true, CC::Stdcall, false},
      {"T = function: Integer; cdecl;", {}, "Integer", false, CC::Cdecl, false},
      {"T = reference to procedure(A: Integer);", {{"A", "Integer"}}, "", false, CC::Register, true},
      {"T = reference to function(const S: string; var N: Integer): Char;", {{"S", "string"}, {"N", "Integer"}},
       "Char", false, CC::Register, true},
  };
  for (const Case& c : cases) {
    // TNext proves that the search for directives after the semicolon stops at the first word that
    // is none.
    ParsedTypes u(std::string("type ") + c.decl + " TNext = Integer;");
    EXPECT_TRUE(u.run.messages.empty()) << c.decl << ": " << u.run.messages.front();
    types::Ty proc = u.ty("T");
    // The type T of a method reference is an interface, so the signature to check is that of its
    // Invoke method; from here on both kinds are handled alike.
    if (c.reference) {
      ASSERT_EQ(u.data("T").tag(), TyTag::Object) << c.decl;
      const types::ObjectDefData& ref = u.db.ObjectDef_data(u.data("T").get<types::TyObject>()->def);
      types::Sym invoke = ref.members.get("Invoke", 0);
      ASSERT_TRUE(invoke) << c.decl;
      proc = u.db.Sym_data(invoke).ty;
    }
    // Gives null both for a missing type and for one that is not procedural, so the single check
    // below covers both.
    const auto* sig = proc ? u.db.Ty_data(proc).data.get<types::TyProc>() : nullptr;
    ASSERT_TRUE(sig) << c.decl;
    const types::ProcDefData& def = u.db.ProcDef_data(sig->def);
    // Ends the test on a different count, because the loop indexes both lists with the same i.
    ASSERT_EQ(def.params.size(), c.params.size()) << c.decl;
    for (std::size_t i = 0; i < c.params.size(); ++i) {
      EXPECT_EQ(def.params[i].name_text(u.db), c.params[i].first) << c.decl;
      EXPECT_EQ(types::fmt::display_ty_text(u.db, u.db.Sym_data(def.params[i]).ty), c.params[i].second) << c.decl;
    }
    EXPECT_EQ(def.result ? types::fmt::display_ty_text(u.db, def.result) : std::string(), c.result) << c.decl;
    EXPECT_EQ(def.has_flag(types::RoutineFlag::OfObject), c.of_object) << c.decl;
    EXPECT_EQ(def.calling_convention, c.convention) << c.decl;
    EXPECT_TRUE(u.sym("TNext")) << c.decl;
  }
  // A variable's procedural type has a signature too; its parameters are no unit names.
  ParsedTypes var("var P: procedure(Sender: TObject; Count: Integer) of object; Q: Integer;");
  // The names of the parameters must stay out of the unit's table, while Q, declared after "of
  // object;", must be in it.
  ASSERT_TRUE(var.run.messages.empty()) << var.run.messages.front();
  const auto* sig = var.data("P").get<types::TyProc>();
  ASSERT_TRUE(sig);
  EXPECT_EQ(var.db.ProcDef_data(sig->def).params.size(), 2u);
  EXPECT_FALSE(var.sym("Sender"));
  EXPECT_TRUE(var.sym("Q"));
}

TEST(TypeExpressions, SizesOfConstructedTypes) {
  struct Case {
    const char* decl;
    std::optional<std::uint64_t> size;
  };
  // Static arrays multiply: 3 * 2 elements of 4 bytes make 24, and Boolean gives 2 elements of 2
  // bytes. A dynamic array is just a pointer. Sets take a bit for each value: 0..20 needs 21 bits,
  // so 3 bytes, and is rounded up to 4, while the 40 bits of 0..39 stay at 5. An array over all of
  // Int64 would need 2^64 elements of 8 bytes, which no 64-bit size can hold, so there is no size.
  const Case cases[] = {
      {"T = array[0..9] of Byte;", 10},
      {"T = array[1..3, 0..1] of Integer;", 24},
      {"T = array[Boolean] of Word;", 4},
      {"T = array of Int64;", 4},
      {"T = set of 0..7;", 1},
      {"T = set of 0..15;", 2},
      {"T = set of 0..20;", 4},
      {"T = set of 0..39;", 5},
      {"T = set of Byte;", 32},
      {"T = set of (a, b, c);", 1},
      {"T = set of Char;", 4},
      {"T = array[Int64] of Int64;", std::nullopt},
  };
  for (const Case& c : cases) {
    ParsedTypes u(std::string("type ") + c.decl);
    EXPECT_TRUE(u.run.messages.empty()) << c.decl << ": " << u.run.messages.front();
    EXPECT_EQ(u.size(u.ty("T")), c.size) << c.decl;
  }
}

TEST(TypeExpressions, PackedOnlyBeforeStructuredForms) {
  struct Case {
    const char* decl;
    bool error;
  };
  const Case cases[] = {
      {"T = packed string;", true},        {"T = packed (a, b);", true},
      {"T = packed Integer;", true},       {"T = packed ^Integer;", true},
      {"T = packed array[0..3] of Byte;", false}, {"T = packed record end;", false},
      {"T = packed set of Byte;", false},  {"T = packed file of Byte;", false},
      {"T = packed class end;", false},
  };
  for (const Case& c : cases) {
    ParsedTypes u(std::string("type ") + c.decl);
    std::vector<std::string> expected;
    if (c.error) expected.push_back("E2006 PACKED not allowed here");
    // Compares the whole list: the misplaced word gives exactly one message, and the type after it
    // is still read without a further complaint.
    EXPECT_EQ(u.run.messages, expected) << c.decl;
  }
  ParsedTypes u("type T = packed string;");
  ASSERT_EQ(u.run.diagnostics.size(), 1u);
  // Six columns are the length of "packed", so the message marks the keyword alone and not the
  // type that follows.
  EXPECT_EQ(u.run.diagnostics[0].range.end_column - u.run.diagnostics[0].range.start_column, 6u);
}

TEST(TypeExpressions, PointerTargetDeclaredLaterInTheSection) {
  // TNode is declared after its pointer but in the same type section. TLate comes after a second
  // "type" keyword, which ends the section that PLater belongs to.
  ParsedTypes u("type PNode = ^TNode; TNode = record end; PObj = ^System.TObject; PInt = ^Integer;"
           " type PLater = ^TLate; type TLate = record end;");
  ASSERT_TRUE(u.run.messages.empty()) << u.run.messages.front();
  // Equal handles show that the target was filled in with the real TNode once the section had
  // declared it.
  EXPECT_EQ(u.data("PNode").get<types::TyPointer>()->target, u.ty("TNode"));
  EXPECT_EQ(u.db.Ty_data(u.ty("TNode")).data.tag(), TyTag::Object);
  EXPECT_EQ(u.data("PInt").get<types::TyPointer>()->target.resolve(u.db).data(u.db).tag(), TyTag::Ordinal);
  // Past its own section the name stays a placeholder resolved by name.
  types::Ty later = u.data("PLater").get<types::TyPointer>()->target;
  // A name still unknown when its section ends is kept as a generic instance without arguments.
  // Code that switches on the tag has to expect this form for plain names too.
  EXPECT_EQ(u.db.Ty_data(later).data.tag(), TyTag::GenericInstance);
  EXPECT_EQ(types::fmt::display_ty_text(u.db, later), "TLate");
}

TEST(TypeExpressions, EnumerationOrdinalsAndScoping) {
  ParsedTypes u("type TE = (a = 5, b, c = 1, d); TCh = (x = 'A', y); TColor = (Red, Green, );");
  ASSERT_TRUE(u.run.messages.empty()) << u.run.messages.front();
  // A member without a value follows the one before it: a = 5 gives b = 6, and c = 1 starts again
  // so that d = 2. 'A' counts by its character code, 65, which makes y 66.
  const std::pair<const char*, std::int32_t> values[] = {{"a", 5}, {"b", 6}, {"c", 1}, {"d", 2}, {"x", 65}, {"y", 66}};
  for (auto [name, value] : values) {
    types::Sym s = u.sym(name);
    ASSERT_TRUE(s) << name;
    const auto* c = std::get_if<types::SymConstant>(&u.db.Sym_data(s).kind.v);
    ASSERT_TRUE(c) << name;
    EXPECT_EQ(c->value, types::ConstValue::integer(value)) << name;
    // Members of an unscoped enumeration are also entered in the unit's table; this flag marks
    // those entries.
    EXPECT_TRUE(u.db.Sym_data(s).flags.has(types::SymFlag::EnumAlias)) << name;
  }
  // An enumeration runs from its lowest ordinal to its highest.
  EXPECT_EQ(u.ord("TE").low, 1);
  EXPECT_EQ(u.ord("TE").high, 6);
  EXPECT_EQ(u.ord("TE").sub, 1);
  // The comma after Green adds no member: Red is 0 and Green, the last, is 1.
  EXPECT_EQ(u.ord("TColor").high, 1);

  // The switch counts where each enumeration is declared: TColor is read while it is on and TKind
  // after it is off again, so only kOne reaches the unit's table.
  ParsedTypes scoped("{$SCOPEDENUMS ON} type TColor = (Red, Green); {$SCOPEDENUMS OFF} TKind = (kOne);");
  ASSERT_TRUE(scoped.run.messages.empty()) << scoped.run.messages.front();
  EXPECT_FALSE(scoped.sym("Red"));
  EXPECT_TRUE(scoped.sym("kOne"));
  types::Ty color = scoped.ty("TColor");
  types::EnumDef def = scoped.ord("TColor").enum_def;
  // Scoped members are not lost: they are found in the table of the enumeration itself.
  EXPECT_TRUE(scoped.db.EnumDef_data(def).members.get("Green", 0));
  EXPECT_EQ(scoped.db.EnumDef_data(def).scoping, types::EnumScoping::Scoped);
  EXPECT_TRUE(color);

  ParsedTypes twice("type TA = (x, y); TB = (y, z);");
  // Only y occurs in both enumerations, and the second one is reported once; x and z give no
  // message.
  EXPECT_EQ(twice.run.messages, std::vector<std::string>{"E2004 Identifier redeclared 'y'"});
}

TEST(TypeExpressions, ErrorsKeepTheSymbolTyped) {
  struct Case {
    const char* text;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"type T = 1.5;", {"E2029 Type expected but real constant found"}},
      // An object type outside a type declaration: no diagnostic of its own.
      {"var V: class end;", {"E2029 'Semicolon' expected but 'class' found"}},
      {"type T = array[0..1 of Byte;", {"E2029 'CloseBracket' expected but 'of' found"}},
      {"type T = set Byte;", {"E2029 'Of' expected but identifier 'Byte' found"}},
      {"type TRef = reference to Integer;", {"E2122 PROCEDURE or FUNCTION expected"}},
  };
  for (const Case& c : cases) {
    ParsedTypes u(c.text);
    ASSERT_FALSE(u.run.messages.empty()) << c.text;
    // Only the first message is compared, since one syntax error may lead to others further on.
    EXPECT_EQ(u.run.messages.front(), c.messages.front()) << c.text;
    // The declared name is V for a var text, TRef where that name occurs, and T otherwise. A case
    // that declares another name needs a branch here.
    types::Sym s = u.sym(std::string_view(c.text).starts_with("var") ? "V" : (std::string_view(c.text).find("TRef") != std::string_view::npos ? "TRef" : "T"));
    ASSERT_TRUE(s) << c.text;
    // Even after a failed read the symbol is given some type, so later uses of the name do not
    // meet an empty one.
    EXPECT_TRUE(u.db.Sym_data(s).ty) << c.text;
  }
}

// What reading «: T;» at a field's site leaves: the type, the tree, the
// diagnostics, where the parse stands, whether code insight stopped and what
// it found.
struct FieldTypeRead {
  // Kept as text because the two reads use separate databases, whose type handles cannot be
  // compared with each other.
  std::string type;
  // Has a value only when the parse builds a tree.
  std::optional<syntax::TreeBuilder> tree;
  std::vector<std::string> messages;
  ParserToken current;
  int nesting = 0;
  bool stopped = false;
  sema::KibitzContext insight;
  friend bool operator==(const FieldTypeRead&, const FieldTypeRead&) = default;
};

// Types to name, then `text` ("F: T;") where the field's type is read.
std::string field_source(const std::string& text) {
  // No colon may appear before the inserted text: the reader skips to the first colon token and
  // the test searches for the first ':' character, and both must land on the one after F.
  return "type TX = record type TInner = Byte; end; TList<T> = class end; TE = (A, B); begin " + text + " end.";
}

// `general`: the annotation read through parse_type, as parse_type_annotation
// read every type at this site before the short route.
FieldTypeRead read_field_type(const std::string& text, ParseCursor cursor, bool general) {
  // Each call has its own database, so nothing that one route enters or resolves can help the
  // other.
  testing::FrontEndDb db(test::default_options());
  testing::DiagnosticList list;
  Parser p = testing::parser_over(db, "U.pas", field_source(text), cursor);
  // Set before the first declaration is read, so messages from the type section are collected as
  // well.
  p.sema.observer = &list;
  // Declares TX, TList and TE, so that the field's type can name them, and ends at "begin"; the
  // loop below then moves on to the colon.
  parse_declaration_sections(p, sema::KibitzSite::Interface);
  while (!at(p, TokenKind::Colon) && !at(p, TokenKind::EndOfFile)) bump(p);
  FieldTypeRead read;
  KibitzTypeSite site = KibitzTypeSite::of(KibitzTypeSite::Tag::Type);
  types::Ty ty;
  try {
    // The long route spells out what an annotation consists of: a node around it, the colon, a
    // completion stop if the cursor is right there, then the type. The stop must come before
    // parse_type so that it is raised for this site.
    if (general) {
      Checkpoint node = open_node(p, syntax::NodeKind::TypeAnnotation);
      expect_token(p, TokenKind::Colon);
      if (at(p, TokenKind::Kibitz)) completion_stop_at(p, site.completion());
      ty = parse_type(p, site);
      close_node(p, node);
    } else {
      ty = parse_type_annotation(p, site);
    }
  } catch (const sema::KibitzStop&) {
    // A stop leaves by exception, so ty stays empty and the type text too. The parser was made
    // outside the try block, and its state is still read below.
    read.stopped = true;
  }
  if (ty) {
    const types::TyRecord& record = db.Ty_data(ty);
    // The tag is put before the text because two types of different form can be displayed alike,
    // as an unresolved name and a declared one are.
    read.type = std::to_string(static_cast<int>(record.data.tag())) + " " + types::fmt::display_ty_text(db, ty);
    if (const auto* g = record.data.get<types::TyGenericInstance>()) read.type += " " + std::string(g->name.text(db));
  }
  // Copied, since the parser ends with this function.
  if (p.tree) read.tree = *p.tree;
  read.messages = list.messages();
  read.current = p.current;
  read.nesting = p.nesting;
  read.insight = p.sema.code_insight;
  return read;
}

// A field's type that a name or "string" begins takes the route of a
// parameter's type: everything it leaves is what parse_type leaves, in a
// tree-building parse and with the cursor on the type.
TEST(TypeExprs, AFieldTypeReadByTheShortRouteIsReadAsByParseType) {
  // Besides plain names the list holds words that turn out to begin a subrange, as in TE..B, names
  // that do not exist, a type cut off by the end or left out, and Byte with a range that
  // conditional compilation may remove. There the token after the first word decides, so a short
  // route could go wrong.
  const char* const texts[] = {
      "F: Integer;",
      "F: TX;",
      "F: tx ;",
      "F: TE {note};",
      "F: TX.TInner;",
      "F: TX.TMissing;",
      "F: TList<TX>;",
      "F: TE..B;",
      "F: A..B;",
      "F: Integer ;",
      "F: Integer {note};",
      "F: TMissing;",
      "F: System.Integer;",
      "F: System.TMissing;",
      "F: TList<Integer>;",
      "F: TList<System.Byte, string>.TInner;",
      "F: string;",
      "F: string[10];",
      "F: string deprecated;",
      "F: file;",
      "F: array of Byte;",
      "F: packed array[0..1] of Byte;",
      "F: set of Byte;",
      "F: ^Integer;",
      "F: 1..5;",
      "F: Low(Byte)..High(Byte);",
      "F: System.A..B;",
      "F: Byte{$IFDEF NEVER}..5{$ENDIF};",
      "F: reference;",
      "F: record G: Byte; end;",
      "F: procedure(A: Integer);",
      "F: Integer",
      "F: ;",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    std::string source = field_source(text);
    // Steps over the colon and the blank. In "F: Integer;" the three offsets are at I, at n and
    // just past r. In "F: ^Integer;" no word starts there, so the first and the last offset
    // coincide.
    std::size_t type_at = source.find(':') + 2;
    // On the type's first word, inside it and at its end, for each kind of run.
    std::size_t word_end = type_at;
    while (word_end < source.size() && std::isalnum(static_cast<unsigned char>(source[word_end]))) ++word_end;
    for (const ParseCursor& cursor : test::runs_at({type_at, type_at + 1, word_end})) {
      SCOPED_TRACE(std::to_string(cursor.offset) + " mode " + std::to_string(cursor.mode));
      // The long route supplies the expected values, so the test needs no table of results and
      // holds for new texts as they are added.
      FieldTypeRead general = read_field_type(text, cursor, true);
      FieldTypeRead read = read_field_type(text, cursor, false);
      EXPECT_EQ(read.type, general.type);
      EXPECT_EQ(read.tree, general.tree);
      EXPECT_EQ(read.messages, general.messages);
      EXPECT_EQ(read.current, general.current);
      EXPECT_EQ(read.nesting, general.nesting);
      EXPECT_EQ(read.stopped, general.stopped);
      EXPECT_TRUE(read.insight == general.insight);
    }
  }
}

}  // namespace
}  // namespace parser
