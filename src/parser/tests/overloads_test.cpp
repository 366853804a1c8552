// Which declaration go to definition reaches from a call: the overload the
// compiler picks. Each case is a unit whose text marks the cursor with "|"
// (right after the name asked about) and the expected declaration with
// "{*}" before its name; a case without "{*}" expects no target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/tests/test_support.h"
#include "types/unit.h"

namespace parser {
namespace {

using sema::KibitzMode;

// One row of a test table: a label for the failure message and a marked source. The label is kept
// as a bare pointer, so it has to outlive the table; the string literals used in this suite do.
struct Target {
  const char* name;
  std::string text;
};

// A source split into what the parser gets and what the test expects. The bar is taken out, but
// "{*}" stays in the text, because it is an ordinary Pascal comment that the parser skips. Offsets
// into `text` are therefore the offsets the parser works with.
struct Marked {
  std::string text;
  std::uint32_t cursor = 0;
  // Stays -1 without a mark, which is also what definition_offset returns when no symbol was
  // found, so a plain comparison covers the cases that expect no target.
  std::int64_t expected = -1;  // the expected declaration's name offset
};

// Takes the cursor and the expected offset out of a marked source. For "{*}F; F|;" the bar is at
// 7, so the text becomes "{*}F; F;" with the cursor at 7, right behind the second F; the mark is
// at 0 and the expected name at 3.
Marked marked(const std::string& source) {
  Marked out;
  std::size_t bar = source.find('|');
  // A table entry without a bar is a mistake in the test itself, so it is reported here and not
  // left to show up as a wrong target.
  EXPECT_NE(bar, std::string::npos);
  out.text = source.substr(0, bar) + source.substr(bar + 1);
  out.cursor = static_cast<std::uint32_t>(bar);
  // The mark is looked for after the bar has been cut out, so that its offset is right whether it
  // stands before or behind the cursor. The first mark is the one that counts, so a source should
  // hold a single one.
  std::size_t star = out.text.find("{*}");
  if (star != std::string::npos) {
    // Steps over the three characters of the mark and any blanks behind it, to land on the first
    // character of the name.
    std::size_t name = out.text.find_first_not_of(' ', star + 3);
    out.expected = static_cast<std::int64_t>(name);
  }
  return out;
}

// The name offset of the first declaration of the definition's target; -1
// for none, -2 for a target outside the main file.
std::int64_t definition_offset(const std::string& source, std::string* note) {
  // The parse runs in Definition mode with the cursor right behind the name. The database is new
  // for this source, so nothing declared by an earlier case can be reached.
  Marked m = marked(source);
  testing::FrontEndDb db(test::default_options());
  test::Run run = test::parse_text(db, "U.pas", m.text, test::cursor_at(m.cursor, KibitzMode::Definition));
  // A parse that leaves no code-insight record gets a value of its own. With -1 here, a case that
  // expects no target would pass even if the cursor had not been noticed at all.
  if (!run.parsed.kibitz) return -3;
  types::Sym sym = run.parsed.kibitz->context.sym;
  // The cursor was noticed but no declaration was settled on, as for an ambiguous call. This is
  // the result that a source without a mark asks for.
  if (!sym) return -1;
  *note = std::string(sym.name_text(db));
  // The declaration map belongs to the parsed unit, so a symbol declared elsewhere has no usable
  // entry in it and ends as -2.
  const types::loc::UnitSourceMap& decls = db.Unit_data(run.parsed.unit).decl_map;
  const types::loc::DeclEntry* entry = decls.find(sym);
  if (!entry || !entry->last) return -2;
  // A routine with a heading in the interface part and a body in the implementation part has more
  // than one declaration; the earlier one is compared, so such cases put their mark on the
  // interface heading. Where no first one is recorded, the last one stands in for it.
  std::uint32_t first = entry->first ? entry->first : entry->last;
  // Source positions are counted from the base of the main file; taking the base off gives an
  // offset that can be compared with the one from marked().
  return static_cast<std::int64_t>(decls.get(first).name_start.value) - source::kMainFileBase;
}

// Runs a table of cases. Failures are recorded with EXPECT_EQ, so one wrong target does not hide
// the rows behind it. The source is split a second time here, since definition_offset gives back
// the offset alone and not the expected one.
void expect_targets(const std::vector<Target>& cases) {
  for (const Target& c : cases) {
    std::string note;
    std::int64_t got = definition_offset(c.text, &note);
    Marked m = marked(c.text);
    // Shows up to 40 characters of the source from the name reached, which tells overloads of one
    // name apart in the message. The negative results are no offsets and must not be used as a
    // start for substr.
    std::string at = got >= 0 ? m.text.substr(static_cast<std::size_t>(got), 40) : "";
    EXPECT_EQ(got, m.expected) << c.name << " (reached " << note << " at \"" << at << "\")";
  }
}

// A unit whose implementation part holds `decls` and then a procedure Test
// with `vars` and the statement `body`.
std::string program(const std::string& decls, const std::string& vars, const std::string& body) {
  // The declarations go into the implementation part, so an entry like "procedure P(A: Integer);
  // overload; begin end;" is heading and body in one. The word "var" is left out when there are no
  // variables, because an empty var section would be a syntax error. The statement gets its
  // semicolon here, so `body` comes without one.
  return "unit U;\ninterface\nimplementation\n" + decls + "\nprocedure Test;\n" + (vars.empty() ? "" : "var " + vars) +
         "\nbegin\n  " + body + ";\nend;\nend.\n";
}

// Calls for which no candidate is a plain winner. Some must still reach a target, others must
// reach none, and a type that cannot be resolved must not be taken for a mismatch.
TEST(OverloadTargets, TiesAndCallsNothingFits) {
  // Two rows carry no mark and so expect -1. For 1.5 neither a string nor a TObject fits. For P(I,
  // I) the first overload takes its A exactly and converts B to Double, the second does the
  // reverse, so neither is at least as good in both arguments. TRectF is declared nowhere in its
  // row: the anonymous method must match by its shape, while the rival fails on its Integer
  // parameter. The TValue row writes out its unit, because it needs a uses clause and interface
  // headings.
  expect_targets({
      {"a Byte widens to Integer before Int64",
       program("procedure {*}Pick(A: Integer); overload; begin end;\nprocedure Pick(A: Int64); overload; begin end;",
               "B: Byte;", "Pick|(B)")},
      {"nothing takes a real",
       program("procedure P(const S: string); overload; begin end;\nprocedure P(X: TObject); overload; begin end;", "",
               "P|(1.5)")},
      {"an anonymous method fits a routine type that names a type not at hand",
       program("type TDraw = reference to procedure(const X: Integer; const R: TRectF);\n"
               "procedure {*}Show(const S: string; const P: TDraw); overload; begin end;\n"
               "procedure Show(const S: string; N: Integer); overload; begin end;",
               "", "Show|('a', procedure(const X: Integer; const R: TRectF) begin end)")},
      {"each candidate better in one argument: ambiguous",
       program("procedure P(A: Integer; B: Double); overload; begin end;\n"
               "procedure P(A: Double; B: Integer); overload; begin end;",
               "I: Integer;", "P|(I, I)")},
      {"elements of a type not at hand leave the constructor undecided, not ambiguous",
       "unit U;\ninterface\nuses Rtti, TypInfo;\ntype TValue = Rtti.TValue;\n"
       "procedure {*}Inject(const A: array of TValue); overload;\n"
       "procedure Inject(const A: array of PTypeInfo); overload;\nimplementation\n"
       "procedure Inject(const A: array of TValue); begin end;\n"
       "procedure Inject(const A: array of PTypeInfo); begin end;\n"
       "procedure Test; begin Inject|(['default']); end;\nend.\n"},
  });
}

// What counts as a variable decides here: an untyped var parameter would otherwise take an operand
// of whatever type and compete with the overload that is meant.
TEST(OverloadTargets, VariantOperandsAndUntypedVarParameters) {
  // An untyped "var" parameter takes a variable only; the value of an
  // operator goes to the parameter its type fits.
  const std::string variant_first =
      "procedure {*}P(const V: Variant); overload; begin end;\nprocedure P(var X); overload; begin end;";
  // The operators give results that are values: V + 1 and not V are still Variants, V = 1 is a
  // Boolean and @V is a Pointer, and none of them can be bound to "var X". In the last row A is an
  // Int64, which rules out "var T: Integer" even though B fits that overload's second parameter
  // exactly; B then widens to Int64 in the overload that is left.
  expect_targets({
      {"V + 1", program(variant_first, "V: Variant;", "P|(V + 1)")},
      {"not V", program(variant_first, "V: Variant;", "P|(not V)")},
      {"V = 1",
       program("procedure {*}P(B: Boolean); overload; begin end;\nprocedure P(var X); overload; begin end;",
               "V: Variant;", "P|(V = 1)")},
      {"@V",
       program("procedure {*}P(Q: Pointer); overload; begin end;\nprocedure P(var X); overload; begin end;",
               "V: Variant;", "P|(@V)")},
      {"a Variant prefers OleVariant to a conversion",
       program("procedure {*}P(const V: OleVariant); overload; begin end;\nprocedure P(I: Integer); overload; begin end;",
               "V: Variant;", "P|(V)")},
      {"a typed var parameter takes a variable of the very type only",
       program("procedure P(var T: Integer; V: Integer); overload; begin end;\n"
               "procedure {*}P(var T: Int64; V: Int64); overload; begin end;",
               "A: Int64; B: Integer;", "P|(A, B)")},
  });
}

// The type given to an argument expression is tested indirectly: the overloads differ in one
// parameter type, so the declaration reached tells which type the expression was given.
TEST(OverloadTargets, TypesOfLiteralsAndOperatorResults) {
  // The mark is on SmallInt, the first of these types to hold 200: ShortInt ends at 127 and
  // SmallInt at 32767.
  const std::string integers =
      "procedure P(A: ShortInt); overload; begin end;\nprocedure {*}P(A: SmallInt); overload; begin end;\n"
      "procedure P(A: Integer); overload; begin end;\nprocedure P(A: Int64); overload; begin end;";
  // Shared by the rows whose operator must turn an Integer operand into a real; if the result
  // stayed an Integer, the first overload would match exactly.
  const std::string int_or_real =
      "procedure P(A: Integer); overload; begin end;\nprocedure {*}P(A: Extended); overload; begin end;";
  // The real overload is a Double here, the very type that I + D should have.
  const std::string int_or_double =
      "procedure P(A: Integer); overload; begin end;\nprocedure {*}P(A: Double); overload; begin end;";
  // 100000 lies above SmallInt's 32767, so the narrower overload cannot hold it. The rows with nil
  // check what it may stand for: a routine type or a class, but no Integer and no record. A
  // bracketed list is read by its elements: ['a', 'b'] cannot be a set of Byte, while [1, 2] can
  // be one and cannot be an array of string. In the last row FCount is called without parentheses,
  // and R is Integer from the field's own type TFunc<Integer>, although the method belongs to a
  // class with a type parameter T of its own.
  expect_targets({
      {"200 is a SmallInt", program(integers, "", "P|(200)")},
      {"100000 widens to Int64, not narrows to SmallInt",
       program("procedure {*}P(A: Int64); overload; begin end;\nprocedure P(A: SmallInt); overload; begin end;", "",
               "P|(100000)")},
      {"'/' gives Extended", program(int_or_real, "I: Integer;", "P|(I / 2)")},
      {"an integer times a real is real", program(int_or_real, "I: Integer;", "P|(I * 1.5)")},
      {"an integer plus a Double is a Double", program(int_or_double, "I: Integer; D: Double;", "P|(I + D)")},
      {"minus a Byte is an Integer",
       program("procedure P(A: Byte); overload; begin end;\nprocedure {*}P(A: Integer); overload; begin end;",
               "B: Byte;", "P|(-B)")},
      {"nil is no integer: the routine type takes it",
       program("type TPred = reference to function(const X: Integer): Boolean;\n"
               "procedure P(N: Integer); overload; begin end;\n"
               "procedure {*}P(const F: TPred); overload; begin end;",
               "", "P|(nil)")},
      {"nil takes a class, not a record",
       program("type TRec = record X: Integer; end;\n"
               "procedure P(const R: TRec); overload; begin end;\n"
               "procedure {*}P(O: TObject); overload; begin end;",
               "", "P|(nil)")},
      {"a set constant",
       program("type TByteSet = set of Byte;\nconst S = [1, 2, 3];\n"
               "procedure {*}P(const A: TByteSet); overload; begin end;\n"
               "procedure P(const A: array of Integer); overload; begin end;",
               "", "P|(S)")},
      {"[...] of strings is an open array",
       program("type TByteSet = set of Byte;\nprocedure {*}P(const A: array of string); overload; begin end;\n"
               "procedure P(const A: TByteSet); overload; begin end;",
               "", "P|(['a', 'b'])")},
      {"[...] of numbers is a set",
       program("type TByteSet = set of Byte;\nprocedure {*}P(const A: TByteSet); overload; begin end;\n"
               "procedure P(const A: array of string); overload; begin end;",
               "", "P|([1, 2])")},
      {"a character literal is an AnsiChar too",
       program("procedure {*}P(C: AnsiChar); overload; begin end;\nprocedure P(const S: string); overload; begin end;",
               "", "P|('x')")},
      {"a pointer to an array indexes the array",
       program("type TNames = array[0..9] of string; PNames = ^TNames;\n"
               "procedure {*}P(const S: string); overload; begin end;\nprocedure P(N: Integer); overload; begin end;",
               "A: PNames;", "P|(A[1])")},
      {"a field of a routine type gives its result under the type's own arguments",
       "unit U;\ninterface\nimplementation\ntype TFunc<R> = reference to function: R;\n"
       "  TBox<T> = class FCount: TFunc<Integer>; procedure Run; end;\n"
       "procedure {*}P(N: Integer); overload; begin end;\nprocedure P(const S: string); overload; begin end;\n"
       "procedure TBox<T>.Run; begin P|(FCount); end;\nend.\n"},
  });
}

// Arithmetic on unsigned operands: a constant that is not negative counts
// as unsigned beside them, a shift keeps its left side's type.
TEST(OverloadTargets, UnsignedOperandsKeepTheirType) {
  // Cardinal and Int64 compete in the first two strings with the mark on either side, so a rule
  // that widens too readily fails one group of rows and a rule that widens too rarely fails the
  // other.
  const std::string cardinal_first =
      "procedure {*}P(A: Cardinal); overload; begin end;\nprocedure P(A: Int64); overload; begin end;";
  // The same pair of overloads with the mark on Int64, for the operands that mix signed and
  // unsigned.
  const std::string int64_first =
      "procedure P(A: Cardinal); overload; begin end;\nprocedure {*}P(A: Int64); overload; begin end;";
  // A UInt64 result that was treated as signed would reach the second overload.
  const std::string uint64_first =
      "procedure {*}P(A: UInt64); overload; begin end;\nprocedure P(A: Int64); overload; begin end;";
  // The constant's sign matters, not its being a constant: C - 1 has the operand 1 and stays a
  // Cardinal, while C + -1 has a negative operand and becomes an Int64, as it does with an Integer
  // variable. $80000000 is 2147483648, one more than an Integer holds, so it is a Cardinal.
  // Shifted left by one its value would be 4294967296, beyond a Cardinal, but the row expects the
  // type of the left side and not one chosen by the value.
  expect_targets({
      {"Cardinal - 1 is a Cardinal", program(cardinal_first, "C: Cardinal;", "P|(C - 1)")},
      {"Cardinal div a constant is a Cardinal", program(cardinal_first, "C: Cardinal;", "P|(C div 3)")},
      {"Cardinal plus an Integer is an Int64", program(int64_first, "C: Cardinal; I: Integer;", "P|(C + I)")},
      {"Cardinal plus a negative constant is an Int64", program(int64_first, "C: Cardinal;", "P|(C + -1)")},
      {"Cardinal shr 1 is a Cardinal", program(cardinal_first, "C: Cardinal;", "P|(C shr 1)")},
      {"a Cardinal constant shl 1 is a Cardinal", program(cardinal_first, "", "P|($80000000 shl 1)")},
      {"UInt64 shr 1 is a UInt64", program(uint64_first, "U: UInt64;", "P|(U shr 1)")},
      {"UInt64 - 1 is a UInt64", program(uint64_first, "U: UInt64;", "P|(U - 1)")},
  });
}

// Pairs in which both overloads may look possible at first, or in which the right one is easily
// ruled out; the label of a row names the rule that decides it.
TEST(OverloadTargets, Ranking) {
  // In the first row both overloads take the 1 exactly, and the one that needs no default wins. V
  // could be called to give an Integer, but the overload taking a TFunc gets V itself. TThunks.Get
  // is likewise passed as a value, as it is named without the argument it needs. For (' ', 0) the
  // 0 fits the Integer behind the PAnsiChar and not the Pointer behind the string. TDatabase has
  // an ancestor that cannot be resolved, so it is still accepted for a TObject. In [nil, O] the
  // element type comes from O.
  expect_targets({
      {"fewer parameters left to their defaults",
       program("procedure {*}P(A: Integer); overload; begin end;\n"
               "procedure P(A: Integer; B: Integer = 0); overload; begin end;",
               "", "P|(1)")},
      {"a procedural variable is passed, not called",
       program("type TFunc = function: Integer;\nprocedure {*}P(F: TFunc); overload; begin end;\n"
               "procedure P(I: Integer); overload; begin end;",
               "V: TFunc;", "P|(V)")},
      {"an implicit operator",
       program("type TTimes = record class operator Implicit(A: Integer): TTimes; end;\n"
               "class operator TTimes.Implicit(A: Integer): TTimes; begin end;\n"
               "procedure {*}P(const T: TTimes); overload; begin end;\n"
               "procedure P(const S: string); overload; begin end;",
               "", "P|(1)")},
      {"a type name is a class reference",
       program("type TClass = class of TObject; TFoo = class end;\n"
               "procedure {*}P(C: TClass); overload; begin end;\nprocedure P(O: TObject); overload; begin end;",
               "", "P|(TFoo)")},
      {"Default(T) is a T",
       program("procedure {*}P(I: Integer); overload; begin end;\nprocedure P(const S: string); overload; begin end;",
               "", "P|(Default(Integer))")},
      {"pointer arithmetic keeps the pointer",
       program("procedure {*}P(C: PChar); overload; begin end;\nprocedure P(I: Integer); overload; begin end;",
               "Q: PChar;", "P|(1 + Q)")},
      {"a class's static method is a value of a plain routine type",
       program("type TGet = function(const S: string): Integer;\n"
               "  TThunks = record class function Get(const S: string): Integer; static; end;\n"
               "class function TThunks.Get(const S: string): Integer; begin end;\n"
               "procedure {*}P(G: TGet); overload; begin end;\nprocedure P(N: Integer); overload; begin end;",
               "", "P|(TThunks.Get)")},
      {"a character constant is character data for a pointer to characters",
       program("procedure {*}P(S: PAnsiChar; N: Integer = -1); overload; begin end;\n"
               "procedure P(const S: string; Q: Pointer = nil); overload; begin end;",
               "", "P|(' ', 0)")},
      {"an object whose ancestor is not at hand may derive from the parameter's class",
       "unit U;\ninterface\nuses Classes;\ntype TDatabase = class(TComponent) end;\nimplementation\n"
       "procedure {*}P(const K: string; O: TObject); overload; begin end;\n"
       "procedure P(const K: string; const S: string); overload; begin end;\n"
       "procedure Test(D: TDatabase); begin P|('a', D); end;\nend.\n"},
      {"array of const takes elements of any type",
       program("procedure Log(const S: string); overload; begin end;\n"
               "procedure {*}Log(const F: string; const A: array of const); overload; begin end;",
               "S: string;", "Log|('%d %s', [1, S])")},
      {"nil elements give the constructor no type",
       program("procedure {*}P(const A: array of TObject); overload; begin end;\n"
               "procedure P(const A: array of Integer; N: Integer = 0); overload; begin end;",
               "O: TObject;", "P|([nil, O])")},
      {"a single value of the element type is an open array of one",
       program("procedure {*}P(const A: array of TObject); overload; begin end;\n"
               "procedure P(const S: string); overload; begin end;",
               "O: TObject;", "P|(O)")},
  });
}

// Definition on a member reached through `expr`, a chain over the types of
// a small generics library.
std::string generics(const std::string& vars, const std::string& body) {
  // The mark is on TNode.Value, while the lists know their element just as T. A chain ending in
  // ".Value" reaches it if T has been replaced by TNode at every step; with T left open, or
  // replaced by the wrong argument, there is no such member to find.
  return program("type\n"
                 "  TNode = class {*}Value: Integer; end;\n"
                 "  TEnumerator<T> = class function GetCurrent: T; property Current: T read GetCurrent; "
                 "function MoveNext: Boolean; end;\n"
                 "  TList<T> = class function First: T; function GetEnumerator: TEnumerator<T>; end;\n"
                 "  TMyList<T> = class(TList<T>) end;\n"
                 "  TNodeList = class(TMyList<TNode>) end;\n"
                 "  TPairList<K, V> = class(TList<V>) end;\n"
                 "function TEnumerator<T>.GetCurrent: T; begin end;\n"
                 "function TEnumerator<T>.MoveNext: Boolean; begin end;\n"
                 "function TList<T>.First: T; begin end;\n"
                 "function TList<T>.GetEnumerator: TEnumerator<T>; begin end;",
                 vars, body);
}

// Type arguments have to be carried through ancestors, signatures and nested instantiations. A
// parameter of an ancestor is replaced by what the descendant passes for it, whatever the two are
// called.
TEST(OverloadTargets, GenericTypesThroughInheritance) {
  // For TNodeList, First is declared in TList<T>; that T is the T of TMyList<T>, and TNodeList
  // passes TNode for it. TPairList<string, TNode> passes its second argument V on, so going by
  // position would give string. R is an IReadOnlyList<Integer>, whose ancestor is
  // IEnumerable<Integer>, and that is the type AddRange takes when T is Integer. In the Select row
  // the explicit arguments make R a TPair<Integer, Integer>, which must equal the instantiation
  // written in the anonymous method's result; the method's single parameter then rules out the
  // TFunc with three type parameters.
  expect_targets({
      {"a member of a generic ancestor", generics("L: TMyList<TNode>;", "L.First.Value| := 1")},
      {"two generic steps up", generics("L: TNodeList;", "L.First.Value| := 1")},
      {"the ancestor's argument is the second", generics("L: TPairList<string, TNode>;", "L.First.Value| := 1")},
      {"an inherited enumerator", generics("L: TMyList<TNode>;", "for var E in L do E.Value| := 1")},
      {"an argument whose generic ancestor is the parameter's type under its arguments",
       program("type\n"
               "  IEnumerable<T> = interface procedure Foo; end;\n"
               "  IReadOnlyList<T> = interface(IEnumerable<T>) procedure Baz; end;\n"
               "  IList<T> = interface(IReadOnlyList<T>)\n"
               "    procedure AddRange(const Values: array of T); overload;\n"
               "    procedure {*}AddRange(const Values: IEnumerable<T>); overload;\n"
               "  end;",
               "L: IList<Integer>; R: IReadOnlyList<Integer>;", "L.AddRange|(R)")},
      {"a descendant's function hides the ancestor's procedure of the same parameters",
       program("type\n"
               "  IMap<K, V> = interface procedure Add(const Key: K; const Value: V); overload; end;\n"
               "  IMultiMap<K, V> = interface(IMap<K, V>)\n"
               "    function {*}Add(const Key: K; const Value: V): Boolean; overload;\n"
               "  end;",
               "M: IMultiMap<Integer, string>;", "M.Add|(1, 'a')")},
      {"a routine found through a generic type has its signature under the type's arguments",
       program("type TGet<T> = function(const S: string): T of object;\n"
               "  TThunks<T> = class function Get(const S: string): T; end;\n"
               "function TThunks<T>.Get(const S: string): T; begin end;\n"
               "procedure P(G: TGet<Integer>); overload; begin end;\n"
               "procedure {*}P(G: TGet<string>); overload; begin end;",
               "X: TThunks<string>;", "P|(X.Get)")},
      {"a routine-typed property found through a generic type, passed as a value",
       program("type TFunc<A, R> = reference to function(const X: A): R;\n"
               "  TIdentity<T> = record class function Get: TFunc<T, T>; static;\n"
               "    class property Instance: TFunc<T, T> read Get; end;\n"
               "class function TIdentity<T>.Get: TFunc<T, T>; begin end;\n"
               "procedure {*}P(const F: TFunc<Integer, Integer>); overload; begin end;\n"
               "procedure P(const S: string); overload; begin end;",
               "", "P|(TIdentity<Integer>.Instance)")},
      {"two instantiations of one generic type in two signatures are one type",
       program("type TPair<K, V> = record Key: K; Value: V; end;\n"
               "  TFunc<A, R> = reference to function(const X: A): R;\n"
               "  TFunc<A, B, R> = reference to function(const X: A; const Y: B): R;\n"
               "  TSelect = class\n"
               "    class procedure {*}Select<T, R>(const F: TFunc<T, R>); overload; static;\n"
               "    class procedure Select<T, R>(const F: TFunc<T, Integer, R>); overload; static; end;\n"
               "class procedure TSelect.Select<T, R>(const F: TFunc<T, R>); begin end;\n"
               "class procedure TSelect.Select<T, R>(const F: TFunc<T, Integer, R>); begin end;",
               "",
               "TSelect.Select|<Integer, TPair<Integer, Integer>>("
               "function(const X: Integer): TPair<Integer, Integer> begin end)")},
      {"a type argument that is an instance itself is substituted into",
       program("type IEnumerable<T> = interface procedure Foo; end;\n"
               "  TFunc<A, B, R> = reference to function(const X: A; const Y: B): R;\n"
               "  TJoin<TOuter, TInner> = class\n"
               "    constructor {*}Create(const F: TFunc<TOuter, IEnumerable<TInner>, Integer>); overload;\n"
               "    constructor Create(const F: TFunc<TOuter, IEnumerable<TInner>, Integer>; N: Integer); overload;\n"
               "  end;\n"
               "constructor TJoin<TOuter, TInner>.Create(const F: TFunc<TOuter, IEnumerable<TInner>, Integer>); "
               "begin end;\n"
               "constructor TJoin<TOuter, TInner>.Create(const F: TFunc<TOuter, IEnumerable<TInner>, Integer>; "
               "N: Integer); begin end;",
               "",
               "TJoin<string, Integer>.Create|("
               "function(const X: string; const Y: IEnumerable<Integer>): Integer begin end)")},
  });
}

// A generic class with generic methods of its own.
std::string boxes(const std::string& vars, const std::string& body) {
  // The two methods use the class's parameter and their own in opposite places: Keep takes its own
  // TItem and returns T, Map takes T and returns its own U. Mixing up the two lists of arguments
  // therefore shows in the result of either.
  return program("type\n"
                 "  TNode = class {*}Value: Integer; end;\n"
                 "  TBox<T> = class\n"
                 "    function Keep<TItem>(X: TItem): T;\n"
                 "    function Map<U>(const B: T): U;\n"
                 "  end;\n"
                 "function TBox<T>.Keep<TItem>(X: TItem): T; begin end;\n"
                 "function TBox<T>.Map<U>(const B: T): U; begin end;\n",
                 vars, body);
}

// The declaration hover shows at the cursor: the symbol under the type the
// code-insight record holds.
std::string cursor_type_text(const std::string& source) {
  // Parses in Hover mode, unlike definition_offset, since the wanted text comes from the recorded
  // expression type and not from the declaration's place.
  Marked m = marked(source);
  testing::FrontEndDb db(test::default_options());
  test::Run run = test::parse_text(db, "U.pas", m.text, test::cursor_at(m.cursor, KibitzMode::Hover));
  // An empty text makes the callers' searches fail, so a cursor at which nothing was recorded is
  // seen as a failure of the test.
  if (!run.parsed.kibitz || !run.parsed.kibitz->context.sym) return "";
  const sema::KibitzContext& k = run.parsed.kibitz->context;
  // The symbol is formatted under `k.expr_ty`, the type it has at this use. The tail is asked for
  // because the parameters, the result type and a constant's value are what the callers search
  // for.
  return std::string(types::fmt::format_sym_decl_for_db(
                         db, k.sym, k.expr_ty, types::fmt::kShowKeyword | types::fmt::kShowName | types::fmt::kShowTail)
                         .view());
}

TEST(OverloadTargets, GenericMethodsOfGenericClasses) {
  // T is TNode from the type of G, and TItem is string from the call. Keep returns T, so Value is
  // found; had the method's argument been put in for T, the result would be a string without that
  // member.
  expect_targets({
      {"the class's argument, then the method's", boxes("G: TBox<TNode>;", "G.Keep<string>('x').Value| := 1")},
  });
  // The routine at the cursor, instantiated: the class's parameter is the class's argument.
  std::string map = cursor_type_text(boxes("G: TBox<TNode>; N: TNode;", "G.Map|<Integer>(N)"));
  // The parameter B is declared as T, which has to appear as the argument given to the class.
  EXPECT_NE(map.find("B: TNode"), std::string::npos) << map;
  // The result is declared as U, which has to appear as the argument given at the call.
  EXPECT_NE(map.find("): Integer"), std::string::npos) << map;
}

// A constant without a declared type still has one through its value, and for an enumeration this
// must not fall back to a number.
TEST(OverloadTargets, ConstantsOfEnumerationType) {
  // CAlias is clRed, whose ordinal is 0; if the constant were reduced to that number, the Integer
  // overload would take it.
  const std::string colors = "type TColor = (clRed, clGreen);\nconst CAlias = clRed;\n"
                             "procedure {*}Baz(C: TColor); overload; begin end;\n"
                             "procedure Baz(I: Integer); overload; begin end;";
  // Succ(CAlias) must keep the enumeration type as well: it stands for clGreen and not for the
  // number 1.
  expect_targets({
      {"an enumeration constant keeps its type", program(colors, "", "Baz|(CAlias)")},
      {"a constant expression of one too", program(colors, "", "Baz|(Succ(CAlias))")},
  });
  // Hover shows the constant with its enumeration type.
  std::string shown = cursor_type_text(program(colors, "", "Baz(CAlias|)"));
  // The type's name with an opening parenthesis behind it is searched for, so a bare number or a
  // mention of the type elsewhere in the text is not enough.
  EXPECT_NE(shown.find("TColor("), std::string::npos) << shown;
}

// Inside a function its own name on the left of an assignment stands for its result. There are no
// arguments to rank by, so the overload has to come from the routine the assignment stands in.
TEST(OverloadTargets, TheFunctionNameAsItsResult) {
  // The marked heading is in the interface part and the cursor in the implementation part;
  // definition_offset goes by the first declaration, so the body must have been joined to the
  // heading with the same parameters.
  const std::string heads = "unit U;\ninterface\nfunction {*}Foo(A: TObject): Integer; overload;\n"
                            "function Foo(A: Integer): string; overload;\nimplementation\n";
  // Gives the second overload its body. The assigned values in the rows are integers, which fits
  // the marked overload's result and not this one's string.
  const std::string tail = "function Foo(A: Integer): string; begin end;\nend.\n";
  // In the second row the assignment is in Inner, which is not called Foo, so the search has to go
  // outward to the function around it. The body of that function is left empty, so the nested
  // assignment is the one place under test.
  expect_targets({
      {"assigned in its body", heads + "function Foo(A: TObject): Integer; begin Foo| := 1; end;\n" + tail},
      {"assigned in a nested routine",
       heads + "function Foo(A: TObject): Integer;\n  procedure Inner; begin Foo| := 2; end;\nbegin end;\n" + tail},
  });
}

TEST(OverloadTargets, SelfInAClassMethod) {
  // The overload for an instance is declared beside the one for a class reference, so the kind of
  // method that Self is used in makes the difference. TFoo has one method of each kind; the
  // instance method is tested in FormsThatHeldBefore.
  const std::string decls = "type TClass = class of TObject;\n"
                            "  TFoo = class class procedure Run; procedure Go; end;\n"
                            "procedure {*}P(C: TClass); overload; begin end;\n"
                            "procedure P(O: TObject); overload; begin end;\n";
  // Run is a class method, so its Self is a class and not an object, and it goes to the parameter
  // of type TClass.
  expect_targets({
      {"the class reference", "unit U;\ninterface\nimplementation\n" + decls +
                                  "class procedure TFoo.Run; begin P|(Self); end;\n"
                                  "procedure TFoo.Go; begin end;\nend.\n"},
  });
}

// Helper methods are looked at before those of the type they extend, but finding a name in the
// helper must not end the search when the call cannot be meant for it.
TEST(OverloadTargets, HelperMethods) {
  // The mark is on the type's own Bar with a string parameter, while the helper's Bar, found
  // first, takes nothing.
  const std::string decls = "type TFoo = class procedure {*}Bar(const S: string); end;\n"
                            "  TFooHelper = class helper for TFoo procedure Bar; end;\n"
                            "procedure TFoo.Bar(const S: string); begin end;\n"
                            "procedure TFooHelper.Bar; begin end;\n";
  // In X.Bar('x') the argument rules out the helper's method, and the search goes on to TFoo. The
  // second row extends a type that comes from a unit and cannot be resolved. Its call passes one
  // argument where both From methods of the helper take two; the expected target is the second
  // From heading in the helper's declaration, not the body further down.
  expect_targets({
      {"a helper method without parameters leaves the arguments to the type's", program(decls, "X: TFoo;", "X.Bar|('x')")},
      {"a helper of a type not at hand: the type's own methods may take the call",
       "unit U;\ninterface\nuses Rtti;\ntype TValue = Rtti.TValue;\n  THelper = record helper for TValue\n"
       "    class function From(P: Pointer; const V): TValue; overload; static;\n"
       "    class function {*}From(O: TObject; C: TClass): TValue; overload; static;\n"
       "  end;\nimplementation\n"
       "class function THelper.From(P: Pointer; const V): TValue; begin end;\n"
       "class function THelper.From(O: TObject; C: TClass): TValue; begin end;\n"
       "procedure Test; var X: Integer; begin TValue.From|<Integer>(X); end;\nend.\n"},
  });
}

// Default array properties overloaded by their index types across a class
// and its ancestor; `pick` marks the P that the element's type picks.
std::string items(bool string_element, const std::string& body) {
  // `string_element` says which type the indexed element should have and so which P is marked. An
  // integer index belongs to TBase's property with string elements, a string index to TDerived's
  // with Integer elements. So D[1] needs true and D['a'] needs false. The index and element types
  // are crossed on purpose of the lookup: taking the wrong property also gives the wrong element
  // type, and the call then goes to the other P.
  return program(std::string("type\n"
                             "  TBase = class function GetI(I: Integer): string; "
                             "property Items[I: Integer]: string read GetI; default;\n"
                             "    class function GetC(I: Integer): string; static; "
                             "class property Names[I: Integer]: string read GetC; end;\n"
                             "  TDerived = class(TBase) function GetN(const Name: string): Integer; "
                             "property Items[const Name: string]: Integer read GetN; default;\n"
                             "    class function GetD(const S: string): Integer; static; "
                             "class property Names[const S: string]: Integer read GetD; end;\n"
                             "function TBase.GetI(I: Integer): string; begin end;\n"
                             "class function TBase.GetC(I: Integer): string; begin end;\n"
                             "function TDerived.GetN(const Name: string): Integer; begin end;\n"
                             "class function TDerived.GetD(const S: string): Integer; begin end;\n") +
                     "procedure " + (string_element ? "{*}" : "") + "P(const S: string); overload; begin end;\n" +
                     "procedure " + (string_element ? "" : "{*}") + "P(I: Integer); overload; begin end;\n",
                 "D: TDerived;", body);
}

// The array properties of two names overloaded by their index types, with
// the declaration of `marked` ("Items" or "Names") marked in TBase (`base`)
// or in TDerived.
std::string indexed_properties(const std::string& marked, bool base, const std::string& body) {
  // Gives the mark to one of the four properties: both the name and the class must agree. With
  // "Items" and true, TBase's Items gets "{*}", while TDerived's Items and both Names get an empty
  // string. Inside this function `marked` is the parameter and hides the function of that name.
  auto mark = [&](const char* name, bool in_base) { return marked == name && base == in_base ? "{*}" : ""; };
  // S and N are declared for the other side of the assignments: elements reached by an integer
  // index are strings and go with S, those reached by a string index are Integers and go with N.
  return program(std::string("type\n"
                             "  TBase = class function GetI(I: Integer): string; property ") +
                     mark("Items", true) + "Items[I: Integer]: string read GetI; default;\n"
                     "    class function GetC(I: Integer): string; static; class property " + mark("Names", true) +
                     "Names[I: Integer]: string read GetC; end;\n"
                     "  TDerived = class(TBase) function GetN(const Name: string): Integer; property " +
                     mark("Items", false) + "Items[const Name: string]: Integer read GetN; default;\n"
                     "    class function GetD(const S: string): Integer; static; class property " +
                     mark("Names", false) + "Names[const S: string]: Integer read GetD; end;\n"
                     "function TBase.GetI(I: Integer): string; begin end;\n"
                     "class function TBase.GetC(I: Integer): string; begin end;\n"
                     "function TDerived.GetN(const Name: string): Integer; begin end;\n"
                     "class function TDerived.GetD(const S: string): Integer; begin end;\n",
                 "D: TDerived; S: string; N: Integer;", body);
}

// TDerived declares a property of the same name as its ancestor's but with another index type. The
// nearer declaration must not simply win; the index decides between them.
TEST(OverloadTargets, DefaultArrayPropertiesByIndexType) {
  // The first three rows pass the element to P and so check its type. The last three put the
  // cursor on the property's own name and check the declaration reached, once with the property as
  // the target of an assignment. Names is asked for through the class TDerived, without an
  // instance.
  expect_targets({
      {"the ancestor's by an integer index", items(true, "P|(D[1])")},
      {"named, the ancestor's by an integer index", items(true, "P|(D.Items[1])")},
      {"a class property, the ancestor's", items(true, "P|(TDerived.Names[1])")},
      // The property's own name picks as its element access does.
      {"the name of the ancestor's by an integer index", indexed_properties("Items", true, "S := D.Items|[1]")},
      {"the name of a class property, the ancestor's", indexed_properties("Names", true, "S := TDerived.Names|[1]")},
      {"the name of the ancestor's as a statement's target", indexed_properties("Items", true, "D.Items|[1] := S")},
  });
}

// Candidates with type parameters have to be given their arguments, either as written in the call
// or worked out from its arguments, before they can be compared with the rest.
TEST(OverloadTargets, GenericAndPlainOverloads) {
  // For GetData(Node) the plain routine wins; the T of the other appears in its result alone, so
  // the argument says nothing about it. Make(5) gives T = Integer, while T2 of the rival appears
  // in no parameter and rules it out. In Find(A, 5) the static array's elements make T Integer. R
  // is an IReadOnlyList<Integer>, so Count has to look at its ancestor IEnumerable<Integer> to
  // find T. Wrap(True) returns a TBox<Boolean>, which fits one of the two P overloads, and
  // Wrap('abc') a TBox<string>; the inner call has to be settled before the outer one.
  expect_targets({
      {"a plain call goes to the routine without type parameters",
       "unit U;\ninterface\ntype TNode = class end;\nfunction {*}GetData(N: TNode): Integer; overload;\n"
       "function GetData<T>(N: TNode): T; overload;\nimplementation\n"
       "function GetData(N: TNode): Integer; begin end;\nfunction GetData<T>(N: TNode): T; begin end;\n"
       "procedure Test; var Node: TNode; begin GetData|(Node); end;\nend.\n"},
      {"[...] specialises an array of T",
       program("procedure {*}P<T>(const A: array of T); overload; begin end;\n"
               "procedure P<T>(const A: T); overload; begin end;",
               "", "P|([1, 2])")},
      {"type parameters the arguments cannot give are no candidate",
       "unit U;\ninterface\nprocedure {*}Make<T>(X: T); overload;\nprocedure Make<T1, T2>(X: T1); overload;\n"
       "implementation\nprocedure Make<T>(X: T); begin end;\nprocedure Make<T1, T2>(X: T1); begin end;\n"
       "procedure Test; begin Make|(5); end;\nend.\n"},
      {"an array argument gives an open array's element type",
       program("function {*}Find<T>(const Values: array of T; const Item: T): Boolean; overload; begin end;\n"
               "function Find<T>(const Values: array of T; const Item: T; Index: Integer): Boolean; overload; "
               "begin end;",
               "A: array[0..9] of Integer;", "Find|(A, 5)")},
      {"a static array where an open array of the type argument is expected",
       program("function Find<T>(const Values: array of T; const Item: T): Boolean; overload; begin end;\n"
               "function {*}Find<T>(const Values: array of T; const Item: T; Index: Integer): Boolean; overload; "
               "begin end;",
               "A: array[0..9] of Integer;", "Find|<Integer>(A, 5, 1)")},
      {"a derived generic argument gives the type argument",
       program("type\n"
               "  IEnumerable<T> = interface procedure Foo; end;\n"
               "  IReadOnlyList<T> = interface(IEnumerable<T>) procedure Baz; end;\n"
               "function {*}Count<T>(const Source: IEnumerable<T>): Integer; overload; begin end;\n"
               "function Count<T>(const Source: IEnumerable<T>; N: Integer): Integer; overload; begin end;",
               "R: IReadOnlyList<Integer>;", "Count|(R)")},
      {"overloads that differ in their count of type parameters alone",
       program("function Make<T>: Integer; overload; begin end;\n"
               "function {*}Make<T1, T2>: Integer; overload; begin end;",
               "I: Integer;", "I := Make|<Integer, string>")},
      {"a routine's result, called, gives a type parameter",
       program("type TRec = record X: Integer; end;\nfunction Make: TRec; begin end;\n"
               "procedure {*}P<T>(const V: T); overload; begin end;\n"
               "procedure P<T>(const A: array of T; N: Integer); overload; begin end;",
               "", "P|(Make)")},
      {"a generic routine called without type arguments returns under those its arguments give",
       program("type TBox<T> = class end;\nfunction Wrap<T>(const X: T): TBox<T>; begin end;\n"
               "procedure P(const B: TBox<Integer>); overload; begin end;\n"
               "procedure {*}P(const B: TBox<Boolean>); overload; begin end;",
               "", "P|(Wrap(True))")},
      {"an overloaded generic routine too",
       program("type TBox<T> = class end;\nfunction Wrap<T>(const X: T): TBox<T>; overload; begin end;\n"
               "function Wrap<T>(const X: T; N: Integer): TBox<T>; overload; begin end;\n"
               "procedure P(const B: TBox<Integer>); overload; begin end;\n"
               "procedure {*}P(const B: TBox<string>); overload; begin end;",
               "", "P|(Wrap('abc'))")},
  });
}

// A vector of Integer whose Add takes a T, an open array of T or a
// TArray<T>; `pick` (0 to 2) marks the one expected.
std::string vectors(int pick, const std::string& vars, const std::string& body) {
  // Compares the position of the overload with `pick`, so one of the three headings gets the mark:
  // 0 for the single item, 1 for the open array and 2 for TArray<T>.
  auto mark = [&](int i) { return pick == i ? "{*}" : ""; };
  // The marks are on the headings inside the record and not on the bodies behind it. V comes first
  // in the var section and `vars` follows it, so callers declare just the argument they pass.
  return program(std::string("type TArray<T> = array of T; TInts = array of Integer;\n"
                             "  TVector<T> = record procedure ") +
                     mark(0) + "Add(const Item: T); overload;\n    procedure " + mark(1) +
                     "Add(const Items: array of T); overload;\n    procedure " + mark(2) +
                     "Add(const Items: TArray<T>); overload; end;\n"
                     "procedure TVector<T>.Add(const Item: T); begin end;\n"
                     "procedure TVector<T>.Add(const Items: array of T); begin end;\n"
                     "procedure TVector<T>.Add(const Items: TArray<T>); begin end;",
                 "V: TVector<Integer>; " + vars, body);
}

// The type an argument has by its declaration, its index or its conversion must be the one that is
// ranked, and an exact fit must come before a conversion.
TEST(OverloadTargets, ArgumentsTypedAsTheCompilerTypesThem) {
  // The mark is on the open array, for lists that a set of Byte cannot hold since an element lies
  // outside 0 to 255.
  const std::string byte_set_or_integers =
      "type TByteSet = set of Byte;\nprocedure P(const A: TByteSet); overload; begin end;\n"
      "procedure {*}P(const A: array of Integer); overload; begin end;";
  // For elements that must be a single Char; if the index were dropped or the property's type
  // lost, the string overload could take the argument.
  const std::string char_or_string =
      "procedure {*}P(C: Char); overload; begin end;\nprocedure P(const S: string); overload; begin end;";
  // For elements of 8-bit strings. The two overloads differ just in the character type, so an
  // element typed as Char goes to the wrong one.
  const std::string char_or_ansi =
      "procedure P(C: Char); overload; begin end;\nprocedure {*}P(C: AnsiChar); overload; begin end;";
  // Used behind a record with an implicit operator that gives an Integer; there is no such way
  // from the record to a string.
  const std::string integer_or_string =
      "procedure {*}P(I: Integer); overload; begin end;\nprocedure P(const S: string); overload; begin end;";
  // The place of the element does not matter: 300 rules out the set both as the last and as the
  // first one. For the vector's three overloads a TArray<Integer> is exactly the TArray<T>
  // parameter, whereas a static array and TInts, a type of its own, go to the open array. When T
  // is itself TBytes, a TBytes argument is a single item. An implicit operator giving an Integer
  // reaches the Integer overload before the Int64 one, while for the plain 5 widening to Int64
  // comes before an operator that makes a record.
  expect_targets({
      {"a constant element beyond Byte: no set of Byte", program(byte_set_or_integers, "", "P|([1, 2, 300])")},
      {"a negative constant element: no set of Byte", program(byte_set_or_integers, "", "P|([-1, 2])")},
      {"the element beyond Byte comes first", program(byte_set_or_integers, "", "P|([300, 1])")},
      {"a dynamic array variable where an open array of T or a T is taken",
       program("type TArr = array of Integer;\n  TBag<T> = class procedure Add(const V: T); overload;\n"
               "    procedure {*}Add(const V: array of T); overload; end;\n"
               "procedure TBag<T>.Add(const V: T); begin end;\nprocedure TBag<T>.Add(const V: array of T); begin end;",
               "B: TBag<Integer>; D: TArr;", "B.Add|(D)")},
      {"a static array variable where an open array of T or a T is taken",
       program("type TBag<T> = class procedure Add(const V: T); overload;\n"
               "    procedure {*}Add(const V: array of T); overload; end;\n"
               "procedure TBag<T>.Add(const V: T); begin end;\nprocedure TBag<T>.Add(const V: array of T); begin end;",
               "B: TBag<Integer>; S: array[0..2] of Integer;", "B.Add|(S)")},
      {"a TArray<T> variable where a T, an open array of T or a TArray<T> is taken",
       vectors(2, "D: TArray<Integer>;", "V.Add|(D)")},
      {"a static array where a T, an open array of T or a TArray<T> is taken",
       vectors(1, "S: array[0..2] of Integer;", "V.Add|(S)")},
      {"a dynamic array of another type where a T, an open array of T or a TArray<T> is taken",
       vectors(1, "D: TInts;", "V.Add|(D)")},
      {"an element where a T, an open array of T or a TArray<T> is taken", vectors(0, "I: Integer;", "V.Add|(I)")},
      {"an array that is the type argument itself",
       program("type TArray<T> = array of T; TBytes = TArray<Byte>;\n"
               "  TVector<T> = record procedure {*}Add(const Item: T); overload;\n"
               "    procedure Add(const Items: array of T); overload; end;\n"
               "procedure TVector<T>.Add(const Item: T); begin end;\n"
               "procedure TVector<T>.Add(const Items: array of T); begin end;",
               "V: TVector<TBytes>; B: TBytes;", "V.Add|(B)")},
      {"a dynamic array variable to a var open array of its element type",
       program("type TArray<T> = array of T;\nprocedure {*}P(var A: array of Integer; N: Integer); overload; begin end;\n"
               "procedure P(var A: Integer); overload; begin end;",
               "D: TArray<Integer>;", "P|(D, 1)")},
      {"an open array passed on to a var open array",
       "unit U;\ninterface\nimplementation\n"
       "procedure {*}Copy(const S: array of Integer; var T: array of Integer; N: Integer); overload; begin end;\n"
       "procedure Copy(const S: array of Integer; var T: array of Integer); overload; begin Copy|(S, T, 0); end;\n"
       "end.\n"},
      {"a TArray<T> variable where a plain routine takes an open array or an element",
       program("type TArray<T> = array of T;\nprocedure {*}P(const A: array of Integer); overload; begin end;\n"
               "procedure P(const A: Integer); overload; begin end;",
               "D: TArray<Integer>;", "P|(D)")},
      {"Default(string) is a string",
       program("procedure P(I: Integer); overload; begin end;\nprocedure {*}P(const S: string); overload; begin end;",
               "", "P|(Default(string))")},
      {"Default(file) is a file",
       program("procedure P(I: Integer); overload; begin end;\nprocedure {*}P(const F: file); overload; begin end;",
               "", "P|(Default(file))")},
      {"Default(T) is a T",
       "unit U;\ninterface\nimplementation\n"
       "type TBox<T> = class procedure Put(N: Integer); overload; procedure {*}Put(const V: T); overload;\n"
       "  procedure Run; end;\n"
       "procedure TBox<T>.Put(N: Integer); begin end;\nprocedure TBox<T>.Put(const V: T); begin end;\n"
       "procedure TBox<T>.Run; begin Put|(Default(T)); end;\nend.\n"},
      {"a record to an Integer parameter through its implicit operator",
       program("type TRec = record class operator Implicit(const R: TRec): Integer; end;\n"
               "class operator TRec.Implicit(const R: TRec): Integer; begin end;\n" + integer_or_string,
               "R: TRec;", "P|(R)")},
      {"an Integer to a record parameter through its implicit operator",
       program("type TRec = record class operator Implicit(I: Integer): TRec; end;\n"
               "class operator TRec.Implicit(I: Integer): TRec; begin end;\n"
               "procedure {*}P(const R: TRec); overload; begin end;\nprocedure P(const S: string); overload; begin end;",
               "", "P|(5)")},
      {"an implicit operator's exact result before a widening of it",
       program("type TRec = record class operator Implicit(const R: TRec): Integer; end;\n"
               "class operator TRec.Implicit(const R: TRec): Integer; begin end;\n"
               "procedure P(I: Int64); overload; begin end;\nprocedure {*}P(I: Integer); overload; begin end;",
               "R: TRec;", "P|(R)")},
      {"the operand's own type before an implicit operator",
       program("type TRec = record class operator Implicit(I: Integer): TRec; end;\n"
               "class operator TRec.Implicit(I: Integer): TRec; begin end;\n"
               "procedure P(const R: TRec); overload; begin end;\nprocedure {*}P(I: Int64); overload; begin end;",
               "", "P|(5)")},
      {"an AnsiString variable indexed is an AnsiChar", program(char_or_ansi, "S: AnsiString;", "P|(S[1])")},
      {"a string of a code page indexed is an AnsiChar",
       program("type TUtf8 = type AnsiString(65001);\n" + char_or_ansi, "S: TUtf8;", "P|(S[1])")},
      {"a ShortString variable indexed is an AnsiChar", program(char_or_ansi, "S: ShortString;", "P|(S[1])")},
      {"an AnsiString field indexed is an AnsiChar",
       program("type TRec = record Name: AnsiString; end;\n" + char_or_ansi, "R: TRec;", "P|(R.Name[1])")},
      {"an AnsiString property indexed is an AnsiChar",
       program("type TObj = class FName: AnsiString; property Name: AnsiString read FName; end;\n" + char_or_ansi,
               "O: TObj;", "P|(O.Name[1])")},
      {"an AnsiString function result indexed is an AnsiChar",
       program("function Name: AnsiString; begin end;\n" + char_or_ansi, "", "P|(Name[1])")},
      {"a string variable indexed is a Char", program("procedure {*}P(C: Char); overload; begin end;\n"
                                                       "procedure P(C: AnsiChar); overload; begin end;",
                                                       "S: string;", "P|(S[1])")},
      {"a Char array property's element",
       program("type TText = class function GetChar(I: Integer): Char; "
               "property Chars[I: Integer]: Char read GetChar; end;\n"
               "function TText.GetChar(I: Integer): Char; begin end;\n" + char_or_string,
               "T: TText;", "P|(T.Chars[1])")},
      {"a Char default array property's element",
       program("type TText = class function GetChar(I: Integer): Char; "
               "property Chars[I: Integer]: Char read GetChar; default; end;\n"
               "function TText.GetChar(I: Integer): Char; begin end;\n" + char_or_string,
               "T: TText;", "P|(T[1])")},
  });
}

// When a call goes through a variable of a routine type, the target is the field or property that
// is named, not the routine type and not a routine behind it. The call's result must have the
// routine type's result type.
TEST(OverloadTargets, RoutineTypedFieldsAndPropertiesCalled) {
  // The mark is on the field; the properties reading it are declared as well and must not be
  // mistaken for it.
  const std::string handlers =
      "type TOnText = procedure(N: Integer; const S: string) of object;\n"
      "  TFunc = reference to function(N: Integer; const S: string): Integer;\n"
      "  TView = class {*}FHandler: TOnText; FFunc: TFunc; procedure Run;\n"
      "    property OnText: TOnText read FHandler; property Func: TFunc read FFunc; end;\n"
      "procedure TView.Run; begin end;\n";
  // The property needs a source of its own with the mark on it, since marked() goes by the first
  // mark in a text.
  const std::string handler_prop =
      "type TOnText = procedure(N: Integer; const S: string) of object;\n"
      "  TView = class FHandler: TOnText; property {*}OnText: TOnText read FHandler; end;\n";
  // The same for a "reference to" type, which has a result, unlike the "of object" procedure
  // above.
  const std::string func_field =
      "type TFunc = reference to function(N: Integer; const S: string): Integer;\n"
      "  TView = class {*}FFunc: TFunc; end;\n";
  // The two rows with Q check the result: V.FFunc(1, 'x') and V.Func(1, 'x') are Integers, so Q
  // for an Integer is reached. TProc<Integer, string> is used once without a declaration, where
  // the field must be found although its parameters are unknown, and once declared in the unit. In
  // TSorter<T> the arguments A and B are of the class's open type T, which is also the argument of
  // TComparison<T>, so the call fits without T being a concrete type. E.Handler belongs to
  // TEvent<Integer>, which makes its first parameter an Integer.
  expect_targets({
      {"a field of a method type, called", program(handlers, "V: TView;", "V.FHandler|(1, 'x')")},
      {"a property of a method type, called", program(handler_prop, "V: TView;", "V.OnText|(1, 'x')")},
      {"a field of a routine reference type, called", program(func_field, "V: TView;", "V.FFunc|(1, 'x')")},
      {"a field called inside a method",
       "unit U;\ninterface\nimplementation\ntype TOnText = procedure(N: Integer; const S: string) of object;\n"
       "  TView = class {*}FHandler: TOnText; procedure Run; end;\n"
       "procedure TView.Run; begin FHandler|(1, 'x'); end;\nend.\n"},
      {"a called field's result picks the overload",
       program("type TFunc = reference to function(N: Integer; const S: string): Integer;\n"
               "  TView = class FFunc: TFunc; end;\n"
               "procedure Q(const S: string); overload; begin end;\n"
               "procedure {*}Q(N: Integer); overload; begin end;",
               "V: TView;", "Q|(V.FFunc(1, 'x'))")},
      {"a called property's result picks the overload",
       program("type TFunc = reference to function(N: Integer; const S: string): Integer;\n"
               "  TView = class FFunc: TFunc; property Func: TFunc read FFunc; end;\n"
               "procedure Q(const S: string); overload; begin end;\n"
               "procedure {*}Q(N: Integer); overload; begin end;",
               "V: TView;", "Q|(V.Func(1, 'x'))")},
      {"a field of a routine type not at hand, called",
       "unit U;\ninterface\nuses SysUtils;\nimplementation\n"
       "type TView = class {*}FHandler: TProc<Integer, string>; procedure Run; end;\n"
       "procedure TView.Run; begin FHandler|(1, 'x'); end;\nend.\n"},
      {"a field of a generic routine type, called",
       "unit U;\ninterface\nimplementation\ntype TProc<A, B> = reference to procedure(X: A; Y: B);\n"
       "  TView = class {*}FHandler: TProc<Integer, string>; procedure Run; end;\n"
       "procedure TView.Run; begin FHandler|(1, 'x'); end;\nend.\n"},
      {"a field of a generic routine type in a generic class, called",
       "unit U;\ninterface\nimplementation\ntype TComparison<T> = reference to function(const L, R: T): Integer;\n"
       "  TSorter<T> = class {*}fComparer: TComparison<T>; function Compare(const A, B: T): Integer; end;\n"
       "function TSorter<T>.Compare(const A, B: T): Integer; begin Result := fComparer|(A, B); end;\nend.\n"},
      {"a property of a generic routine type in a generic class, called",
       "unit U;\ninterface\nimplementation\ntype TComparison<T> = reference to function(const L, R: T): Integer;\n"
       "  TSorter<T> = class fComparer: TComparison<T>; function Compare(const A, B: T): Integer;\n"
       "    property {*}Comparer: TComparison<T> read fComparer; end;\n"
       "function TSorter<T>.Compare(const A, B: T): Integer; begin Result := Comparer|(A, B); end;\nend.\n"},
      {"a field of a record of a generic type, called",
       "unit U;\ninterface\nimplementation\ntype TProc<A, B> = reference to procedure(X: A; Y: B);\n"
       "  TEvent<T> = record {*}Handler: TProc<T, string>; end;\n"
       "procedure Test; var E: TEvent<Integer>; begin E.Handler|(1, 'x'); end;\nend.\n"},
  });
}

// Forms that reached the right overload already, kept so that the rules
// above leave them so.
// W overloaded for every integer type, `chosen` marked as the target.
std::string every_integer(const std::string& chosen) {
  std::string decls;
  // The names are both the parameter types and the values that `chosen` is compared with. A name
  // that is not in this list marks nothing, and the case would then expect no target.
  for (const char* t : {"ShortInt", "Byte", "SmallInt", "Word", "Integer", "Cardinal", "Int64", "UInt64"}) {
    decls += std::string("procedure ") + (chosen == t ? "{*}" : "") + "W(A: " + t + "); overload; begin end;\n";
  }
  return decls;
}

// A cast, an expression with a typed operand, a constant declared with one
// and a parameter's default are of their type, the exact match; only an
// untyped constant ranks by its value.
TEST(OverloadTargets, AnArgumentCastToAnIntegerTypeRanksAsThatType) {
  // `decls` holds the constants a call needs and may be empty; `call` carries the bar. `chosen`
  // has to be spelled as in every_integer.
  struct Row {
    const char* name;
    const char* chosen;
    const char* decls;
    const char* call;
  };
  // The casts use values that would rank differently by themselves: Cardinal(5) must not become a
  // ShortInt, and Cardinal(0) - 1 stays a Cardinal although the plain difference is -1. The type
  // also passes through constants: with C = Cardinal(7), D = C + 1 is a Cardinal and not ranked by
  // its value 8. Without a cast the value decides: 5 and -5 lie within ShortInt's -128 to 127, and
  // C + 100 with C = 100 is 200 and goes to SmallInt, the choice also expected for the literal
  // 200.
  const Row rows[] = {
      {"Cardinal($FFFFFFFF)", "Cardinal", "", "W|(Cardinal($FFFFFFFF))"},
      {"Cardinal(3000000000)", "Cardinal", "", "W|(Cardinal(3000000000))"},
      {"Cardinal(0) - 1", "Cardinal", "", "W|(Cardinal(0) - 1)"},
      {"Cardinal(5)", "Cardinal", "", "W|(Cardinal(5))"},
      {"Cardinal(5) + 1", "Cardinal", "", "W|(Cardinal(5) + 1)"},
      {"Integer(5)", "Integer", "", "W|(Integer(5))"},
      {"Word(5)", "Word", "", "W|(Word(5))"},
      {"Byte(200)", "Byte", "", "W|(Byte(200))"},
      {"-Integer(5)", "Integer", "", "W|(-Integer(5))"},
      {"Int64(5)", "Int64", "", "W|(Int64(5))"},
      {"UInt64($FFFFFFFFFFFFFFFF)", "UInt64", "", "W|(UInt64($FFFFFFFFFFFFFFFF))"},
      {"High(Cardinal)", "Cardinal", "", "W|(High(Cardinal))"},
      {"a constant declared with a Cardinal cast", "Cardinal", "const C = Cardinal($FFFFFFFF);", "W|(C)"},
      {"a constant declared with a Word cast", "Word", "const C = Word(5);", "W|(C)"},
      {"a constant declared with a typed operand", "Cardinal", "const C = Cardinal(0) - 1;", "W|(C)"},
      {"a constant over a constant declared with a cast", "Cardinal", "const C = Cardinal(7); D = C + 1;",
       "W|(D)"},
      {"the literal 5 by its value", "ShortInt", "", "W|(5)"},
      {"the literal 200 by its value", "SmallInt", "", "W|(200)"},
      {"-5 by its value", "ShortInt", "", "W|(-5)"},
      {"an untyped constant by its value", "ShortInt", "const C = 5;", "W|(C)"},
      {"an expression of untyped constants by its value", "SmallInt", "const C = 100;", "W|(C + 100)"},
  };
  std::vector<Target> cases;
  for (const Row& r : rows) {
    // The constants are placed before the overloads of W, and the line break keeps the two apart.
    // The call needs no variables, hence the empty string.
    cases.push_back({r.name, program(r.decls + std::string("\n") + every_integer(r.chosen), "", r.call)});
  }
  // A parameter is a variable, whatever its default.
  cases.push_back({"a parameter with a default",
                   "unit U;\ninterface\nimplementation\n" + every_integer("Cardinal") +
                       "procedure Test(A: Cardinal = $FFFFFFFF); begin W|(A); end;\nend.\n"});
  // The added row is written out as a whole unit because program() gives Test no parameters. Its
  // default $FFFFFFFF is 4294967295; what counts is that A is declared as a Cardinal.
  expect_targets(cases);
}

// An interface type's name as a value is its GUID: a TGUID parameter takes
// it when the interface declares one, no other parameter does.
TEST(OverloadTargets, AnInterfaceTypeIsATGUIDAmongOverloads) {
  // The mark is on the TGUID overload, for interfaces that declare a GUID.
  const std::string guid_or_string =
      "procedure {*}Two(const G: TGUID); overload; begin end;\nprocedure Two(const S: string); overload; begin end;";
  // Here the TGUID overload comes second, behind one that takes an instance of an interface, so
  // choosing the first declaration or taking the type's name for an instance would both fail.
  const std::string guid_or_instance =
      "procedure Two(const I: IInterface); overload; begin end;\n"
      "procedure {*}Two(const G: TGUID); overload; begin end;";
  // The same overloads as in guid_or_string but without a mark: for an interface that has no GUID
  // the call must reach nothing, not the string overload as a last resort.
  const std::string none_fits =
      "procedure Two(const G: TGUID); overload; begin end;\nprocedure Two(const S: string); overload; begin end;";
  const std::string guid = "['{6A0F0F0E-2C2B-4F40-9F10-0123456789AB}']";
  // The GUID may be a literal or a named constant in the brackets. With a forward declaration the
  // name is first declared without a GUID, so the completed type has to be asked. IBar in the last
  // row inherits from an interface with a GUID but declares none, and an inherited one does not
  // count. RegisterType gets three arguments, of which the second overload can take two at most.
  // B.Take has a single candidate and must still reach it.
  expect_targets({
      {"an interface with a GUID",
       program("type IFoo = interface " + guid + " end;\n" + guid_or_string, "", "Two|(IFoo)")},
      {"the type's name is no instance of it",
       program("type IFoo = interface " + guid + " end;\n" + guid_or_instance, "", "Two|(IFoo)")},
      {"a GUID given by a constant",
       program("const SID_IFoo = '{6A0F0F0E-2C2B-4F40-9F10-0123456789AB}';\n"
               "type IFoo = interface [SID_IFoo] end;\n" + guid_or_string,
               "", "Two|(IFoo)")},
      {"a dispinterface", program("type IDisp = dispinterface " + guid + " end;\n" + guid_or_string, "", "Two|(IDisp)")},
      {"a forward declaration completed with a GUID",
       program("type IFoo = interface;\n  IBar = interface procedure Take(const F: IFoo); end;\n"
               "  IFoo = interface " + guid + " end;\n" + guid_or_string,
               "", "Two|(IFoo)")},
      {"among other arguments",
       program("type TClass = class of TObject; TServiceA = class end;\n  IServiceA = interface " + guid +
                   " end;\n"
                   "procedure {*}RegisterType(C: TClass; const G: TGUID; const Name: string = ''); overload; begin end;\n"
                   "procedure RegisterType(C: TClass; const Name: string = ''); overload; begin end;",
               "", "RegisterType|(TServiceA, IServiceA, 'a')")},
      {"IInterface itself", program(guid_or_string, "", "Two|(IInterface)")},
      {"a helper's one method is ranked too",
       program("type IFoo = interface " + guid + " end;\n  TBox = class end;\n"
               "  TBoxHelper = class helper for TBox procedure {*}Take(const G: TGUID); end;\n"
               "procedure TBoxHelper.Take(const G: TGUID); begin end;",
               "B: TBox;", "B.Take|(IFoo)")},
      // The compiler refuses an interface without one (E2232).
      {"an interface without a GUID", program("type IBar = interface end;\n" + none_fits, "", "Two|(IBar)")},
      {"a descendant without a GUID of its own",
       program("type IBase = interface " + guid + " end;\n  IBar = interface(IBase) end;\n" + none_fits, "",
               "Two|(IBar)")},
  });
}

// Counterparts to the rules tested above: where a rule makes one form go to a new target, the form
// next to it is held to its own here.
TEST(OverloadTargets, FormsThatHeldBefore) {
  // D['a'] takes the Integer element of TDerived, the other half of the items() table. X.Bar()
  // passes nothing, so the helper's method without parameters takes it. R is a variable and may be
  // bound to "var X", unlike the operator results in the Variant table. Int64(5) * 2 is ranked by
  // the cast's type and not by the value 10. For F(F(1)) the cursor is put on each F in turn: the
  // inner one is chosen by the 1, the outer one by the Integer that the inner one returns. TAge is
  // a distinct type, so its own overload is the exact one.
  expect_targets({
      {"the descendant's default property by a string index", items(false, "P|(D['a'])")},
      {"a helper method that takes the call",
       program("type TFoo = class procedure Bar(const S: string); end;\n"
               "  TFooHelper = class helper for TFoo procedure {*}Bar; end;\n"
               "procedure TFoo.Bar(const S: string); begin end;\nprocedure TFooHelper.Bar; begin end;\n",
               "X: TFoo;", "X.Bar|()")},
      {"Self in an instance method is the instance",
       "unit U;\ninterface\nimplementation\ntype TClass = class of TObject;\n  TFoo = class procedure Go; end;\n"
       "procedure P(C: TClass); overload; begin end;\nprocedure {*}P(O: TObject); overload; begin end;\n"
       "procedure TFoo.Go; begin P|(Self); end;\nend.\n"},
      {"a generic method's implementation is its declaration",
       "unit U;\ninterface\ntype TBox<T> = class function {*}Keep<TItem>(X: TItem): T; end;\nimplementation\n"
       "function TBox<T>.Keep|<TItem>(X: TItem): T; begin end;\nend.\n"},
      {"a variable still goes to the untyped var",
       program("procedure P(const S: string); overload; begin end;\nprocedure {*}P(var X); overload; begin end;",
               "R: TObject;", "P|(R)")},
      {"a typecast constant ranks by its type",
       program("procedure {*}P(A: Int64); overload; begin end;\nprocedure P(A: Integer); overload; begin end;", "",
               "P|(Int64(5) * 2)")},
      {"Int64(X) * 2 stays Int64",
       program("procedure {*}P(A: Int64); overload; begin end;\nprocedure P(A: Integer); overload; begin end;",
               "X: Integer;", "P|(Int64(X) * 2)")},
      {"an AnsiString's element is an AnsiChar",
       program("procedure {*}P(C: AnsiChar); overload; begin end;\nprocedure P(C: Char); overload; begin end;",
               "S: string;", "P|(AnsiString(S)[1])")},
      {"the inner call of F(F(1))",
       program("function {*}F(I: Integer): Integer; overload; begin end;\n"
               "function F(const S: string): string; overload; begin end;",
               "", "F(F|(1))")},
      {"the outer call of F(F(1))",
       program("function {*}F(I: Integer): Integer; overload; begin end;\n"
               "function F(const S: string): string; overload; begin end;",
               "", "F|(F(1))")},
      {"a strong alias is a type of its own",
       program("type TAge = type Integer;\nprocedure {*}P(A: TAge); overload; begin end;\n"
               "procedure P(I: Integer); overload; begin end;",
               "A: TAge;", "P|(A)")},
      {"the name of the descendant's indexed property by a string index",
       indexed_properties("Items", false, "N := D.Items|['a']")},
  });
}

}  // namespace
}  // namespace parser
