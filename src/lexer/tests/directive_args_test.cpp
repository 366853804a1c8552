/*
 * Runs the readers of a compiler directive's text over tables of inputs and over seeded random
 * texts. A check builds a Lexer over the text, calls a reader, and in most tables compares both
 * the value and the text left, since whatever reads next starts at that cursor. The two random
 * tests narrow the range first and take the expected answer from a plainer path: a byte loop for
 * read_word, and read_word plus the table lookup for read_directive_name. The last test joins the
 * steps in order: the raw token, its body as a new range, the name, then the remaining tokens.
 */
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "lex_helpers.h"
#include "lexer/compiler_directive.h"

namespace lexer {
namespace {

using S = SwitchArg;

TEST(DirectiveBody, BothFormsGiveTheSameBody) {
  struct Case {
    std::string_view token;
    std::string_view body;
  };
  // A closed form loses its opener and closer, an unclosed one just the opener, so "{$}" and the
  // two bytes "{$" both give an empty body.
  const Case kCases[] = {
      {"{$IFDEF X}", "IFDEF X"},   {"(*$IFDEF X*)", "IFDEF X"}, {"{$R+", "R+"},
      {"(*$R+", "R+"},             {"{$}", ""},                 {"(*$*)", ""},
      {"{$", ""},                  {"(*$", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.token);
    Lexer lex(c.token);
    auto t = next_raw_token(lex, LexMode::Normal);
    ASSERT_TRUE(t && t->kind == TokenKind::CompilerDirective);
    // An unclosed directive must still run to the end of the input: the body is cut from the whole
    // of c.token with this token's payload, so the two have to cover the same bytes.
    ASSERT_EQ(lex.position().cursor, c.token.size());
    EXPECT_EQ(directive_body(c.token, t->payload), c.body);
  }
}

// A lexer over `text` for a reader, and what is left after it ran.
struct Reading {
  explicit Reading(std::string_view text) : lex(text) {}
  std::string_view rest() const { return lex.rest(); }
  Lexer lex;
};

TEST(DirectiveReaders, SwitchLetter) {
  struct Case {
    std::string_view input;
    SwitchLetter want;
    std::string_view rest;
  };
  // The letter comes back in upper case. On S::Invalid nothing is consumed, so the text can still
  // be read as a long name such as RANGECHECKS. A number too large is read to its end but counts
  // as 0: "A300 x" leaves " x".
  const Case kCases[] = {
      {"R+", {'R', S::On, 0}, ""},
      {"r-,X+", {'R', S::Off, 0}, ",X+"},
      {"A8", {'A', S::Number, 8}, ""},
      {"A300 x", {'A', S::Number, 0}, " x"},
      {"Z004", {'Z', S::Number, 4}, ""},
      {"R", {'R', S::Invalid, 0}, "R"},
      {"R*", {'R', S::Invalid, 0}, "R*"},
      {"RANGECHECKS ON", {'R', S::Invalid, 0}, "RANGECHECKS ON"},
      {"1+", {'1', S::Invalid, 0}, "1+"},
      {"", {0, S::Invalid, 0}, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    Reading r(c.input);
    EXPECT_EQ(read_switch_letter(r.lex), c.want);
    EXPECT_EQ(r.rest(), c.rest);
  }
  // F, K and N have no switch.
  for (char letter : {'F', 'K', 'N', 'f'}) {
    EXPECT_EQ(switch_letter_kind(letter), CompilerDirectiveKind::None) << letter;
  }
}

// Unlike the switch letter, a failed read here can move the cursor: "onx" and "o" are taken whole
// although they are neither ON nor OFF, while "yes" and "+" stay unread.
TEST(DirectiveReaders, OnOff) {
  struct Case {
    std::string_view input;
    OnOff want;
    std::string_view rest;
  };
  const Case kCases[] = {
      {"ON", {S::On, 0}, ""},          {"On}", {S::On, 0}, "}"},    {"on", {S::On, 0}, ""},
      {"OFF x", {S::Off, 0}, " x"},    {"onx", {S::Invalid, 0}, ""}, {"o", {S::Invalid, 0}, ""},
      {"16", {S::Number, 16}, ""},     {"300", {S::Number, 0}, ""}, {"+", {S::Invalid, 0}, "+"},
      {"yes", {S::Invalid, 0}, "yes"}, {"", {S::Invalid, 0}, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    Reading r(c.input);
    EXPECT_EQ(read_on_off(r.lex), c.want);
    // The value cannot tell "onx" from "yes", both being {S::Invalid, 0}; the text left can.
    EXPECT_EQ(r.rest(), c.rest);
  }
}

TEST(DirectiveReaders, IdentOrNumber) {
  Reading word("_Foo\xC3\xA9 9");
  auto v = read_ident_or_number(word.lex);
  // The alternative held says what was read, and std::get throws on the wrong one, so this has to
  // be fatal.
  ASSERT_TRUE(std::holds_alternative<runestr::RuneStr>(v));
  EXPECT_EQ(std::get<runestr::RuneStr>(v), "_Foo\xC3\xA9");
  EXPECT_EQ(word.rest(), " 9");

  // 255 is the largest value kept. 256 is still a number but gives 0, and "007x" gives 7 from the
  // digits before the letter.
  for (auto [input, number] : {std::pair{"255", 255}, {"256", 0}, {"007x", 7}}) {
    Reading r(input);
    auto n = read_ident_or_number(r.lex);
    ASSERT_TRUE(std::holds_alternative<std::uint8_t>(n)) << input;
    EXPECT_EQ(std::get<std::uint8_t>(n), number) << input;
  }
  // Blanks are not passed here: " x" gives neither a word nor a number until the caller skips the
  // blank.
  for (std::string_view input : {"", " x", "+1", "'a'"}) {
    Reading r(input);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(read_ident_or_number(r.lex))) << input;
    EXPECT_EQ(r.rest(), input);
  }
}

TEST(DirectiveReaders, WordsAndQuotedText) {
  Reading r("IfDef_2\xC3\xA9 DEBUG}");
  EXPECT_EQ(read_word(r.lex), "IfDef_2\xC3\xA9");
  // The cursor stands on the blank, which read_word does not pass, so the word is empty and
  // skip_blanks has to come before the next read.
  EXPECT_EQ(read_word(r.lex), "");
  r.lex.skip_blanks();
  EXPECT_EQ(read_word_string(r.lex), "DEBUG");
  EXPECT_EQ(r.rest(), "}");

  struct Case {
    std::string_view input;
    std::string_view text;
    std::string_view rest;
  };
  // The outer quotes are dropped but a doubled quote stays doubled. An unclosed text ends before
  // the line end or at the range end. "''" and "no quote" both give an empty text and differ in
  // what is left.
  const Case kCases[] = {
      {"'it''s' x", "it''s", " x"},
      {"'cut\nx", "cut", "\nx"},
      {"'to the end", "to the end", ""},
      {"no quote", "", "no quote"},
      {"''", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    Reading q(c.input);
    EXPECT_EQ(read_quoted_text(q.lex), c.text);
    EXPECT_EQ(q.rest(), c.rest);
  }
}

// Words of every length up to past one 16-byte load, in ranges that end at
// every distance from the cursor and texts that end near it: a word ends at
// the first byte that is no letter, digit, "_" or byte 0x80-0xFF, or at the
// range end.
TEST(DirectiveReaders, WordEndsAtTheFirstOtherByteOrTheRangeEnd) {
  auto word_byte = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
  };
  std::mt19937 rng(20261217);
  std::size_t long_words = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t len = rng() % 40;
    for (std::size_t i = 0; i < len; ++i) {
      const unsigned r = rng();
      // The low three bits choose the source and the bits from 8 up the byte. Seven of the eight
      // listed bytes are word bytes, which makes long words frequent.
      text += r % 8 == 0 ? static_cast<char>(r >> 8) : "aZ_09\x80\xFF}"[(r >> 8) % 8];
    }
    const auto size = static_cast<std::uint32_t>(text.size());
    const std::uint32_t start = size == 0 ? 0 : rng() % (size + 1);
    // Both start and end may equal size, so empty ranges occur, and the divisor is at least 1.
    const std::uint32_t end = start + rng() % (size - start + 1);
    std::uint32_t want = start;
    while (want < end && word_byte(static_cast<unsigned char>(text[want]))) ++want;
    // Sixteen word bytes fill one load without showing the word's end, so these are the words that
    // need a further step.
    long_words += want - start >= 16;
    Lexer lex(text);
    lex.set_range(start, end);
    ASSERT_EQ(read_word(lex), std::string_view(text).substr(start, want - start)) << start << " " << end;
    ASSERT_EQ(lex.position().cursor, want);
  }
  EXPECT_GT(long_words, 100u);
}

// Directive names and aliases in random case, cut and run on into other
// bytes, in ranges that end at every distance from the cursor and texts that
// end near it: the name read is the word read_word reads, and its kind is
// the table's lookup of that word.
TEST(DirectiveReaders, DirectiveNameIsTheWordAndItsKind) {
  std::mt19937 rng(20261218);
  std::size_t found = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text(directive_table[rng() % directive_table.size()].text);
    for (char& c : text) {
      if (rng() % 2) c = static_cast<char>(c ^ 0x20);  // letters only: flip the case
    }
    // One name in four is cut to a length from 0 to its full size, giving empty words and prefixes
    // of names.
    if (rng() % 4 == 0) text.resize(rng() % (text.size() + 1));
    for (std::size_t n = rng() % 24; n-- > 0;) {
      const unsigned r = rng();
      // The tail follows the name directly: "x", "_", "9" or a high byte makes it a longer word,
      // while a blank or "}" ends it.
      text += r % 4 == 0 ? static_cast<char>(r >> 8) : " x_9}\x80\xE9"[(r >> 8) % 7];
    }
    const auto size = static_cast<std::uint32_t>(text.size());
    const std::uint32_t end = rng() % 3 == 0 ? rng() % (size + 1) : size;
    // Two lexers over the same text and range, so that one reader's cursor does not move the
    // other's.
    Lexer want(text);
    Lexer got(text);
    want.set_range(0, end);
    got.set_range(0, end);
    const std::string_view word = read_word(want);
    const DirectiveName name = read_directive_name(got);
    ASSERT_EQ(name.text, word) << text << " " << end;
    ASSERT_EQ(name.kind, lookup_compiler_directive(word)) << text << " " << end;
    ASSERT_EQ(got.position(), want.position());
    found += name.kind != CompilerDirectiveKind::None;
  }
  // With a fixed seed the texts repeat from run to run; this floor shows that enough of them still
  // name a directive for the kinds to be tested.
  EXPECT_GT(found, 3000u);
}

TEST(DirectiveReaders, FileName) {
  struct Case {
    std::string_view input;
    std::optional<std::string_view> name;
    FileNameForm form;
    std::string_view rest;
  };
  // A quoted name keeps its quotes, doubled ones included, and gives no result if the line or
  // range ends first. A plain name stops at a blank but not at "}", and a leading blank gives an
  // empty name, not a failure.
  const Case kCases[] = {
      {"'My ''Unit''.inc' x", "'My ''Unit''.inc'", FileNameForm::Quoted, " x"},
      {"'cut\n'", std::nullopt, FileNameForm::Plain, ""},
      {"'open", std::nullopt, FileNameForm::Plain, ""},
      {"*.res x", "*.res", FileNameForm::Star, " x"},
      {"defs.inc}", "defs.inc}", FileNameForm::Plain, ""},
      {" defs.inc", "", FileNameForm::Plain, " defs.inc"},
      {"", "", FileNameForm::Plain, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    Reading r(c.input);
    std::optional<FileName> got = read_file_name(r.lex, 2);
    ASSERT_EQ(got.has_value(), c.name.has_value());
    if (got) {
      EXPECT_EQ(got->name, *c.name);
      EXPECT_EQ(got->form, c.form);
      EXPECT_EQ(got->value, 2);
      EXPECT_EQ(r.rest(), c.rest);
    }
  }
}

// The word classifiers ignore case and match whole words: "warning" is not WARN, and "crlf2" is
// not CRLF. Both answer 4 for a word they do not know.
TEST(DirectiveReaders, WordClassifiers) {
  const std::pair<std::string_view, int> kSeverities[] = {
      {"hint", 0}, {"WARN", 1}, {"Error", 2}, {"fatal", 3}, {"warning", 4}, {"", 4}, {"err", 4}};
  for (auto [w, v] : kSeverities) EXPECT_EQ(message_severity_word(w), v) << w;
  const std::pair<std::string_view, int> kEndings[] = {
      {"native", 0}, {"CR", 1}, {"Lf", 2}, {"crlf", 3}, {"cr lf", 4}, {"", 4}, {"crlf2", 4}};
  for (auto [w, v] : kEndings) EXPECT_EQ(text_block_line_ending(w), v) << w;
  EXPECT_EQ(default_file_extension(0), "pas");
  EXPECT_EQ(default_file_extension(1), "res");
  EXPECT_EQ(default_file_extension(2), "obj");
  EXPECT_EQ(default_file_extension(3), "");
  EXPECT_EQ(class_modifier(DirectiveKind::Abstract), 0);
  EXPECT_EQ(class_modifier(DirectiveKind::Sealed), 1);
  EXPECT_EQ(class_modifier(DirectiveKind::Helper), 2);
  EXPECT_EQ(class_modifier(DirectiveKind::None), 2);
}

TEST(DirectiveReaders, BodyReadInDirectiveMode) {
  // The pump's way: narrow the range to the body, read the name, then lex.
  std::string_view text = "x {$IF A >= 1 // c} y";
  Lexer lex(text);
  lex.set_range(2, 19);
  auto t = next_raw_token(lex, LexMode::Normal);
  ASSERT_TRUE(t && t->kind == TokenKind::CompilerDirective && t->payload == 0x80);
  // Bytes 2 to 19 hold the 17 bytes of the directive; without "{$" and "}" the body is bytes 4 to
  // 18.
  std::string_view body = directive_body(text.substr(2, 17), t->payload);
  // The body is a view into text, so the pointer difference is its offset there, which is what
  // set_range takes.
  auto start = std::uint32_t(body.data() - text.data());
  lex.set_range(start, start + std::uint32_t(body.size()));
  EXPECT_EQ(lookup_compiler_directive(read_word(lex)), CompilerDirectiveKind::If);
  lex.skip_blanks();
  using testing::Lexed;
  using K = TokenKind;
  // "//" gives two Divide tokens in this mode, so the "c" behind it is still read; as a comment it
  // would swallow the rest of the range.
  EXPECT_EQ(testing::lex_range(lex, LexMode::DirectiveBody),
            (std::vector<Lexed>{{K::Ident, "A"}, {K::Whitespace, " "},
                                {K::GreaterThanOrEqual, ">="}, {K::Whitespace, " "},
                                {K::IntegerLiteral, "1"}, {K::Whitespace, " "}, {K::Divide, "/"},
                                {K::Divide, "/"}, {K::Whitespace, " "}, {K::Ident, "c"}}));
}

}  // namespace
}  // namespace lexer
