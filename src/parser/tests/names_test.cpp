/*
 * Runs the parser's name reading, its tree checkpoints and its nesting limit over short in-memory
 * sources. A test builds a fresh database and a parser over one text, calls the parse function
 * directly and then looks at the returned value, the parser's position and, where an observer is
 * attached, the diagnostics collected. The kind of cursor handed to the parser decides what else
 * can be checked: a tree cursor gives recorded tree entries, a Hover cursor the kibitz flag, and a
 * Definition cursor a KibitzStop thrown from inside the parse.
 */
#include <gtest/gtest.h>

#include "parser/names.h"
#include "parser/tests/test_support.h"
#include "utils/panic_testing.h"

namespace parser {
namespace {

struct IdentCase {
  const char* text;
  IdentMode mode;
  const char* value;  // nullptr: rejected
  const char* message;
};

TEST(Names, IdentModes) {
  // The same word can pass in one mode and fail in another: "type" is a name under AnyWord and an
  // error under Plain, and "10" is a name as a Label alone.
  const IdentCase cases[] = {
      {"&begin", IdentMode::Plain, "begin", nullptr},
      {"Foo", IdentMode::Plain, "Foo", nullptr},
      {"message", IdentMode::Plain, "message", nullptr},  // a directive word
      {"type", IdentMode::AnyWord, "type", nullptr},
      {"type", IdentMode::Plain, nullptr, "E2029 Identifier expected but 'type' found"},
      {"10", IdentMode::Label, "10", nullptr},
      {"10", IdentMode::Plain, nullptr, "E2029 Identifier expected but number found"},
      {"in", IdentMode::OperatorName, "in", nullptr},
      {"'s'", IdentMode::OperatorName, nullptr, "E2029 Operator Name expected but string constant found"},
      {";", IdentMode::Label, nullptr, "E2029 Identifier or number expected but ';' found"},
  };
  for (const auto& c : cases) {
    testing::FrontEndDb db(test::default_options());
    testing::DiagnosticList list;
    Parser p = testing::parser_over(db, "A.pas", c.text, test::tree_cursor());
    // The parser holds a pointer to the list, so the list is declared before it and outlives it.
    p.sema.observer = &list;
    Ident id = parse_ident(p, c.mode);
    if (c.value) {
      EXPECT_EQ(id.value_text.view(), c.value) << c.text;
      // The length is that of the source as written, the value is without the escape: "&begin"
      // gives the value "begin" but length 6.
      EXPECT_EQ(id.length, std::string_view(c.text).size()) << c.text;
      EXPECT_TRUE(list.items.empty()) << c.text;
      EXPECT_TRUE(at(p, TokenKind::EndOfFile)) << c.text;
      // The tree records an identifier for an accepted word, an escaped identifier as written.
      ASSERT_FALSE(p.tree->entries().empty());
      EXPECT_EQ(p.tree->entries().back().token_kind(),
                c.text[0] == '&' ? TokenKind::EscapedIdent : TokenKind::Ident);
    } else {
      EXPECT_TRUE(id.value_text.empty()) << c.text;
      EXPECT_EQ(id.length, 0u);
      EXPECT_EQ(list.messages(), (std::vector<std::string>{c.message})) << c.text;
      // The refused token stays current, so the caller can still recover on it.
      EXPECT_FALSE(at(p, TokenKind::EndOfFile)) << "nothing consumed: " << c.text;
    }
  }
}

TEST(Names, CursorRightBehindAnIdentifier) {
  struct Case {
    const char* text;
    std::uint32_t cursor;
    bool kibitz;
  };
  // Offset 3 is right behind "Sys" and still belongs to it; offset 4 lies behind the blank and
  // does not.
  const Case cases[] = {{"Sys", 3, true}, {"Sys ", 4, false}, {"Sys", 1, true}};
  for (const auto& c : cases) {
    testing::FrontEndDb db(test::default_options());
    Parser p = testing::parser_over(db, "A.pas", c.text, test::cursor_at(c.cursor, sema::KibitzMode::Hover));
    Ident id = parse_ident(p, IdentMode::Plain);
    EXPECT_EQ(id.kibitz, c.kibitz) << c.text << " @" << c.cursor;
  }
}

TEST(Names, QualifiedNames) {
  struct Case {
    const char* text;
    const char* value;
    std::uint32_t end;  // range end as an offset
    std::size_t errors;
  };
  // A range ends behind the last identifier read: "A.&type" ends at 7 though its value has 6
  // characters, and "A. ;" ends at 1, before the dot that its value keeps.
  const Case cases[] = {
      {"A", "A", 1, 0},
      {"System.SysUtils.X", "System.SysUtils.X", 17, 0},
      {"A.&type", "A.type", 7, 0},
      {"A. ;", "A.", 1, 1},
  };
  for (const auto& c : cases) {
    testing::FrontEndDb db(test::default_options());
    testing::DiagnosticList list;
    Parser p = testing::parser_over(db, "A.pas", c.text);
    p.sema.observer = &list;
    QualifiedIdent q = parse_qualified_name(p, sema::CompletionContext::of(sema::CompletionTag::UnitName));
    EXPECT_EQ(q.value_text.view(), c.value) << c.text;
    EXPECT_EQ(q.range.start.value, 1u) << c.text;
    // Positions here are one above text offsets, as the start of 1 for offset 0 shows.
    EXPECT_EQ(q.range.end.value, c.end + 1) << c.text;
    EXPECT_EQ(list.items.size(), c.errors) << c.text;
  }
}

// A name is read from its own text when the token after it, already peeked,
// lies across an include boundary: into an include file, and out of it. The
// texts are padded so that each name's offset also lies inside the other text.
TEST(Names, NameBeforeAnIncludeBoundary) {
  testing::FrontEndDb db(test::default_options());
  // The pad is 42 characters long, so Foo and Bar both start at offset 43 of their own text.
  const std::string pad = "{" + std::string(40, '.') + "}";
  db.add_text("dir/tail.inc", pad + " Bar" + pad);
  Parser p = testing::parser_over(db, "dir/A.pas", pad + " Foo{$I tail.inc}" + pad, test::tree_cursor());
  // The peeked token is the one behind the current Foo, that is Bar from the include file.
  EXPECT_EQ(peek_token(p).kind, TokenKind::Ident);
  ASSERT_EQ(p.includes.size(), 1u);  // the lexer reads the include file
  EXPECT_EQ(parse_ident(p, IdentMode::Plain).value_text.view(), "Foo");
  EXPECT_EQ(peek_token(p).kind, TokenKind::EndOfFile);
  EXPECT_TRUE(p.includes.empty());  // back in the main file
  EXPECT_EQ(parse_ident(p, IdentMode::Plain).value_text.view(), "Bar");
}

TEST(Names, CheckpointMustBeDefused) {
  testing::FrontEndDb db(test::default_options());
  Parser p = testing::parser_over(db, "A.pas", "A", test::tree_cursor());
  // Leaving the block destroys the open checkpoint, which must panic.
  EXPECT_PANIC({ Checkpoint c = open_node(p, syntax::NodeKind::QualifiedName); }, "Checkpoint has not been defused");
}

TEST(Names, CheckpointIsDroppedWhileUnwinding) {
  testing::FrontEndDb db(test::default_options());
  Parser p = testing::parser_over(db, "A.pas", "A", test::cursor_at(0, sema::KibitzMode::Definition));
  bool stopped = false;
  try {
    // The checkpoint is still open when bump throws; a panic in its destructor would keep the stop
    // from reaching the handler.
    Checkpoint c = open_node(p, syntax::NodeKind::QualifiedName);
    bump(p);  // the cursor's token
  } catch (const sema::KibitzStop& stop) {
    stopped = stop.mode == sema::KibitzMode::Definition;
  }
  EXPECT_TRUE(stopped);
}

TEST(Nesting, BoundIsReportedOnce) {
  testing::FrontEndDb db(test::default_options());
  testing::DiagnosticList list;
  Parser p = testing::parser_over(db, "A.pas", "x");
  p.sema.observer = &list;
  std::uint32_t entered = 0;
  // The five calls beyond the limit add nothing to the count and no second message.
  for (std::uint32_t i = 0; i < sema::kMaxNesting + 5; ++i) entered += enter_nesting(p);
  EXPECT_EQ(entered, sema::kMaxNesting);
  EXPECT_EQ(list.messages(), (std::vector<std::string>{"x1028 Nesting too deep (more than 1000 levels)"}));
}

TEST(Nesting, DeepBlocksAreSkippedWithOneMessage) {
  std::string text = "unit A; interface implementation procedure P; ";
  // 3000 levels pass the limit, and the matching ends must be skipped with them, or stray ends
  // would add messages.
  for (int i = 0; i < 3000; ++i) text += "begin ";
  for (int i = 0; i < 3000; ++i) text += "end ";
  text += "; end.";
  auto run = test::parse_text("A.pas", text);
  EXPECT_EQ(run.messages, (std::vector<std::string>{"x1028 Nesting too deep (more than 1000 levels)"}));
}

}  // namespace
}  // namespace parser
