// Constants, resourcestrings and initialised variables: a name inside the
// value of its own declaration, and the values hover shows.
#include <gtest/gtest.h>

#include <span>

#include "analysis/tests/units_fixture.h"

namespace analysis {
namespace {

using test::DefinitionCase;
using test::UnitsFixture;

// `at` is a piece of the source with "|" added at the position to ask about; it needs enough
// surrounding text to pick out the intended use. `shown` is the part of the hover text the row
// cares about.
struct HoverRow {
  std::string_view at;
  std::string_view shown;
};

// Hover at the "|" of each row's `at` in `file` holds the row's text.
void expect_hovers(UnitsFixture& f, std::string_view name, std::span<const HoverRow> rows) {
  types::SourceFile file = f.named(name);
  for (const HoverRow& r : rows) {
    std::optional<std::string> hover = f.hover_at(file, f.offset_of(file, r.at));
    // A missing hover ends this helper, since the next line dereferences the value; the calling
    // test itself goes on. A wrong text is only recorded, so the remaining rows are still checked.
    ASSERT_TRUE(hover) << r.at;
    // A substring is enough: the hover may hold more text before or after it.
    EXPECT_NE(hover->find(r.shown), std::string::npos) << r.at << ": " << *hover;
  }
}

// S and A are declared in the interface and again in the implementation, so a use inside the
// second declaration's value could mean either one. B and P are declared once and name themselves.
constexpr std::string_view kOwnNames =
    "unit OwnNames;\n"
    "interface\n"
    "const S = 'outer';\n"
    "const A = 1;\n"
    "implementation\n"
    "const A = A + 1;\n"
    "resourcestring S = 'a' + S;\n"
    "const B: Integer = SizeOf(B);\n"
    "var P: Pointer = @P;\n"
    "procedure Run; begin end;\n"
    "end.\n";

// An untyped constant is not yet in scope within its own value, so the A in `A = A + 1` is the
// interface's A. The resourcestring, the typed constant and the initialised variable are in scope
// already, so the name in their value leads back to the same declaration.
TEST(NamesInTheirOwnValue, NavigateToTheDeclarationTheCompilerBinds) {
  UnitsFixture f("analysis_constant_own_names", {{"OwnNames.pas", kOwnNames}});
  // Each row gives a description, the file and place asked, then the file and place expected.
  // `const |A = 1;` can only be the interface's declaration, because the other one reads `const A
  // = A + 1;`.
  const DefinitionCase cases[] = {
      {"a constant is declared after its value", "OwnNames.pas", "= A| + 1", "OwnNames.pas", "const |A = 1;"},
      {"a resourcestring before its value", "OwnNames.pas", "+ S|;", "OwnNames.pas", "resourcestring |S"},
      {"a typed constant before its value", "OwnNames.pas", "SizeOf(B|)", "OwnNames.pas", "const |B: Integer"},
      {"an initialised variable before its value", "OwnNames.pas", "@P|;", "OwnNames.pas", "var |P: Pointer"},
  };
  test::expect_definitions(f, cases);
  // Hover names the same declarations.
  const HoverRow hovers[] = {
      {"= A| + 1", "const A = 1"},
      {"+ S|;", "resourcestring S"},
      {"SizeOf(B|)", "const B: Integer"},
      {"@P|;", "var P: Pointer"},
  };
  // The texts also tell the two candidates apart: the implementation's A would show 1 + 1 = 2, and
  // the interface's S would show as a const instead of a resourcestring.
  expect_hovers(f, "OwnNames.pas", hovers);
}

// Most values lie outside the signed 32-bit range, which ends at 2147483647; Small is an ordinary
// value for contrast. The call in Run mentions each constant once, to give hover a use to stand
// on. Fill's default values are written in the interface only.
constexpr std::string_view kWideConstants =
    "unit WideConstants;\n"
    "interface\n"
    "const Limit = 4000000000;\n"
    "const Mask = $FFFFFFFF;\n"
    "const Top = 2147483648;\n"
    "const Negated = -(-2147483647 - 1);\n"
    "const Huge = 5000000000;\n"
    "const Full = $FFFFFFFFFFFFFFFF;\n"
    "const Small = -5;\n"
    "const Low64 = -5000000000;\n"
    "const Bound = High(Cardinal);\n"
    "procedure Fill(X: Cardinal = $FFFFFFFF; Y: Integer = -1);\n"
    "implementation\n"
    "procedure Fill(X: Cardinal; Y: Integer); begin end;\n"
    "procedure Run;\n"
    "begin\n"
    "  Fill(Limit + Mask + Top + Negated + Huge + Full + Small + Low64 + Bound);\n"
    "end;\n"
    "end.\n";

// $FFFFFFFF has 32 bits set and must show as 4294967295, not as -1; the 64-bit $FFFFFFFFFFFFFFFF
// likewise shows as 18446744073709551615. For Negated, -2147483647 - 1 is -2147483648, whose
// negation 2147483648 no longer fits in an Integer. Small, Low64 and the default of Y check that
// real negatives keep their sign.
TEST(ConstantsBeyondInteger, HoverShowsTheValueTheTypeGives) {
  UnitsFixture f("analysis_constant_wide", {{"WideConstants.pas", kWideConstants}});
  // The leading "+ " or "(" selects the use in Run, as the declarations have "const " before the
  // name. The two spaces before Fill do the same, since "procedure Fill(" has only one.
  const HoverRow rows[] = {
      {"(Limit|", "const Limit = 4000000000"},
      {"+ Mask|", "const Mask = 4294967295"},
      {"+ Top|", "const Top = 2147483648"},
      {"+ Negated|", "const Negated = 2147483648"},
      {"+ Huge|", "const Huge = 5000000000"},
      {"+ Full|", "const Full = 18446744073709551615"},
      {"+ Small|", "const Small = -5"},
      {"+ Low64|", "const Low64 = -5000000000"},
      {"+ Bound|", "const Bound = 4294967295"},
      {"  Fill|(", "X: Cardinal = 4294967295; Y: Integer = -1"},
  };
  expect_hovers(f, "WideConstants.pas", rows);
}

// Constants of Cardinal and UInt64 values folded into others, a directive
// and types: each operand read as its type reads it ($FFFFFFFF is
// 4294967295, not -1), the result as Delphi types it.
constexpr std::string_view kWideFolds =
    "unit WideFolds;\n"
    "interface\n"
    "const\n"
    "  A = $FFFFFFFF;\n"
    "  U = $FFFFFFFFFFFFFFFF;\n"
    "  Half = A div 2;\n"
    "  Rest = A mod 10;\n"
    "  Shifted = A shr 4;\n"
    "  Diff = A - 1;\n"
    "  Masked = A and $FFFF0000;\n"
    "  Ored = $80000000 or 1;\n"
    "  Negated = -A;\n"
    "  MinInt32 = -2147483648;\n"
    "  Quarter = U div 4;\n"
    "  UShifted = U shr 60;\n"
    "  URest = U mod 10;\n"
    "  Widened = Int64(A);\n"
    "  Ratio = A / 2;\n"
    "  Above = A > 0;\n"
    "  Same = A = -1;\n"
    "  Wider = U > A;\n"
    "  CastHalf = Cardinal(-1) div 2;\n"
    "  HighBit = not ((not LongWord(0)) shr 1);\n"
    "  MaxU64 = High(UInt64);\n"
    "  HalfU64 = High(UInt64) shr 1;\n"
    "{$IF A > 0}\n"
    "  Branch = 'unsigned';\n"
    "{$ELSE}\n"
    "  Branch = 'signed';\n"
    "{$IFEND}\n"
    "type\n"
    "  TBuf = array[0..A div 2] of Byte;\n"
    "  TRange = 0..A;\n"
    "  TSmall = 0..255;\n"
    "const\n"
    "  Last = High(TBuf);\n"

    "procedure Emit(X: Integer); overload;\n"
    "procedure Emit(X: Int64); overload;\n"
    "procedure Fill(X: Int64 = $FFFFFFFF; Y: Cardinal = A shr 1; Z: TSmall = 200);\n"
    "implementation\n"
    "procedure Fill(X: Int64; Y: Cardinal; Z: TSmall); begin end;\n"
    "procedure Emit(X: Integer); begin end;\n"
    "procedure Emit(X: Int64); begin end;\n"
    "procedure Run;\n"
    "var B: TBuf; R: TRange;\n"
    "begin\n"
    "  Emit(Half); Emit(Rest); Emit(Shifted); Emit(Diff); Emit(Masked); Emit(Ored);\n"
    "  Emit(Negated); Emit(MinInt32); Emit(Quarter); Emit(UShifted); Emit(URest);\n"
    "  Emit(Widened); Emit(Ratio); Emit(Above); Emit(Same); Emit(Wider); Emit(CastHalf);\n"
    "  Emit(HighBit); Emit(MaxU64); Emit(HalfU64);\n"
    "  Emit(Branch); Emit(Last); B[0] := 0; R := 0; Fill;\n"
    "end;\n"
    "end.\n";

// A is 4294967295, so `A div 2` is 2147483647 and `A mod 10` is 5; read as -1 they would give 0
// and -1. For the same reason `A = -1` is False. U shifted right by 60 leaves its top four bits,
// 15. HighBit works in 32 bits: `not 0` is 4294967295, shifted right by one it is 2147483647, and
// inverting that leaves 2147483648.
TEST(FoldedWideConstants, ReadEachOperandAsItsTypeReadsIt) {
  UnitsFixture f("analysis_constant_wide_folds", {{"WideFolds.pas", kWideFolds}});
  // Ratio uses `/`, which keeps the fraction that `div` drops. Branch shows which side of the $IF
  // was taken, so it covers folding inside a directive. The TBuf, TRange and Last rows cover
  // folded bounds of types. " Fill|;" is the call without arguments, where hover must show the
  // defaults, among them `A shr 1` as 2147483647.
  const HoverRow rows[] = {
      {"Emit(Half|)", "const Half = 2147483647"},
      {"Emit(Rest|)", "const Rest = 5"},
      {"Emit(Shifted|)", "const Shifted = 268435455"},
      {"Emit(Diff|)", "const Diff = 4294967294"},
      {"Emit(Masked|)", "const Masked = 4294901760"},
      {"Emit(Ored|)", "const Ored = 2147483649"},
      {"Emit(Negated|)", "const Negated = -4294967295"},
      {"Emit(MinInt32|)", "const MinInt32 = -2147483648"},
      {"Emit(Quarter|)", "const Quarter = 4611686018427387903"},
      {"Emit(UShifted|)", "const UShifted = 15"},
      {"Emit(URest|)", "const URest = 5"},
      {"Emit(Widened|)", "const Widened = 4294967295"},
      {"Emit(Ratio|)", "const Ratio = 2147483647.5"},
      {"Emit(Above|)", "const Above = True"},
      {"Emit(Same|)", "const Same = False"},
      {"Emit(Wider|)", "const Wider = True"},
      {"Emit(CastHalf|)", "const CastHalf = 2147483647"},
      {"Emit(HighBit|)", "const HighBit = 2147483648"},
      {"Emit(MaxU64|)", "const MaxU64 = 18446744073709551615"},
      {"Emit(HalfU64|)", "const HalfU64 = 9223372036854775807"},
      {"Emit(Branch|)", "const Branch = 'unsigned'"},
      {"Emit(Last|)", "const Last = 2147483647"},
      {"B: TBuf|;", "array[0..2147483647] of Byte"},
      {"R: TRange|;", "0..4294967295"},
      {" Fill|;", "X: Int64 = 4294967295; Y: Cardinal = 2147483647; Z: TSmall = 200"},
  };
  expect_hovers(f, "WideFolds.pas", rows);
  // 4294967294 is beyond Integer: only the Int64 overload takes it.
  const DefinitionCase cases[] = {
      {"a folded constant beyond Integer", "WideFolds.pas", "Emit|(Diff)", "WideFolds.pas",
       "procedure |Emit(X: Int64); begin"},
  };
  // The expected text ends in "; begin", so it means the routine's body in the implementation; the
  // interface's declaration goes on with "overload" instead.
  test::expect_definitions(f, cases);
}

// Enumerations whose elements have values of their own: the type runs from
// its lowest to its highest element, and Ord of an element folds.
constexpr std::string_view kValuedEnums =
    "unit ValuedEnums;\n"
    "interface\n"
    "type\n"
    "  TA = (X = 5, Y);\n"
    "  TC = (R = 1, S = 7);\n"
    "  TN = (N1 = -3, N2, N3 = 4);\n"
    "  TE = (E1 = 2 * 3, E2 = E1 + 10);\n"
    "  TB = (A, B = A + 3);\n"
    "  TBig = (Lo = 10, Hi = 20);\n"
    "  TPlain = (P0, P1, P2);\n"
    "  TArr = array[TA] of Integer;\n"
    "  TSetBig = set of TBig;\n"
    "  TSub = Lo..Hi;\n"
    "const\n"
    "  LowA = Low(TA);\n"
    "  HighA = High(TA);\n"
    "  LowN = Low(TN);\n"
    "  HighE = High(TE);\n"
    "  SizeArr = SizeOf(TArr);\n"
    "  SizeSet = SizeOf(TSetBig);\n"
    "  LowSub = Low(TSub);\n"
    "  OrdY = Ord(Y);\n"
    "  OrdB = Ord(B);\n"
    "  OrdN1 = Ord(N1);\n"
    "  OrdE2 = Ord(E2);\n"
    "  OrdP2 = Ord(P2);\n"
    "  OrdChar = Ord('A');\n"
    "  OrdTrue = Ord(True);\n"
    "  OrdInt = Ord(-7);\n"
    "  Next = Ord(Y) + 1;\n"
    "implementation\n"
    "procedure Run;\n"
    "var V: TA; W: TC; M: TN; F: TE; G: TB; Q: TPlain; U: TSub;\n"
    "begin\n"
    "  V := X; W := R; M := N1; F := E1; G := A; Q := P0; U := Lo;\n"
    "  Run(LowA, HighA, LowN, HighE, SizeArr, SizeSet, LowSub);\n"
    "  Run(OrdY, OrdB, OrdN1, OrdE2, OrdP2, OrdChar, OrdTrue, OrdInt, Next);\n"
    "end;\n"
    "end.\n";

// An element without a value follows the one before it: X = 5 makes Y 6, and N1 = -3 makes N2 -2.
// E1 is 2 * 3 = 6, so E2 is 16; A starts at 0, so B is 3. TArr has one Integer for each of 5 and
// 6, 2 * 4 = 8 bytes. TSetBig spans elements 10 to 20, which lie in bytes 1 and 2 of the bit set,
// hence size 2.
TEST(EnumerationsWithValues, BoundsAreTheLowestAndHighestElements) {
  UnitsFixture f("analysis_constant_valued_enums", {{"ValuedEnums.pas", kValuedEnums}});
  // Bounds of an enumeration show as a cast of the ordinal, `TA(5)`, and LowSub names the subrange
  // TSub rather than TBig. TPlain, with no values given, is the ordinary case beside the others.
  // OrdChar, OrdTrue and OrdInt check Ord on a character, a Boolean and a negative integer, and
  // Next checks that its result folds further: 6 + 1 = 7.
  const HoverRow rows[] = {
      {"V: TA|;", "type TA = X..Y"},
      {"W: TC|;", "type TC = R..S"},
      {"M: TN|;", "type TN = N1..N3"},
      {"F: TE|;", "type TE = E1..E2"},
      {"G: TB|;", "type TB = A..B"},
      {"Q: TPlain|;", "type TPlain = P0..P2"},
      {"U: TSub|;", "type TSub = Lo..Hi"},
      {"(LowA|", "const LowA = TA(5)"},
      {"HighA|,", "const HighA = TA(6)"},
      {"LowN|,", "const LowN = TN(-3)"},
      {"HighE|,", "const HighE = TE(16)"},
      {"SizeArr|,", "const SizeArr = 8"},
      {"SizeSet|,", "const SizeSet = 2"},
      {"LowSub|)", "const LowSub = TSub(10)"},
      {"(OrdY|", "const OrdY = 6"},
      {"OrdB|,", "const OrdB = 3"},
      {"OrdN1|,", "const OrdN1 = -3"},
      {"OrdE2|,", "const OrdE2 = 16"},
      {"OrdP2|,", "const OrdP2 = 2"},
      {"OrdChar|,", "const OrdChar = 65"},
      {"OrdTrue|,", "const OrdTrue = 1"},
      {"OrdInt|,", "const OrdInt = -7"},
      {"Next|)", "const Next = 7"},
  };
  expect_hovers(f, "ValuedEnums.pas", rows);
}

}  // namespace
}  // namespace analysis
