/*
 * Maps directive names and switch letters to kinds through tables built at compile time, and reads
 * directive arguments from a lexer whose range is a directive's body. directive_body cuts that
 * body out of a token's text; the name reader then gives the kind, and the other readers take the
 * arguments. The readers share no state but the lexer's cursor: they look at lexer.rest(), measure
 * a prefix and advance past it. They skip no leading blanks, so the caller has to put the cursor
 * on the first byte of the argument.
 */
#include "lexer/compiler_directive.h"

#include "lexer/byte_classes.h"
#include "lexer/significant_scan.h"
#include "lexer/word_table.h"
#include "runestr/rune_str.h"
#include "utils/ascii.h"

namespace lexer {
namespace {

using K = CompilerDirectiveKind;
using u8 = unsigned char;

// Expanded from the same list as the enum, so a kind's numeric value is the index of its name.
constexpr std::array<std::string_view, kCompilerDirectiveKindCount> kNames = {
#define CORVANE_COMPILER_DIRECTIVE(Name) #Name,
#include "lexer/compiler_directives.def"
};

// An alias row carries the kind it stands for, so a lookup that hits it returns the same kind as
// the full name.
constexpr std::array<DirectiveEntry, kDirectiveTableSize> kEntries = {{
#define CORVANE_COMPILER_DIRECTIVE(Name) {#Name, K::Name},
#define CORVANE_DIRECTIVE_ALIAS(Text, Name) {Text, K::Name},
#include "lexer/compiler_directives.def"
}};

// Keeps the order of kEntries, because the index the word table returns is used to subscript
// kEntries.
constexpr std::array<std::string_view, kDirectiveTableSize> entry_texts() {
  std::array<std::string_view, kDirectiveTableSize> out{};
  for (std::size_t i = 0; i < kDirectiveTableSize; ++i) out[i] = kEntries[i].text;
  return out;
}
// The longest name, "Native_Cpp_Interfaces", has 21 bytes.
constexpr auto kDirectiveWords = detail::make_word_table<kDirectiveTableSize, 3, 11>(entry_texts());

struct LetterRow {
  char letter;
  K kind;
};
// F, K and N have no row and so stay None in the finished table.
constexpr LetterRow kSwitchLetters[] = {
    {'A', K::Align},        {'O', K::Optimization},
    {'B', K::BoolEval},     {'P', K::OpenStrings},
    {'C', K::Assertions},   {'Q', K::OverflowChecks},
    {'D', K::DebugInfo},    {'R', K::RangeChecks},
    {'E', K::OldObjWarn},   {'S', K::StackChecks},
    {'G', K::ImportedData}, {'T', K::TypedAddress},
    {'H', K::LongStrings},  {'U', K::SafeDivide},
    {'I', K::IoChecks},     {'V', K::VarStringChecks},
    {'J', K::WriteableConst}, {'W', K::StackFrames},
    {'L', K::LocalSymbols}, {'X', K::ExtendedSyntax},
    {'M', K::TypeInfo},     {'Y', K::DefinitionInfo},
                            {'Z', K::MinEnumSize},
};

constexpr std::array<K, kSwitchLetterSpan> make_switch_letters() {
  std::array<K, kSwitchLetterSpan> t{};
  // Zero-initialized elements would hold the first kind of the list, not None, which is 111. The
  // fill also covers the six bytes between 'Z' and 'a'.
  t.fill(K::None);
  for (const LetterRow& row : kSwitchLetters) {
    t[row.letter - 'A'] = row.kind;
    t[utils::ascii::lower(row.letter) - 'A'] = row.kind;
  }
  return t;
}

bool is_digit(u8 c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter(u8 c) { return utils::ascii::is_letter(char(c)); }
bool is_word_byte(u8 c) { return byte_class::is(c, byte_class::kWord); }

std::uint32_t cursor(const Lexer& lexer) { return lexer.position().cursor; }

#if defined(__SSE2__)
// A directive's body is a short range of a longer text: where the text holds
// sixteen bytes from `rest`, one load measures most words. The bytes loaded,
// their classes, and the word's length within `rest` (16 for a word that
// runs on past them).
struct LoadedWord {
  __m128i bytes;
  detail::WordBytes classes;
  std::size_t length;
};
// The caller must make sure that the text holds 16 bytes from the start of `rest`, even if `rest`
// itself is shorter.
LoadedWord loaded_word(std::string_view rest) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rest.data()));
  const detail::WordBytes w = detail::word_bytes(v);
  // The lowest clear bit of the word mask is the length: "IFDEF X" has bits 0 to 4 set and gives
  // 5. The extra bit 16 gives 16 when all loaded bytes are word bytes and keeps the argument of
  // ctz from being 0. The minimum cuts off word bytes that lie behind the range.
  return {v, w, std::min<std::size_t>(unsigned(__builtin_ctz(~w.word | 0x10000u)), rest.size())};
}
#endif

// A digit run at the cursor as an unsigned byte: 0 when it exceeds 255.
std::uint8_t read_byte_number(Lexer& lexer) {
  std::string_view rest = lexer.rest();
  std::size_t n = 0;
  unsigned value = 0;
  while (n < rest.size() && is_digit(u8(rest[n]))) {
    // Growth stops once the value passes 255, so it never exceeds 2559 and a long digit run cannot
    // overflow. The remaining digits are still consumed: "300" returns 0 with the cursor behind
    // all three.
    if (value <= 255) value = value * 10 + unsigned(rest[n] - '0');
    ++n;
  }
  lexer.advance_to(cursor(lexer) + std::uint32_t(n));
  return value > 255 ? 0 : std::uint8_t(value);
}

}  // namespace

const std::array<DirectiveEntry, kDirectiveTableSize> directive_table = kEntries;
const std::array<CompilerDirectiveKind, kSwitchLetterSpan> switch_letter_table =
    make_switch_letters();

std::string_view compiler_directive_name(CompilerDirectiveKind kind) {
  auto i = static_cast<std::size_t>(kind);
  // None equals the size of kNames, so it takes the fallback along with any larger value.
  return i < kNames.size() ? kNames[i] : std::string_view("None");
}

CompilerDirectiveKind lookup_compiler_directive(std::string_view name) {
  // Most names fit one word (IFDEF, ENDIF, L), folded here at once; fold8
  // keeps a byte from 0x80 as it is, which no key holds.
  int i;
  if (name.size() <= 8) {
    detail::FoldedWord<3> k;
    k.w[0] = utils::ascii::fold8(utils::ascii::load_padded(name.data(), name.size()));
    k.len = static_cast<std::uint8_t>(name.size());
    i = kDirectiveWords.find_folded(k);
  } else {
    i = kDirectiveWords.find(name);
  }
  return i < 0 ? K::None : kEntries[i].kind;
}

CompilerDirectiveKind switch_letter_kind(char letter) {
  // The subtraction wraps for bytes below 'A', so the one comparison rejects both ends: '0'
  // becomes a huge number, and 0x80 becomes 63, beyond the span of 58.
  unsigned i = u8(letter) - unsigned('A');
  return i < kSwitchLetterSpan ? switch_letter_table[i] : K::None;
}

std::string_view directive_body(std::string_view token_text, std::uint8_t payload) {
  // The "(*$" form is one byte longer at both ends: 3 and 2 bytes instead of 2 and 1. "{$IFDEF X}"
  // has 10 bytes, so start is 2, end is 9 and the body is "IFDEF X".
  std::size_t form = flag_form(payload) ? 1 : 0;
  std::size_t start = std::min(token_text.size(), 2 + form);
  std::size_t end = token_text.size();
  if (flag_closed(payload)) end = end >= 1 + form ? end - (1 + form) : 0;
  // With the clamps above, this keeps a token too short for its delimiters from giving a negative
  // length; its body is empty.
  if (end < start) end = start;
  return token_text.substr(start, end - start);
}

namespace detail {

SwitchLetter read_switch_number(Lexer& lexer, char letter) {
  // Steps over the letter, so that the number is read from the digit the caller has already seen:
  // "Z4" gives 'Z' and 4.
  lexer.advance_to(cursor(lexer) + 1);
  return {letter, SwitchArg::Number, read_byte_number(lexer)};
}

}  // namespace detail

OnOff read_on_off(Lexer& lexer) {
  std::string_view rest = lexer.rest();
  if (rest.empty()) return {SwitchArg::Invalid, 0};
  u8 first = u8(rest[0]);
  if (first == 'O' || first == 'o') {
    // The whole word is consumed before it is compared, so "once" is Invalid with the cursor
    // behind it. Other invalid input leaves the cursor where it was.
    std::string_view word = read_word(lexer);
    if (runestr::eq_ignore_ascii_case(word, "off")) return {SwitchArg::Off, 0};
    if (runestr::eq_ignore_ascii_case(word, "on")) return {SwitchArg::On, 0};
    return {SwitchArg::Invalid, 0};
  }
  if (is_digit(first)) return {SwitchArg::Number, read_byte_number(lexer)};
  return {SwitchArg::Invalid, 0};
}

std::variant<std::monostate, runestr::RuneStr, std::uint8_t> read_ident_or_number(Lexer& lexer) {
  std::string_view rest = lexer.rest();
  if (rest.empty()) return std::monostate{};
  u8 first = u8(rest[0]);
  // A word may not start with a digit, so "4a" is read as the number 4 and leaves "a" at the
  // cursor.
  if (is_letter(first) || first == '_' || first >= 0x80) return runestr::RuneStr(read_word(lexer));
  if (is_digit(first)) return read_byte_number(lexer);
  return std::monostate{};
}

std::string_view read_word(Lexer& lexer) {
  std::string_view rest = lexer.rest();
  std::size_t n = 0;
#if defined(__SSE2__)
  // The test is against the end of the text, not of the range, since the load may run past the
  // range. The loop below continues a word longer than 16 bytes, or does all the work when no load
  // was possible.
  if (lexer.text_len() - cursor(lexer) >= 16) n = loaded_word(rest).length;
#endif
  while (n < rest.size() && is_word_byte(u8(rest[n]))) ++n;
  lexer.advance_to(cursor(lexer) + std::uint32_t(n));
  return rest.substr(0, n);
}

DirectiveName read_directive_name(Lexer& lexer) {
#if defined(__SSE2__)
  // Most names fit one word (IFDEF, ENDIF, L): the load that measures the
  // name gives its folded text too.
  const std::string_view rest = lexer.rest();
  if (lexer.text_len() - cursor(lexer) >= 16) {
    const LoadedWord word = loaded_word(rest);
    const std::size_t n = word.length;
    // A longer name falls through with the cursor unmoved, and read_word measures it again.
    if (n <= 8) {
      // Letters get bit 5 (fold8's folding); the bytes past the name are cleared.
      const __m128i folded = _mm_or_si128(word.bytes, _mm_and_si128(word.classes.letter, _mm_set1_epi8(0x20)));
      // Keeps the low n bytes: n = 5 gives a 40-bit mask. Eight is a case of its own because
      // shifting a 64-bit value by 64 is undefined.
      const std::uint64_t inside = n == 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * n)) - 1;
      detail::FoldedWord<3> k;
      k.w[0] = std::uint64_t(_mm_cvtsi128_si64(folded)) & inside;
      k.len = static_cast<std::uint8_t>(n);
      lexer.advance_to(cursor(lexer) + std::uint32_t(n));
      const int i = kDirectiveWords.find_folded(k);
      // The returned text keeps the source's spelling; just the lookup key is folded.
      return {rest.substr(0, n), i < 0 ? K::None : kEntries[i].kind};
    }
  }
#endif
  const std::string_view name = read_word(lexer);
  return {name, lookup_compiler_directive(name)};
}

std::string read_word_string(Lexer& lexer) { return std::string(read_word(lexer)); }

std::string read_quoted_text(Lexer& lexer) {
  std::string_view rest = lexer.rest();
  if (rest.empty() || rest[0] != '\'') return {};
  std::size_t i = 1;
  for (;;) {
    while (i < rest.size() && rest[i] != '\'' && rest[i] != '\n' && rest[i] != '\r') ++i;
    // For 'it''s' the scan stops at byte 3, sees the pair and jumps to 5, then stops at the
    // closing quote at 6; the text is it''s, with both quotes.
    if (i + 1 < rest.size() && rest[i] == '\'' && rest[i + 1] == '\'') {
      i += 2;  // a doubled quote stays in the text
      continue;
    }
    break;
  }
  std::string text(rest.substr(1, i - 1));
  // A line end or the range end also stops the scan. The text read so far is then returned, and
  // the cursor stays at the stop, not behind a quote.
  bool closed = i < rest.size() && rest[i] == '\'';
  lexer.advance_to(cursor(lexer) + std::uint32_t(i + (closed ? 1 : 0)));
  return text;
}

// A quoted name may contain blanks, while an unquoted one ends at the first byte up to 0x20. On a
// blank, the result is therefore an empty Plain name, not an absent one.
std::optional<FileName> read_file_name(Lexer& lexer, std::uint8_t value) {
  std::string_view rest = lexer.rest();
  if (rest.empty()) return FileName{{}, FileNameForm::Plain, value};
  if (rest[0] == '\'') {
    std::size_t i = 1;
    for (;;) {
      while (i < rest.size() && rest[i] != '\'' && rest[i] != '\n' && rest[i] != '\r') ++i;
      if (i == rest.size() || rest[i] != '\'') {
        // The cursor moves to the cut even on failure, so the caller goes on from the line end and
        // not from the opening quote.
        lexer.advance_to(cursor(lexer) + std::uint32_t(i));
        return std::nullopt;
      }
      if (i + 1 < rest.size() && rest[i + 1] == '\'') {
        i += 2;
        continue;
      }
      break;
    }
    lexer.advance_to(cursor(lexer) + std::uint32_t(i + 1));
    return FileName{std::string(rest.substr(0, i + 1)), FileNameForm::Quoted, value};
  }
  // The bytes are compared as unsigned, since a signed char from 0x80 up would be negative and end
  // the name.
  std::size_t n = 0;
  while (n < rest.size() && u8(rest[n]) > 0x20) ++n;
  lexer.advance_to(cursor(lexer) + std::uint32_t(n));
  FileNameForm form = rest[0] == '*' ? FileNameForm::Star : FileNameForm::Plain;
  return FileName{std::string(rest.substr(0, n)), form, value};
}

std::uint8_t message_severity_word(std::string_view word) {
  constexpr std::string_view kWords[] = {"hint", "warn", "error", "fatal"};
  // The position in kWords is the returned code, so reordering the words changes the result.
  for (std::uint8_t i = 0; i < 4; ++i) {
    if (runestr::eq_ignore_ascii_case(word, kWords[i])) return i;
  }
  return 4;
}

std::uint8_t text_block_line_ending(std::string_view word) {
  constexpr std::string_view kWords[] = {"native", "cr", "lf", "crlf"};
  for (std::uint8_t i = 0; i < 4; ++i) {
    if (runestr::eq_ignore_ascii_case(word, kWords[i])) return i;
  }
  return 4;
}

std::string_view default_file_extension(std::uint8_t selector) {
  constexpr std::string_view kExtensions[] = {"pas", "res", "obj"};
  // The selector is tested before it is used as an index, so 3 and above never reach the array.
  return selector < 3 ? kExtensions[selector] : std::string_view();
}

std::uint8_t class_modifier(DirectiveKind word) {
  if (word == DirectiveKind::Abstract) return 0;
  if (word == DirectiveKind::Sealed) return 1;
  return 2;
}

}  // namespace lexer
