// Overloads of one routine name declared in several units: the set the
// compiler chooses from runs from the unit found first through the units
// searched after it, as long as each declares the name with "overload".
#include <gtest/gtest.h>

#include "analysis/tests/units_fixture.h"

namespace analysis {
namespace {

using test::DefinitionCase;
using test::UnitsFixture;

// Emit here returns a class, so a call can be followed by ".Text". EmitText's Emit is a procedure
// with no result, so the member after "Emit(8)" resolves only if the call was bound to this
// overload.
constexpr std::string_view kEmitNumber =
    "unit EmitNumber;\n"
    "interface\n"
    "type TLine = class Text: string; end;\n"
    "function Emit(V: Integer): TLine; overload;\n"
    "implementation\n"
    "function Emit(V: Integer): TLine; begin Result := nil; end;\n"
    "end.\n";

// Two parameters and no result: "Emit(7)" and "Emit(8).Text" cannot fit this overload. A case that
// ends in EmitNumber from a unit that searches EmitText first therefore shows that the search went
// on past it.
constexpr std::string_view kEmitText =
    "unit EmitText;\n"
    "interface\n"
    "procedure Emit(const S: string; N: Integer); overload;\n"
    "implementation\n"
    "procedure Emit(const S: string; N: Integer); begin end;\n"
    "end.\n";

// Uses EmitText last, so its Emit is found first.
constexpr std::string_view kEmitCaller =
    "unit EmitCaller;\n"
    "interface\n"
    "uses EmitNumber, EmitText;\n"
    "implementation\n"
    "procedure Run;\n"
    "begin\n"
    "  Emit(7);\n"
    "  Emit('a', 1);\n"
    "  Emit(8).Text := '';\n"
    "end;\n"
    "end.\n";

// An overload of its own, one of its implementation alone, and the used unit's.
constexpr std::string_view kEmitOwn =
    "unit EmitOwn;\n"
    "interface\n"
    "uses EmitNumber;\n"
    "procedure Emit(const S: string); overload;\n"
    "implementation\n"
    "procedure Emit(const S: string); begin end;\n"
    "procedure Emit(D: Double; N: Integer); overload; begin end;\n"
    "procedure Run;\n"
    "begin\n"
    "  Emit(7);\n"
    "  Emit('x');\n"
    "  Emit(1.5, 2);\n"
    "  Emit(9).Text := '';\n"
    "end;\n"
    "end.\n";

// Its implementation uses a unit too: searched before the interface's.
constexpr std::string_view kEmitBoth =
    "unit EmitBoth;\n"
    "interface\n"
    "uses EmitNumber;\n"
    "implementation\n"
    "uses EmitText;\n"
    "procedure Run;\n"
    "begin\n"
    "  Emit(7);\n"
    "  Emit('a', 1);\n"
    "end;\n"
    "end.\n";

// A class's own overloads are the only candidates of its methods' name.
constexpr std::string_view kEmitMethods =
    "unit EmitMethods;\n"
    "interface\n"
    "uses EmitNumber;\n"
    "type TSink = class\n"
    "  procedure Emit(X: Int64); overload;\n"
    "  procedure Emit(const S: string); overload;\n"
    "  procedure Run;\n"
    "end;\n"
    "implementation\n"
    "procedure TSink.Emit(X: Int64); begin end;\n"
    "procedure TSink.Emit(const S: string); begin end;\n"
    "procedure TSink.Run;\n"
    "begin\n"
    "  Emit(7);\n"
    "  Self.Emit(7);\n"
    "end;\n"
    "end.\n";

// From EmitCaller the set is EmitText's Emit, then EmitNumber's. "Emit(7)" has one integer
// argument and goes to EmitNumber, "Emit('a', 1)" has two and stays with EmitText. The other units
// change where the candidates come from: the unit's own declarations, its implementation alone,
// both uses clauses, or a class.
TEST(OverloadsAcrossUnits, NavigateToTheOverloadTheArgumentsPick) {
  UnitsFixture f("analysis_unit_overloads_emit", {{"EmitNumber.pas", kEmitNumber},
                                                   {"EmitText.pas", kEmitText},
                                                   {"EmitCaller.pas", kEmitCaller},
                                                   {"EmitOwn.pas", kEmitOwn},
                                                   {"EmitBoth.pas", kEmitBoth},
                                                   {"EmitMethods.pas", kEmitMethods}});
  // The two spaces before "Emit|(7)" keep the mark on the plain call in EmitMethods, since
  // "Self.Emit(7)" has a dot there. Targets run on to "begin" where a heading occurs twice: in the
  // interface "overload" follows it, so only the implementation matches.
  const DefinitionCase cases[] = {
      {"an earlier unit's overload", "EmitCaller.pas", "  Emit|(7)", "EmitNumber.pas", "function |Emit(V: Integer): TLine; begin"},
      {"the unit found first", "EmitCaller.pas", "  Emit|('a', 1)", "EmitText.pas", "procedure |Emit(const S: string; N: Integer); begin"},
      {"the result of an earlier unit's overload", "EmitCaller.pas", "Emit(8).Text|", "EmitNumber.pas", "class |Text"},
      {"a used unit's overload beside the unit's own", "EmitOwn.pas", "  Emit|(7)", "EmitNumber.pas",
       "function |Emit(V: Integer): TLine; begin"},
      {"the unit's own overload", "EmitOwn.pas", "  Emit|('x')", "EmitOwn.pas", "procedure |Emit(const S: string); begin"},
      {"the unit's implementation-only overload", "EmitOwn.pas", "  Emit|(1.5, 2)", "EmitOwn.pas",
       "procedure |Emit(D: Double"},
      {"the result of a used unit's overload beside the unit's own", "EmitOwn.pas", "Emit(9).Text|", "EmitNumber.pas",
       "class |Text"},
      {"an interface uses entry after the implementation's", "EmitBoth.pas", "  Emit|(7)", "EmitNumber.pas",
       "function |Emit(V: Integer): TLine; begin"},
      {"the implementation's uses entry", "EmitBoth.pas", "  Emit|('a', 1)", "EmitText.pas",
       "procedure |Emit(const S: string; N: Integer); begin"},
      {"a method's own overloads", "EmitMethods.pas", "  Emit|(7)", "EmitMethods.pas", "procedure TSink.|Emit(X: Int64); begin"},
      {"a method's own overloads, qualified", "EmitMethods.pas", "Self.Emit|(7)", "EmitMethods.pas",
       "procedure TSink.|Emit(X: Int64); begin"},
  };
  test::expect_definitions(f, cases);
}

// Int64 takes the literal 7 by widening, so "Put(7)" can bind here when nothing closer is in the
// set, and loses to an Integer parameter when both are.
constexpr std::string_view kPutWide =
    "unit PutWide;\ninterface\nprocedure Put(V: Int64); overload;\n"
    "implementation\nprocedure Put(V: Int64); begin end;\nend.\n";
// Integer is the closest type for 7, so this overload wins whenever it is in the set. A call that
// lands elsewhere shows that the set ended before this unit.
constexpr std::string_view kPutNarrow =
    "unit PutNarrow;\ninterface\nprocedure Put(V: Integer); overload;\n"
    "implementation\nprocedure Put(V: Integer); begin end;\nend.\n";
// There is no "overload" here, which is what closes the set. Double also accepts 7, so a call that
// finds this unit first still binds.
constexpr std::string_view kPutPlain =
    "unit PutPlain;\ninterface\nprocedure Put(D: Double);\n"
    "implementation\nprocedure Put(D: Double); begin end;\nend.\n";

// Searched PutWide, PutPlain, PutNarrow: the routine without "overload" ends the set.
constexpr std::string_view kPutStopped =
    "unit PutStopped;\ninterface\nuses PutNarrow, PutPlain, PutWide;\n"
    "implementation\nprocedure Run; begin Put(7); end;\nend.\n";
// Searched PutWide, PutNarrow, PutPlain.
constexpr std::string_view kPutJoined =
    "unit PutJoined;\ninterface\nuses PutPlain, PutNarrow, PutWide;\n"
    "implementation\nprocedure Run; begin Put(7); end;\nend.\n";
// Found first without "overload": the others are hidden.
constexpr std::string_view kPutHidden =
    "unit PutHidden;\ninterface\nuses PutNarrow, PutWide, PutPlain;\n"
    "implementation\nprocedure Run; begin Put(7); end;\nend.\n";
// A variable of the name in between ends the set too.
constexpr std::string_view kPutVar =
    "unit PutVar;\ninterface\nvar Put: Integer;\nimplementation\nend.\n";
// A uses clause is searched from its last entry to its first: PutWide, PutVar, PutNarrow. The
// variable stops the search after PutWide, so the Integer overload is not a candidate.
constexpr std::string_view kPutShadowed =
    "unit PutShadowed;\ninterface\nuses PutNarrow, PutVar, PutWide;\n"
    "implementation\nprocedure Run; begin Put(7); end;\nend.\n";

// The call is "Put(7)" in all four calling units, and only their uses clauses differ. The target
// thus tells how far the set reached: PutWide means it ended before PutNarrow, PutNarrow means
// both were compared, PutPlain means nothing behind it was seen.
TEST(OverloadsAcrossUnits, ARoutineWithoutOverloadEndsTheSet) {
  // PutVar has no case of its own; it is here because PutShadowed uses it.
  UnitsFixture f("analysis_unit_overloads_put", {{"PutWide.pas", kPutWide},
                                                  {"PutNarrow.pas", kPutNarrow},
                                                  {"PutPlain.pas", kPutPlain},
                                                  {"PutStopped.pas", kPutStopped},
                                                  {"PutJoined.pas", kPutJoined},
                                                  {"PutHidden.pas", kPutHidden},
                                                  {"PutVar.pas", kPutVar},
                                                  {"PutShadowed.pas", kPutShadowed}});
  const DefinitionCase cases[] = {
      {"stopped by a routine without overload", "PutStopped.pas", "Put|(7)", "PutWide.pas", "procedure |Put(V: Int64); begin"},
      {"both overloads, the closer type wins", "PutJoined.pas", "Put|(7)", "PutNarrow.pas",
       "procedure |Put(V: Integer); begin"},
      {"found first without overload", "PutHidden.pas", "Put|(7)", "PutPlain.pas", "procedure |Put(D: Double); begin"},
      {"stopped by a variable", "PutShadowed.pas", "Put|(7)", "PutWide.pas", "procedure |Put(V: Int64); begin"},
  };
  test::expect_definitions(f, cases);
}

// No unit below names System in a uses clause, so its Twice can be reached only through the
// implicit search of System.
constexpr std::string_view kTwiceSystem =
    "unit System;\ninterface\nfunction Twice(V: Integer): Integer; overload;\n"
    "implementation\nfunction Twice(V: Integer): Integer; begin Result := V; end;\nend.\n";
// A string parameter cannot take 7, so "Twice(7)" has to go on to System even though this unit is
// found first.
constexpr std::string_view kTwiceText =
    "unit TwiceText;\ninterface\nprocedure Twice(const S: string); overload;\n"
    "implementation\nprocedure Twice(const S: string); begin end;\nend.\n";
constexpr std::string_view kTwiceCaller =
    "unit TwiceCaller;\ninterface\nuses TwiceText;\n"
    "implementation\nprocedure Run; begin Twice(7); Twice('a'); end;\nend.\n";
// With no uses clause the set runs straight from the unit's own Boolean overload to System's.
constexpr std::string_view kTwiceOwn =
    "unit TwiceOwn;\ninterface\nprocedure Twice(B: Boolean); overload;\n"
    "implementation\nprocedure Twice(B: Boolean); begin end;\n"
    "procedure Run; begin Twice(7); Twice(True); end;\nend.\n";

// Each argument fits one overload alone: 7 the Integer, 'a' the string, True the Boolean. A case
// that ends in System.pas therefore shows that "overload" on the nearer declaration kept the set
// open as far as System.
TEST(OverloadsAcrossUnits, SystemIsSearchedLast) {
  // The fixture leaves System.pas out of the program's uses clause, which names TwiceText,
  // TwiceCaller and TwiceOwn in that order, but still registers the file so that the cases can
  // look it up.
  UnitsFixture f("analysis_unit_overloads_system", {{"System.pas", kTwiceSystem},
                                                     {"TwiceText.pas", kTwiceText},
                                                     {"TwiceCaller.pas", kTwiceCaller},
                                                     {"TwiceOwn.pas", kTwiceOwn}});
  const DefinitionCase cases[] = {
      {"System's after a used unit's", "TwiceCaller.pas", "Twice|(7)", "System.pas",
       "function |Twice(V: Integer): Integer; begin"},
      {"the used unit's before System's", "TwiceCaller.pas", "Twice|('a')", "TwiceText.pas",
       "procedure |Twice(const S: string); begin"},
      {"System's after the unit's own", "TwiceOwn.pas", "Twice|(7)", "System.pas",
       "function |Twice(V: Integer): Integer; begin"},
      {"the unit's own before System's", "TwiceOwn.pas", "Twice|(True)", "TwiceOwn.pas",
       "procedure |Twice(B: Boolean); begin"},
  };
  test::expect_definitions(f, cases);
}

}  // namespace
}  // namespace analysis
