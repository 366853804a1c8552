/*
 * Feeds short Pascal sources to the parser and compares what comes back: diagnostics, imported
 * units, namespace symbols, program and package entries, and the source map of a unit. Tests that
 * look at imports build a database, add the units to be found, then parse against that same
 * database and look the result up through the unit handle of the run. Tests that need only
 * messages or the parsed result may let parse_text work without a database of their own. One table
 * test bypasses parsing and calls the textual reader of interface uses clauses directly.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "parser/tests/test_support.h"
#include "parser/uses.h"
#include "types/unit.h"

namespace parser {
namespace {

using test::parse_text;

// Turns the unit keys into names in their stored order, so the comparisons below fix the import
// order as well as the set.
std::vector<std::string> used_unit_names(testing::FrontEndDb& db, types::Unit unit) {
  std::vector<std::string> out;
  for (types::UnitInfo key : db.Unit_data(unit).used_units) out.emplace_back(types::unit_name(db, key));
  return out;
}

// A database that knows the units of the given names (empty interfaces).
void add_units(testing::FrontEndDb& db, std::initializer_list<const char*> names) {
  // Each name becomes a minimal source under its own file name: "A" gives "A.pas" holding "unit A;
  // interface implementation end.". A dotted name is used whole in both places.
  for (const char* name : names) {
    std::string text = std::string("unit ") + name + "; interface implementation end.";
    db.add_main(db.add_text(std::string(name) + ".pas", text), types::ModuleKind::Unit);
  }
}

// The comma before the semicolon adds no entry and no message. System and SysInit lead the list
// although the clause names neither, and System is there without add_units.
TEST(UsesClause, TrailingCommaIsAccepted) {
  testing::FrontEndDb db(test::default_options());
  add_units(db, {"SysInit", "A", "B"});
  auto run = parse_text(db, "U.pas", "unit U; interface uses A, B,; implementation end.");
  EXPECT_TRUE(run.messages.empty());
  EXPECT_EQ(used_unit_names(db, run.parsed.unit),
            (std::vector<std::string>{"System", "SysInit", "A", "B"}));
}

TEST(UsesClause, ImplicitUnitsComeFirst) {
  struct Case {
    const char* unit;
    std::vector<std::string> used;
  };
  // The implicit imports depend on the unit being parsed: System gets none, SysInit gets only
  // System, and any other unit such as Other gets both, ahead of its own entries.
  const Case cases[] = {
      {"System", {"A"}},
      {"SysInit", {"System", "A"}},
      {"Other", {"System", "SysInit", "A"}},
  };
  for (const auto& c : cases) {
    // A new database per case keeps the units registered for one row out of the next.
    testing::FrontEndDb db(test::default_options());
    add_units(db, {"A"});
    // In the SysInit row the parsed text itself is SysInit.pas, so no second unit of that name is
    // added beforehand.
    if (std::string_view(c.unit) != "SysInit") add_units(db, {"SysInit"});
    std::string text = std::string("unit ") + c.unit + "; interface uses A; implementation end.";
    auto run = parse_text(db, std::string(c.unit) + ".pas", text);
    EXPECT_EQ(used_unit_names(db, run.parsed.unit), c.used) << c.unit;
  }
}

// The lower-case u in the interface clause still counts as the unit's own name, since names
// compare without case. Both self references are dropped without a message, and A after the first
// one is still imported.
TEST(UsesClause, UnitListingItselfDoesNotImportItself) {
  testing::FrontEndDb db(test::default_options());
  add_units(db, {"SysInit", "A"});
  auto run = parse_text(db, "U.pas", "unit U; interface uses u, A; implementation uses U; end.");
  EXPECT_TRUE(run.messages.empty());
  EXPECT_EQ(used_unit_names(db, run.parsed.unit), (std::vector<std::string>{"System", "SysInit", "A"}));
}

// A path after a name belongs to program and package entries; in a unit the clause must go on with
// a comma or end, so the message points at the word in. Only the first message is compared.
TEST(UsesClause, InFileInAUnitIsReportedAtIn) {
  auto run = parse_text("U.pas", "unit U; interface uses X in 'x.pas'; implementation end.");
  EXPECT_EQ(run.messages.front(), "E2029 'Semicolon' expected but 'in' found");
}

TEST(UsesClause, ProgramUsesKeepTheirPathsWithSlashes) {
  testing::FrontEndDb db(test::default_options());
  auto run = parse_text(db, "P.dpr", "program P; uses A in 'sub\\a.pas', B, A in 'c\\a.pas'; begin end.");
  EXPECT_TRUE(run.messages.empty());
  // An ASSERT ends the test here if there is no result, before the next line dereferences it.
  ASSERT_TRUE(run.parsed.result);
  const auto& entries = run.parsed.result->uses.entries();
  // Three names are written but A occurs twice. The repeat adds no entry: A keeps its first place,
  // before B, and takes the later path, with the backslash turned into a slash.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].first.view(), "A");
  EXPECT_EQ(entries[0].second, std::optional<std::string>("c/a.pas"));
  EXPECT_EQ(entries[1].first.view(), "B");
  EXPECT_EQ(entries[1].second, std::nullopt);
}

TEST(UsesClause, MissingFileNameReportsStringConstant) {
  auto run = parse_text("P.dpr", "program P; uses A in B; begin end.");
  EXPECT_EQ(run.messages.front(), "E2029 String constant expected but identifier 'B' found");
  ASSERT_TRUE(run.parsed.result);
  // The entry for A survives the error, only without a path.
  EXPECT_EQ(run.parsed.result->uses.entries().at(0).second, std::nullopt);
}

TEST(UsesClause, DottedNamesBuildNamespaces) {
  testing::FrontEndDb db(test::default_options());
  add_units(db, {"SysInit", "Generics.Collections", "System.Classes", "System.SysUtils"});
  auto run = parse_text(db, "U.pas",
                        "unit U; interface uses Generics.Collections, System.Classes, System.SysUtils;\n"
                        "implementation end.");
  EXPECT_TRUE(run.messages.empty());
  const types::SymTable& names = db.Unit_data(run.parsed.unit).unit_names;
  // Looks a name up in one table and follows symbol, type and type data to the namespace. An
  // absent name gives null, so results are asserted before their members are read.
  auto namespace_of = [&](const types::SymTable& table, std::string_view name) -> const types::TyNamespace* {
    types::Sym s = table.get(name, 0);
    if (!s) return nullptr;
    return db.Ty_data(db.Sym_data(s).ty).data.get<types::TyNamespace>();
  };
  // The clause spells it Generics; the lower-case lookup shows that the table ignores case.
  const types::TyNamespace* generics = namespace_of(names, "generics");
  ASSERT_NE(generics, nullptr);
  // No unit is called just Generics, so this namespace holds members but no unit. The leaf
  // Collections below carries the unit, under its full dotted name.
  EXPECT_FALSE(generics->unit);
  const types::TyNamespace* collections = namespace_of(generics->members, "Collections");
  ASSERT_NE(collections, nullptr);
  EXPECT_EQ(types::unit_name(db, collections->unit), "Generics.Collections");
  // System is shared by both units and names the unit System too.
  const types::TyNamespace* system = namespace_of(names, "System");
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(types::unit_name(db, system->unit), "System");
  // The two members are Classes and SysUtils, gathered under one System namespace rather than one
  // for each entry.
  EXPECT_EQ(system->members.size(), 2u);
  EXPECT_NE(namespace_of(system->members, "SysUtils"), nullptr);
  // The unit's own name is registered as well.
  EXPECT_NE(namespace_of(names, "U"), nullptr);
}

// Missing is never added to the database, so it is left out of the imports while the implicit
// units stay. The test does not look at the messages.
TEST(UsesClause, UnresolvedUnitIsNotImported) {
  testing::FrontEndDb db(test::default_options());
  add_units(db, {"SysInit"});
  auto run = parse_text(db, "U.pas", "unit U; interface uses Missing; implementation end.");
  EXPECT_EQ(used_unit_names(db, run.parsed.unit), (std::vector<std::string>{"System", "SysInit"}));
}

TEST(UsesClause, UnitItemsAreRecordedWithTheirLabels) {
  testing::FrontEndDb db(test::default_options());
  auto run =
      parse_text(db, "U.pas", "unit U; interface uses A; implementation uses B; initialization finalization end.");
  ASSERT_TRUE(run.parsed.result);
  const types::loc::UnitSourceMap& map = db.Unit_data(run.parsed.unit).decl_map;
  std::vector<std::string> items;
  // Each item is flattened to its kind number and text, as in "1:A". The numbers are the enum's
  // integer values, so reordering that enum changes the expected strings.
  for (const auto& entry : map.items()) items.push_back(std::to_string(int(entry.item.kind)) + ":" + entry.item.text.str());
  // The entries of a clause come before the item for the clause itself: "1:A" precedes
  // "0:interface uses".
  EXPECT_EQ(items, (std::vector<std::string>{"26:U", "1:A", "0:interface uses", "31:", "1:B",
                                             "0:implementation uses", "32:", "33:", "34:", "35:"}));
  // The uses item's span is the name.
  const types::loc::Span& span = map.get(map.items()[1].span);
  EXPECT_EQ(span.start.value, 24u);  // offset 23, position = offset + 1
  EXPECT_EQ(span.name_len, 1u);
  EXPECT_FALSE(span.sym);
}

// A text whose interface entries no include can change is read alone, the
// entries of every branch; any other is left to a parse.
TEST(UsesClause, TheReadingOfAnInterfaceWithoutAParse) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* name;
    const char* text;
    // Empty means the reader declines and the answer needs a parse; that differs from an empty
    // name list, which says the unit has no interface uses clause.
    std::optional<InterfaceUsesReading> expected;
  };
  // The flag is true only when a conditional inside the clause governs entries; conditionals
  // before or after it leave it false.
  const InterfaceUsesReading plain_a{Names{"A"}, false};
  // No branch is chosen: "A{$IFDEF X}, B{$ENDIF}" yields A and B with the flag set. "A{$IFDEF
  // X}.B{$ENDIF}" is declined, because the name itself would differ by branch. Includes matter by
  // position: one between interface and uses is harmless, but one followed by type is not, since
  // it could hold the clause itself.
  const Case cases[] = {
      {"names in order", "unit U; interface uses A, B.C; implementation end.", {{Names{"A", "B.C"}, false}}},
      {"no clause", "unit U; interface type T = Integer; implementation end.", {{Names{}, false}}},
      {"trivia and directives around", "{$I Settings.inc} (* c *) unit U.V platform; {$WARN X OFF}\n"
       "interface // c\nuses { c } A . B , C;", {{Names{"A.B", "C"}, false}}},
      {"a trailing comma", "unit U; interface uses A,; implementation end.", plain_a},
      {"directive words as names", "unit U; interface uses Name.Index, Platform;",
       {{Names{"Name.Index", "Platform"}, false}}},
      {"conditionals that hold no token", "{$IFDEF FPC}{$MODE DELPHI}{$ELSE}{$I D.inc}{$ENDIF} unit U; interface uses A;",
       plain_a},
      {"conditionals after the clause", "unit U; interface uses A; {$IFDEF X} const C = 1; {$ENDIF}", plain_a},
      {"a guarded entry", "unit U; interface uses A{$IFDEF X}, B{$ENDIF};", {{Names{"A", "B"}, true}}},
      {"entries of every branch", "unit U; interface uses {$IFDEF X} System.SysUtils, {$ELSE} SysUtils, {$ENDIF} A;",
       {{Names{"System.SysUtils", "SysUtils", "A"}, true}}},
      {"branches without commas between", "unit U; interface uses {$IF X} A {$ELSEIF Y} B {$ELSE} C {$IFEND};",
       {{Names{"A", "B", "C"}, true}}},
      {"a guarded trailing entry", "unit U; interface uses A, {$IFNDEF X} B, {$ENDIF};", {{Names{"A", "B"}, true}}},
      {"a name cut by a conditional", "unit U; interface uses A{$IFDEF X}.B{$ENDIF};", std::nullopt},
      {"a segment cut by a conditional", "unit U; interface uses A.{$IFDEF X}B{$ELSE}C{$ENDIF};", std::nullopt},
      {"a guarded end of the clause", "unit U; interface uses A {$IFDEF X}, B; {$ELSE}; {$ENDIF}", std::nullopt},
      {"a guarded heading", "{$IFDEF X} unit U; {$ELSE} unit V; {$ENDIF} interface uses A;", std::nullopt},
      {"a guarded keyword", "unit U; interface {$IFDEF X} uses A; {$ENDIF}", std::nullopt},
      {"an unclosed conditional", "{$IF Defined(X)} unit U; interface uses A;", std::nullopt},
      {"a closing directive without its opening", "unit U; {$ENDIF} interface uses A;", std::nullopt},
      {"includes before the words that follow", "unit U; {$I A.inc} interface {$I B.inc} uses A;", plain_a},
      {"an include in the heading", "unit {$I Name.inc};  interface uses A;", std::nullopt},
      {"an include where the clause may be", "unit U; interface {$I Uses.inc} type T = Integer;", std::nullopt},
      {"an include in the clause", "unit U; interface uses A, {$I More.inc} B;", std::nullopt},
      {"an entry with a path", "unit U; interface uses A in 'A.pas';", std::nullopt},
      {"an escaped name", "unit U; interface uses &Type;", std::nullopt},
      {"a program", "program P; uses A;", std::nullopt},
      {"no interface", "unit U; implementation uses A; end.", std::nullopt},
      {"the text ends in the clause", "unit U; interface uses A, B", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<InterfaceUsesReading> read = read_interface_uses(c.text);
    EXPECT_EQ(read.has_value(), c.expected.has_value()) << c.name;
    // Names and flag are compared only when both sides have a value, so the rows that expect a
    // refusal never dereference an empty optional.
    if (read && c.expected) {
      EXPECT_EQ(read->names, c.expected->names) << c.name;
      EXPECT_EQ(read->conditional, c.expected->conditional) << c.name;
    }
  }
}

TEST(PackageClauses, RequiresAndContains) {
  testing::FrontEndDb db(test::default_options());
  auto run = parse_text(db, "Pk.dpk",
                        "package Pk;\nrequires rtl, vcl.x;\ncontains A in 'A.pas', B;\nend.\n");
  EXPECT_TRUE(run.messages.empty());
  ASSERT_TRUE(run.parsed.result);
  std::vector<std::string> required;
  for (const auto& r : run.parsed.result->required_packages) required.push_back(r.str());
  EXPECT_EQ(required, (std::vector<std::string>{"rtl", "vcl.x"}));
  // The contains entries land in the same list that program uses clauses fill, while requires
  // names are kept apart with their dots intact.
  EXPECT_EQ(run.parsed.result->uses.entries().size(), 2u);
}

TEST(ProgramHeading, LibraryAndParametersAreAccepted) {
  // The last row shows that a comma before the closing parenthesis is tolerated, as it is in a
  // uses clause.
  const char* texts[] = {
      "library L; uses A; begin end.",
      "program P(input, output); begin end.",
      "program P(input,); begin end.",
  };
  for (const char* t : texts) {
    auto run = parse_text("P.dpr", t);
    EXPECT_TRUE(run.messages.empty()) << t << ": " << (run.messages.empty() ? std::string() : run.messages[0]);
  }
}

TEST(ProgramHeading, MissingKeywordIsSilentButTheNameIsWanted) {
  auto run = parse_text("P.dpr", "begin end.");
  // Neither error consumes a token, so both name the same begin. The whole list is compared, which
  // also proves that the absent program keyword adds no message of its own.
  EXPECT_EQ(run.messages, (std::vector<std::string>{"E2029 Identifier expected but 'begin' found",
                                                    "E2029 'Semicolon' expected but 'begin' found"}));
  EXPECT_TRUE(run.parsed.result);
}

TEST(UnitEnd, SectionsAndMainBlocks) {
  // The rows try words that could end a section too early: the end of a nested case, a record
  // whose variant part shares the record's end, a class with no end, and the assembler labels
  // @@end and @finalization.
  const char* texts[] = {
      "unit U; interface implementation procedure X; begin end; begin X; end.",
      "unit U; interface implementation initialization X; Y; end.",
      "unit U; interface implementation initialization X; finalization case A of 1: ; end; end.",
      "unit U; interface type T = class(TObject); R = record case Integer of 0: (); end; implementation end.",
      "unit U; interface implementation procedure P; asm @@end: jmp @finalization end; end.",
  };
  for (const char* t : texts) {
    auto run = parse_text("U.pas", t);
    EXPECT_TRUE(run.messages.empty()) << t << ": " << (run.messages.empty() ? std::string() : run.messages[0]);
  }
}

}  // namespace
}  // namespace parser
