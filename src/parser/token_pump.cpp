// The token pump: raw tokens get their positions, trivia is kept aside for
// the tree, runs of documentation comments wait for the next declaration, and
// the end of a cut range becomes the code-insight token.
#include "lexer/significant_scan.h"
#include "parser/directives.h"
#include "parser/parser.h"

#include "utils/panic.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace parser {
namespace {

// A token at `offset` of the text lexed from `base`, with the lexer's kind
// and payload in the low 16 bits of `packed`, built as the two 8-byte words
// it is stored in: set field by field, it is stored field by field.
[[gnu::always_inline]] inline ParserToken make_token(std::uint32_t base, std::uint32_t offset, std::uint32_t length,
                                                     std::uint32_t packed) {
  static_assert(offsetof(ParserToken, offset) == 4 && offsetof(ParserToken, kind) == 12 &&
                offsetof(ParserToken, payload) == 13 && offsetof(ParserToken, spare) == 14);
  const std::uint64_t words[2] = {source::pos_at_offset(base, offset).value | std::uint64_t(offset) << 32,
                                  length | std::uint64_t(packed & 0xFFFF) << 32};
  ParserToken t;
  std::memcpy(&t, words, sizeof t);
  return t;
}

// One raw token of the lexer and its extent, of kind EndOfFile at the range
// end. `blanks`: passed before it, in the same call (blanks are trivia that
// only a tree keeps).
[[gnu::always_inline]] inline ParserToken next_raw(Parser& p, bool blanks) {
  std::uint32_t offset;
  std::uint32_t packed;
  if (blanks) {
    const std::uint64_t r = lexer::detail::scan_significant(p.lexer, p.lex_mode);
    offset = static_cast<std::uint32_t>(r >> 32);
    packed = static_cast<std::uint32_t>(r);
  } else {
    offset = p.lexer.position().cursor;
    packed = p.lexer.at_end() ? static_cast<std::uint32_t>(TokenKind::EndOfFile)
                              : lexer::detail::scan_token(p.lexer, p.lex_mode);
  }
  return make_token(p.base, offset, p.lexer.position().cursor - offset, packed);
}

// A raw token the grammar takes as it is: neither trivia nor the range end,
// read where the text is active (the kinds between them are all others).
inline bool plain_token(const Parser& p, TokenKind kind) {
  static_assert(static_cast<int>(TokenKind::EndOfFile) == lexer::kTokenKindCount - 1);
  return static_cast<std::uint8_t>(static_cast<std::uint8_t>(kind) - 8) <
             static_cast<std::uint8_t>(lexer::kTokenKindCount - 1 - 8) &&
         p.active;
}

// A string literal that the cut ends, left open, holds the cursor: a
// completion run has nothing to offer there. The literal is the token the
// code-insight token follows, the current one.
void check_string_at_cursor(Parser& p) {
  const ParserToken& s = p.current;
  if (p.cursor.completion() && s.kind == TokenKind::StringLiteral && !lexer::flag_closed(s.payload) &&
      s.offset + s.length == p.cursor.offset) {
    stop_with_context(p, sema::CompletionContext::of(sema::CompletionTag::StringLiteral));
  }
}

// A raw token classified by range end, mode and conditional state.
ParserToken classify(Parser& p, ParserToken t) {
  if (t.kind == TokenKind::EndOfFile) {
    // A directive cut at the cursor ends there too, in the code-insight token.
    bool cut = p.cursor.active() && p.cursor.file == p.file;
    if (p.lex_mode == lexer::LexMode::DirectiveBody && !(cut && t.offset == p.cursor.offset)) {
      t.kind = TokenKind::EndOfDirective;
    } else {
      if (cut) check_string_at_cursor(p);
      t.kind = cut ? TokenKind::Kibitz : TokenKind::EndOfFile;
    }
    return t;
  }
  TokenKind k = t.kind;
  bool keep = k == TokenKind::LineComment || k == TokenKind::DocComment || k == TokenKind::BlockComment ||
              p.lex_mode == lexer::LexMode::DirectiveBody || p.active;
  t.kind = keep || k == TokenKind::CompilerDirective ? k : TokenKind::DisabledText;
  return t;
}

ParserToken next_classified(Parser& p) { return classify(p, next_raw(p, false)); }

void keep_trivia(Parser& p, const ParserToken& t) {
  if (p.tree) p.trivia.push_back({t.start, t.length, t.kind, t.payload});
}

// Reads the rest of a documentation run after its first comment; returns the
// token that ended it, still to be handled.
ParserToken read_doc_run(Parser& p, const ParserToken& first) {
  std::uint32_t total = first.length;
  std::uint32_t indent = 0;
  int state = 0;
  ParserToken t;
  while (true) {
    // Without a tree no trivia are kept: a line of the run is passed whole.
    if (state == 0 && !p.tree) {
      if (const std::uint32_t line = lexer::pass_doc_line(p.lexer)) {
        total += line;
        continue;
      }
    }
    t = next_classified(p);
    if (state == 0 && t.kind == TokenKind::EndOfLine) {
      total += t.length;
      state = 1;
    } else if (state == 1 && t.kind == TokenKind::Whitespace) {
      total += t.length;
      indent = t.length;
      state = 2;
    } else if ((state == 1 || state == 2) && t.kind == TokenKind::DocComment) {
      total += t.length;
      state = 0;
    } else {
      if (state == 2) total -= indent;
      break;
    }
    keep_trivia(p, t);
  }
  p.pending_doc = {first.start, total};
  return t;
}

// A directive whose body starts at the cursor stops a completion run.
void check_directive_at_cursor(Parser& p, const ParserToken& t) {
  if (!p.cursor.active() || p.cursor.file != p.file) return;
  std::uint32_t body = t.offset + 2 + (lexer::flag_form(t.payload) ? 1 : 0);
  if (body != p.cursor.offset) return;
  if (p.cursor.completion()) {
    stop_with_context(p, sema::CompletionContext::of(sema::CompletionTag::CompilerDirective));
  }
}

// A comment that the cut ends (a line comment, or a block comment left
// open) holds the cursor: a completion run has nothing to offer there.
void check_comment_at_cursor(Parser& p, const ParserToken& t) {
  if (!p.cursor.completion() || p.cursor.file != p.file || t.offset + t.length != p.cursor.offset) return;
  bool comment = t.kind == TokenKind::LineComment || t.kind == TokenKind::DocComment ||
                 (t.kind == TokenKind::BlockComment && !lexer::flag_closed(t.payload));
  if (comment) stop_with_context(p, sema::CompletionContext::of(sema::CompletionTag::None));
}

// The next token past the blanks that only a tree keeps. A directive (next
// after a directive, as in runs of them) and a plain token are kept as they
// are by classify, without the call.
[[gnu::always_inline]] inline ParserToken next_significant(Parser& p) {
  const ParserToken t = next_raw(p, !p.tree);
  if (t.kind == TokenKind::CompilerDirective || plain_token(p, t.kind)) return t;
  return classify(p, t);
}

// Text that conditional compilation leaves out, without a tree: the lexer's
// skim passes it raw up to a compiler directive, a documentation comment or
// the range end, which the pump then reads as it would have. At a cut range
// the text is read token by token instead, so that a comment holding the
// cursor is seen.
void pass_disabled_text(Parser& p) {
  if (p.tree || p.lex_mode != lexer::LexMode::Normal) return;
  static const lexer::SkimStops kNoStops{lexer::TokenKindSet{}};
  const lexer::Lexer before = p.lexer;
  const lexer::SemicolonHook none{.call = nullptr, .context = nullptr, .count = [](void*, std::uint32_t) {}};
  if (lexer::skim_tokens_until(p.lexer, kNoStops, none) == lexer::SkimStop::RangeEnd && p.cursor.active() &&
      p.cursor.file == p.file) {
    p.lexer = before;
  }
}

// From a token that is trivia or the end of a file to the next one the
// grammar sees.
[[gnu::noinline]] ParserToken advance_from(Parser& p, ParserToken t) {
  bool documents = false;  // a documentation run was read: `t`, once significant, is what it documents
  while (true) {
    check_comment_at_cursor(p, t);
    if (t.kind == TokenKind::DocComment && p.lex_mode != lexer::LexMode::DirectiveBody && p.active) {
      keep_trivia(p, t);
      t = read_doc_run(p, t);
      documents = true;
      continue;
    }
    if (t.kind == TokenKind::EndOfFile && !p.includes.empty()) {
      end_include(p);
      t = next_significant(p);
      continue;
    }
    if (!is_trivia(t.kind)) {
      if (documents) p.pending_doc.anchor = t.start;
      return t;
    }
    if (t.kind == TokenKind::CompilerDirective) {
      check_directive_at_cursor(p, t);
      // Kept before it runs: an include parks it with the includer's trivia.
      keep_trivia(p, t);
      run_directive(p, t);
      t = next_significant(p);
      continue;
    }
    keep_trivia(p, t);
    if (!p.active) pass_disabled_text(p);
    t = next_significant(p);
  }
}

[[gnu::always_inline]] inline ParserToken next_token(Parser& p) {
  ParserToken t = next_raw(p, !p.tree);
  // Most tokens need nothing more; handed back at once they stay in registers.
  if (plain_token(p, t.kind)) return t;
  return advance_from(p, classify(p, t));
}

[[gnu::always_inline]] inline ParserToken common_token(const Parser& p, lexer::detail::CommonToken c) {
  return make_token(p.base, c.offset, c.length, c.token);
}

// next_token without a tree in active text, where scan_common found no
// token: the token it stopped at, past the blanks.
[[gnu::noinline]] ParserToken next_uncommon(Parser& p) {
  ParserToken t = next_raw(p, false);
  if (plain_token(p, t.kind)) return t;
  return advance_from(p, classify(p, t));
}

// next_token with a tree or in text that is not active.
[[gnu::noinline]] ParserToken next_other(Parser& p) { return next_token(p); }

// Past `current`, which must not be the code-insight token.
void leave_current(const Parser& p) {
  if (at(p, TokenKind::Kibitz)) kibitz_unwind(p.cursor);
}

[[gnu::noinline]] void bump_uncommon(Parser& p) {
  leave_current(p);
  p.current = next_uncommon(p);
}
[[gnu::noinline]] void bump_inactive(Parser& p) {
  leave_current(p);
  p.current = next_other(p);
}

void bump_into_tree(Parser& p);

// The look-ahead becomes the current token. peek_token stores it as the two
// 8-byte halves it is returned in; read as one 16-byte record it would wait
// for both stores to land instead of taking their data forwarded, so each
// half is read as it was written and the two are joined in registers.
[[gnu::always_inline]] inline void take_peeked(Parser& p) {
  static_assert(sizeof(ParserToken) == 16 && std::is_trivially_copyable_v<ParserToken>);
  const char* from = reinterpret_cast<const char*>(&p.peeked);
  std::uint64_t lo;
  std::uint64_t hi;
  std::memcpy(&lo, from, 8);
  std::memcpy(&hi, from + 8, 8);
#if defined(__SSE2__)
  const __m128i v = _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<long long>(lo)),
                                       _mm_cvtsi64_si128(static_cast<long long>(hi)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&p.current), v);
#else
  std::memcpy(reinterpret_cast<char*>(&p.current), &lo, 8);
  std::memcpy(reinterpret_cast<char*>(&p.current) + 8, &hi, 8);
#endif
  p.peeked.kind = kNoToken;
}

}  // namespace

// Without a tree the common tokens of active text are read with no call:
// the calls that other tokens need are tail calls, so the common ones pay for
// no stack frame.
ParserToken advance_token(Parser& p) {
  if (p.tree || !p.active) return next_other(p);
  const lexer::detail::CommonToken c = lexer::detail::scan_common(p.lexer);
  if (c.token) return common_token(p, c);
  return next_uncommon(p);
}

// The code-insight token is checked for off the common path: it is read at
// the range end, where the lexer stays while it is `current`, so
// scan_common finds no token after it.
void bump(Parser& p) {
  if (p.tree) {
    bump_into_tree(p);
  } else if (p.peeked.kind != kNoToken) {
    leave_current(p);
    take_peeked(p);
  } else if (!p.active) {
    bump_inactive(p);
  } else {
    const lexer::detail::CommonToken c = lexer::detail::scan_common(p.lexer);
    if (c.token) {
      p.current = common_token(p, c);
    } else {
      bump_uncommon(p);
    }
  }
}

namespace {

[[gnu::noinline]] void bump_into_tree(Parser& p) {
  leave_current(p);
  syntax::TreeBuilder& tree = *p.tree;
  std::size_t before = p.trivia.size() - p.peeked_trivia;
  for (std::size_t i = 0; i < before; ++i) {
    const TriviaRecord& r = p.trivia[i];
    tree.add_token(r.kind, r.payload, r.start, r.length);
  }
  p.trivia.erase(p.trivia.begin(), p.trivia.begin() + static_cast<std::ptrdiff_t>(before));
  p.peeked_trivia = 0;
  tree.add_token(p.current.kind, p.current.payload, p.current.start, p.current.length);
  if (p.peeked.kind != kNoToken) {
    take_peeked(p);
  } else {
    p.current = advance_token(p);
  }
  // Trivia on the rest of the consumed token's line belong to it.
  std::size_t n = 0;
  while (n < p.trivia.size()) {
    const TriviaRecord& r = p.trivia[n++];
    tree.add_token(r.kind, r.payload, r.start, r.length);
    if (r.kind == TokenKind::EndOfLine) break;
  }
  p.trivia.erase(p.trivia.begin(), p.trivia.begin() + static_cast<std::ptrdiff_t>(n));
}

// peek_token in text that is not active or with a tree.
[[gnu::noinline]] const ParserToken& peek_other(Parser& p) {
  if (!p.tree) {
    // Only a tree keeps trivia: without one the look-ahead has none.
    p.peeked = advance_token(p);
  } else {
    std::size_t before = p.trivia.size();
    p.peeked = advance_token(p);
    p.peeked_trivia = static_cast<std::uint32_t>(p.trivia.size() - before);
  }
  return p.peeked;
}

// peek_token where scan_common found no token.
[[gnu::noinline]] const ParserToken& peek_uncommon(Parser& p) {
  p.peeked = next_uncommon(p);
  return p.peeked;
}

}  // namespace

// As bump, the common tokens of active text without a tree are read with
// no call, and the rest by a tail call.
const ParserToken& peek_token(Parser& p) {
  if (p.peeked.kind != kNoToken) return p.peeked;
  if (p.tree || !p.active) return peek_other(p);
  const lexer::detail::CommonToken c = lexer::detail::scan_common(p.lexer);
  if (!c.token) return peek_uncommon(p);
  p.peeked = common_token(p, c);
  return p.peeked;
}

std::string_view mapped_token_text(Parser& p, const ParserToken& t) {
  return sema::token_text(p.sema, t.start, t.length);
}

void widen_past_cursor(Parser& p) {
  // A directive's body ends at the cut: the text behind it is not the body's.
  if (!at(p, TokenKind::Kibitz) || p.lex_mode == lexer::LexMode::DirectiveBody) return;
  if (p.peeked.kind != kNoToken) {
    p.trivia.resize(p.trivia.size() - p.peeked_trivia);
    p.peeked.kind = kNoToken;
    p.peeked_trivia = 0;
  }
  p.lexer.set_range(p.current.offset, p.lexer.text_len());
  p.current = advance_token(p);
}

TokenKind kind_past_cursor(Parser& p, const ParserToken& next) {
  if (next.start.value != p.current.start.value + p.current.length || !read_from_lexer_text(p, next)) {
    return next.kind;
  }
  lexer::Lexer ahead = p.lexer;
  ahead.set_range(next.offset, ahead.text_len());
  while (std::optional<lexer::Token> t = lexer::next_raw_token(ahead, lexer::LexMode::Normal)) {
    if (static_cast<std::uint8_t>(t->kind) >= static_cast<std::uint8_t>(TokenKind::Comma)) return t->kind;
  }
  return TokenKind::EndOfFile;
}

}  // namespace parser
