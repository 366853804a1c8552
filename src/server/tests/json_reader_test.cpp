/*
 * Holds read_json and read_json_in_place against nlohmann's parser: both must accept or refuse the
 * same texts and yield equal values. The inputs are hand-picked edge cases, random token sequences
 * and strings long enough to reach special paths, most of them passed through expect_same.
 * scan_shape has no counterpart to compare with, so its depth and value counts are checked against
 * fixed numbers.
 */
#include "server/json_reader.h"

#include <random>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace server::json {
namespace {

// The reference: nlohmann's own strict parser.
std::optional<Json> reference(std::string_view text) {
  // With exceptions off, broken text gives a discarded value, which becomes nullopt. The valid
  // text "null" is not discarded: it gives an optional that holds a JSON null.
  Json v = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (v.is_discarded()) return std::nullopt;
  return v;
}

void expect_same(std::string_view text) {
  std::optional<Json> want = reference(text);
  std::optional<Json> got = read_json(text);
  ASSERT_EQ(got.has_value(), want.has_value()) << text;
  if (!want) return;
  EXPECT_EQ(got->dump(), want->dump()) << text;
  // The dump alone can hide a difference in kind: "0" is unsigned and "-0" signed in nlohmann, yet
  // both dump as 0. This compares the kind of the outermost value only.
  EXPECT_EQ(got->type(), want->type()) << text;
}

TEST(JsonReader, AgreesWithTheReferenceParser) {
  // The long integers sit at the 64-bit limits: 18446744073709551615 still fits an unsigned
  // integer, while one more has to be read as floating point, and likewise one below
  // -9223372036854775808.
  const char* cases[] = {
      // values and their kinds
      "0", "-0", "7", "-7", "18446744073709551615", "18446744073709551616", "-9223372036854775808",
      "-9223372036854775809", "1.5", "-1.5e3", "1E+2", "1e-400", "1e400", "0.1", "true", "false", "null",
      R"("")", R"("a\"b\\c\/d\b\f\n\r\t")", R"("\u0041\u00e9\u20ac\ud83d\ude00")", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"",
      "[]", "{}", "[1,[2,[3]],{\"a\":[]}]", R"({"a":1,"a":2,"b":3})", " \t\r\n[ 1 , 2 ] \n",
      // broken text
      "", " ", "01", "1.", ".5", "-", "1e", "+1", "[1,]", "[,1]", "{\"a\"}", "{\"a\":}", "{a:1}", "{\"a\":1,}", "[1 2]",
      "tru", "nul", "truex", "[1]]", "\"abc", "\"\\x\"", "\"\\u12\"", "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"",
      "\"\x01\"", "\"\xff\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xe2\x82\"", "NaN", "[1]x",
  };
  for (const char* c : cases) expect_same(c);
}

TEST(JsonReader, LaterDuplicateReplacesInPlaceInSmallAndLargeObjects) {
  for (int members : {3, 40}) {
    std::string text = "{";
    for (int i = 0; i < members; ++i) text += fmt::format("\"k{}\":{},", i, i);
    // The loop leaves a trailing comma, so this tail completes the object. It repeats k1 and adds
    // one new name: with 3 members the names are k0, k1, k2 and last, which makes a size of 4.
    text += "\"k1\":\"again\",\"last\":true}";
    expect_same(text);
    EXPECT_EQ(read_json(text)->at("k1"), "again") << members;
    EXPECT_EQ(read_json(text)->size(), size_t(members + 1)) << members;
  }
}

TEST(JsonReader, RandomMessagesAgreeWithTheReference) {
  // The fixed seed makes a failing round repeat on the next run. A round joins 0 to 11 pieces, so
  // the empty text occurs too, and neighbours can merge, as "1" and "1" into 11.
  std::mt19937 rng(7);
  const std::string pieces[] = {"{", "}", "[", "]", ",", ":", "\"a\"", "\"\\u00e9\"", "1", "-2.5e1", "true", "null", " ", "\"k\":"};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    int n = int(rng() % 12);
    for (int i = 0; i < n; ++i) text += pieces[rng() % std::size(pieces)];
    expect_same(text);
  }
}

TEST(JsonReader, LongStringsWithEscapedQuotesAgreeWithTheReference) {
  const std::string run(300, 'a');
  // A quote ends the string when an even number of backslashes precedes it and belongs to the
  // string when the number is odd. The bodies put one, two and three backslashes before a quote,
  // both inside the text and at its end.
  for (std::string body : {run + "\\\"" + run, run + "\\\\" , run + "\\\\\\\"" + run + "\\\\",
                           run + "\\u00e9\\uD83D\\uDE00" + run, run + "\\\"", run}) {
    // The second member shows that reading goes on from the right place after the long string.
    expect_same("{\"text\":\"" + body + "\",\"after\":\"" + run + "\"}");
    expect_same("[\"" + body + "\"");  // no closing quote: refused
  }
}

// An array or object counts as a value along with its contents, so [1,2,3] gives 4. The nested
// case has five values, and its two member names bring the count to 7.
TEST(JsonReader, ShapeCountsDepthAndValues) {
  struct Case {
    const char* text;
    int depth;
    size_t values;
  } cases[] = {
      {"", 0, 0},
      {"1", 0, 1},
      {"[1,2,3]", 1, 4},
      {R"({"a":[1,{"b":"[,]"}]})", 3, 7},  // brackets and commas in strings do not count
  };
  for (const Case& c : cases) {
    JsonShape shape = scan_shape(c.text, 512);
    EXPECT_EQ(shape.depth, c.depth) << c.text;
    EXPECT_EQ(shape.values, c.values) << c.text;
  }
  std::string deep(600, '[');
  // Asks for a depth beyond the limit of 512, not for the exact 600, so a scan may stop early.
  EXPECT_GT(scan_shape(deep, 512).depth, 512);
}

TEST(JsonReader, ReadsALargeTextWhole) {
  std::string text(3 << 20, 'x');
  text[12345] = '\n';
  // JSON forbids a raw newline in a string, so the body carries the two-character escape in its
  // place. The replacement works on a copy, which leaves text as the expected value.
  std::string body = "{\"text\":\"" + std::string(text).replace(12345, 1, "\\n") + "\"}";
  std::optional<Json> v = read_json(body);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->at("text").get_ref<const std::string&>(), text);
}

// Long texts go through the in-place path: each body must read as the
// reference reads it, and a refused body must be refused.
TEST(JsonReaderInPlace, LongTextsAgreeWithTheReference) {
  const std::string run(70000, 'a');
  const std::string cases[] = {
      "{\"text\":\"" + run + "\"}",
      "{\"text\":\"" + run + "\\n\\t\\\"q\\\"\\\\\\/" + run + "\",\"after\":1}",          // escapes
      "{\"text\":\"" + run + "\\ud83d\\ude00\\u00e9\\u20ac" + run + "\"}",                       // surrogate pair, \u escapes
      "{\"text\":\"" + run + "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80" + run + "\"}",                       // raw UTF-8
      "{\"text\":\"" + run + "\xff" + run + "\"}",                                                    // invalid UTF-8: refused
      "{\"text\":\"" + run + "\xed\xa0\x80\"}",                                                      // an encoded surrogate: refused
      "{\"text\":\"" + run + "\\ud800\"}",                                                           // a lone high surrogate: refused
      "{\"text\":\"" + run,                                                                          // unterminated: refused
      "{\"text\":\"" + run + "\",\"text\":\"later\"}",                                                 // a duplicate replaces it
      "{\"a\":[\"" + run + "\"],\"a\":2,\"b\":\"" + run + "b\"}",                                      // replaced inside an array
      "[\"" + run + "\\n\",\"" + run + "\\t\",{\"k\":\"" + run + "\"}]",                                  // several long strings
  };
  for (const std::string& body : cases) {
    // The in-place reader may overwrite its argument, so it gets a copy and the reference reads
    // the untouched body.
    std::string text = body;
    std::optional<Json> got = read_json_in_place(text);
    std::optional<Json> want = reference(body);
    // The opening {"text":" takes 9 bytes, so the run ends at 70009. The 40 bytes from 69990 show
    // that border, where many of the cases differ, instead of the whole text.
    ASSERT_EQ(got.has_value(), want.has_value()) << body.substr(69990, 40);
    if (want) {
      EXPECT_EQ(*got, *want) << body.substr(69990, 40);
    }
  }
}

TEST(JsonReaderInPlace, TheTextBecomesTheStringWithoutACopy) {
  std::string text = "{\"uri\":\"file:///a.pas\",\"text\":\"" + std::string(100000, 'x') + "\\r\\n\"}";
  const char* buffer = text.data();
  std::optional<Json> v = read_json_in_place(text);
  ASSERT_TRUE(v);
  const std::string& got = v->at("text").get_ref<const std::string&>();
  EXPECT_EQ(got, std::string(100000, 'x') + "\r\n");
  // The value starts 31 bytes into the text, so equal addresses mean that the characters were
  // moved to the front and the buffer itself was handed to the string. Taking got by reference
  // matters, since a copy would have its own address.
  EXPECT_EQ(got.data(), buffer);
  // The short string stood at the front of the buffer that the long one now fills, so it must have
  // been saved before the move.
  EXPECT_EQ(v->at("uri"), "file:///a.pas");
}

}  // namespace
}  // namespace server::json
