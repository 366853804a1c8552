/*
 * Parses the same small unit in two ways, straight through and stopped before the implementation
 * part with its state saved and resumed, and requires equal results. Each run builds its own
 * database and reduces what it finds to an Outcome, which expect_same compares field by field. The
 * runs are repeated with and without the tree cursor, and with a unit whose text is spread over
 * include files. The last test checks the equality of ParseState itself, which the split run also
 * uses on a copy of its saved state.
 */
#include <gtest/gtest.h>

#include "parser/tests/test_support.h"
#include "sema/state.h"
#include "types/unit.h"

namespace parser {
namespace {

// Both parts have a uses clause, so the import list has to grow on each side of the split: Beta
// and Generics.Collections before it, Gamma after it.
const char* const kUnit =
    "unit Alpha;\n"
    "interface\n"
    "uses Beta, Generics.Collections;\n"
    "const X = 1;\n"
    "implementation\n"
    "uses Gamma;\n"
    "procedure P; begin end;\n"
    "initialization\n"
    "finalization\n"
    "end.\n";

// Holds the spelling as text, since the name in the symbol data is a handle that has to be looked
// up in a database and the two runs have separate ones.
struct SymView {
  std::string name;
  types::SymKindTag kind;
  types::Visibility visibility;
  friend bool operator==(const SymView&, const SymView&) = default;
};

// What both parses must agree on: the unit's names, imports and recorded places.
struct Outcome {
  std::vector<std::string> used;
  std::vector<SymView> unit_names;
  types::loc::UnitSourceMap locations;
  std::vector<std::string> uses_map;
  std::vector<std::string> messages;
  std::optional<std::vector<syntax::TreeEntry>> tree;
};

// Fills what can be read from the database and the result; messages and tree stay empty here and
// are set by the caller.
Outcome outcome_of(testing::FrontEndDb& db, types::Unit unit, const sema::MainFileResult& result) {
  Outcome o;
  for (types::UnitInfo key : db.Unit_data(unit).used_units) o.used.emplace_back(types::unit_name(db, key));
  for (const auto& e : db.Unit_data(unit).unit_names.iter()) {
    const types::SymData& d = db.Sym_data(e.value);
    o.unit_names.push_back({std::string(db.SymSpelling_data(d.name).view()), d.kind.tag(), d.visibility});
  }
  o.locations = db.Unit_data(unit).decl_map;
  for (const auto& [name, path] : result.uses.entries()) o.uses_map.push_back(name.str());
  return o;
}

void add_units(testing::FrontEndDb& db) {
  for (const char* name : {"SysInit", "Beta", "Gamma", "Generics.Collections"}) {
    std::string text = std::string("unit ") + name + "; interface implementation end.";
    db.add_main(db.add_text(std::string(name) + ".pas", text), types::ModuleKind::Unit);
  }
  // Include files of kIncludedUnit.
  db.add_text("Head.inc", "const H = 1;\n");
  // INSPLIT is defined before the implementation keyword but tested after it, in Tail.inc, so
  // procedure P is parsed only if the defines survive the save. Const T then needs the reader to
  // return to the middle of this file.
  db.add_text("Split.inc", "const S = 2;\n{$DEFINE INSPLIT}\nimplementation\nuses Gamma;\n{$I Tail.inc}\nconst T = 3;\n");
  db.add_text("Tail.inc", "{$IFDEF INSPLIT}procedure P; begin end;{$ENDIF}\n");
}

// The interface part ends inside an include file, which the implementation
// part reads on; a second include is opened from there.
const char* const kIncludedUnit =
    "unit Alpha;\n"
    "interface\n"
    "{$I Head.inc}\n"
    "{$I Split.inc}\n"
    "const U = 4;\n"
    "{$I Missing.inc}\n"
    "end.\n";

Outcome continuous(ParseCursor cursor, const char* text = kUnit) {
  testing::FrontEndDb db(test::default_options());
  add_units(db);
  auto run = test::parse_text(db, "Alpha.pas", text, cursor);
  Outcome o = outcome_of(db, run.parsed.unit, *run.parsed.result);
  o.messages = run.messages;
  o.tree = run.parsed.tree;
  return o;
}

// Both halves share one database, one unit and one diagnostic list, so the messages of the two add
// up in order as in a single run.
Outcome split(ParseCursor cursor, const char* text = kUnit) {
  testing::FrontEndDb db(test::default_options());
  add_units(db);
  testing::DiagnosticList list;
  types::UnitInfo key = db.add_main(db.add_text("Alpha.pas", text), types::ModuleKind::Unit);
  types::Unit unit = db.create_unit(key);
  sema::SemaState first = testing::new_state(db, unit, false);
  first.observer = &list;
  Parser p = parser_new(std::move(first), cursor);
  parse_main_file(p, MainFileKind::Unit);
  ParseState saved = parser_into_parse_state(std::move(p));
  ParseState copy = saved;
  EXPECT_EQ(copy, saved);

  // The second half starts from a fresh semantic state, and the four restore calls carry over what
  // the first half had gathered. They must come before parser_resume, because saved is moved from
  // there.
  sema::SemaState second = testing::new_state(db, unit, true);
  second.observer = &list;
  sema::restore_pending_declarations(second, saved.sema.pending);
  sema::restore_uses(second, saved.sema.required_packages, saved.sema.uses);
  sema::restore_code_insight_state(second, saved.sema.code_insight);
  sema::restore_circular_uses(second, saved.sema.circular_uses);
  Parser q = parser_resume(std::move(second), std::move(saved));
  auto tree = parse_implementation_part(q, MainFileKind::Unit);
  sema::MainFileResult result = parser_finish(std::move(q));
  Outcome o = outcome_of(db, unit, result);
  o.messages = list.messages();
  o.tree = std::move(tree);
  return o;
}

void expect_same(const Outcome& a, const Outcome& b) {
  EXPECT_EQ(a.used, b.used);
  EXPECT_EQ(a.unit_names, b.unit_names);
  EXPECT_EQ(a.locations, b.locations);
  EXPECT_EQ(a.uses_map, b.uses_map);
  EXPECT_EQ(a.messages, b.messages);
  // A fatal check, which leaves this function on a mismatch, so that b.tree is not dereferenced
  // below when only a.tree has a value.
  ASSERT_EQ(a.tree.has_value(), b.tree.has_value());
  if (a.tree) {
    EXPECT_TRUE(syntax::tree_entries_eq(*a.tree, *b.tree));
  }
}

TEST(SaveResume, ResumedParseEqualsOneContinuousParse) {
  Outcome whole = continuous({});
  // System and SysInit are listed although the unit text names neither, and Gamma comes last
  // because its uses clause is in the implementation part.
  EXPECT_EQ(whole.used, (std::vector<std::string>{"System", "SysInit", "Beta", "Generics.Collections", "Gamma"}));
  EXPECT_TRUE(whole.messages.empty());
  expect_same(whole, split({}));
}

TEST(SaveResume, ResumedTreeEqualsOneContinuousTree) {
  Outcome whole = continuous(test::tree_cursor());
  // Without this check, two runs that both lack a tree would compare equal and the test would pass
  // without comparing any entries.
  ASSERT_TRUE(whole.tree);
  expect_same(whole, split(test::tree_cursor()));
}

TEST(SaveResume, IncludeFilesReadAcrossTheSavedState) {
  for (ParseCursor cursor : {ParseCursor{}, test::tree_cursor()}) {
    Outcome whole = continuous(cursor, kIncludedUnit);
    EXPECT_EQ(whole.used, (std::vector<std::string>{"System", "SysInit", "Gamma"}));
    // The missing include is reached after the split, so exactly one message must come out of the
    // resumed run too, neither lost nor repeated.
    EXPECT_EQ(whole.messages, (std::vector<std::string>{"x1026 File not found 'Missing.inc'"}));
    expect_same(whole, split(cursor, kIncludedUnit));
  }
}

TEST(SaveResume, StateEqualityIsFieldWise) {
  testing::FrontEndDb db(test::default_options());
  add_units(db);
  types::UnitInfo key = db.add_main(db.add_text("Alpha.pas", kUnit), types::ModuleKind::Unit);
  Parser p = parser_new(testing::new_state(db, db.create_unit(key), false), ParseCursor{});
  parse_main_file(p, MainFileKind::Unit);
  ParseState saved = parser_into_parse_state(std::move(p));
  EXPECT_NE(saved.current_start.value, 0u);

  // Applies one edit to a new copy of saved, so edits don't pile up, and returns whether the copy
  // still equals it. An EXPECT_FALSE case works only if the edit really alters the value: setting
  // active to false, for example, needs it to be true in saved.
  auto changed = [&](auto change) {
    ParseState other = saved;
    change(other);
    return other == saved;
  };
  EXPECT_FALSE(changed([](ParseState& s) { s.current_start.value += 1; }));
  EXPECT_FALSE(changed([](ParseState& s) { s.active = false; }));
  EXPECT_FALSE(changed([](ParseState& s) { s.defined.insert(runestr::RuneStr("DEBUG")); }));
  EXPECT_FALSE(changed([](ParseState& s) { s.conditionals.push_back({}); }));
  EXPECT_FALSE(changed([](ParseState& s) { s.expr_context = 1; }));
  EXPECT_FALSE(changed([](ParseState& s) { s.sema.uses.insert(runestr::RuneStr("Other"), std::nullopt); }));
  EXPECT_FALSE(changed([](ParseState& s) { s.sema.pending.insert(types::Sym::from_index(3)); }));
  // A tree that is present but empty must differ from no tree at all; the parser above was given a
  // default cursor.
  EXPECT_FALSE(changed([](ParseState& s) { s.tree.emplace(); }));
  EXPECT_FALSE(changed([](ParseState& s) { s.source_map.reset(); }));
  // The control case: an untouched copy is equal, so the failures to match above come from the
  // edits and not from a comparison that never holds.
  EXPECT_TRUE(changed([](ParseState&) {}));
}

}  // namespace
}  // namespace parser
