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
    bool in_asm = p.lex_mode == lexer::LexMode::Assembler;
    if (prev != TokenKind::Dot) {
      switch (k) {
        case TokenKind::End:
          p.lex_mode = lexer::LexMode::Normal;
          if (--depth == 0) {
            bump(p);
            return true;
          }
          break;
        case TokenKind::Begin:
        case TokenKind::Case:
        case TokenKind::Record:
        case TokenKind::Try:
          if (!in_asm) ++depth;
          break;
        case TokenKind::Asm:
          if (!in_asm) {
            ++depth;
            p.lex_mode = lexer::LexMode::Assembler;
          }
          break;
        case TokenKind::Semicolon: check_cancelled(p); break;
        default: break;
      }
    }
    prev = k;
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

bool skim_block(Parser& p) {
  SkimCheckpoint s = checkpoint_of(p);
  bool passed = false;
  {
    SkimScope scope{p};
    p.skim = &s;
    passed = pass_block(p);
  }
  if (!passed) {
    restore(p, s);
    return false;
  }
  for (const HeldDiagnostic& d : s.held) sema::report(p.sema, d.start, d.end, d.message);
  return true;
}

}  // namespace parser
