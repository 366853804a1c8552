/*
 * Gives kinds their printable names by indexing arrays stringized from the same .def lists that
 * build the enums, so each name sits at its enum value.
 */
#include "lexer/token_kind.h"

#include <array>

namespace lexer {
namespace {

constexpr std::array<std::string_view, kTokenKindCount> kTokenNames = {
#define CORVANE_TOKEN_ALL(Name) #Name,
#include "lexer/token_kinds.def"
};

constexpr std::array<std::string_view, kDirectiveKindCount> kDirectiveNames = {
#define CORVANE_DIRECTIVE(Name) #Name,
#include "lexer/directive_kinds.def"
};

}  // namespace

std::string_view token_kind_name(TokenKind kind) {
  auto i = static_cast<std::size_t>(kind);
  return i < kTokenNames.size() ? kTokenNames[i] : std::string_view("?");
}

std::string_view directive_kind_name(DirectiveKind kind) {
  auto i = static_cast<std::size_t>(kind);
  // DirectiveKind::None (62) is one past the array and gets its name from this fallback.
  return i < kDirectiveNames.size() ? kDirectiveNames[i] : std::string_view("None");
}

}  // namespace lexer
