#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "lexer/tests/skim_paths.h"
#include "parser/directives.h"
#include "parser/skim.h"
#include "parser/tests/test_support.h"

namespace parser {
namespace {

using sema::KibitzMode;

ParseCursor skim_cursor(bool tree) {
  ParseCursor c;
  c.mode = tree ? 1 : 0;
  c.skim = 1;
  return c;
}

struct Counted {
  std::uint32_t skimmed = 0;
  std::uint32_t read = 0;
  std::optional<KibitzMode> stop;
  std::string target;       // the code-insight target's name
  std::string target_type;  // the name of its type
  std::vector<std::string> messages;
  std::optional<std::vector<syntax::TreeEntry>> tree;
};

// Parses a whole unit and reports how its routine bodies were passed.
Counted count_bodies(const std::string& text, ParseCursor cursor, testing::FrontEndDb& db) {
  testing::DiagnosticList list;
  types::UnitInfo key = db.add_main(db.add_text("Alpha.pas", text), types::ModuleKind::Unit);
  types::Unit unit = db.create_unit(key);
  sema::SemaState state = testing::new_state(db, unit, false);
  state.observer = &list;
  Parser p = parser_new(std::move(state), cursor);
  Counted out;
  try {
    parse_main_file(p, MainFileKind::Unit);
    out.tree = parse_implementation_part(p, MainFileKind::Unit);
  } catch (const sema::KibitzStop& stop) {
    out.stop = stop.mode;
  }
  out.skimmed = p.bodies_skimmed;
  out.read = p.bodies_read;
  const sema::KibitzContext& k = p.sema.code_insight;
  if (k.sym) out.target = k.sym.name_text(db);
  if (k.expr_ty && k.expr_ty.sym(db)) out.target_type = k.expr_ty.sym(db).name_text(db);
  out.messages = list.messages();
  return out;
}

Counted count_bodies(const std::string& text, ParseCursor cursor) {
  testing::FrontEndDb db(test::default_options());
  return count_bodies(text, cursor, db);
}

std::string unit_with_bodies(const std::string& bodies) {
  return "unit Alpha;\ninterface\nimplementation\n" + bodies + "\nend.\n";
}

// The tokens of a tree in order, with their positions and kinds.
std::vector<std::tuple<std::uint32_t, std::uint32_t, TokenKind>> tokens_of(const std::vector<syntax::TreeEntry>& tree) {
  std::vector<std::tuple<std::uint32_t, std::uint32_t, TokenKind>> out;
  for (const syntax::TreeEntry& e : tree) {
    if (e.is_token()) out.emplace_back(e.position().value, e.length(), e.token_kind());
  }
  return out;
}

TEST(Skim, DepthRuleFindsTheEndOfEachBody) {
  struct Case {
    const char* body;
    bool reader_agrees;  // the statement reader consumes the same tokens
  };
  const Case cases[] = {
      {"begin end;", true},
      {"begin X.End; Y.Begin := 1; end;", false},  // words after "." are names, retagged by the reader
      {"begin case A of 1: B; else C; end; end;", true},
      {"begin try A; finally B; end; try except end; end;", true},
      {"begin var R: record A: Integer; end; end;", true},
      {"asm mov eax, 1\n end;", true},
      {"begin asm mov eax, ebx\n end; begin end; end;", true},
      {"begin {$IFDEF NEVER} begin {$ENDIF} end;", true},
  };
  for (const Case& c : cases) {
    std::string text = unit_with_bodies(std::string("procedure P; ") + c.body + "\nprocedure Q; begin end;");
    Counted skimmed = count_bodies(text, skim_cursor(true));
    EXPECT_EQ(skimmed.skimmed, 2u) << c.body;
    EXPECT_EQ(skimmed.read, 0u) << c.body;
    EXPECT_TRUE(skimmed.messages.empty()) << c.body << ": " << skimmed.messages.front();
    ASSERT_TRUE(skimmed.tree) << c.body;
    // Without a tree the raw scanner passes the plain tokens: the same ends.
    Counted bare = count_bodies(text, skim_cursor(false));
    EXPECT_EQ(bare.skimmed, 2u) << c.body;
    EXPECT_EQ(bare.messages, skimmed.messages) << c.body;
    if (!c.reader_agrees) continue;
    Counted read = count_bodies(text, test::tree_cursor());
    EXPECT_EQ(read.skimmed, 0u) << c.body;
    EXPECT_EQ(read.read, 2u) << c.body;
    EXPECT_EQ(read.messages, skimmed.messages) << c.body;
    ASSERT_TRUE(read.tree) << c.body;
    EXPECT_EQ(tokens_of(*skimmed.tree), tokens_of(*read.tree)) << c.body;
  }
}

// A skim that runs into the end of the file is undone: the body is read
// again, and the tree and the diagnostics are those of a parse without skims.
TEST(Skim, ReachingTheEndOfTheFileLeavesNoTrace) {
  testing::FrontEndDb db(test::default_options());
  db.add_text("Body.inc", "{$DEFINE FROMINC} X;");
  std::string text = unit_with_bodies(
      "procedure P; begin {$BOGUS} {$R+} {$PUSHOPT} {$I Body.inc} {$I Missing.inc} case A of begin");
  text = text.substr(0, text.rfind("end."));
  Counted skimmed = count_bodies(text, skim_cursor(true), db);
  testing::FrontEndDb db2(test::default_options());
  db2.add_text("Body.inc", "{$DEFINE FROMINC} X;");
  Counted read = count_bodies(text, test::tree_cursor(), db2);
  EXPECT_EQ(skimmed.skimmed, 0u);
  EXPECT_EQ(skimmed.read, 1u);
  EXPECT_EQ(skimmed.messages, read.messages);
  EXPECT_EQ(std::count(skimmed.messages.begin(), skimmed.messages.end(),
                       "E1030 Invalid compiler directive: 'BOGUS'"),
            1);
  ASSERT_TRUE(skimmed.tree && read.tree);
  EXPECT_EQ(skimmed.tree->size(), read.tree->size());
  EXPECT_TRUE(syntax::tree_entries_eq(*skimmed.tree, *read.tree));
}

TEST(Skim, FailedSkimRestoresDirectiveAndIncludeState) {
  testing::FrontEndDb db(test::default_options());
  db.add_text("dir/Body.inc", "{$UNDEF KEEP} Y");
  Parser p = testing::parser_over(db, "dir/A.pas", "begin {$DEFINE SKIMMED} {$R+} {$A4} {$PUSHOPT} {$I Body.inc} X");
  ASSERT_TRUE(at(p, TokenKind::Begin));
  p.defined.insert(runestr::RuneStr("KEEP"));
  options::CompilerOptions before = p.sema.options;
  std::size_t regions = p.sema.source_map.regions().size();
  ParserToken begin = p.current;
  EXPECT_FALSE(skim_block(p));
  EXPECT_EQ(p.current, begin);
  EXPECT_EQ(p.sema.options, before);
  EXPECT_TRUE(p.option_stack.empty());
  EXPECT_TRUE(p.includes.empty());
  EXPECT_EQ(p.sema.source_map.regions().size(), regions);
  EXPECT_TRUE(is_defined(p, "KEEP"));
  EXPECT_FALSE(is_defined(p, "SKIMMED"));
  EXPECT_EQ(p.skim, nullptr);
  // Read again, the same text has its effects once.
  while (!at(p, TokenKind::EndOfFile)) bump(p);
  EXPECT_TRUE(p.sema.options.range_checks);
  EXPECT_EQ(p.sema.options.align, 4);
  EXPECT_EQ(p.option_stack.size(), 1u);
  EXPECT_EQ(p.sema.source_map.regions().size(), regions + 1);
  EXPECT_FALSE(is_defined(p, "KEEP"));
}

TEST(Skim, PassedSkimKeepsDirectiveEffectsAndReportsOnce) {
  testing::FrontEndDb db(test::default_options());
  testing::DiagnosticList list;
  Parser p = testing::parser_over(db, "A.pas", "begin {$DEFINE SKIMMED} {$R+} {$BOGUS} end X");
  p.sema.observer = &list;
  EXPECT_TRUE(skim_block(p));
  EXPECT_EQ(p.current.kind, TokenKind::Ident);
  EXPECT_TRUE(p.sema.options.range_checks);
  EXPECT_TRUE(is_defined(p, "SKIMMED"));
  EXPECT_EQ(list.messages(), (std::vector<std::string>{"E1030 Invalid compiler directive: 'BOGUS'"}));
}

// Where a skim stands: the token after it, the lexer and the cancellation checks.
struct SkimEnd {
  bool passed = false;
  ParserToken current;
  lexer::Lexer::Position lexer;
  int checks = 0;
  friend bool operator==(const SkimEnd&, const SkimEnd&) = default;
};

// A.pas is the database's first file, Body.inc its second.
Parser parser_with_include(testing::FrontEndDb& db, const std::string& text, ParseCursor cursor) {
  Parser p = testing::parser_over(db, "A.pas", text, cursor);
  db.add_text("Body.inc", "{$DEFINE FROMINC} Y;");
  return p;
}

SkimEnd skim_end(const std::string& text, ParseCursor cursor, bool (*skim)(Parser&)) {
  testing::FrontEndDb db(test::default_options());
  Parser p = parser_with_include(db, text, cursor);
  int before = db.cancel_checks;
  bool passed = skim(p);
  return {passed, p.current, p.lexer.position(), db.cancel_checks - before};
}

// A block passed by the lexer (no tree) ends as one read token by token (a
// tree keeps every token): after its last "end", after an "end" that closes
// a level at a directive, a documentation comment or "asm", and with the same
// cancellation checks. At the end of the file both go back to the "begin".
TEST(Skim, RawBlockPassEndsWhereTheTokenReadingEnds) {
  const char* const cases[] = {
      "begin A; B; end; X",
      "begin A; end",
      "begin end X",
      "begin X.End; case A of 1: B; end; end;",
      "begin A; {$R+} B; end; X",
      "begin A; {$IFDEF NEVER} end {$ENDIF} end.",
      "begin A; /// doc\n B; end X",
      "begin asm mov eax, 1\n end; B; end X",
      "begin A; {$I Body.inc} end X",
      "begin A; end {$R+} X",
      "begin A; begin",
      "begin X.end",
  };
  // Words after the "begin" put the rest at every place of the lexer's
  // blocks of text.
  std::string words;
  while (words.size() < 80) words += "Name ";
  lexer::testing::on_every_skim_path([&] {
    for (const std::string c : cases) {
      for (std::size_t pad = 0; pad < words.size(); ++pad) {
        std::string text = "begin " + words.substr(0, pad) + c.substr(5);
        SCOPED_TRACE(text);
        SkimEnd raw = skim_end(text, skim_cursor(false), skim_block);
        ASSERT_EQ(raw, skim_end(text, skim_cursor(true), skim_block));
      }
    }
  });
}

// A code-insight skim of a routine's locals and body against the token
// reading: the locals skim hands over to the body's at "begin" and passes
// the body's last "end" without the token pump, with a check per ";".
TEST(Skim, RoutineRestEndsWhereTheTokenReadingEnds) {
  struct Case {
    const char* text;
    bool passed;
    const char* next;  // the token after the skim
    int checks;
  };
  const Case cases[] = {
      {"var I: Integer; J: Byte; begin I := J; end; X", true, ";", 3},
      {"begin A; end; X", true, ";", 1},
      {"var I: Integer; begin end; X", true, ";", 1},
      {"const C = 1; begin X.End; end; X", true, ";", 2},
      {"var I: Integer; begin case I of 1: ; end; end X", true, "X", 3},
      // A directive checks once more.
      {"var I: Integer; {$R+} begin A; end; X", true, ";", 3},
      {"var I: Integer; begin {$R+} A; end; X", true, ";", 3},
      {"var I: Integer; begin A; end {$R+}; X", true, ";", 3},
      {"var I: Integer; begin A; /// doc\n end; X", true, ";", 2},
      {"var I: Integer; begin asm nop end; end; X", true, ";", 2},
      {"var I: Integer; begin A; end", true, "", 2},
      {"var I: Integer; begin A; end \n  ; X", true, ";", 2},
      {"var I: Integer; begin A; end // c\n; X", true, ";", 2},
      {"var /// doc\n I: Integer; begin end; X", false, "var", 0},
      {"var I: Integer; procedure Q; begin end; begin end;", false, "var", 1},
      {"var I: Integer; begin A; begin", false, "var", 2},
      {"var I: Integer; beg", false, "var", 1},
  };
  // Words after the first one put the rest at every place of the lexer's
  // blocks of text.
  std::string words;
  while (words.size() < 80) words += "Name ";
  lexer::testing::on_every_skim_path([&] {
    for (const Case& c : cases) {
      const std::string_view head(c.text, std::string_view(c.text).find(' ') + 1);
      for (std::size_t pad = 0; pad < words.size(); ++pad) {
        std::string text = std::string(head) + words.substr(0, pad) + (c.text + head.size());
        SCOPED_TRACE(text);
        // The cursor at the end of the text.
        ParseCursor cursor = test::cursor_at(static_cast<std::uint32_t>(text.size()), KibitzMode::Hover);
        SkimEnd raw = skim_end(text, cursor, skim_routine_rest);
        ASSERT_EQ(raw.passed, c.passed);
        ASSERT_EQ(raw.checks, c.checks);
        // The token reading: bumped to the token after the skim.
        testing::FrontEndDb db(test::default_options());
        Parser p = parser_with_include(db, text, cursor);
        while (p.current.offset < raw.current.offset && !at(p, TokenKind::Kibitz)) bump(p);
        ASSERT_EQ(raw.current, p.current);
        ASSERT_EQ(raw.lexer, p.lexer.position());
        ASSERT_EQ(token_text(p, p.current), c.next);
      }
    }
  });
}

// The token after a skimmed heading's or body's ";" read without a keyword
// lookup is the one bump reads, with the lexer at the same place.
TEST(Skim, WordAfterASkimmedRoutinesSemicolonReadsAsBump) {
  struct Case {
    const char* text;  // from the ";"
    bool fast;         // read without bump
    bool (*read)(Parser&) = bump_to_routine_rest;
  };
  const Case cases[] = {
      {"; var I: Integer; begin end; X", true},
      {";\n  VAR\n    I: Integer;\nbegin end;", true},
      {";\tConst C = 1; begin end; X   ", true},
      {"; tYpe T = Integer; begin end; X", true},
      {"; Label L1; begin end; X        ", true},
      {";var\nI: Integer; begin end; X   ", true},
      {"; var{c} I: Integer; begin end; X", false},
      {"; var1: Integer; begin end; X   ", false},
      {"; variant: Integer; begin end; X", false},
      {"; va: Integer; begin end; X     ", false},
      {"; cons C = 1; begin end; X      ", false},
      {"; typ T = Integer; begin end; X ", false},
      {"; var\xC3\xA9: Integer; begin end; X", false},
      {"; { comment } var I: Integer; begin end;", false},
      {"; // line\n var I: Integer; begin end;", false},
      {"; {$R+} var I: Integer; begin end;", false},
      {"; begin end; X                  ", true},
      {";\r\nBEGIN\r\n  A;\r\nend;\r\nX     ", true},
      {"; beginning: Integer; begin end;", false},
      {"; begin{c} end; X               ", false},
      {"; bagin end; X                  ", false},
      {"; overload; var I: Integer; begin end;", false},
      // Fewer than sixteen bytes from the word on.
      {"; var I; begin", false},
      {"; procedure X; begin end; X", true, bump_to_next_routine},
      {";\r\n\r\nFUNCTION F: Integer; begin end;", true, bump_to_next_routine},
      {"; Procedure\tX; begin end; X   ", true, bump_to_next_routine},
      {"; procedures: Integer; begin end;", false, bump_to_next_routine},
      {"; procedur X; begin end; X      ", false, bump_to_next_routine},
      {"; procedurs X; begin end; X     ", false, bump_to_next_routine},
      {"; functio X; begin end; X       ", false, bump_to_next_routine},
      {"; function1: Integer; begin end;", false, bump_to_next_routine},
      {"; procedure(X); begin end; X    ", false, bump_to_next_routine},
      {"; constructor Create; begin end;", true, bump_to_next_routine},
      {"; Destructor Destroy; begin end;", true, bump_to_next_routine},
      {"; class procedure X; begin end; ", true, bump_to_next_routine},
      {"; constructors: Integer; begin end;", false, bump_to_next_routine},
      {"; destructo X; begin end; X     ", false, bump_to_next_routine},
      {"; classes: Integer; begin end;  ", false, bump_to_next_routine},
      {"; { TFoo }\n\nprocedure X; begin end;", false, bump_to_next_routine},
      {"; var I: Integer; begin end; X  ", false, bump_to_next_routine},
      {"; procedure X;", false, bump_to_next_routine},
  };
  for (const Case& c : cases) {
    const std::string text = c.text;
    // Also with the cursor, which ends the lexer's range, at each place after the ";".
    for (std::uint32_t cut = 1; cut <= text.size(); ++cut) {
      SCOPED_TRACE(text + " cut at " + std::to_string(cut));
      ParseCursor cursor = cut == text.size() ? ParseCursor{} : test::cursor_at(cut, KibitzMode::Hover);
      testing::FrontEndDb db(test::default_options());
      Parser fast = testing::parser_over(db, "A.pas", text, cursor);
      testing::FrontEndDb db2(test::default_options());
      Parser read = testing::parser_over(db2, "A.pas", text, cursor);
      ASSERT_TRUE(at(fast, TokenKind::Semicolon));
      bool passed = c.read(fast);
      if (cut == text.size()) {
        ASSERT_EQ(passed, c.fast);
      }
      if (!passed) continue;
      bump(read);
      ASSERT_EQ(fast.current, read.current);
      ASSERT_EQ(fast.lexer.position(), read.lexer.position());
      ASSERT_EQ(fast.pending_doc.start, read.pending_doc.start);
    }
  }
}

// The code-insight parse of a large unit analyses only the body with the cursor.
TEST(Skim, CursorInTheLastRoutineOfALargeUnit) {
  std::string text = "unit Alpha;\ninterface\nimplementation\n";
  const int routines = 2000;
  for (int i = 0; i < routines; ++i) {
    text += "procedure P" + std::to_string(i) + ";\nvar\n  I: Integer;\nbegin\n  for I := 0 to 9 do\n  begin\n";
    text += "    case I of 1: Inc(I); end;\n  end;\n  X.End;\nend;\n";
  }
  std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  EXPECT_GE(lines, 20000u);
  std::uint32_t offset = static_cast<std::uint32_t>(text.rfind("Inc(I)"));
  text += "end.\n";
  lexer::testing::on_every_skim_path([&] {
    Counted run = count_bodies(text, test::cursor_at(offset, KibitzMode::Hover));
    ASSERT_TRUE(run.stop);
    EXPECT_EQ(*run.stop, KibitzMode::Hover);
    EXPECT_EQ(run.skimmed, static_cast<std::uint32_t>(routines - 1));
    EXPECT_EQ(run.read, 1u);
    EXPECT_TRUE(run.messages.empty()) << run.messages.front();
  });
}

// Routines before the last one, with local declarations of each shape: plain
// ones are skimmed with their body, the others are read before it.
const std::string kLocalsUnit =
    "unit Alpha;\n"
    "interface\n"
    "implementation\n"
    "procedure Plain;\n"
    "var\n"
    "  I: Integer;\n"
    "const\n"
    "  Two = 2;\n"
    "begin\n"
    "  I := I + Two;\n"
    "end;\n"
    "procedure WithNested;\n"
    "var\n"
    "  N: Integer;\n"
    "  procedure Inner;\n"
    "  var Deep: Word;\n"
    "  begin\n"
    "    Deep := N;\n"
    "  end;\n"
    "begin\n"
    "  Inner;\n"
    "end;\n"
    "procedure WithDoc;\n"
    "var\n"
    "  /// The count.\n"
    "  Count: Byte;\n"
    "begin\n"
    "  Count := Count;\n"
    "end;\n"
    "procedure WithDirective;\n"
    "var\n"
    "{$IFDEF NEVER}\n"
    "  Gone: Missing;\n"
    "{$ENDIF}\n"
    "  Kept: Int64;\n"
    "begin\n"
    "  Kept := Kept;\n"
    "end;\n"
    "procedure WithRecord;\n"
    "type\n"
    "  TLocal = record V: Word; end;\n"
    "var\n"
    "  R: TLocal;\n"
    "begin\n"
    "  R.V := 3;\n"
    "end;\n"
    "procedure Broken;\n"
    "var\n"
    "  Twice: Integer;\n"
    "  Twice: Byte;\n"
    "begin\n"
    "end;\n"
    "procedure Last;\n"
    "var\n"
    "  L: Cardinal;\n"
    "begin\n"
    "  L := L;\n"
    "end;\n"
    "end.\n";

TEST(Skim, CodeInsightStopsAroundSkimmedLocalDeclarations) {
  struct Case {
    const char* marker;  // the cursor right after it
    const char* target;
    const char* type;  // empty: not checked
  };
  const Case cases[] = {
      {"I := I", "I", "Integer"},
      {"I + Two", "Two", ""},
      {"Deep := N", "N", "Integer"},
      {"Count := Count", "Count", "Byte"},
      {"Kept := Kept", "Kept", "Int64"},
      {"R.V", "V", "Word"},
      {"L := L", "L", "Cardinal"},
      {"L: Cardinal", "Cardinal", ""},
      {"procedure Last", "Last", ""},
  };
  for (const Case& c : cases) {
    std::uint32_t offset = static_cast<std::uint32_t>(kLocalsUnit.find(c.marker) + std::string_view(c.marker).size());
    Counted run = count_bodies(kLocalsUnit, test::cursor_at(offset, KibitzMode::Definition));
    ASSERT_TRUE(run.stop) << c.marker;
    EXPECT_EQ(*run.stop, KibitzMode::Definition) << c.marker;
    EXPECT_EQ(run.target, c.target) << c.marker;
    if (*c.type) {
      EXPECT_EQ(run.target_type, c.type) << c.marker;
    }
  }
}

TEST(Skim, OnlyTheCursorsBodyAndItsDeclarationsAreAnalysed) {
  std::uint32_t offset = static_cast<std::uint32_t>(kLocalsUnit.find("L := L") + 1);
  Counted run = count_bodies(kLocalsUnit, test::cursor_at(offset, KibitzMode::Hover));
  ASSERT_TRUE(run.stop);
  EXPECT_EQ(run.target, "L");
  // The seven bodies before Last's, Inner's among them, are skimmed.
  EXPECT_EQ(run.skimmed, 7u);
  EXPECT_EQ(run.read, 1u);
  // Broken's local declarations are passed unread; a full parse declares them.
  EXPECT_TRUE(run.messages.empty()) << run.messages.front();
  Counted full = count_bodies(kLocalsUnit, ParseCursor{});
  EXPECT_EQ(full.read, 8u);
  EXPECT_EQ(full.messages, (std::vector<std::string>{"E2004 Identifier redeclared 'Twice'"}));
}

}  // namespace
}  // namespace parser
