#include "parser/exprs.h"

#include <span>

#include "parser/routines.h"
#include "parser/statements.h"
#include "parser/type_names.h"
#include "sema/lookup.h"
#include "sema/main_file.h"
#include "utils/log.h"

namespace parser {
namespace {

using sema::expr::Operand;
using syntax::NodeKind;
using types::ops::BinaryOp;
using types::ops::UnaryOp;

constexpr std::uint8_t kConstantExpr = 1;
constexpr std::uint8_t kDirectiveExpr = 2;

// A tree-building parse types only constant and directive expressions.
bool typing(const Parser& p) {
  if (!p.tree) return true;
  return p.sema.code_insight.completion_kind == sema::CompletionContext::expr(sema::ExprKind::Constant) ||
         p.lex_mode == lexer::LexMode::DirectiveBody;
}

std::uint32_t tree_index(const Parser& p) { return p.tree ? p.tree->checkpoint() : Checkpoint::kNoTree; }

// within_node for a node of `kind` around the entries from `start` on (a
// node already closed) and what `read` reads after them.
template <class Read>
[[gnu::always_inline]] inline void around_node(Parser& p, std::uint32_t start, NodeKind kind, Read&& read) {
  if (p.tree) p.tree->start_node_at(start, kind);
  read();
  if (p.tree) p.tree->finish_node();
}

// The arguments read since `base`, dropped when the guard ends.
class OperandFrame {
 public:
  explicit OperandFrame(Parser& p) : p_(p), base_(p.operands.size()) {}
  ~OperandFrame() { p_.operands.resize(base_); }
  OperandFrame(const OperandFrame&) = delete;
  OperandFrame& operator=(const OperandFrame&) = delete;
  std::span<const Operand> items() const {
    return std::span<const Operand>(p_.operands).subspan(base_);
  }

 private:
  Parser& p_;
  std::size_t base_;
};

// Past the nesting bound the rest of the operand is passed over without
// recursion: up to the token at its own bracket depth that ends it.
ExprResult skip_too_deep(Parser& p) {
  ExprResult out{{}, tree_index(p)};
  Checkpoint node = open_node(p, NodeKind::MissingExpression);
  std::uint32_t depth = 0;
  while (true) {
    TokenKind k = p.current.kind;
    if (k == TokenKind::EndOfFile || k == TokenKind::Kibitz || k == TokenKind::EndOfDirective) break;
    if (k == TokenKind::OpenParen || k == TokenKind::OpenBracket) {
      ++depth;
    } else if (k == TokenKind::CloseParen || k == TokenKind::CloseBracket) {
      if (depth == 0) break;
      --depth;
    } else if (depth == 0) {
      switch (k) {
        case TokenKind::Semicolon:
        case TokenKind::Comma:
        case TokenKind::Colon:
        case TokenKind::DotDot:
        case TokenKind::Assign:
        case TokenKind::Then:
        case TokenKind::Else:
        case TokenKind::Do:
        case TokenKind::Of:
        case TokenKind::To:
        case TokenKind::DownTo:
        case TokenKind::End: close_node(p, node); return out;
        default: break;
      }
    }
    bump(p);
  }
  close_node(p, node);
  return out;
}

Operand parse_argument(Parser& p, std::uint32_t index) {
  cut_at_statement_line(p, true);
  if (!cut_here(p) && is_ident_like(p.current.kind) && peek_token(p).kind == TokenKind::Assign) {
    bump(p);
    bump(p);
  }
  completion_stop_at(p, sema::CompletionContext::of(sema::CompletionTag::Argument, static_cast<std::uint8_t>(index)));
  Operand arg = parse_expression(p, 0).operand;
  // The width and decimals of Write and Str arguments.
  for (int extra = 0; extra < 2 && at(p, TokenKind::Colon); ++extra) {
    bump(p);
    parse_expression(p, 0);
  }
  return arg;
}

// Appends the arguments to the parser's operand stack.
void parse_argument_list(Parser& p, TokenKind separator, TokenKind terminator) {
  std::uint32_t index = 0;
  while (true) {
    check_cancelled(p);
    if (at(p, terminator)) return;
    Operand arg = parse_argument(p, index++);
    p.operands.push_back(std::move(arg));
    if (!at(p, separator)) return;
    bump(p);
  }
}

// The arguments between `open` and `close`, in a node of `kind`.
void parse_bracketed_arguments(Parser& p, NodeKind kind, TokenKind open, TokenKind close) {
  within_node(p, kind, [&](std::uint32_t) {
    expect_token(p, open);
    parse_argument_list(p, TokenKind::Comma, close);
    expect_token(p, close);
  });
}

ExprResult parse_literal(Parser& p) {
  ExprResult out{{}, tree_index(p)};
  within_node(p, NodeKind::Literal, [&](std::uint32_t) {
    sema::literals::LiteralKind kind = sema::literals::LiteralKind::Nil;
    switch (p.current.kind) {
      case TokenKind::IntegerLiteral: kind = sema::literals::LiteralKind::Integer; break;
      case TokenKind::FloatLiteral: kind = sema::literals::LiteralKind::Float; break;
      case TokenKind::StringLiteral: kind = sema::literals::LiteralKind::String; break;
      default: break;
    }
    source::SourcePos position = p.current.start;
    std::uint32_t length = p.current.length;
    bump(p);
    if (typing(p)) out.operand = sema::expr::literal_operand(p.sema, kind, position, length);
  });
  return out;
}

// "^" in an operand position starts a control-character literal ("^M").
ExprResult parse_control_char_literal(Parser& p) {
  // A "^" that ends its text (the look-ahead lies in another) starts no literal.
  if (lexer_reads_current(p)) {
    if (p.peeked.kind != kNoToken) {
      p.trivia.resize(p.trivia.size() - p.peeked_trivia);
      p.peeked.kind = kNoToken;
      p.peeked_trivia = 0;
    }
    p.lexer.set_range(p.current.offset, p.lexer.position().end);
    lexer::LexMode saved = p.lex_mode;
    p.lex_mode = lexer::LexMode::ControlCharacter;
    p.current = advance_token(p);
    p.lex_mode = saved;
  }
  if (!at(p, TokenKind::StringLiteral)) {
    ExprResult out{{}, tree_index(p)};
    Checkpoint node = open_node(p, NodeKind::MissingExpression);
    report_expected(p, sema::ExpectedItem::Expression);
    close_node(p, node);
    return out;
  }
  return parse_literal(p);
}

ExprResult parse_paren_expression(Parser& p) {
  ExprResult out{{}, tree_index(p)};
  within_node(p, NodeKind::ParenthesizedExpression, [&](std::uint32_t) {
    expect_token(p, TokenKind::OpenParen);
    cut_at_statement_line(p, true);
    out.operand = parse_expression(p, 0).operand;
    expect_token(p, TokenKind::CloseParen);
  });
  return out;
}

ExprResult parse_set_constructor(Parser& p) {
  ExprResult out{{}, tree_index(p)};
  Checkpoint node = open_node(p, NodeKind::SetConstructor);
  expect_token(p, TokenKind::OpenBracket);
  OperandFrame elements(p);
  while (true) {
    check_cancelled(p);
    if (at(p, TokenKind::CloseBracket)) {
      bump(p);
      break;
    }
    cut_at_statement_line(p, true);
    Operand low = parse_expression(p, 0).operand;
    p.operands.push_back(std::move(low));
    if (at(p, TokenKind::DotDot)) {
      bump(p);
      Operand high = parse_expression(p, 0).operand;
      p.operands.push_back(std::move(high));
    }
    if (at(p, TokenKind::Comma)) {
      bump(p);
      continue;
    }
    if (at(p, TokenKind::CloseBracket)) {
      bump(p);
      break;
    }
    if (at(p, TokenKind::Kibitz)) kibitz_unwind(p.cursor);
    report_expected(p, sema::expected_token(TokenKind::CloseBracket));
    break;
  }
  if (typing(p)) out.operand = sema::expr::set_constructor_operand(p.sema, elements.items());
  close_node(p, node);
  return out;
}

// A keyword of an if-expression; at the cursor a completion run stops with it.
void expect_keyword(Parser& p, TokenKind keyword) {
  if (at(p, TokenKind::Kibitz)) {
    if (p.cursor.completion()) stop_with_token(p, keyword);
    kibitz_unwind(p.cursor);
  }
  expect_token(p, keyword);
}

ExprResult parse_if_expression(Parser& p) {
  ExprResult out{{}, tree_index(p)};
  Checkpoint node = open_node(p, NodeKind::IfExpression);
  expect_token(p, TokenKind::If);
  Operand condition = parse_expression(p, 1).operand;
  expect_keyword(p, TokenKind::Then);
  Operand then_value = parse_expression(p, 1).operand;
  expect_keyword(p, TokenKind::Else);
  Operand else_value = parse_expression(p, 1).operand;
  if (typing(p)) {
    out.operand = sema::expr::type_if_expression(p.sema, std::move(condition), std::move(then_value),
                                                 std::move(else_value));
  }
  close_node(p, node);
  return out;
}

// `inherited`: the name follows "inherited"; `keyword_at_cursor`: the cursor
// ends that keyword, and so stands for the name.
ExprResult parse_name_expression(Parser& p, const ExprResult* previous, bool member, bool inherited,
                                 bool keyword_at_cursor = false);
bool name_missing_after(Parser& p, const ParserToken& before);

}  // namespace

void stop_at_cursor_target(Parser& p, const Operand& operand) {
  if (!p.cursor.active()) return;
  if (at(p, TokenKind::Dot) && sema::main_file::is_namespace_prefix(p.sema.database(), operand.sym)) {
    p.namespace_at_cursor = true;
    return;
  }
  if (sema::expr::record_cursor_target(p.sema, operand, p.cursor.kibitz_mode()) &&
      p.cursor.kibitz_mode() != sema::KibitzMode::Hover) {
    kibitz_unwind(p.cursor);
  }
}

namespace {

ExprResult parse_inherited_expression(Parser& p) {
  ExprResult out{{}, tree_index(p)};
  Checkpoint node = open_node(p, NodeKind::InheritedExpression);
  const ParserToken keyword = p.current;
  source::SourcePos end{p.current.start.value + p.current.length};
  bump(p);
  bool at_cursor = at(p, TokenKind::Kibitz) && p.current.start == end;
  if (at_cursor) widen_past_cursor(p);
  // A bare "inherited" before the next line's statement keeps to itself.
  const bool bare = is_ident_like(p.current.kind) && name_missing_after(p, keyword);
  if (bare) CORVANE_LOG(Debug, "tessit_parser::statements", "bare inherited before offset {}", p.current.offset);
  if (is_ident_like(p.current.kind) && !bare) {
    // The keyword at the cursor designates what the name after it does.
    out.operand = parse_name_expression(p, nullptr, false, true, at_cursor).operand;
    at_cursor = false;
  } else if (typing(p)) {
    out.operand = sema::expr::inherited_operand(p.sema);
  }
  close_node(p, node);
  if (at_cursor) stop_at_cursor_target(p, out.operand);
  return out;
}

ExprResult parse_keyword_operand(Parser& p, bool is_string) {
  ExprResult out{{}, tree_index(p)};
  Checkpoint node = open_name_reference(p);
  bump(p);
  close_node(p, node);
  if (typing(p)) out.operand = is_string ? sema::expr::builtin_operand_a(p.sema) : sema::expr::builtin_operand_b(p.sema);
  return out;
}

ExprResult missing_expression(Parser& p) {
  // The cursor where an operand is missing is no error: the run stops there.
  if (at(p, TokenKind::Kibitz)) kibitz_unwind(p.cursor);
  ExprResult out{{}, tree_index(p)};
  Checkpoint node = open_node(p, NodeKind::MissingExpression);
  report_expected(p, sema::ExpectedItem::Expression);
  close_node(p, node);
  return out;
}

// The operand of a statement cut at `current`: missing, and not reported again.
[[gnu::noinline]] ExprResult operand_after_cut(Parser& p) {
  ExprResult out{{}, tree_index(p)};
  Checkpoint node = open_node(p, NodeKind::MissingExpression);
  close_node(p, node);
  return out;
}

// The column of `offset` in `text`, and that of the first token on its line.
std::uint32_t column_of(std::string_view text, std::uint32_t offset) {
  std::uint32_t line = offset;
  while (line > 0 && text[line - 1] != '\n') --line;
  return offset - line;
}
std::uint32_t indentation_of(std::string_view text, std::uint32_t offset) {
  std::uint32_t at = offset - column_of(text, offset);
  std::uint32_t first = at;
  while (first < offset && (text[first] == ' ' || text[first] == '\t')) ++first;
  return first - at;
}

// After "." or "inherited" (`before`), at a token on a later line: whether
// that token is no name of theirs. A reserved word there never is; a name is
// not when it starts a statement (or a label) no deeper than the first line
// of the statement being read, so that a member chain continued on indented
// lines stays whole.
bool name_missing_after(Parser& p, const ParserToken& before) {
  if (!p.in_statements || p.lex_mode != lexer::LexMode::Normal) return false;
  if (!read_from_lexer_text(p, before) || !line_end_before_current(p, before.offset + before.length)) return false;
  const std::string_view text = p.lexer.text();
  if (lexer::is_reserved_word(p.current.kind)) return true;
  if (!is_ident_like(p.current.kind)) return false;
  // The statement's first token, else `before`, gives the indentation.
  const bool statement_here = p.statement_start.value - p.statement_offset == p.base &&
                              p.statement_offset < p.current.offset;
  const std::uint32_t first = statement_here ? p.statement_offset : before.offset;
  return column_of(text, p.current.offset) <= indentation_of(text, first) && starts_statement(p, true);
}

bool in_local_scope(const Parser& p) {
  return !p.sema.scopes.empty() && std::holds_alternative<types::LocalScopeEntry>(p.sema.scopes.back());
}

// "procedure (...) begin ... end" or "function (...): T begin ... end": its
// body is read in a local scope of its own over the enclosing ones.
ExprResult parse_anonymous_method(Parser& p) {
  ExprResult out{{}, tree_index(p)};
  Checkpoint node = open_node(p, NodeKind::AnonymousMethod);
  types::RoutineKind kind = at(p, TokenKind::Function) ? types::RoutineKind::Function : types::RoutineKind::Procedure;
  bump(p);
  sema::decl::RoutineHeading heading = parse_heading_tail(p, HeadingKind::AnonymousMethod, sema::KibitzSite::LocalDecl, kind);
  types::Ty ty = sema::decl::declare_routine(p.sema, {}, heading);
  parse_routine_body(p, ty);
  if (typing(p)) out.operand = sema::expr::nil_operand(ty);
  close_node(p, node);
  return out;
}

// The operand of a prefix operator or a primary with its postfix chain;
// `chained` is false for the forms no postfix chain may follow.
ExprResult parse_primary(Parser& p, bool& chained) {
  chained = true;
  switch (p.current.kind) {
    case TokenKind::Ident:
    case TokenKind::EscapedIdent:
    case TokenKind::Directive: return parse_name_expression(p, nullptr, false, false);
    case TokenKind::OpenParen: return parse_paren_expression(p);
    case TokenKind::OpenBracket: return parse_set_constructor(p);
    case TokenKind::Caret: return parse_control_char_literal(p);
    case TokenKind::IntegerLiteral:
    case TokenKind::FloatLiteral:
    case TokenKind::StringLiteral:
    case TokenKind::Nil: return parse_literal(p);
    case TokenKind::String: return parse_keyword_operand(p, true);
    case TokenKind::File: return parse_keyword_operand(p, false);
    case TokenKind::If: chained = false; return parse_if_expression(p);
    case TokenKind::Inherited: return parse_inherited_expression(p);
    case TokenKind::Function:
    case TokenKind::Procedure:
      // A heading on its own line is no anonymous method: the blocks end there.
      if (!in_local_scope(p) || ends_open_blocks(p)) return missing_expression(p);
      chained = false;
      return parse_anonymous_method(p);
    default: return missing_expression(p);
  }
}

// The tokens extend_postfix_chain reads a step at.
bool starts_postfix_step(TokenKind k) {
  return k == TokenKind::OpenParen || k == TokenKind::OpenBracket || k == TokenKind::Dot || k == TokenKind::Caret;
}

// A primary with the postfix chain that may follow it; the operand is handed
// to the chain only when a step follows.
ExprResult parse_chained_primary(Parser& p) {
  bool chained = true;
  ExprResult operand = parse_primary(p, chained);
  if (chained && starts_postfix_step(p.current.kind)) extend_postfix_chain(p, operand);
  return operand;
}

ExprResult parse_unary_expression(Parser& p, UnaryOp unary) {
  ExprResult out{{}, tree_index(p)};
  within_node(p, NodeKind::UnaryExpression, [&](std::uint32_t) {
    bump(p);
    const std::uint32_t outer_address = p.address_operand;
    if (unary == UnaryOp::AddressOf) p.address_operand = p.nesting + 1;
    Operand inner = parse_expression(p, types::ops::kPrefixOperandPower).operand;
    p.address_operand = outer_address;
    if (typing(p)) out.operand = sema::expr::type_unary(p.sema, unary, std::move(inner));
  });
  return out;
}

// Look-ahead over a copy of the lexer: the rest of a type-argument list
// after its "<". Items are names (or "string", "file"), each with an
// optional nested list and "." steps. A name or a value after the list's
// ">" on the same line is the right operand of a comparison:
// "F(A < B, C > D)"; on the next line it starts the next statement.
class TypeArgsAhead {
 public:
  explicit TypeArgsAhead(lexer::Lexer lexer) : lexer_(lexer) {}
  TokenKind next(lexer::LexMode mode = lexer::LexMode::Normal) {
    line_end_ = false;
    while (true) {
      std::optional<lexer::Token> t = lexer::next_raw_token(lexer_, mode);
      if (!t) return TokenKind::EndOfFile;
      if (static_cast<std::uint8_t>(t->kind) >= static_cast<std::uint8_t>(TokenKind::Comma)) return t->kind;
      line_end_ = line_end_ || t->kind == TokenKind::EndOfLine;
    }
  }
  bool list(std::uint32_t depth) {
    if (depth > kMaxDepth) return false;
    while (true) {
      TokenKind t = next();
      if (!is_ident_like(t) && t != TokenKind::String && t != TokenKind::File) return false;
      t = next();
      if (t == TokenKind::LessThan) {
        if (!list(depth + 1)) return false;
        t = next();
      }
      while (t == TokenKind::Dot) {
        if (next() == TokenKind::EndOfFile) return false;
        t = next();
        if (t == TokenKind::LessThan) {
          if (!list(depth + 1)) return false;
          t = next();
        }
      }
      if (t == TokenKind::GreaterThan) return depth > 0 || !starts_value(next()) || line_end_;
      if (t != TokenKind::Comma) return false;
    }
  }

 private:
  static bool starts_value(TokenKind k) {
    switch (k) {
      case TokenKind::Ident:
      case TokenKind::EscapedIdent:
      case TokenKind::Directive:
      case TokenKind::IntegerLiteral:
      case TokenKind::FloatLiteral:
      case TokenKind::StringLiteral:
      case TokenKind::Nil:
      case TokenKind::At: return true;
      default: return false;
    }
  }
  static constexpr std::uint32_t kMaxDepth = 64;
  lexer::Lexer lexer_;
  // A line end came before the token `next` gave last.
  bool line_end_ = false;
};

// At "<" after a name: whether a type-argument list follows (nothing consumed).
bool type_arguments_follow(const Parser& p) {
  lexer::Lexer copy = p.lexer;
  if (!lexer_reads_current(p)) {
    // `current` is the "<"; the list starts at the look-ahead.
    if (!at(p, TokenKind::LessThan)) return false;
    copy.set_range(p.peeked.offset, lookahead_end(p));
    return TypeArgsAhead(copy).list(0);
  }
  copy.set_range(p.current.offset, lookahead_end(p));
  TypeArgsAhead ahead(copy);
  if (ahead.next(p.lex_mode) != TokenKind::LessThan) return false;
  return ahead.list(0);
}

// `member`: the name ends the member-access node its caller opened. The
// name's node is opened and closed by hand, as within_node does, for its
// Ident must be built in this frame.
ExprResult parse_name_expression(Parser& p, const ExprResult* previous, bool member, bool inherited,
                                 bool keyword_at_cursor) {
  ExprResult out{{}, previous ? previous->start : tree_index(p)};
  std::uint32_t name_start = tree_index(p);
  if (p.tree) p.tree->start_node(NodeKind::None);
  Ident id = parse_ident(p, previous ? IdentMode::AnyWord : IdentMode::Plain);
  if (id.kibitz && id.ok()) widen_past_cursor(p);
  const bool at_cursor = (id.kibitz || keyword_at_cursor) && id.ok();
  types::TypeArgs type_args;
  bool generic = id.ok() && at(p, TokenKind::LessThan) && type_arguments_follow(p);
  if (generic) type_args = parse_type_args(p);
  if (p.tree) {
    p.tree->set_node_kind(name_start, generic ? NodeKind::GenericName : NodeKind::Name);
    p.tree->finish_node();
    if (member) p.tree->finish_node();
  }
  if (typing(p) && id.ok()) {
    sema::expr::NameStep step;
    step.ident = id.value_text.view();
    step.type_args = type_args;
    step.at_cursor = at_cursor;
    step.directive = p.expr_context == kDirectiveExpr;
    step.constant = p.expr_context == kConstantExpr;
    step.inherited = inherited;
    step.full_search = p.cursor.active() || p.cursor.postfix != 0;
    std::optional<Operand> found =
        sema::expr::type_postfix(p.sema, previous ? &previous->operand : nullptr, step);
    if (found) out.operand = std::move(*found);
  }
  if (at(p, TokenKind::OpenParen)) {
    extend_call_suffix(p, out);
  } else if (typing(p) && (out.operand.callable || sema::expr::is_constructor_call(p.sema, out.operand))) {
    out.operand = sema::expr::type_call(p.sema, std::move(out.operand));
  }
  if (at_cursor && at(p, TokenKind::OpenBracket) && typing(p) &&
      sema::expr::names_indexed_property(p.sema, out.operand)) {
    // An indexed property at the cursor is the one its index picks: the
    // index is read before the target is.
    Operand target;
    around_node(p, out.start, NodeKind::IndexExpression, [&] {
      OperandFrame args(p);
      parse_bracketed_arguments(p, NodeKind::IndexArguments, TokenKind::OpenBracket, TokenKind::CloseBracket);
      target = sema::expr::indexed_property_named(p.sema, out.operand, args.items());
      out.operand = sema::expr::type_index(p.sema, std::move(out.operand), args.items());
    });
    stop_at_cursor_target(p, target);
  } else if (at_cursor) {
    stop_at_cursor_target(p, out.operand);
  } else if (p.namespace_at_cursor) {
    // A further namespace segment keeps looking; anything else ends the search.
    types::Db& db = p.sema.database();
    if (sema::main_file::names_unit(db, out.operand.sym)) {
      p.namespace_at_cursor = false;
      stop_at_cursor_target(p, out.operand);
    } else if (!at(p, TokenKind::Dot) || !sema::main_file::is_namespace_prefix(db, out.operand.sym)) {
      p.namespace_at_cursor = false;
    }
  }
  return out;
}

// Defined(X), Declared(X) and SizeOf(X) of a directive expression.
Operand parse_directive_builtin(Parser& p, sema::expr::CalleeKind kind) {
  using sema::expr::CalleeKind;
  expect_token(p, TokenKind::OpenParen);
  Operand out;
  if (kind == CalleeKind::DefinedBuiltin) {
    Ident id = parse_ident(p, IdentMode::Plain);
    out = sema::expr::boolean_constant_operand(p.sema, id.ok() && p.defined.contains(id.value_text));
  } else if (kind == CalleeKind::DeclaredBuiltin) {
    QualifiedIdent name = parse_qualified_name(p, sema::CompletionContext::expr(sema::ExprKind::Normal));
    bool declared = sema::lookup::is_declared(p.sema, name.value_text.view());
    CORVANE_LOG(Trace, "tessit_parser::expr", "Declared({}) => {}", name.value_text.view(), declared);
    out = sema::expr::boolean_constant_operand(p.sema, declared);
  } else {
    Operand argument = parse_expression(p, 0).operand;
    out = sema::expr::sizeof_operand(p.sema, argument);
  }
  expect_token(p, TokenKind::CloseParen);
  return out;
}

}  // namespace

BinaryOp current_binary_operator(Parser& p) {
  if (at(p, TokenKind::Is)) return peek_token(p).kind == TokenKind::Not ? BinaryOp::IsNot : BinaryOp::Is;
  if (at(p, TokenKind::Not)) return peek_token(p).kind == TokenKind::In ? BinaryOp::NotIn : BinaryOp::None;
  return types::ops::binary_operator_of_token(p.current.kind);
}

ExprResult parse_expression(Parser& p, std::uint8_t power) {
  if (cut_here(p)) [[unlikely]] return operand_after_cut(p);
  if (at(p, TokenKind::Kibitz) && p.cursor.completion()) {
    if (p.sema.code_insight.completion_kind.completion_tag() == sema::CompletionTag::Expr) {
      stop_with_context(p, p.sema.code_insight.completion_kind);
    }
    stop_with_expr(p, sema::ExprKind::Normal);
  }
  if (!enter_nesting(p)) return skip_too_deep(p);
  UnaryOp unary = types::ops::unary_operator_of_token(p.current.kind);
  // Built by the call, so that no operand of this frame is alive while the
  // operand is read: a stop in it unwinds the frame without a cleanup.
  ExprResult operand = unary != UnaryOp::None ? parse_unary_expression(p, unary) : parse_chained_primary(p);
  if (current_binary_operator(p) != BinaryOp::None) {
    extend_binary_tail(p, operand, power);
  } else if (at(p, TokenKind::Kibitz) && p.cursor.completion()) {
    stop_with_token_class(p, sema::TokenClass::BinOp);
  }
  leave_nesting(p);
  return operand;
}

void extend_binary_tail(Parser& p, ExprResult& left, std::uint8_t power) {
  while (true) {
    BinaryOp op = current_binary_operator(p);
    if (op == BinaryOp::None || power >= types::ops::binding_power(op)) return;
    around_node(p, left.start, NodeKind::BinaryExpression, [&] {
      bump(p);
      if (op == BinaryOp::IsNot || op == BinaryOp::NotIn) bump(p);
      cut_at_statement_line(p, false);
      Operand right = parse_expression(p, types::ops::binding_power(op)).operand;
      if (typing(p)) left.operand = sema::expr::type_binary(p.sema, op, std::move(left.operand), std::move(right));
    });
  }
}

void extend_postfix_chain(Parser& p, ExprResult& operand) {
  while (true) {
    switch (p.current.kind) {
      case TokenKind::OpenParen: extend_call_suffix(p, operand); break;
      case TokenKind::OpenBracket:
        around_node(p, operand.start, NodeKind::IndexExpression, [&] {
          OperandFrame args(p);
          parse_bracketed_arguments(p, NodeKind::IndexArguments, TokenKind::OpenBracket, TokenKind::CloseBracket);
          if (typing(p)) operand.operand = sema::expr::type_index(p.sema, std::move(operand.operand), args.items());
        });
        break;
      case TokenKind::Dot: {
        // The member-access node is closed by parse_name_expression.
        if (p.tree) p.tree->start_node_at(operand.start, NodeKind::MemberAccess);
        const ParserToken dot = p.current;
        bump(p);
        // A half-typed "X." before the next line's statement: the name is
        // missing, and the statement is cut there.
        const bool missing = p.current.start.value != dot.start.value + dot.length && name_missing_after(p, dot);
        if (missing) [[unlikely]] {
          if (p.tree) p.tree->finish_node();
          if (starts_statement(p, true)) cut_statement(p);
          report_expected(p, sema::ExpectedItem::Identifier);
          return;
        }
        if (at(p, TokenKind::Kibitz) && p.cursor.completion()) {
          p.sema.code_insight.container = sema::expr::operand_ty_or_builtin(p.sema, operand.operand);
          using sema::MemberQualifier;
          MemberQualifier qualifier = !operand.operand.type_reference ? MemberQualifier::Value
                                      : p.address_operand == p.nesting ? MemberQualifier::TypeAddress
                                                                       : MemberQualifier::Type;
          stop_with_context(p, sema::CompletionContext::of(sema::CompletionTag::Member, 0,
                                                           static_cast<std::uint8_t>(qualifier)));
        }
        ExprResult previous = std::move(operand);
        operand = parse_name_expression(p, &previous, true, false);
        break;
      }
      case TokenKind::Caret:
        around_node(p, operand.start, NodeKind::DereferenceExpression, [&] {
          bump(p);
          if (typing(p)) operand.operand = sema::expr::type_dereference(p.sema, std::move(operand.operand));
        });
        break;
      default: return;
    }
  }
}

void extend_call_suffix(Parser& p, ExprResult& callee) {
  using sema::expr::CalleeKind;
  around_node(p, callee.start, NodeKind::CallExpression, [&] {
    if (callee.operand.callee_kind != CalleeKind::Call) {
      callee.operand = parse_directive_builtin(p, callee.operand.callee_kind);
      return;
    }
    OperandFrame args(p);
    parse_bracketed_arguments(p, NodeKind::ArgumentList, TokenKind::OpenParen, TokenKind::CloseParen);
    if (typing(p)) callee.operand = sema::expr::type_call_args(p.sema, std::move(callee.operand), args.items());
  });
}

namespace {

// A whole expression read by `read` with the parser's expression context
// and the analyser's context set, both restored after it.
template <class Read>
Operand parse_in_context(Parser& p, std::uint8_t expr_context, sema::ExprKind kind, Read read) {
  std::uint8_t saved_context = p.expr_context;
  sema::CompletionContext saved_completion = p.sema.code_insight.completion_kind;
  p.expr_context = expr_context;
  p.sema.code_insight.completion_kind = sema::CompletionContext::expr(kind);
  Operand value = read();
  p.expr_context = saved_context;
  p.sema.code_insight.completion_kind = saved_completion;
  return value;
}

Operand parse_in_context(Parser& p, std::uint8_t expr_context, sema::ExprKind kind) {
  return parse_in_context(p, expr_context, kind, [&p] { return parse_expression(p, 0).operand; });
}

// parse_expression for a constant: a lone literal before a token that ends
// any operand is read alone, for what parse_expression does past it finds no
// operator, no postfix and no cursor. The nesting is held as parse_expression
// holds it, for the look-ahead may stop at the cursor.
Operand read_constant_expression(Parser& p) {
  const TokenKind k = p.current.kind;
  const bool literal = k == TokenKind::IntegerLiteral || k == TokenKind::FloatLiteral ||
                       k == TokenKind::StringLiteral || k == TokenKind::Nil;
  if (literal && p.nesting < sema::kMaxNesting) {
    ++p.nesting;
    TokenKind next = peek_token(p).kind;
    bool lone = next == TokenKind::Semicolon || next == TokenKind::CloseParen || next == TokenKind::Comma ||
                next == TokenKind::CloseBracket;
    Operand value;
    if (lone) value = parse_literal(p).operand;
    leave_nesting(p);
    if (lone) return value;
  }
  return parse_expression(p, 0).operand;
}

}  // namespace

Operand parse_constant_expression(Parser& p) {
  return sema::expr::finish_constant(
      p.sema, parse_in_context(p, kConstantExpr, sema::ExprKind::Constant, [&p] { return read_constant_expression(p); }));
}

Operand parse_constant_operand(Parser& p, std::uint8_t power) {
  return parse_in_context(p, kConstantExpr, sema::ExprKind::Constant,
                          [&p, power] { return parse_expression(p, power).operand; });
}

bool parse_conditional_expression(Parser& p) {
  return sema::expr::condition_value(parse_in_context(p, kDirectiveExpr, sema::ExprKind::Conditional));
}

}  // namespace parser
