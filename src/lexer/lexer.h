// lexer: turns the UTF-8 text of one Pascal source file into raw tokens, one
// call at a time, and reads the names and arguments of compiler directives.
// It knows nothing of conditional compilation, include files or the cursor.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "lexer/token_kind.h"

namespace lexer {

enum class LexMode : std::uint8_t {
  Normal = 0,
  TypeArguments = 1,      // ">" never joins a following "="
  ControlCharacter = 2,   // "^" starts a string
  Assembler = 3,          // double-quoted strings, "@" labels, assembler numbers
  DirectiveBody = 4,      // "{" is Illegal, "(*" and "//" are operators
};

// A scanner over one text and a range of it. Copying a Lexer gives an
// independent look-ahead scanner over the same text (three offsets and a
// pointer); the text must outlive every copy.
class Lexer;
namespace detail {
// The scanner behind next_raw_token: requires the cursor before the range
// end; gives the kind in the low byte and the payload in the next one.
std::uint32_t scan_token(Lexer& lexer, LexMode mode);
// Passes the blanks (bytes 0x00 to 0x20) at the cursor, then scans a token
// as scan_token does; gives the token as scan_token does with its start
// offset in the high 32 bits, or EndOfFile when the blanks reach the range
// end. Defined in lexer/significant_scan.h, to be inlined in its caller.
inline std::uint64_t scan_significant(Lexer& lexer, LexMode mode);
// The part of scan_significant that needs no call (words, one-byte tokens
// and ":="); defined with it.
struct CommonToken;
inline CommonToken scan_common(Lexer& lexer);
// As scan_token in normal mode, except that a word is Ident unless it is one
// of "begin", "end", "case", "record", "try" and "asm", and words carry no
// payload: the reading of a pass that only counts block depth.
std::uint32_t scan_depth_token(Lexer& lexer);
// The skims' view of a lexer's text and cursor.
struct SkimText;
}  // namespace detail

// Skimming: passing tokens, read as in normal mode, without handing them out.
// A skim ends before a token the caller reads itself, or at the range end.
enum class SkimStop : std::uint8_t { Token, RangeEnd };

// How the skims read text: a token at a time, or in blocks of 64 bytes
// classified 16, 32 or 64 bytes at a time. Each reads as the one before.
enum class SkimPath : std::uint8_t { Bytes, Sse2, Avx2, Avx512 };
namespace detail {
// The widest path the CPU has, unless set_skim_path chose another.
SkimPath skim_path();
// False, with nothing changed, when the CPU lacks the path. For tests and
// benchmarks: the path is the whole process's.
bool set_skim_path(SkimPath path);
}  // namespace detail

// Called with the lexer just past each ";" a skim passes, where the caller
// checks for cancellation; it may throw. A hook with `count` is instead told
// once, as the skim ends, how many ";"s it passed (if any), and `call` is
// not used: for a caller that needs neither the lexer nor the depth count
// at each ";".
struct SemicolonHook {
  void (*call)(void* context);
  void* context;
  void (*count)(void* context, std::uint32_t semicolons) = nullptr;
};

// The depth count of a block being skimmed.
struct BlockSkim {
  std::uint32_t depth = 1;  // open levels, at least 1
  bool after_dot = false;   // the last token that is not trivia is "."
  std::uint32_t dot_end = 0;  // with after_dot: the offset just past that "."
};

// Inside a block: "begin", "case", "record" and "try" open a level and "end"
// closes one, except right after "." on the same line (a word after "."
// and a line end is no member name). Stops before "asm" and before the
// "end" that would close the last level (neither right after "."), and
// before a compiler directive or a documentation comment. The hook sees the
// ";"s that are not right after "."; `state` is up to date when it runs.
SkimStop skim_block_tokens(Lexer& lexer, BlockSkim& state, const SemicolonHook& on_semicolon);

// The kinds a skim stops at, with the shapes (length and first letter) of
// the keywords among them: a word of no such shape is passed without a
// keyword lookup.
struct SkimStops {
  SkimStops(const TokenKindSet& kinds);  // NOLINT: a set of kinds is a set of stops
  TokenKindSet kinds;
  // Per word length, a bit per first letter (folded, low five bits); all
  // bits when names stop the skim.
  std::uint32_t shapes[15] = {};
  bool may_stop(char first, std::size_t len) const {
    return len < 15 ? (shapes[len] >> (first & 0x1F)) & 1 : kinds.has(TokenKind::Ident);
  }
  // Whether the skim may pass classified blocks: names stop nothing, and of
  // the tokens of punctuation and digits only ";" and ":=" may stop.
  bool classified = false;
};

// Stops before a token other than trivia whose kind is in `stops`, and before
// a compiler directive or a documentation comment; the hook sees every ";"
// passed.
SkimStop skim_tokens_until(Lexer& lexer, const SkimStops& stops, const SemicolonHook& on_semicolon);

// As skim_tokens_until, except that where it would stop before the word
// "begin" (a stop), it passes the word and goes on as skim_block_tokens with
// one level open in `state`; `in_block` says whether it went on. Where that
// would stop before the "end" that closes the last level, it passes the
// word too and stops after it with no level open (depth 0).
SkimStop skim_tokens_then_block(Lexer& lexer, const SkimStops& stops, BlockSkim& state,
                                const SemicolonHook& on_semicolon, bool& in_block);

// At the start of a token: moves the cursor past it and is true when it is
// the word `lower` (ASCII letters in lower case) in any case, as a whole word.
bool pass_word(Lexer& lexer, std::string_view lower);

// At a line end followed by blanks, if any, and a documentation comment:
// moves the cursor past them, to the end of the comment's line, and gives
// the bytes passed, as raw tokens read them in any mode but DirectiveBody.
// Elsewhere gives 0 and leaves the cursor.
std::uint32_t pass_doc_line(Lexer& lexer);

class Lexer {
 public:
  struct Position {
    std::uint32_t cursor;
    std::uint32_t end;
    friend constexpr bool operator==(Position, Position) = default;
  };

  // The range is the whole text. Texts are at most 0xFFFFFFFF bytes long
  // (positions are 32-bit); a longer one is a fatal stop.
  explicit Lexer(std::string_view text);

  // Requires start <= end <= text length (fatal stop otherwise); puts the
  // cursor at start.
  void set_range(std::uint32_t start, std::uint32_t end);
  Position position() const { return {cursor_, end_}; }
  bool at_end() const { return cursor_ >= end_; }
  std::uint32_t text_len() const { return len_; }
  std::string_view text() const { return {text_, len_}; }
  // The bytes from the cursor to the range end.
  std::string_view rest() const { return {text_ + cursor_, std::size_t(end_ - cursor_)}; }

  // Moves the cursor within the range; requires cursor <= offset <= end.
  void advance_to(std::uint32_t offset) {
    if (offset < cursor_ || offset > end_) advance_outside_range();
    cursor_ = offset;
  }
  // Moves the cursor over bytes 0x00 to 0x20.
  void skip_blanks() {
    if (cursor_ < end_ && static_cast<unsigned char>(text_[cursor_]) <= 0x20) cursor_ = blanks_end(cursor_ + 1);
  }
  // Moves the cursor just past the first occurrence of `closing` in the range
  // and returns true, or to the range end and returns false.
  bool skip_past(std::string_view closing);

 private:
  friend std::uint32_t detail::scan_token(Lexer& lexer, LexMode mode);
  friend inline std::uint64_t detail::scan_significant(Lexer& lexer, LexMode mode);
  friend inline detail::CommonToken detail::scan_common(Lexer& lexer);
  friend std::uint32_t detail::scan_depth_token(Lexer& lexer);
  friend bool pass_word(Lexer& lexer, std::string_view lower);
  friend std::uint32_t pass_doc_line(Lexer& lexer);
  friend struct detail::SkimText;

  // The fatal stop of advance_to, out of its callers' way.
  [[noreturn, gnu::cold]] static void advance_outside_range();
  // The end of the run of bytes 0x00 to 0x20 from `from`, at most the range end.
  std::uint32_t blanks_end(std::uint32_t from) const;

  const char* text_;
  std::uint32_t len_;
  std::uint32_t cursor_;
  std::uint32_t end_;
};

// Absent exactly when the cursor is at the range end; otherwise scans one
// token and moves the cursor past it.
// Inline so that the optional is built in the caller's registers.
inline std::optional<Token> next_raw_token(Lexer& lexer, LexMode mode) {
  if (lexer.at_end()) return std::nullopt;
  std::uint32_t t = detail::scan_token(lexer, mode);
  return Token{static_cast<TokenKind>(t & 0xFF), static_cast<std::uint8_t>(t >> 8)};
}

}  // namespace lexer
