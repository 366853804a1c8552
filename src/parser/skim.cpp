#include "parser/skim.h"

namespace parser {
namespace {

SkimCheckpoint checkpoint_of(const Parser& p) {
  return SkimCheckpoint{
      .lexer = p.lexer,
      .lex_mode = p.lex_mode,
      .base = p.base,
      .file = p.file,
      .current = p.current,
      .peeked = p.peeked,
      .peeked_trivia = p.peeked_trivia,
      .pending_doc = p.pending_doc,
      .trivia = p.trivia,
      .tree_size = p.tree ? p.tree->checkpoint() : 0,
      .directives = std::nullopt,
      .held = {},
  };
}

void restore(Parser& p, SkimCheckpoint& s) {
  p.lexer = s.lexer;
  p.lex_mode = s.lex_mode;
  p.base = s.base;
  p.file = s.file;
  p.current = s.current;
  p.peeked = s.peeked;
  p.peeked_trivia = s.peeked_trivia;
  p.pending_doc = s.pending_doc;
  p.trivia = std::move(s.trivia);
  if (p.tree) p.tree->truncate(s.tree_size);
  if (!s.directives) return;
  DirectiveCheckpoint& d = *s.directives;
  p.conditionals = std::move(d.conditionals);
  p.active = d.active;
  p.defined = std::move(d.defined);
  p.sema.options = std::move(d.options);
  p.option_stack = std::move(d.option_stack);
  p.includes = std::move(d.includes);
  p.sema.source_map = std::move(d.source_map);
}

// The depth rule's effect on one token that is not the cursor nor the end of
// the range. True at the "end" that closes the first level.
bool count_depth(TokenKind k, TokenKind prev, std::uint32_t& depth, lexer::LexMode& mode) {
  if (prev == TokenKind::Dot) return false;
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

bool is_trivia(TokenKind k) { return static_cast<std::uint8_t>(k) < 8; }

// Passes the tokens after `current` with the raw scanner alone while `take`
// accepts each significant one: a directive, a documentation comment, a token
// `take` refuses and the range end are left to the token pump, which then
// reads them as it would have. Only in normal lexing, with nothing peeked and
// no tree to receive trivia.
template <std::uint32_t (*Scan)(lexer::Lexer&), class Take>
void pass_raw(Parser& p, Take take) {
  if (p.tree || p.peeked.kind != kNoToken || p.lex_mode != lexer::LexMode::Normal || !p.active) return;
  lexer::Lexer& lx = p.lexer;
  while (!lx.at_end()) {
    lexer::Lexer::Position before = lx.position();
    auto k = static_cast<TokenKind>(Scan(lx) & 0xFF);
    bool pump = k == TokenKind::CompilerDirective || k == TokenKind::DocComment;
    if (pump || (!is_trivia(k) && !take(k))) {
      lx.set_range(before.cursor, before.end);
      return;
    }
  }
}

std::uint32_t scan_normal(lexer::Lexer& lx) { return lexer::detail::scan_token(lx, lexer::LexMode::Normal); }

// The raw pass inside a block, which only tells the depth words from other
// words: up to "asm" or the "end" that closes the first level.
void pass_plain_tokens(Parser& p, std::uint32_t& depth, TokenKind& prev) {
  pass_raw<lexer::detail::scan_depth_token>(p, [&](TokenKind k) {
    if (prev != TokenKind::Dot && (k == TokenKind::Asm || (k == TokenKind::End && depth == 1))) return false;
    lexer::LexMode mode = lexer::LexMode::Normal;
    count_depth(k, prev, depth, mode);
    if (k == TokenKind::Semicolon && prev != TokenKind::Dot) check_cancelled(p);
    prev = k;
    return true;
  });
}

// The depth rule: "begin", "case", "record" and "try" open a level, "asm"
// opens one read in assembler mode, "end" closes one; a word right after "."
// is a name and counts for nothing. True at the "end" that closes the first
// level, which is consumed.
bool pass_block(Parser& p) {
  std::uint32_t depth = 0;
  TokenKind prev = TokenKind::Semicolon;
  while (true) {
    TokenKind k = p.current.kind;
    if (k == TokenKind::Kibitz || k == TokenKind::EndOfFile) return false;
    if (count_depth(k, prev, depth, p.lex_mode)) {
      bump(p);
      return true;
    }
    if (k == TokenKind::Semicolon && prev != TokenKind::Dot) check_cancelled(p);
    prev = k;
    if (depth > 0) pass_plain_tokens(p, depth, prev);
    bump(p);
  }
}

// Clears the parser's pointer to a checkpoint on every way out.
struct SkimScope {
  Parser& p;
  ~SkimScope() { p.skim = nullptr; }
};

}  // namespace

void note_skim_change(Parser& p) {
  if (!p.skim || p.skim->directives) return;
  p.skim->directives.emplace(DirectiveCheckpoint{
      .conditionals = p.conditionals,
      .active = p.active,
      .defined = p.defined,
      .options = p.sema.options,
      .option_stack = p.option_stack,
      .includes = p.includes,
      .source_map = p.sema.source_map,
  });
}

void report_or_hold(Parser& p, source::SourcePos start, source::SourcePos end, const sema::DiagnosticMessage& message) {
  if (p.skim) p.skim->held.push_back({start, end, message});
  else sema::report(p.sema, start, end, message);
}

namespace {

// Tokens that may stand in the local declarations a skim passes: none opens
// a level of the depth rule, starts a routine or a structured type, or ends
// the routine before its body.
bool plain_local_token(TokenKind k) {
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

// The raw pass over local declarations: up to "begin" or a token that is
// not plain.
void pass_plain_locals(Parser& p) {
  pass_raw<scan_normal>(p, [&](TokenKind k) {
    if (k == TokenKind::Begin || !plain_local_token(k)) return false;
    if (k == TokenKind::Semicolon) check_cancelled(p);
    return true;
  });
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
    pass_plain_locals(p);
    bump(p);
    if (p.pending_doc.start != doc.start) return false;
  }
  return pass_block(p);
}

bool skim_with(Parser& p, bool (*pass)(Parser&)) {
  SkimCheckpoint s = checkpoint_of(p);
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

}  // namespace

bool skim_block(Parser& p) { return skim_with(p, pass_block); }

bool skim_routine_rest(Parser& p) { return p.cursor.active() && !p.tree && skim_with(p, pass_routine_rest); }

}  // namespace parser
