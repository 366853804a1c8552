#include "parser/skip.h"

#include <vector>

namespace parser {
namespace {

enum class Opener : std::uint8_t { Block, Asm, Case, Try, Record };

bool is_section_keyword(TokenKind k) {
  return k == TokenKind::Implementation || k == TokenKind::Initialization || k == TokenKind::Finalization;
}

// Significant raw tokens from the end of `current`, for look-ahead that the
// pump must not see.
class RawScanner {
 public:
  explicit RawScanner(const Parser& p) : lexer_(p.lexer.text()) {
    lexer_.set_range(lexer_reads_current(p) ? p.current.offset + p.current.length : p.peeked.offset,
                     p.lexer.position().end);
  }
  // EndOfFile at the range end.
  TokenKind next(lexer::LexMode mode = lexer::LexMode::Normal) {
    while (auto t = lexer::next_raw_token(lexer_, mode)) {
      if (static_cast<std::uint8_t>(t->kind) >= 8) return t->kind;
    }
    return TokenKind::EndOfFile;
  }

 private:
  lexer::Lexer lexer_;
};

// Whether a "class" or "interface" after "=" has a body: not when ";" or "of"
// follows, nor when a parenthesised heritage list is followed by ";".
bool type_has_body(const Parser& p) {
  RawScanner s(p);
  TokenKind k = s.next();
  // "abstract", "sealed", "helper".
  while (k == TokenKind::Directive) k = s.next();
  if (k == TokenKind::Semicolon || k == TokenKind::Of) return false;
  if (k != TokenKind::OpenParen) return true;
  int parens = 1;
  while (parens > 0) {
    k = s.next();
    if (k == TokenKind::EndOfFile) return false;
    if (k == TokenKind::OpenParen) ++parens;
    if (k == TokenKind::CloseParen) --parens;
  }
  return s.next() != TokenKind::Semicolon;
}

// Whether "record" opens a body: not as a generic constraint ("<T: record>").
bool record_has_body(const Parser& p) {
  TokenKind k = RawScanner(p).next();
  return k != TokenKind::GreaterThan && k != TokenKind::Comma && k != TokenKind::Semicolon;
}

// Whether the begin/asm block at `current` is followed by "." after its end.
bool is_final_block(const Parser& p) {
  RawScanner s(p);
  std::uint32_t depth = 1;
  bool in_asm = at(p, TokenKind::Asm);
  while (depth > 0) {
    TokenKind k = s.next(in_asm ? lexer::LexMode::Assembler : lexer::LexMode::Normal);
    switch (k) {
      case TokenKind::EndOfFile: return true;
      case TokenKind::End:
        --depth;
        in_asm = false;
        break;
      case TokenKind::Begin:
      case TokenKind::Try:
      case TokenKind::Case:
        if (!in_asm) ++depth;
        break;
      case TokenKind::Asm:
        if (!in_asm) ++depth;
        in_asm = true;
        break;
      default:
        if (!in_asm && is_section_keyword(k)) return true;
        break;
    }
  }
  return s.next() == TokenKind::Dot;
}

class Skipper {
 public:
  explicit Skipper(Parser& p, TokenKind prev = TokenKind::Semicolon) : p_(p), prev_(prev) {}
  ~Skipper() {
    while (!stack_.empty()) pop();
    p_.lex_mode = lexer::LexMode::Normal;
  }

  std::size_t depth() const { return stack_.size(); }
  bool in_asm() const { return !stack_.empty() && stack_.back().opener == Opener::Asm; }

  // Consumes `current`, keeping the depth.
  void step() {
    TokenKind k = p_.current.kind;
    if (k == TokenKind::End) {
      if (!stack_.empty()) pop();
    } else if (!in_asm()) {
      if (auto opener = opens(k)) push(*opener);
    }
    // Assembler text lexes in its own mode from the token after "asm" to "end".
    p_.lex_mode = in_asm() ? lexer::LexMode::Assembler : lexer::LexMode::Normal;
    if (stack_.empty() && k == TokenKind::Semicolon) check_cancelled(p_);
    prev_ = k;
    bump(p_);
  }

 private:
  struct Level {
    Opener opener;
    bool counted;
  };

  std::optional<Opener> opens(TokenKind k) const {
    // "=" (or ">=" after a generic parameter list) starts a type.
    bool type_position = prev_ == TokenKind::Equal || prev_ == TokenKind::GreaterThanOrEqual ||
                         prev_ == TokenKind::Packed;
    bool in_record = !stack_.empty() && stack_.back().opener == Opener::Record;
    switch (k) {
      case TokenKind::Begin: return Opener::Block;
      case TokenKind::Asm: return Opener::Asm;
      case TokenKind::Try: return Opener::Try;
      case TokenKind::Case: return in_record ? std::nullopt : std::optional(Opener::Case);
      case TokenKind::Record: return record_has_body(p_) ? std::optional(Opener::Record) : std::nullopt;
      case TokenKind::Object:
        return prev_ == TokenKind::Of ? std::nullopt : std::optional(Opener::Record);
      case TokenKind::Class:
      case TokenKind::Interface:
      case TokenKind::DispInterface:
        return type_position && type_has_body(p_) ? std::optional(Opener::Record) : std::nullopt;
      default: return std::nullopt;
    }
  }

  void push(Opener opener) { stack_.push_back({opener, enter_nesting(p_)}); }
  void pop() {
    if (stack_.back().counted) leave_nesting(p_);
    stack_.pop_back();
  }

  Parser& p_;
  std::vector<Level> stack_;
  TokenKind prev_;
};

}  // namespace

void skip_declaration_sections(Parser& p, sema::KibitzSite site) {
  Skipper s(p);
  bool first = true;
  while (true) {
    TokenKind k = p.current.kind;
    if (k == TokenKind::EndOfFile || (is_section_keyword(k) && !s.in_asm())) return;
    if (s.depth() == 0) {
      if (k == TokenKind::End) return;
      if ((k == TokenKind::Begin || k == TokenKind::Asm) && is_final_block(p)) return;
    }
    // What the context goes on with, reported once at the first token passed
    // over: not where an error was just reported, nor at a block that is
    // not the last (its own end is judged later).
    if (first && k != TokenKind::Kibitz && p.last_report != p.current.start) {
      TokenKind expected = site == sema::KibitzSite::Interface      ? TokenKind::Implementation
                           : site == sema::KibitzSite::ProgramBlock ? TokenKind::Begin
                                                                    : TokenKind::End;
      if (k != expected) report_expected(p, sema::expected_token(expected));
    }
    first = false;
    s.step();
  }
}

void skip_statements(Parser& p) {
  Skipper s(p);
  while (true) {
    TokenKind k = p.current.kind;
    if (k == TokenKind::EndOfFile || (is_section_keyword(k) && !s.in_asm())) return;
    if (s.depth() == 0 && k == TokenKind::End) return;
    s.step();
  }
}

void skip_block(Parser& p) {
  Skipper s(p);
  s.step();
  while (s.depth() > 0 && !at(p, TokenKind::EndOfFile) && (s.in_asm() || !is_section_keyword(p.current.kind))) {
    s.step();
  }
}

TokenKind token_after_type_args(const Parser& p) {
  RawScanner s(p);
  std::uint32_t depth = 1;
  while (depth > 0) {
    TokenKind k = s.next();
    if (k == TokenKind::EndOfFile || k == TokenKind::Semicolon) return k;
    if (k == TokenKind::LessThan) ++depth;
    if (k == TokenKind::GreaterThan) --depth;
  }
  return s.next();
}

void skip_until(Parser& p, bool (*stop)(const Parser&), bool after_equal) {
  Skipper s(p, after_equal ? TokenKind::Equal : TokenKind::Colon);
  std::uint32_t groups = 0;
  while (true) {
    TokenKind k = p.current.kind;
    if (k == TokenKind::EndOfFile || k == TokenKind::Kibitz || (is_section_keyword(k) && !s.in_asm())) return;
    if (s.depth() == 0 && groups == 0 && stop(p)) return;
    if (s.depth() == 0 && k == TokenKind::End) return;
    if (k == TokenKind::OpenParen || k == TokenKind::OpenBracket) ++groups;
    if ((k == TokenKind::CloseParen || k == TokenKind::CloseBracket) && groups > 0) --groups;
    s.step();
  }
}

}  // namespace parser
