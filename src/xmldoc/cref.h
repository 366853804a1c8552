// Cross-references of documentation comments: the text of a `cref`
// attribute ("System.SysUtils|TList<T>.Add(Integer)~Boolean") tokenized and
// parsed into a unit qualifier, a dotted path and an optional signature.
// Every rejected text gives one message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.h"

namespace xmldoc::cref {

enum class CrefTokenKind : std::uint8_t {
  Dot, Bar, Comma, LParen, RParen, LAngle, RAngle, LBrace, RBrace, Tilde, Array, Of, Const, Ident, Eof,
};

struct CrefToken {
  CrefTokenKind kind = CrefTokenKind::Eof;
  std::string text;  // Ident only
  friend bool operator==(const CrefToken&, const CrefToken&) = default;
};

enum class TypeParamStyle : std::uint8_t { Angle, Brace };

struct TypeParamList {
  TypeParamStyle style = TypeParamStyle::Angle;
  std::vector<std::string> type_params;
  friend bool operator==(const TypeParamList&, const TypeParamList&) = default;
};

struct SimpleName {
  std::string ident;
  std::optional<TypeParamList> type_param_list;
  friend bool operator==(const SimpleName&, const SimpleName&) = default;
};

// `Simple` holds one name, `Qualified` two or more written with dots.
struct CrefTypeName {
  enum class Kind : std::uint8_t { Simple, Qualified };
  Kind kind = Kind::Simple;
  std::vector<SimpleName> names;
  friend bool operator==(const CrefTypeName&, const CrefTypeName&) = default;
};

// `OpenArray` and `Type` hold a type name; `Void` and `VariantOpenArray` none.
struct CrefParamType {
  enum class Kind : std::uint8_t { Void, VariantOpenArray, OpenArray, Type };
  Kind kind = Kind::Type;
  std::optional<CrefTypeName> type;
  friend bool operator==(const CrefParamType&, const CrefParamType&) = default;
};

struct Signature {
  std::vector<CrefParamType> param_types;
  std::optional<CrefTypeName> result_type;
  friend bool operator==(const Signature&, const Signature&) = default;
};

struct Cref {
  std::optional<std::string> unit_qualifier;  // identifiers joined by "."
  std::vector<SimpleName> path;               // at least one
  std::optional<Signature> signature;
  friend bool operator==(const Cref&, const Cref&) = default;
};

utils::Result<Cref> parse_cref_entry(std::string_view text);
utils::Result<std::vector<CrefToken>> tokenize_cref(std::string_view text);
utils::Result<Cref> parse_cref(const std::vector<CrefToken>& tokens);

// Debug forms: "Ident(\"Foo\")", "RParen"; records as
// `Cref { path: [SimpleName { ident: "A", type_param_list: None }] }`.
std::string token_debug(const CrefToken& token);
std::string cref_debug(const Cref& cref);

}  // namespace xmldoc::cref
