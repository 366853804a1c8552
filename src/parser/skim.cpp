#include "parser/skim.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "lexer/word_table.h"
#include "parser/statements.h"
#include "utils/ascii.h"

namespace parser {

// Member by member: built as an aggregate, the checkpoint is cleared whole
// before the copies land on it. Trivia is kept only for a tree.
[[gnu::always_inline]] inline SkimCheckpoint::SkimCheckpoint(const Parser& p)
    : lexer(p.lexer),
      lex_mode(p.lex_mode),
      base(p.base),
      file(p.file),
      current(p.current),
      peeked(p.peeked),
      peeked_trivia(p.peeked_trivia),
      pending_doc(p.pending_doc),
      tree_size(p.tree ? p.tree->checkpoint() : 0) {
  if (p.tree) trivia = p.trivia;
}

namespace {

void restore(Parser& p, SkimCheckpoint& s) {
  p.lexer = s.lexer;
  p.lex_mode = s.lex_mode;
  p.base = s.base;
  p.file = s.file;
  p.current = s.current;
  p.peeked = s.peeked;
  p.peeked_trivia = s.peeked_trivia;
  p.pending_doc = s.pending_doc;
  if (p.tree) {
    p.trivia = std::move(s.trivia);
    p.tree->truncate(s.tree_size);
  }
  if (!s.directives) return;
  DirectiveCheckpoint& d = *s.directives;
  p.conditionals = std::move(d.conditionals);
  p.active = d.active;
  restore_option_fields(p.sema.options, d.options);
  p.option_stack = std::move(d.option_stack);
  if (d.defined) p.defined = std::move(*d.defined);
  if (d.includes) {
    p.includes = std::move(d.includes->frames);
    p.sema.source_map = std::move(d.includes->source_map);
  }
}

// Whether `current` is a name after the "." that ends at `dot_end` in the
// lexer's text: not when a line end lies between them (nor when either is
// read from another text).
bool name_after_dot(const Parser& p, std::uint32_t dot_end) {
  return dot_end == 0 || !line_end_before_current(p, dot_end);
}

// The depth rule's effect on one token that is not the cursor nor the end of
// the range. True at the "end" that closes the first level.
bool count_depth(TokenKind k, bool name, std::uint32_t& depth, lexer::LexMode& mode) {
  if (name) return false;
  bool in_asm = mode == lexer::LexMode::Assembler;
  switch (k) {
    case TokenKind::End:
      mode = lexer::LexMode::Normal;
      return --depth == 0;
    case TokenKind::Begin:
    case TokenKind::Case:
    case TokenKind::Record:
    case TokenKind::Try:
      if (!in_asm) ++depth;
      return false;
    case TokenKind::Asm:
      if (!in_asm) {
        ++depth;
        mode = lexer::LexMode::Assembler;
      }
      return false;
    default: return false;
  }
}

// Whether the tokens after `current` may be passed by the lexer's skim: a
// directive, a documentation comment, a token the skim stops at and the range
// end are left to the token pump, which then reads them as it would have.
// Only in normal lexing, with nothing peeked and no tree to receive trivia.
bool skims_raw(const Parser& p) {
  return !p.tree && p.peeked.kind == kNoToken && p.lex_mode == lexer::LexMode::Normal && p.active;
}

// The cancellation check of the statement and declaration loops that a raw
// pass stands in for, once per ";". The checks for a skim's ";"s are made as
// it ends, in one call: nothing in them reads the lexer, and a cancellation
// unwinds the whole parse.
lexer::SemicolonHook cancel_hook(Parser& p) {
  return {.call = nullptr,
          .context = &p,
          .count = [](void* parser, std::uint32_t semicolons) {
            check_cancelled(*static_cast<Parser*>(parser), semicolons);
          }};
}

// Whether the word at `at` in `text` may start a heading or a section line:
// a cheap test before heading_line_at.
bool heading_word_at(std::string_view text, std::size_t at) {
  static constexpr std::string_view kWords[] = {"procedure",      "function",     "constructor",   "destructor",
                                                "operator",       "class",        "initialization", "finalization",
                                                "implementation", "end",         "type",          "resourcestring",
                                                "threadvar"};
  std::size_t end = at;
  while (end < text.size() && end - at < 15 && utils::ascii::is_letter(text[end])) ++end;
  const std::string_view word = text.substr(at, end - at);
  for (std::string_view w : kWords) {
    if (w.size() != word.size() || (w[0] != (word[0] | 0x20))) continue;
    bool same = true;
    for (std::size_t i = 1; same && i < w.size(); ++i) same = w[i] == (word[i] | 0x20);
    if (same) return true;
  }
  return false;
}

// Whether a line that starts in [from, to) of the lexer's text, passed by a
// raw skim (active text only), starts a heading or a section
// (heading_line_at): a block left open ends there, which only a reading of
// the block tells. A closing "end" at `to` (a main block's "end.") is the
// block's own.
bool raw_pass_met_heading(const Parser& p, std::size_t from, std::size_t to) {
  const std::string_view text = p.lexer.text();
  std::size_t end = std::min(to, text.size());
  while (end > from && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  if (end >= from + 3 && (text[end - 3] | 0x20) == 'e' && heading_word_at(text, end - 3) &&
      (end == 3 || !utils::ascii::is_letter(text[end - 4]))) {
    end -= 3;
  }
  std::size_t at = from;
  while (at < end) {
    const void* line_end = std::memchr(text.data() + at, '\n', end - at);
    if (!line_end) return false;
    at = static_cast<std::size_t>(static_cast<const char*>(line_end) - text.data()) + 1;
    while (at < end && text[at] != '\n' && static_cast<unsigned char>(text[at]) <= 0x20) ++at;
    if (at < end && text[at] != '\n' && heading_word_at(text, at) &&
        heading_line_at(p.lexer, static_cast<std::uint32_t>(at))) {
      return true;
    }
  }
  return false;
}

// As raw_pass_met_heading for a token the pump read: a routine heading or a
// section keyword that begins its line.
bool pump_token_starts_heading(const Parser& p) {
  if (!may_start_heading(p)) return false;
  return lexer_reads_current(p) && begins_line(p) && heading_line_at(p.lexer, p.current.offset);
}

// The raw pass inside a block: up to "asm" or a token the pump reads, or
// through the "end" that closes the first level, and then true.
bool pass_plain_tokens(Parser& p, std::uint32_t& depth, bool& after_dot, std::uint32_t& dot_end) {
  if (!skims_raw(p)) return false;
  lexer::BlockSkim state{depth, after_dot, dot_end};
  const std::uint32_t from = p.lexer.position().cursor;
  lexer::SkimStop stop = lexer::skim_block_tokens(p.lexer, state, cancel_hook(p));
  if (raw_pass_met_heading(p, from, p.lexer.position().cursor)) {
    p.skim->met_heading = true;
    return false;
  }
  depth = state.depth;
  after_dot = state.after_dot;
  dot_end = state.dot_end;
  // The skim stops before no other "end" than the closing one, which the
  // token pump would read next.
  return stop == lexer::SkimStop::Token && lexer::pass_word(p.lexer, "end");
}

// The depth rule: "begin", "case", "record" and "try" open a level, "asm"
// opens one read in assembler mode, "end" closes one; a word right after "."
// on its line is a name and counts for nothing. True at the "end" that
// closes the first level, which is consumed. Starts at `current` with
// `depth` levels open (`after_dot`: past a "." that ends at `dot_end`).
bool pass_block_from(Parser& p, std::uint32_t depth, bool after_dot, std::uint32_t dot_end) {
  while (true) {
    TokenKind k = p.current.kind;
    if (k == TokenKind::Kibitz || k == TokenKind::EndOfFile || p.skim->met_heading) return false;
    if (pump_token_starts_heading(p)) return false;
    if (count_depth(k, after_dot && name_after_dot(p, dot_end), depth, p.lex_mode)) {
      bump(p);
      return true;
    }
    if (k == TokenKind::Semicolon && !after_dot) check_cancelled(p);
    after_dot = k == TokenKind::Dot;
    // A "." read from another text has no offset in the lexer's.
    dot_end = after_dot && lexer_reads_current(p) ? p.current.offset + p.current.length : 0;
    bool closed = depth > 0 && pass_plain_tokens(p, depth, after_dot, dot_end);
    bump(p);
    if (closed) return true;
  }
}

bool pass_block(Parser& p) { return pass_block_from(p, 0, false, 0); }

// Clears the parser's pointer to a checkpoint on every way out.
struct SkimScope {
  Parser& p;
  ~SkimScope() { p.skim = nullptr; }
};

}  // namespace

void note_skim_change(Parser& p) {
  if (!p.skim || p.skim->directives) return;
  p.skim->directives = std::make_unique<DirectiveCheckpoint>(DirectiveCheckpoint{
      .conditionals = p.conditionals,
      .active = p.active,
      .options = option_fields(p.sema.options),
      .option_stack = p.option_stack,
      .defined = std::nullopt,
      .includes = std::nullopt,
  });
}

void note_skim_define(Parser& p) {
  if (!p.skim) return;
  note_skim_change(p);
  if (!p.skim->directives->defined) p.skim->directives->defined = p.defined;
}

void note_skim_include(Parser& p) {
  if (!p.skim) return;
  note_skim_change(p);
  if (!p.skim->directives->includes) {
    p.skim->directives->includes = DirectiveCheckpoint::Includes{p.includes, p.sema.source_map};
  }
}

void report_or_hold(Parser& p, source::SourcePos start, source::SourcePos end, const sema::DiagnosticMessage& message) {
  if (p.skim) p.skim->held.push_back({start, end, message});
  else sema::report(p.sema, start, end, message);
}

namespace {

// Tokens that may stand in the local declarations a skim passes: none opens
// a level of the depth rule, starts a routine or a structured type, or ends
// the routine before its body.
constexpr bool plain_local_token(TokenKind k) {
  switch (k) {
    case TokenKind::Asm:
    case TokenKind::Assign:
    case TokenKind::Case:
    case TokenKind::Class:
    case TokenKind::Constructor:
    case TokenKind::Destructor:
    case TokenKind::DispInterface:
    case TokenKind::End:
    case TokenKind::EndOfFile:
    case TokenKind::Finalization:
    case TokenKind::Function:
    case TokenKind::Implementation:
    case TokenKind::Initialization:
    case TokenKind::Interface:
    case TokenKind::Kibitz:
    case TokenKind::Library:
    case TokenKind::Object:
    case TokenKind::Procedure:
    case TokenKind::Program:
    case TokenKind::Record:
    case TokenKind::Try:
    case TokenKind::Unit:
    case TokenKind::Uses:
      return false;
    default: return true;
  }
}

bool is_local_section(TokenKind k) {
  return k == TokenKind::Var || k == TokenKind::Const || k == TokenKind::Type || k == TokenKind::Label;
}

// Where the raw pass over local declarations stops: at "begin" or a token
// that is not plain.
constexpr lexer::TokenKindSet kLocalsEnd = [] {
  lexer::TokenKindSet set;
  for (int i = 0; i < lexer::kTokenKindCount; ++i) {
    auto k = static_cast<TokenKind>(i);
    if (k == TokenKind::Begin || !plain_local_token(k)) set.add(k);
  }
  return set;
}();

// The raw pass over plain local declarations. When they end at "begin" it
// goes on through the body as pass_block would, in the same lexer skim, and
// is true with the body's depth count (`closed`: its last "end" is passed
// too).
bool pass_plain_locals(Parser& p, std::uint32_t& depth, bool& after_dot, std::uint32_t& dot_end, bool& closed) {
  if (!skims_raw(p)) return false;
  static const lexer::SkimStops stops(kLocalsEnd);
  lexer::BlockSkim state;
  bool in_body = false;
  const std::uint32_t from = p.lexer.position().cursor;
  lexer::SkimStop stop = lexer::skim_tokens_then_block(p.lexer, stops, state, cancel_hook(p), in_body);
  if (in_body && raw_pass_met_heading(p, from, p.lexer.position().cursor)) p.skim->met_heading = true;
  if (!in_body) return false;
  depth = state.depth;
  after_dot = state.after_dot;
  dot_end = state.dot_end;
  closed = stop == lexer::SkimStop::Token && state.depth == 0;
  return true;
}

// The blanks from the lexer's cursor to the next token when bump would read
// that token with no call (no tree, nothing peeked, active text, not at the
// cursor), else npos.
[[gnu::always_inline]] inline std::size_t blanks_before_plain_read(const Parser& p, std::string_view rest) {
  if (p.tree || p.peeked.kind != kNoToken || !p.active || at(p, TokenKind::Kibitz)) return std::string_view::npos;
  std::size_t at = 0;
  while (at < rest.size() && static_cast<unsigned char>(rest[at]) <= 0x20) ++at;
  return at;
}

// Makes the token `at` bytes past the lexer's cursor current, as bump does.
[[gnu::always_inline]] inline void take_plain_read(Parser& p, std::size_t at, std::uint32_t length, TokenKind kind) {
  const std::uint32_t offset = p.lexer.position().cursor + static_cast<std::uint32_t>(at);
  p.lexer.advance_to(offset + length);
  p.current = ParserToken{.start = source::pos_at_offset(p.base, offset), .offset = offset, .length = length,
                          .kind = kind};
}

// Reads the next token as bump does when it is ";" after blanks only, and is
// true; otherwise reads nothing and is false.
bool bump_to_semicolon(Parser& p) {
  std::string_view rest = p.lexer.rest();
  const std::size_t at = blanks_before_plain_read(p, rest);
  if (at >= rest.size() || rest[at] != ';') return false;
  // The pump reads a ";" before a NUL byte with a call.
  if (at + 1 < rest.size() && rest[at + 1] == '\0') return false;
  take_plain_read(p, at, 1, TokenKind::Semicolon);
  return true;
}

// Local declarations, if any, up to the body's "begin", then the body. A
// documentation comment among the declarations belongs to one of them, so
// the declarations are read instead.
bool pass_routine_rest(Parser& p) {
  if (!is_local_section(p.current.kind) && !at(p, TokenKind::Begin)) return false;
  DocRange doc = p.pending_doc;
  while (!at(p, TokenKind::Begin)) {
    if (!plain_local_token(p.current.kind)) return false;
    if (at(p, TokenKind::Semicolon)) check_cancelled(p);
    std::uint32_t depth = 0;
    bool after_dot = false;
    std::uint32_t dot_end = 0;
    bool closed = false;
    bool in_body = pass_plain_locals(p, depth, after_dot, dot_end, closed);
    if (p.skim->met_heading) return false;
    // After the body's last "end" most often comes its ";".
    if (!closed || !bump_to_semicolon(p)) bump(p);
    if (in_body) return closed || pass_block_from(p, depth, after_dot, dot_end);
    if (p.pending_doc.start != doc.start) return false;
  }
  return pass_block(p);
}

template <class Pass>
bool skim_with(Parser& p, Pass pass) {
  SkimCheckpoint s(p);
  bool passed = false;
  {
    SkimScope scope{p};
    p.skim = &s;
    passed = pass(p);
  }
  if (!passed) {
    restore(p, s);
    return false;
  }
  for (const HeldDiagnostic& d : s.held) sema::report(p.sema, d.start, d.end, d.message);
  return true;
}

// A keyword of at most sixteen letters read in place of the pump: its bytes
// in lower case, the first one lowest, in two words.
struct PlainWord {
  std::uint64_t low;
  std::uint64_t high;
  std::uint64_t low_mask;
  std::uint64_t high_mask;
  std::uint32_t length;
  TokenKind kind;
};

constexpr PlainWord plain_word(std::string_view word, TokenKind kind) {
  lexer::detail::FoldedWord<2> folded;
  lexer::detail::fold_word(word, folded);
  // The bytes of each word that the keyword fills.
  const auto mask = [](std::size_t n) { return n >= 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * n)) - 1; };
  const std::size_t n = word.size();
  return {folded.w[0], folded.w[1], mask(n), mask(n > 8 ? n - 8 : 0), static_cast<std::uint32_t>(n), kind};
}

constexpr PlainWord kVar = plain_word("var", TokenKind::Var);
constexpr PlainWord kConst = plain_word("const", TokenKind::Const);
constexpr PlainWord kType = plain_word("type", TokenKind::Type);
constexpr PlainWord kLabel = plain_word("label", TokenKind::Label);
constexpr PlainWord kBegin = plain_word("begin", TokenKind::Begin);
constexpr PlainWord kProcedure = plain_word("procedure", TokenKind::Procedure);
constexpr PlainWord kFunction = plain_word("function", TokenKind::Function);
constexpr PlainWord kConstructor = plain_word("constructor", TokenKind::Constructor);
constexpr PlainWord kDestructor = plain_word("destructor", TokenKind::Destructor);
constexpr PlainWord kClass = plain_word("class", TokenKind::Class);

// The text after the blanks at the lexer's cursor when bump would read a
// word there with no call: sixteen bytes at least. Empty otherwise.
[[gnu::always_inline]] inline std::string_view plain_word_text(const Parser& p) {
  std::string_view rest = p.lexer.rest();
  const std::size_t at = blanks_before_plain_read(p, rest);
  if (at == std::string_view::npos || rest.size() - at < 16) return {};
  return rest.substr(at);
}

// Reads the word at the start of `text` (from plain_word_text) as bump
// does when it is `w` in any case before a blank, and is true.
[[gnu::always_inline]] inline bool take_plain_word(Parser& p, std::string_view text, const PlainWord& w) {
  // A byte that folds to a lower-case letter is that letter in either case.
  constexpr std::uint64_t kFold = 0x20 * utils::ascii::kByteOnes;
  const std::uint64_t low = utils::ascii::load8(text.data()) | kFold;
  const std::uint64_t high = utils::ascii::load8(text.data() + 8) | kFold;
  if ((low & w.low_mask) != w.low || (high & w.high_mask) != w.high) return false;
  if (static_cast<unsigned char>(text[w.length]) > 0x20) return false;
  take_plain_read(p, p.lexer.rest().size() - text.size(), w.length, w.kind);
  return true;
}

}  // namespace

bool bump_to_routine_rest(Parser& p) {
  std::string_view text = plain_word_text(p);
  if (text.empty()) return false;
  switch (text[0] | 0x20) {
    case 'b': return take_plain_word(p, text, kBegin);
    case 'v': return take_plain_word(p, text, kVar);
    case 'c': return take_plain_word(p, text, kConst);
    case 't': return take_plain_word(p, text, kType);
    case 'l': return take_plain_word(p, text, kLabel);
    default: return false;
  }
}

bool bump_to_next_routine(Parser& p) {
  std::string_view text = plain_word_text(p);
  if (text.empty()) return false;
  switch (text[0] | 0x20) {
    case 'p': return take_plain_word(p, text, kProcedure);
    case 'f': return take_plain_word(p, text, kFunction);
    case 'c': return take_plain_word(p, text, kConstructor) || take_plain_word(p, text, kClass);
    case 'd': return take_plain_word(p, text, kDestructor);
    default: return false;
  }
}

bool skim_block(Parser& p) { return skim_with(p, pass_block); }

bool skim_routine_rest(Parser& p) { return p.cursor.active() && !p.tree && skim_with(p, pass_routine_rest); }

bool skim_heading_and_rest(Parser& p, HeadingPass heading) {
  if (!p.cursor.active() || p.tree) return false;
  return skim_with(p, [heading](Parser& q) { return heading.pass(q, heading.context) && pass_routine_rest(q); });
}

}  // namespace parser
