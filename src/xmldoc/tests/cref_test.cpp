/*
 * Checks the cref grammar from text to record. Two tables drive `parse_cref_entry`: rejected texts
 * are compared with their whole error message, accepted ones with a complete `Cref` through `==`.
 * The small builders between the tables put the expected records together, so a row reads like the
 * text it describes. A last test looks below the parser, at the token list from `tokenize_cref`
 * and the text form from `token_debug`.
 */
#include <gtest/gtest.h>

#include <string>

#include "xmldoc/cref.h"

namespace xmldoc::cref {
namespace {

struct FailCase {
  const char* text;
  const char* message;
};

TEST(CrefGrammar, RejectedTextsGiveOneMessage) {
  // Numbers in the messages are decimal byte values: `#` is 35, `1` is 49, and the first UTF-8
  // byte of the accented letter, 0xC3, is 195. `&1` reports 38, the ampersand, not the digit after
  // it. Type parameters are plain identifiers, so `TList<T>` inside another list stops at its
  // inner `<`.
  const FailCase cases[] = {
      {"", "Expected identifier, got Eof"},
      {"|Foo", "Expected identifier, got Bar"},
      {"A|B|C", "Expected Eof, got Bar"},
      {"Foo~Integer", "Expected Eof, got Tilde"},
      {"Foo Bar", "Expected Eof, got Ident(\"Bar\")"},
      {"Foo(", "Expected identifier, got Eof"},
      {"Foo(Integer, )", "Expected identifier, got RParen"},
      {"Foo(Integer", "Expected RParen, got Eof"},
      {"Foo#", "Invalid token: 35"},
      {"Foo&", "Invalid identifier: 38"},
      {"&&", "Invalid identifier: 38"},
      {"&1", "Invalid identifier: 38"},
      {"1Foo", "Invalid token: 49"},
      {"Caf\xc3\xa9", "Invalid token: 195"},
      {"of", "Expected identifier, got Of"},
      {"Foo(const Integer)", "Expected identifier, got Const"},
      {"Foo(var X)", "Expected RParen, got Ident(\"X\")"},
      {"Foo(array Integer)", "Expected Of, got Ident(\"Integer\")"},
      {"TDictionary<TKey, TList<T>>", "Expected RAngle, got LAngle"},
      {"TList{T>", "Expected RBrace, got RAngle"},
      {"TList<>", "Expected identifier, got RAngle"},
      {"Foo.", "Expected identifier, got Eof"},
  };
  for (const FailCase& c : cases) {
    utils::Result<Cref> cref = parse_cref_entry(c.text);
    // Must be fatal: the next line reads `error()`, which has a value to give only when parsing
    // failed.
    ASSERT_FALSE(cref.ok()) << c.text;
    EXPECT_EQ(cref.error().message, c.message) << c.text;
  }
}

// No type parameter list at all is `nullopt`, which differs from a list that is present.
SimpleName name(std::string ident) { return {std::move(ident), std::nullopt}; }
SimpleName generic(std::string ident, TypeParamStyle style, std::vector<std::string> params) {
  return {std::move(ident), TypeParamList{style, std::move(params)}};
}
CrefTypeName simple(std::string ident) { return {CrefTypeName::Kind::Simple, {name(std::move(ident))}}; }
// `Type` and `OpenArray` carry a type name, the latter for its element; the `Void` and
// `VariantOpenArray` rows expect `nullopt` there.
CrefParamType of_type(CrefTypeName type) { return {CrefParamType::Kind::Type, std::move(type)}; }

struct ParseCase {
  const char* text;
  Cref expected;
};

TEST(CrefGrammar, AcceptedTextsGiveTheRecord) {
  using PK = CrefParamType::Kind;
  // `Foo` expects no signature while `Foo()` expects an empty one, so the two stay distinct. Text
  // before `|` is kept as one string with its dots, whereas the part after it is split at dots
  // into names. The second field of `Signature` is the type after `~`. A leading `&` or `&&` is
  // dropped and makes a keyword an ordinary name: `&of` gives `of`.
  const ParseCase cases[] = {
      {"Foo", {std::nullopt, {name("Foo")}, std::nullopt}},
      {" Foo\t.\r\nBar ", {std::nullopt, {name("Foo"), name("Bar")}, std::nullopt}},
      {"Foo()", {std::nullopt, {name("Foo")}, Signature{}}},
      {"TList<T>.Add", {std::nullopt, {generic("TList", TypeParamStyle::Angle, {"T"}), name("Add")}, std::nullopt}},
      {"TList{T}.Add", {std::nullopt, {generic("TList", TypeParamStyle::Brace, {"T"}), name("Add")}, std::nullopt}},
      {"TPair<K,V>", {std::nullopt, {generic("TPair", TypeParamStyle::Angle, {"K", "V"})}, std::nullopt}},
      {"System.SysUtils|Exception.Create", {"System.SysUtils", {name("Exception"), name("Create")}, std::nullopt}},
      {"Format(string, array of const)",
       {std::nullopt,
        {name("Format")},
        Signature{{of_type(simple("string")), {PK::VariantOpenArray, std::nullopt}}, std::nullopt}}},
      {"Sum(array of Integer)",
       {std::nullopt, {name("Sum")}, Signature{{{PK::OpenArray, simple("Integer")}}, std::nullopt}}},
      {"Foo(Void)", {std::nullopt, {name("Foo")}, Signature{{{PK::Void, std::nullopt}}, std::nullopt}}},
      {"Foo(VOID)", {std::nullopt, {name("Foo")}, Signature{{{PK::Void, std::nullopt}}, std::nullopt}}},
      {"op_Implicit(TFoo)~Integer",
       {std::nullopt, {name("op_Implicit")}, Signature{{of_type(simple("TFoo"))}, simple("Integer")}}},
      {"Outer.Inner(System.Integer)",
       {std::nullopt,
        {name("Outer"), name("Inner")},
        Signature{{of_type({CrefTypeName::Kind::Qualified, {name("System"), name("Integer")}})}, std::nullopt}}},
      {"&of", {std::nullopt, {name("of")}, std::nullopt}},
      {"&&Array._x1", {std::nullopt, {name("Array"), name("_x1")}, std::nullopt}},
      {"Foo(ARRAY OF CONST)", {std::nullopt, {name("Foo")}, Signature{{{PK::VariantOpenArray, std::nullopt}}, std::nullopt}}},
  };
  for (const ParseCase& c : cases) {
    utils::Result<Cref> cref = parse_cref_entry(c.text);
    ASSERT_TRUE(cref.ok()) << c.text << ": " << cref.error().message;
    EXPECT_EQ(*cref, c.expected) << c.text << "\n" << cref_debug(*cref);
  }
}

TEST(CrefGrammar, TokensEndWithEofAndKeywordsFoldCase) {
  // Punctuation needs no spaces around it, and `&` keeps `const` from becoming a keyword token, so
  // its text survives in the `Ident`.
  utils::Result<std::vector<CrefToken>> tokens = tokenize_cref("Array OF &const x.|,()<>{}~");
  ASSERT_TRUE(tokens.ok());
  using K = CrefTokenKind;
  const std::vector<CrefToken> expected = {
      {K::Array, ""}, {K::Of, ""}, {K::Ident, "const"}, {K::Ident, "x"}, {K::Dot, ""},
      {K::Bar, ""},   {K::Comma, ""}, {K::LParen, ""}, {K::RParen, ""}, {K::LAngle, ""},
      {K::RAngle, ""}, {K::LBrace, ""}, {K::RBrace, ""}, {K::Tilde, ""}, {K::Eof, ""},
  };
  EXPECT_EQ(*tokens, expected);
  EXPECT_EQ(token_debug({K::Ident, "a\"b"}), "Ident(\"a\\\"b\")");
}

}  // namespace
}  // namespace xmldoc::cref
