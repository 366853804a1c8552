#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "parser/tests/test_support.h"

namespace parser {

void PrintTo(const ParserToken& t, std::ostream* os) {
  *os << "{" << t.start.value << " " << t.offset << " " << t.length << " kind " << int(t.kind) << " payload "
      << int(t.payload) << "}";
}

namespace {

// What the grammar is handed: `current` after each bump and the look-ahead
// every third token, with the messages and whether a code-insight stop came.
struct Pumped {
  std::vector<ParserToken> tokens;
  // The documentation run waiting after each token: its start and length.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> docs;
  std::vector<std::string> messages;
  bool stopped = false;
};

// Without a tree the pump reads words and one-byte tokens past the blanks
// itself; with one it reads every blank as a token of its own and passes
// the rest to the general scanner.
Pumped pump(const std::string& text, ParseCursor cursor, bool tree) {
  testing::FrontEndDb db(test::default_options());
  testing::DiagnosticList list;
  Parser p = testing::parser_over(db, "A.pas", "unit " + text, cursor);
  db.add_text("Inc.inc", "B {$DEFINE INC} C;");
  p.sema.observer = &list;
  if (tree) {
    // The leading word read again, as a tree reads it.
    p.tree.emplace();
    p.lexer.set_range(p.current.offset, p.lexer.position().end);
    p.current = advance_token(p);
  }
  Pumped out;
  try {
    for (int i = 0; !at(p, TokenKind::EndOfFile) && out.tokens.size() < 1000; ++i) {
      out.tokens.push_back(p.current);
      out.docs.emplace_back(p.pending_doc.start.value, p.pending_doc.length);
      if (i % 3 == 1) {
        out.tokens.push_back(peek_token(p));
        // A second look-ahead reads nothing more.
        EXPECT_EQ(peek_token(p), out.tokens.back());
      }
      bump(p);
    }
    out.tokens.push_back(p.current);
  } catch (const sema::KibitzStop&) {
    out.stopped = true;
  }
  out.messages = list.messages();
  return out;
}

// Every cut of each text, code insight in each mode, hands out the same
// tokens as the reading of a tree does: a cut puts the range end at every
// distance from the words and one-byte tokens.
TEST(TokenPump, CommonTokensAreReadAsATreeReadsThem) {
  const char* const texts[] = {
      "A BC procedure TBig1.C1M2(A: Integer); var I: Integer; begin end;",
      "  Begin BEGIN begiN beg begins Implementation IMPLEMENTATIONS ResourceString x",
      "AVeryLongIdentifierName_123 AnIdentifierOfSixteen A_B_C_D_E_F_G_H_ Q",
      "Bé b\xC3\xA9gin begin\xC3\xA9 \xC3\xA9 procedur\xC3\xA9 end",
      "a:=b; c: d; (e) (*f*) (.g.) h..i j.k l.) m[n] o=p q+r s-t u*v w/x y<z A>B",
      "1 2.5 $FF 'str' #13 ^M @A &B",
      "{$IFDEF NOPE} A; B {$ELSE} C; {$ENDIF} D {$DEFINE X}{$IFDEF X} E {$ENDIF}",
      "{$IF DEFINED(NOPE)} A {$IFEND} {$I Inc.inc} {$IFDEF INC} D {$ENDIF} E",
      "// x\n A { b } (* c *) /// doc\n  /// more\n D\n\t\r\n E",
      "/// a\r\n\t/// b\r/// c\n  \n/// d\n  //// e\n F /// g\n  // h\n G /// i\n  H",
      "A\x01 B\x1F\x20 C",
      // Text left out by conditional compilation, passed raw without a tree.
      "{$IFDEF NOPE} 'a{$ENDIF}' x := 'it''s'; // {$ENDIF}\n (* {$ENDIF} *) { (* {$ELSE} } b {$ELSE} F {$ENDIF} G",
      "{$IFDEF NOPE} {$IFDEF X} a {$ELSE} b {$ENDIF} c; {$ELSE} d {$ENDIF} e",
      "{$IFNDEF NOPE} A {$ELSE} /// doc\n  /// more\n B (*$ELSE*) C {$ENDIF} D",
      "{$IFDEF NOPE} \xC3\xA9 '\xC3\xBC' #13 $FF 1.5e3 a.end begin end. {$ENDIF} x y z",
      "A B C {$IFDEF NOPE} a { never closed",
      "A B C {$IFDEF NOPE} a // to the end",
  };
  const sema::KibitzMode modes[] = {sema::KibitzMode::Hover, sema::KibitzMode::Completion};
  std::size_t cuts = 0;
  std::size_t stops = 0;
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const Pumped whole = pump(text, {}, false);
    EXPECT_EQ(whole.tokens, pump(text, {}, true).tokens);
    EXPECT_EQ(whole.docs, pump(text, {}, true).docs);
    EXPECT_EQ(whole.messages, pump(text, {}, true).messages);
    EXPECT_GT(whole.tokens.size(), 4u);
    const auto size = static_cast<std::uint32_t>(std::string_view(text).size()) + 5;
    for (sema::KibitzMode mode : modes) {
      for (std::uint32_t cut = 5; cut <= size; ++cut) {
        SCOPED_TRACE(cut);
        const ParseCursor cursor = test::cursor_at(cut, mode);
        const Pumped plain = pump(text, cursor, false);
        const Pumped tree = pump(text, cursor, true);
        ASSERT_EQ(plain.tokens, tree.tokens);
        EXPECT_EQ(plain.docs, tree.docs);
        EXPECT_EQ(plain.messages, tree.messages);
        EXPECT_EQ(plain.stopped, tree.stopped);
        ++cuts;
        stops += plain.stopped;
      }
    }
  }
  // Most cuts end in the code-insight token.
  EXPECT_GT(stops, cuts * 3 / 4);
}

}  // namespace
}  // namespace parser
