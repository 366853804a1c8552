/*
 * Checks the lexer against written tables of expected tokens, against a second reading of the same
 * text, and over seeded random bytes. Table rows go through lex_all or lex_range, which also fail
 * when the tokens leave a gap in the range. The comparison tests run two Lexers in step over one
 * text and range: one does the reading under test (scan_depth_token, pass_doc_line or
 * scan_significant), the other reads plain tokens, and results and positions must agree. Those
 * tests take the plain reading as their measure, so the tables are what pins down the plain
 * reading itself.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <random>

#include "lex_helpers.h"
#include "lexer/keyword_table.h"
#include "lexer/lexer.h"
#include "lexer/significant_scan.h"
#include "utils/panic_testing.h"

namespace lexer {
namespace {

using testing::lex_all;
using testing::lex_range;
using testing::Lexed;
using K = TokenKind;

// Bit 7 of the payload is set when a string, comment or directive reached its closer. The low bit
// tells the form, so a closed "(*$X*)" has 0x81, a closed "{$X}" 0x80 and an unclosed "(* a *"
// 0x01.
constexpr std::uint8_t kClosed = 0x80;

// The expected tokens must cover the whole input in order, blanks and line ends included. A
// payload left out means 0, which is also what lex_range stores for kinds that carry none.
struct Case {
  const char* name;
  std::string_view input;
  LexMode mode;
  std::vector<Lexed> tokens;
};

// Directive words share the one kind K::Directive; which word it is stands in the payload, so it
// has to be part of the expected token.
Lexed D(DirectiveKind d, std::string text) {
  return {K::Directive, std::move(text), static_cast<std::uint8_t>(d)};
}

// The rows are built at the first call and live until the program ends, so the reference stays
// valid.
const std::vector<Case>& cases() {
  // Many rows come in pairs that differ in the byte deciding the rule. "7." is one float, but in
  // "1..5", "1.)" and "1.e5" the byte after the dot ends the integer before it. Three quotes open
  // a text block only if a line end follows: "'''a'''" is a plain string made of an opening quote,
  // a doubled quote, "a", a doubled quote and a closing quote. Parts of a string chain must touch,
  // so "'a' #13" is two literals with a blank between.
  static const std::vector<Case> kCases = {
      // numbers
      {"range of integers", "1..5", LexMode::Normal,
       {{K::IntegerLiteral, "1"}, {K::DotDot, ".."}, {K::IntegerLiteral, "5"}}},
      {"dot before a letter ends the number", "1.e5", LexMode::Normal,
       {{K::IntegerLiteral, "1"}, {K::Dot, "."}, {K::Ident, "e5"}}},
      {"exponent without digits", "1.5e", LexMode::Normal, {{K::FloatLiteral, "1.5e"}}},
      {"exponent without fraction", "12e3", LexMode::Normal, {{K::FloatLiteral, "12e3"}}},
      {"signed exponent", "1.5E-3", LexMode::Normal, {{K::FloatLiteral, "1.5E-3"}}},
      {"digit separators", "1_000", LexMode::Normal, {{K::IntegerLiteral, "1_000"}}},
      {"dot and paren is a bracket", "1.)", LexMode::Normal,
       {{K::IntegerLiteral, "1"}, {K::CloseBracket, ".)"}}},
      {"dot before underscore ends the number", "1._", LexMode::Normal,
       {{K::IntegerLiteral, "1"}, {K::Dot, "."}, {K::Ident, "_"}}},
      {"dot at the range end joins", "7.", LexMode::Normal, {{K::FloatLiteral, "7."}}},
      {"dot then blank joins", "7. ", LexMode::Normal,
       {{K::FloatLiteral, "7."}, {K::Whitespace, " "}}},
      {"hexadecimal", "$FF_ff", LexMode::Normal, {{K::IntegerLiteral, "$FF_ff"}}},
      {"dollar alone", "$", LexMode::Normal, {{K::IntegerLiteral, "$"}}},
      {"binary", "%1012", LexMode::Normal, {{K::IntegerLiteral, "%101"}, {K::IntegerLiteral, "2"}}},
      {"percent alone", "%", LexMode::Normal, {{K::IntegerLiteral, "%"}}},
      {"octal keeps the ampersand", "&17", LexMode::Normal, {{K::IntegerLiteral, "&17"}}},
      {"octal digits not checked", "&89", LexMode::Normal, {{K::IntegerLiteral, "&89"}}},
      // identifiers and words
      {"escaped reserved word", "&begin", LexMode::Normal, {{K::EscapedIdent, "&begin"}}},
      {"doubled ampersand", "&&begin", LexMode::Normal, {{K::EscapedIdent, "&&begin"}}},
      {"ampersand alone", "& ", LexMode::Normal,
       {{K::EscapedIdent, "&"}, {K::Whitespace, " "}}},
      {"keyword in mixed case", "BeGiN end", LexMode::Normal,
       {{K::Begin, "BeGiN"}, {K::Whitespace, " "}, {K::End, "end"}}},
      {"directive word", "FORWARD", LexMode::Normal, {D(DirectiveKind::Forward, "FORWARD")}},
      {"underscore start is never a keyword", "_begin", LexMode::Normal, {{K::Ident, "_begin"}}},
      {"non-ASCII byte inside", "begin\xC3\xA9", LexMode::Normal, {{K::Ident, "begin\xC3\xA9"}}},
      {"non-ASCII start", "\xC3\xA9t\xC3\xA9", LexMode::Normal, {{K::Ident, "\xC3\xA9t\xC3\xA9"}}},
      {"long word", "Initialization_of_everything", LexMode::Normal,
       {{K::Ident, "Initialization_of_everything"}}},
      {"keyword prefix", "ends", LexMode::Normal, {{K::Ident, "ends"}}},
      {"longest keyword", "RESOURCESTRING", LexMode::Normal, {{K::ResourceString, "RESOURCESTRING"}}},
      {"word with digits", "x1y2", LexMode::Normal, {{K::Ident, "x1y2"}}},
      {"keyword before a long non-ASCII word", "begin \xC3\xA9" "abcdefghijklmnop", LexMode::Normal,
       {{K::Begin, "begin"}, {K::Whitespace, " "}, {K::Ident, "\xC3\xA9" "abcdefghijklmnop"}}},
      {"non-ASCII byte after sixteen bytes", "abcdefghijklmnopq\xC3\xA9 x", LexMode::Normal,
       {{K::Ident, "abcdefghijklmnopq\xC3\xA9"}, {K::Whitespace, " "}, {K::Ident, "x"}}},
      {"keyword with text behind it", "ResourceString abcdefghijklmnopqrstu", LexMode::Normal,
       {{K::ResourceString, "ResourceString"}, {K::Whitespace, " "},
        {K::Ident, "abcdefghijklmnopqrstu"}}},
      // strings
      {"string chain", "'it''s'#13#$0A^M'x'", LexMode::Normal,
       {{K::StringLiteral, "'it''s'#13#$0A^M'x'", kClosed}}},
      {"unclosed string stops before the line end", "'abc\nx", LexMode::Normal,
       {{K::StringLiteral, "'abc", 0}, {K::EndOfLine, "\n", 0}, {K::Ident, "x"}}},
      {"blank ends a chain", "'a' #13", LexMode::Normal,
       {{K::StringLiteral, "'a'", kClosed}, {K::Whitespace, " "}, {K::StringLiteral, "#13", kClosed}}},
      {"empty character code", "#", LexMode::Normal, {{K::StringLiteral, "#", kClosed}}},
      {"unclosed second part", "'a''", LexMode::Normal, {{K::StringLiteral, "'a''", 0}}},
      {"caret at the range end", "'a'^", LexMode::Normal, {{K::StringLiteral, "'a'^", kClosed}}},
      {"caret before a line end", "'a'^\r\n", LexMode::Normal,
       {{K::StringLiteral, "'a'^", kClosed}, {K::EndOfLine, "\r\n", 1}}},
      {"single quote and line end is no text block", "'\nabc'\n", LexMode::Normal,
       {{K::StringLiteral, "'", 0}, {K::EndOfLine, "\n", 0}, {K::Ident, "abc"},
        {K::StringLiteral, "'", 0}, {K::EndOfLine, "\n", 0}}},
      {"text block", "'''\n  a'b\n  '''x", LexMode::Normal,
       {{K::StringLiteral, "'''\n  a'b\n  '''", 0x81}, {K::Ident, "x"}}},
      {"text block after CR LF", "'''\r\nab'''", LexMode::Normal,
       {{K::StringLiteral, "'''\r\nab'''", 0x81}}},
      {"five-quote text block", "'''''\n'''x'''''", LexMode::Normal,
       {{K::StringLiteral, "'''''\n'''x'''''", 0x81}}},
      {"unclosed text block", "'''\nab''", LexMode::Normal, {{K::StringLiteral, "'''\nab''", 0x01}}},
      {"three quotes without a line end", "'''a'''", LexMode::Normal,
       {{K::StringLiteral, "'''a'''", kClosed}}},
      {"four quotes and a line end", "''''\n", LexMode::Normal,
       {{K::StringLiteral, "''''", kClosed}, {K::EndOfLine, "\n", 0}}},
      {"caret outside mode 2", "^M", LexMode::Normal, {{K::Caret, "^"}, {K::Ident, "M"}}},
      {"control character in mode 2", "^M^J", LexMode::ControlCharacter,
       {{K::StringLiteral, "^M^J", kClosed}}},
      {"double quote outside mode 3", "\"a\"", LexMode::Normal,
       {{K::Illegal, "\""}, {K::Ident, "a"}, {K::Illegal, "\""}}},
      // comments and directives
      {"brace directive", "{$X}", LexMode::Normal, {{K::CompilerDirective, "{$X}", 0x80}}},
      {"paren directive", "(*$X*)", LexMode::Normal, {{K::CompilerDirective, "(*$X*)", 0x81}}},
      {"brace comment holding a paren opener", "{ (* }*)", LexMode::Normal,
       {{K::BlockComment, "{ (* }", 0x80}, {K::Multiply, "*"}, {K::CloseParen, ")"}}},
      {"unclosed brace comment", "{ a\nb", LexMode::Normal, {{K::BlockComment, "{ a\nb", 0}}},
      {"unclosed paren comment ending in a star", "(* a *", LexMode::Normal,
       {{K::BlockComment, "(* a *", 0x01}}},
      {"paren comment is not closed by its own star", "(*)", LexMode::Normal,
       {{K::BlockComment, "(*)", 0x01}}},
      {"doc comment", "///a\n", LexMode::Normal, {{K::DocComment, "///a"}, {K::EndOfLine, "\n", 0}}},
      {"doc comment at the range end", "///", LexMode::Normal, {{K::DocComment, "///"}}},
      {"four slashes", "////a", LexMode::Normal, {{K::LineComment, "////a"}}},
      {"long comment up to a CR", "// abcdefghijklmnopqrstuvwxyz 0123456789\rb", LexMode::Normal,
       {{K::LineComment, "// abcdefghijklmnopqrstuvwxyz 0123456789"}, {K::EndOfLine, "\r", 2},
        {K::Ident, "b"}}},
      {"two slashes", "//a\rb", LexMode::Normal,
       {{K::LineComment, "//a"}, {K::EndOfLine, "\r", 2}, {K::Ident, "b"}}},
      // operators
      {"operators", ":= : <= <> < >= > (. .) ..", LexMode::Normal,
       {{K::Assign, ":="}, {K::Whitespace, " "}, {K::Colon, ":"}, {K::Whitespace, " "},
        {K::LessThanOrEqual, "<="}, {K::Whitespace, " "}, {K::NotEqual, "<>"},
        {K::Whitespace, " "}, {K::LessThan, "<"}, {K::Whitespace, " "},
        {K::GreaterThanOrEqual, ">="}, {K::Whitespace, " "}, {K::GreaterThan, ">"},
        {K::Whitespace, " "}, {K::OpenBracket, "(."}, {K::Whitespace, " "},
        {K::CloseBracket, ".)"}, {K::Whitespace, " "}, {K::DotDot, ".."}}},
      {"single-byte punctuation", ";,)[]=+-*/@^.", LexMode::Normal,
       {{K::Semicolon, ";"}, {K::Comma, ","}, {K::CloseParen, ")"}, {K::OpenBracket, "["},
        {K::CloseBracket, "]"}, {K::Equal, "="}, {K::Plus, "+"}, {K::Minus, "-"},
        {K::Multiply, "*"}, {K::Divide, "/"}, {K::At, "@"}, {K::Caret, "^"}, {K::Dot, "."}}},
      {"illegal bytes", "!?\\`|}~\x7F", LexMode::Normal,
       {{K::Illegal, "!"}, {K::Illegal, "?"}, {K::Illegal, "\\"}, {K::Illegal, "`"},
        {K::Illegal, "|"}, {K::Illegal, "}"}, {K::Illegal, "~"}, {K::Illegal, "\x7F"}}},
      {"greater-equal in type arguments", "a>=b", LexMode::TypeArguments,
       {{K::Ident, "a"}, {K::GreaterThan, ">"}, {K::Equal, "="}, {K::Ident, "b"}}},
      // blanks and line ends
      {"blanks include NUL and tabs", std::string_view(" \t\0\x1F x", 6), LexMode::Normal,
       {{K::Whitespace, std::string(" \t\0\x1F ", 5)}, {K::Ident, "x"}}},
      {"line ends", "\n\r\n\r\r", LexMode::Normal,
       {{K::EndOfLine, "\n", 0}, {K::EndOfLine, "\r\n", 1}, {K::EndOfLine, "\r", 2},
        {K::EndOfLine, "\r", 2}}},
      // directive-body mode
      {"directive body: slashes and braces", "//{(*", LexMode::DirectiveBody,
       {{K::Divide, "/"}, {K::Divide, "/"}, {K::Illegal, "{"}, {K::OpenParen, "("},
        {K::Multiply, "*"}}},
      {"directive body: numbers and labels follow the plain rules", "0FFh @@1 \"a\"", LexMode::DirectiveBody,
       {{K::IntegerLiteral, "0"}, {K::Ident, "FFh"}, {K::Whitespace, " "}, {K::At, "@"},
        {K::At, "@"}, {K::IntegerLiteral, "1"}, {K::Whitespace, " "}, {K::Illegal, "\""},
        {K::Ident, "a"}, {K::Illegal, "\""}}},
      {"directive body: strings and comments-to-be", "'a'#9 (*x*)", LexMode::DirectiveBody,
       {{K::StringLiteral, "'a'#9", kClosed}, {K::Whitespace, " "}, {K::OpenParen, "("},
        {K::Multiply, "*"}, {K::Ident, "x"}, {K::Multiply, "*"}, {K::CloseParen, ")"}}},
      // assembler mode
      {"assembler numbers", "0FFh 101b 0B800h 17o 12 1Bh", LexMode::Assembler,
       {{K::IntegerLiteral, "0FFh"}, {K::Whitespace, " "}, {K::IntegerLiteral, "101b"},
        {K::Whitespace, " "}, {K::IntegerLiteral, "0B800h"}, {K::Whitespace, " "},
        {K::IntegerLiteral, "17o"}, {K::Whitespace, " "}, {K::IntegerLiteral, "12"},
        {K::Whitespace, " "}, {K::IntegerLiteral, "1Bh"}}},
      {"assembler number is no float", "1.5", LexMode::Assembler,
       {{K::IntegerLiteral, "1"}, {K::Dot, "."}, {K::IntegerLiteral, "5"}}},
      {"assembler label", "@@1: @x_2@", LexMode::Assembler,
       {{K::LabelId, "@@1"}, {K::Colon, ":"}, {K::Whitespace, " "}, {K::LabelId, "@x_2@"}}},
      {"assembler string", "\"a\"\"b\" \"c\n", LexMode::Assembler,
       {{K::StringLiteral, "\"a\"\"b\"", kClosed}, {K::Whitespace, " "},
        {K::StringLiteral, "\"c", 0}, {K::EndOfLine, "\n", 0}}},
      {"octal in assembler mode", "&17h", LexMode::Assembler, {{K::IntegerLiteral, "&17h"}}},
  };
  return kCases;
}

TEST(Lexer, TokensOfEachCase) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // Not fatal, so one failing row does not hide the rows after it; the trace names the row.
    EXPECT_EQ(lex_all(c.input, c.mode), c.tokens);
  }
}

TEST(Lexer, RangeLimitsEveryRule) {
  // Each rule stops at the range end even when the text goes on.
  struct RangeCase {
    std::string_view text;
    std::uint32_t end;
    std::vector<Lexed> tokens;
  };
  // "begins" cut after five bytes is the keyword Begin, although an "s" follows in the text.
  // "\r\n" cut after one byte is a lone CR with payload 2, not the pair's 1. "(* a *)" cut before
  // its ")" stays unclosed, since the star alone closes nothing.
  const RangeCase kCases[] = {
      {"{ abc }", 4, {{K::BlockComment, "{ ab", 0}}},
      {"(* a *)", 6, {{K::BlockComment, "(* a *", 0x01}}},
      {"'abc'", 3, {{K::StringLiteral, "'ab", 0}}},
      {"1.5", 2, {{K::FloatLiteral, "1."}}},
      {"begins", 5, {{K::Begin, "begin"}}},
      {"// x\ny", 3, {{K::LineComment, "// "}}},
      {"// abcdefghijklmnopqrstuvwxyz\n", 20, {{K::LineComment, "// abcdefghijklmnopq"}}},
      {"abcdefghijklmnopqrstuvwxyz", 18, {{K::Ident, "abcdefghijklmnopqr"}}},
      {"\r\n", 1, {{K::EndOfLine, "\r", 2}}},
      {"'''\nab'''", 8, {{K::StringLiteral, "'''\nab''", 0x01}}},
  };
  for (const RangeCase& c : kCases) {
    SCOPED_TRACE(c.text);
    Lexer lex(c.text);
    lex.set_range(0, c.end);
    EXPECT_EQ(lex_range(lex, LexMode::Normal), c.tokens);
  }
}

// The depth reading ends every token where the full reading does; its kinds
// differ only in words other than the six depth words, which are Ident.
TEST(Lexer, DepthReadingAgreesWithTheFullReading) {
  // The second text holds depth words as parts of longer words or behind "&". The third puts them
  // into comments, strings and a number, where neither reading may find them: "$ABEND" is the
  // number "$ABE" and the word "ND". The short texts end in or right after a word, next to the
  // range end.
  const std::string_view texts[] = {
      "BEGIN x.End; Case of Record TRY asm end",
      "begins ending cased try_ _end end1 &end Begin\xC3\xA9 tryx procedure class",
      "{ begin } (* end *) // try\n'end' #13'case' $ABEND 1.e5 1..2 ^M x:=y; {$IFDEF X} end",
      "recorD\r\nas", "en", "e",
  };
  for (std::string_view text : texts) {
    SCOPED_TRACE(text);
    Lexer full(text);
    Lexer depth(text);
    while (!full.at_end()) {
      // The low byte of a scanned token is its kind and the payload lies above it; the mask leaves
      // just the kinds to compare.
      auto k = static_cast<K>(detail::scan_token(full, LexMode::Normal) & 0xFF);
      auto d = static_cast<K>(detail::scan_depth_token(depth) & 0xFF);
      // Fatal, because after a difference in position the two lexers would be reading different
      // tokens and the kind checks below would mean nothing.
      ASSERT_EQ(depth.position(), full.position());
      bool depth_word = k == K::Begin || k == K::End || k == K::Case || k == K::Record || k == K::Try || k == K::Asm;
      // Identifiers, directive words and reserved words outside the six count as other words, so
      // "procedure" is expected as Ident. Numbers, strings, comments and punctuation must have the
      // same kind in both readings.
      bool other_word = !depth_word && (k == K::Ident || k == K::Directive || is_reserved_word(k));
      EXPECT_EQ(d, other_word ? K::Ident : k) << token_kind_name(k);
    }
  }
}

TEST(Lexer, PositionRangeAndLookAhead) {
  Lexer lex("begin x end");
  EXPECT_EQ(lex.text_len(), 11u);
  EXPECT_EQ(lex.position(), (Lexer::Position{0, 11}));
  // Byte 7 is the blank before "end", so the range holds two tokens: the blank and the keyword.
  lex.set_range(7, 11);
  Lexer copy = lex;  // an independent look-ahead scanner
  EXPECT_EQ(next_raw_token(copy, LexMode::Normal), (Token{K::Whitespace, 0}));
  EXPECT_EQ(next_raw_token(copy, LexMode::Normal), (Token{K::End, 0}));
  EXPECT_TRUE(copy.at_end());
  // At the range end next_raw_token gives no token, whereas scan_significant gives one of kind
  // EndOfFile.
  EXPECT_EQ(next_raw_token(copy, LexMode::Normal), std::nullopt);
  // Reading through the copy has left this lexer at the start of its range.
  EXPECT_EQ(lex.position(), (Lexer::Position{7, 11}));
  EXPECT_FALSE(lex.at_end());

  // An empty range in the middle of the text is at its end too: the range decides, not the bytes
  // that follow.
  lex.set_range(5, 5);
  EXPECT_TRUE(lex.at_end());
  EXPECT_EQ(next_raw_token(lex, LexMode::Normal), std::nullopt);
}

TEST(Lexer, SetRangeOutsideTheTextStops) {
  Lexer lex("abc");
  // Both offsets here lie within the text; it is their order that is refused. In the next call the
  // order is right, but 4 is past the three bytes.
  EXPECT_PANIC(lex.set_range(2, 1), "Lexer::set_range outside the text");
  EXPECT_PANIC(lex.set_range(0, 4), "Lexer::set_range outside the text");
  lex.set_range(3, 3);  // an empty range at the end is fine
  EXPECT_TRUE(lex.at_end());
}

// advance_to moves forward up to and including the range end. With the range 1 to 4 and the cursor
// at 2, offsets 1 and 5 are refused although both lie within the six-byte text.
TEST(Lexer, AdvanceOutsideTheRangeStops) {
  Lexer lex("abcdef");
  lex.set_range(1, 4);
  lex.advance_to(2);
  EXPECT_EQ(lex.position().cursor, 2u);
  EXPECT_PANIC(lex.advance_to(1), "Lexer::advance_to outside the range");  // backwards
  EXPECT_PANIC(lex.advance_to(5), "Lexer::advance_to outside the range");  // past the range end
  lex.advance_to(4);
  EXPECT_TRUE(lex.at_end());
}

TEST(Lexer, SkipPastAndSkipBlanks) {
  // The blanks are bytes 0 to 3; the control byte 0x01 counts as one, so the cursor stops at the
  // "x".
  Lexer lex("  \t\x01x*) y *)");
  lex.skip_blanks();
  EXPECT_EQ(lex.position().cursor, 4u);
  // The closer takes bytes 5 and 6, and the cursor goes behind it, to 7.
  EXPECT_TRUE(lex.skip_past("*)"));
  EXPECT_EQ(lex.position().cursor, 7u);
  lex.set_range(7, 11);  // the second closer lies outside the range
  // Byte 10, the star, is the last one in the range. A search that finds nothing leaves the cursor
  // at the range end, not where it began.
  EXPECT_FALSE(lex.skip_past("*)"));
  EXPECT_EQ(lex.position().cursor, 11u);
}

// A line of a documentation run passed at once ends where the raw tokens
// of a line end, blanks and a documentation comment end, in each mode that
// reads comments, and nowhere else; in every range that cuts the text.
TEST(Lexer, DocLineIsPassedAsItsTokensRead) {
  // The lines that must not pass differ from a documentation line in one point: a fourth slash,
  // another token before the comment, no line end at the start, or a second line end. In
  // "\r\r\n/// no" the first CR is a line end of its own, so the CR LF after it is the second.
  const std::string_view texts[] = {
      "\n/// doc\nx",  "\r\n  /// doc\r\n", "\r/// a\rb",    "\n\t \x01/// b\n", "\n////not doc\n",
      "\n// line\n",   "\n  x /// no\n",     "x\n/// no",       "\n\n/// no",        "\n///",
      "\n//",          "\n /// \xC3\xA9\n",  "\n{ /// }\n",   "\r\r\n/// no",       "\n   ///",
  };
  for (std::string_view text : texts) {
    // A cut can change the answer: "\n////not doc\n" as a whole holds a line comment, but its
    // first four bytes, "\n///", are a line end and a complete documentation comment.
    for (auto end = static_cast<std::uint32_t>(text.size()); end > 0; --end) {
      SCOPED_TRACE(std::string(text.substr(0, end)));
      for (LexMode mode : {LexMode::Normal, LexMode::TypeArguments, LexMode::ControlCharacter, LexMode::Assembler}) {
        // By tokens: a line end, blanks if any, then the comment.
        Lexer read(text);
        read.set_range(0, end);
        // Stays 0 unless the three steps below all fit. As the range starts at 0, that also says
        // the cursor must not have moved.
        std::uint32_t want = 0;
        if (std::optional<Token> first = next_raw_token(read, mode); first && first->kind == K::EndOfLine) {
          std::optional<Token> t = next_raw_token(read, mode);
          // One test is enough for the blanks, since a run of them is a single Whitespace token. A
          // line end is a token of its own kind, so an empty line between fails the test for the
          // comment.
          if (t && t->kind == K::Whitespace) t = next_raw_token(read, mode);
          if (t && t->kind == K::DocComment) want = read.position().cursor;
        }
        Lexer passed(text);
        passed.set_range(0, end);
        EXPECT_EQ(pass_doc_line(passed), want);
        EXPECT_EQ(passed.position().cursor, want);
      }
    }
  }
}

// Random bytes, biased towards the bytes that start or end tokens, in every
// mode: no crash or out-of-range read (run under the sanitizers in CI), and
// the tokens tile the input.
TEST(LexerRandom, MegabyteOfBytesTilesInEveryMode) {
  std::mt19937 rng(20261215);
  std::string text(1 << 20, '\0');
  const std::string_view kHot = "'#^\"{}(*)./$%&@\r\n \t01eE_aZ\xC3";
  for (char& c : text) {
    unsigned r = rng();
    // The low bit decides between a byte of kHot and a byte of any value; the other bits pick
    // which one, so the two choices do not depend on each other.
    c = (r & 1) ? kHot[(r >> 1) % kHot.size()] : static_cast<char>(r >> 8);
  }
  for (int mode = 0; mode <= 4; ++mode) {
    SCOPED_TRACE(mode);
    Lexer lex(text);
    std::size_t covered = 0;
    std::size_t count = 0;
    for (;;) {
      std::uint32_t start = lex.position().cursor;
      auto t = next_raw_token(lex, static_cast<LexMode>(mode));
      // No token means the range end, and the check of covered after the loop confirms that it was
      // the end of the text.
      if (!t) break;
      std::uint32_t stop = lex.position().cursor;
      ASSERT_EQ(start, covered);
      // Fatal, because a token of no length would leave the cursor in place and the loop would not
      // end.
      ASSERT_GT(stop, start);
      covered = stop;
      ++count;
    }
    EXPECT_EQ(covered, text.size());
    // More than 65536 tokens for the 1048576 bytes. This fails if an unclosed comment or string
    // swallows a large part of the text, which would leave most rules untried.
    EXPECT_GT(count, text.size() / 16);
  }
}

// Words of random length over word and non-word bytes, often starting with a
// keyword in random case: the token ends at the first byte that is no letter,
// digit, "_" or byte 0x80-0xFF, and its kind is the keyword lookup's.
TEST(LexerRandom, WordsEndAtTheFirstNonWordByte) {
  std::mt19937 rng(7);
  auto word_byte = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c >= 0x80;
  };
  std::size_t keywords = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text(keyword_table[rng() % keyword_table.size()].text);
    for (char& c : text) {
      if (rng() % 2) c = static_cast<char>(c ^ 0x20);  // letters only: flip the case
    }
    // Three rounds in four add nothing and keep the bare keyword; the others add up to 39 bytes.
    std::size_t len = rng() % 4 == 0 ? rng() % 40 : 0;
    for (std::size_t i = 0; i < len; ++i) {
      unsigned r = rng();
      text += (r % 4 == 0) ? static_cast<char>(r >> 8) : "ab_Z09\x80\xFF"[(r >> 8) % 8];
    }
    // The first byte is a letter of the keyword, so the word has at least one byte and the search
    // starts behind it.
    std::size_t want = 1;
    bool high = false;
    while (want < text.size() && word_byte(static_cast<unsigned char>(text[want]))) {
      high |= static_cast<unsigned char>(text[want]) >= 0x80;
      ++want;
    }
    std::string_view word = std::string_view(text).substr(0, want);
    std::optional<KeywordMatch> match = lookup_keyword(word);
    // Keywords are plain ASCII, so a word with a byte of 0x80 or more must not match one, however
    // it begins.
    EXPECT_FALSE(high && match) << text;
    Lexer lex(text);
    auto t = next_raw_token(lex, LexMode::Normal);
    ASSERT_TRUE(t);
    ASSERT_EQ(lex.position().cursor, want) << text;
    if (match) {
      ++keywords;
      // A directive word carries its DirectiveKind as payload; for other keywords the payload must
      // be 0.
      EXPECT_EQ(*t, (Token{match->kind, t->kind == K::Directive
                                             ? static_cast<std::uint8_t>(match->directive)
                                             : std::uint8_t(0)}))
          << text;
    } else {
      EXPECT_EQ(t->kind, K::Ident) << text;
    }
  }
  // About 15000 of the 20000 rounds keep the bare keyword, so this floor leaves room for chance
  // while showing that the keyword branch was really taken.
  EXPECT_GT(keywords, 10000u);
}

// Reads [start, end) of `text` past blanks a token at a time, checking each
// token against passing the blanks and then scanning one; gives the count of
// tokens before the range end.
std::size_t read_significant(std::string_view text, std::uint32_t start, std::uint32_t end, LexMode mode) {
  Lexer want(text);
  Lexer got(text);
  want.set_range(start, end);
  got.set_range(start, end);
  for (std::size_t tokens = 0;; ++tokens) {
    want.skip_blanks();
    // The expected start is taken after the blanks and before scan_token moves the cursor;
    // scan_significant returns it in the high 32 bits.
    const std::uint64_t at = std::uint64_t(want.position().cursor) << 32;
    // scan_token is called with at least one byte left; at the range end the expected token is
    // EndOfFile with no payload.
    const std::uint64_t token = want.at_end() ? std::uint64_t(K::EndOfFile) : detail::scan_token(want, mode);
    EXPECT_EQ(detail::scan_significant(got, mode), token | at) << start << " " << end;
    EXPECT_EQ(got.position(), want.position());
    // The checks above do not stop the function, so it returns by itself once the positions
    // differ: from there on the two lexers would compare different tokens.
    if (token == std::uint64_t(K::EndOfFile) || got.position() != want.position()) return tokens;
    // A word from a letter has the kind of the table's own lookup.
    const std::string_view word = text.substr(at >> 32, want.position().cursor - (at >> 32));
    // The cast matters: isalpha is undefined for a negative char, which is what a byte of 0x80 or
    // more is where char is signed.
    if (std::isalpha(static_cast<unsigned char>(word[0]))) {
      std::optional<KeywordMatch> match = lookup_keyword(word);
      // A scanned token has its kind in the low byte and its payload from bit 8 up, hence the
      // shift of the directive.
      EXPECT_EQ(token, match ? std::uint64_t(match->kind) | std::uint64_t(match->directive) << 8
                             : std::uint64_t(K::Ident))
          << word;
    }
  }
}

// The reading past blanks gives each token as passing the blanks and then
// scanning one does, in every mode: over words (keywords in random case among
// them), blank runs, punctuation and random bytes, in ranges that end at
// every distance from a token, so that the reads near a range end are tried.
TEST(LexerRandom, SignificantReadingAgreesWithBlanksThenAToken) {
  std::mt19937 rng(20261217);
  std::string text;
  const std::string_view kBlanks = " \t\n\r\x01";
  const std::string_view kPunct = ";,)[]=+-*(.:<>/{}'#^\"@&$%!";
  while (text.size() < (1u << 17)) {
    unsigned r = rng();
    // The pieces are joined with nothing between them, so a keyword may run on into the next word,
    // and punctuation may join into tokens of two bytes or open a comment or string.
    switch (r % 6) {
      case 0: {
        std::string word(keyword_table[(r >> 3) % keyword_table.size()].text);
        for (char& c : word) {
          if (rng() % 2) c = static_cast<char>(c ^ 0x20);
        }
        text += word;
        break;
      }
      case 1:
        // One to 20 bytes, so that words fall on both sides of the sixteen bytes that
        // letter_word16 loads at once.
        for (std::size_t n = 1 + (r >> 3) % 20; n-- > 0;) text += "aZq_09\x80"[rng() % 7];
        break;
      case 2:
        // Three runs in four have one to three blanks, the rest up to 40. That tries the single
        // blank scan_common passes itself as well as the long runs left to blank_run_end.
        for (std::size_t n = 1 + ((r >> 3) % 4 == 0 ? (r >> 5) % 40 : (r >> 5) % 3); n-- > 0;) {
          text += kBlanks[rng() % kBlanks.size()];
        }
        break;
      case 3:
      case 4: text += kPunct[(r >> 3) % kPunct.size()]; break;
      default: text += static_cast<char>(r >> 8); break;
    }
  }
  const auto len = static_cast<std::uint32_t>(text.size());
  for (int mode = 0; mode <= 4; ++mode) {
    SCOPED_TRACE(mode);
    std::size_t tokens = 0;
    for (int round = 0; round < 3000; ++round) {
      std::uint32_t start = round == 0 ? 0 : rng() % len;
      // Round 0 reads the whole text. The others take up to 47 bytes from a random offset, often
      // inside a token, which puts many range ends near the 16 and 17 bytes at which scan_common
      // changes its path. The minimum is needed because set_range stops on an end past the text.
      std::uint32_t end = round == 0 ? len : std::min(len, start + static_cast<std::uint32_t>(rng() % 48));
      tokens += read_significant(text, start, end, static_cast<LexMode>(mode));
      if (HasFatalFailure()) return;
    }
    EXPECT_GT(tokens, std::size_t(1) << 13);
  }
}

// A range that ends inside a token of two bytes, or of more, ends the token
// there: the reading past blanks never looks at the byte past the range end,
// near the end of the text and far from it. Words of every length that one
// load measures, cut at every byte; each token whole too, before the range
// end and far from it.
TEST(Lexer, SignificantReadingStopsAtTheRangeEnd) {
  // Cut after its first byte, ":=" must be read as a lone colon, although the "=" still follows in
  // the text. The rows starting with "1." try the bytes that decide whether a dot belongs to the
  // number. The last row has sixteen digits, more than scan_common reads itself, so it goes to the
  // full scan.
  std::vector<std::string> tokens = {":=", "(.", "(*)", ".)", "..", "<=", ">=", "<>", "//", "begin", "Name_1",
                                     "1 x", "12;", "1_0)", "1.5", "1..2", "1.)", "1.e5", "1._", "1.\xC3\xA9", "1e3", "12a",
                                     "0123456789012345 x"};
  // Up to 15 letters the end of the word shows in one load of sixteen bytes; from 16 on
  // letter_word16 gives no end and the full scan takes over. The " x" puts other bytes behind the
  // word.
  for (std::size_t n = 2; n <= 18; ++n) tokens.push_back(std::string("Abcdefghijklmnopqrst").substr(0, n) + " x");
  for (std::string_view token : tokens) {
    // With 0 the text ends right at the token, with 1 just behind it, and with 20 there is room
    // for a full load from the token's start.
    for (std::size_t far : {0, 1, 20}) {
      // Zero and one blank stay within scan_common's first steps when the range is long enough,
      // two or more go to blank_run_end, and 17 are more than one of its loads.
      for (std::size_t blanks : {0, 1, 2, 3, 17}) {
        const std::string text = std::string(blanks, ' ') + std::string(token) + std::string(far, ' ');
        // The cut counts from the token's first byte, so the range holds at least one byte of it.
        // The largest cut puts the range end at the end of the text.
        for (std::size_t cut = 1; cut <= token.size() + far; ++cut) {
          const auto end = static_cast<std::uint32_t>(blanks + cut);
          SCOPED_TRACE(text.substr(0, end));
          for (int mode = 0; mode <= 4; ++mode) read_significant(text, 0, end, static_cast<LexMode>(mode));
        }
      }
    }
  }
}

}  // namespace
}  // namespace lexer
