// The vocabulary of compiler directives: their kinds and name table, the
// one-letter switch table, the directive-body rule, and the readers of switch,
// word, quoted-text and file-name arguments that work on a lexer whose range
// is a directive body.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "lexer/lexer.h"
#include "runestr/rune_str.h"
#include "utils/ascii.h"

namespace lexer {

enum class CompilerDirectiveKind : std::uint8_t {
#define CORVANE_COMPILER_DIRECTIVE(Name) Name,
#include "lexer/compiler_directives.def"
  None,  // 111: no directive
};
inline constexpr int kCompilerDirectiveKindCount = 111;
static_assert(static_cast<int>(CompilerDirectiveKind::None) == kCompilerDirectiveKindCount);
static_assert(static_cast<int>(CompilerDirectiveKind::Align) == 12);
static_assert(static_cast<int>(CompilerDirectiveKind::AppType) == 68);

std::string_view compiler_directive_name(CompilerDirectiveKind kind);

struct DirectiveEntry {
  std::string_view text;
  CompilerDirectiveKind kind;
};
// One entry per kind, named as the kind, then the one-letter aliases.
inline constexpr std::size_t kDirectiveTableSize = kCompilerDirectiveKindCount + 5;
extern const std::array<DirectiveEntry, kDirectiveTableSize> directive_table;

// ASCII-case-insensitive; None for an unknown name.
CompilerDirectiveKind lookup_compiler_directive(std::string_view name);

// Indexed by letter - 'A' for the bytes 'A' to 'z'; None where no switch.
inline constexpr std::size_t kSwitchLetterSpan = 'z' - 'A' + 1;
extern const std::array<CompilerDirectiveKind, kSwitchLetterSpan> switch_letter_table;
// None for a byte outside the table's span or without a switch.
CompilerDirectiveKind switch_letter_kind(char letter);

enum class SwitchArg : std::uint8_t { Off = 0, On = 1, Number = 2, Invalid = 3 };
enum class FileNameForm : std::uint8_t { Plain = 0, Quoted = 1, Star = 2 };

// The body of a CompilerDirective token's text: without "{$" or "(*$" (as the
// payload's form bit says) and, when closed, without "}" or "*)".
std::string_view directive_body(std::string_view token_text, std::uint8_t payload);

struct SwitchLetter {
  char letter;  // upper-cased; 0 at the range end
  SwitchArg arg;
  std::uint8_t value;  // the number of a Number argument
  friend constexpr bool operator==(SwitchLetter, SwitchLetter) = default;
};
struct OnOff {
  SwitchArg arg;
  std::uint8_t value;
  friend constexpr bool operator==(OnOff, OnOff) = default;
};
struct FileName {
  std::string name;  // a quoted name keeps its quotes (and doubled quotes)
  FileNameForm form;
  std::uint8_t value;  // passed through from the caller
};

// All readers start at the lexer's cursor and move it past what they read.
namespace detail {
// read_switch_letter at a letter followed by a digit.
SwitchLetter read_switch_number(Lexer& lexer, char letter);
}  // namespace detail
// Inline: a directive's body is read for one before its name.
inline SwitchLetter read_switch_letter(Lexer& lexer) {
  const std::string_view rest = lexer.rest();
  if (rest.empty()) return {0, SwitchArg::Invalid, 0};
  const char letter = utils::ascii::upper(rest[0]);
  if (!utils::ascii::is_letter(rest[0]) || rest.size() < 2) return {letter, SwitchArg::Invalid, 0};
  const char next = rest[1];
  if (next == '+' || next == '-') {
    lexer.advance_to(lexer.position().cursor + 2);
    return {letter, next == '+' ? SwitchArg::On : SwitchArg::Off, 0};
  }
  if (utils::ascii::is_digit(next)) return detail::read_switch_number(lexer, letter);
  return {letter, SwitchArg::Invalid, 0};
}
OnOff read_on_off(Lexer& lexer);
// A word as compact text, a number (0 when above 255), or nothing.
std::variant<std::monostate, runestr::RuneStr, std::uint8_t> read_ident_or_number(Lexer& lexer);
// Letters, digits, "_" and bytes 0x80-0xFF; possibly empty.
std::string_view read_word(Lexer& lexer);
// read_word, and lookup_compiler_directive of the word it read.
struct DirectiveName {
  std::string_view text;
  CompilerDirectiveKind kind;
};
DirectiveName read_directive_name(Lexer& lexer);
std::string read_word_string(Lexer& lexer);
// The text between the quotes, or empty when the cursor is not on a quote.
std::string read_quoted_text(Lexer& lexer);
// Absent when a quoted name is cut by a line end or the range end.
std::optional<FileName> read_file_name(Lexer& lexer, std::uint8_t value);

// 0 hint, 1 warn, 2 error, 3 fatal, 4 anything else.
std::uint8_t message_severity_word(std::string_view word);
// 0 native, 1 cr, 2 lf, 3 crlf, 4 anything else.
std::uint8_t text_block_line_ending(std::string_view word);
// 0 "pas", 1 "res", 2 "obj"; empty for any other selector.
std::string_view default_file_extension(std::uint8_t selector);
// 0 Abstract, 1 Sealed, 2 any other word (after "class" in a type).
std::uint8_t class_modifier(DirectiveKind word);

}  // namespace lexer
