// The primitives every grammar routine uses: expecting a token, reporting
// what was found instead, the code-insight stops and the nesting bound.
#include <exception>

#include <fmt/format.h>

#include "parser/names.h"
#include "parser/parser.h"
#include "parser/statements.h"
#include "utils/panic.h"

namespace parser {

bool at_directive(const Parser& p, lexer::DirectiveKind kind) {
  return lexer::token_is_directive(p.current.kind, p.current.payload, kind);
}

// Reached when the expected token is absent. Nothing is consumed here, so a caller that goes on
// after false still sees the same `current`.
bool missed_token(Parser& p, TokenKind kind, std::uint8_t payload) {
  // Unwinding comes before the report, so the cursor token itself never yields an "expected"
  // diagnostic.
  if (at(p, TokenKind::Kibitz)) kibitz_unwind(p.cursor);
  report_expected(p, sema::expected_token(kind), payload);
  return false;
}

bool expect_directive(Parser& p, lexer::DirectiveKind kind) {
  return expect_token(p, TokenKind::Directive, static_cast<std::uint8_t>(kind));
}

std::string found_text(Parser& p) {
  const ParserToken& t = p.current;
  // A lambda, so the source text is looked up only for the kinds whose message quotes it.
  auto text = [&] { return std::string(token_text(p, t)); };
  switch (t.kind) {
    case TokenKind::IntegerLiteral: return "number";
    case TokenKind::FloatLiteral: return "real constant";
    case TokenKind::StringLiteral: return "string constant";
    case TokenKind::Ident:
    case TokenKind::EscapedIdent:
    case TokenKind::Directive: return fmt::format("identifier '{}'", text());
    case TokenKind::Illegal: return fmt::format("Illegal '{}'", text());
    case TokenKind::Kibitz: return "Kibitz";
    case TokenKind::EndOfDirective: return "end-of-directive";
    case TokenKind::EndOfFile: return "end-of-file";
    default: return fmt::format("'{}'", text());
  }
}

// Where the next line starts a statement, or a heading that ends every open
// block, the statement being read is cut there: once reported, nothing more
// it lacks is.
void report_expected(Parser& p, sema::ExpectedItem item, std::uint8_t payload) {
  // report_at_current sets `last_report`, so the first report at a cut token still goes out and
  // later ones at that token return here.
  if (cut_here(p)) {
    if (p.last_report == p.current.start) return;
  } else if (!ends_open_blocks(p) && starts_next_statement(p)) {
    cut_statement(p);
  }
  report_at_current(p, sema::DiagnosticMessage::expected_found(item, payload, found_text(p)));
}

void report_at_current(Parser& p, const sema::DiagnosticMessage& message) {
  source::SourcePos start = p.current.start;
  p.last_report = start;
  // The end is exclusive: a token at 100 of length 5 is reported as 100 to 105.
  sema::report(p.sema, start, source::SourcePos{start.value + p.current.length}, message);
}

void kibitz_unwind(const ParseCursor& cursor) {
  // With tag 0, `mode` holds the tree bit instead of a KibitzMode, so it must not be read as one.
  auto mode = cursor.tag == 1 ? cursor.kibitz_mode() : sema::KibitzMode::None;
  if (mode == sema::KibitzMode::None) utils::panic("Expect kibitz mode");
  throw sema::KibitzStop{mode};
}

void stop_with_context(Parser& p, sema::CompletionContext context) {
  // Stored before the throw, because KibitzStop carries only the mode.
  p.sema.code_insight.completion_kind = context;
  throw sema::KibitzStop{sema::KibitzMode::Completion};
}

void completion_stop_at(Parser& p, sema::CompletionContext context) {
  if (at(p, TokenKind::Kibitz) && p.cursor.completion()) stop_with_context(p, context);
}

// On false the counter is unchanged, so the caller must skip leave_nesting, as parse_routine_body
// does by returning early.
bool enter_nesting(Parser& p) {
  if (p.nesting >= sema::kMaxNesting) {
    if (!p.nesting_reported) {
      p.nesting_reported = true;
      report_at_current(p, sema::DiagnosticMessage::with_text(sema::MessageTag::NestingTooDeep, {}));
    }
    return false;
  }
  ++p.nesting;
  return true;
}

void Checkpoint::check_unwinding() {
  // A KibitzStop in flight skips the close_node calls, so an open checkpoint is accepted then;
  // without an exception it panics.
  if (std::uncaught_exceptions() == 0) utils::panic("Checkpoint has not been defused");
}

Checkpoint open_tree_node(Parser& p, syntax::NodeKind kind) {
  // Dereferenced unchecked, so callers must have a tree builder in `p.tree`.
  std::uint32_t start = p.tree->checkpoint();
  p.tree->start_node(kind);
  return Checkpoint(start);
}

Checkpoint open_name_reference(Parser& p) { return open_node(p, syntax::NodeKind::NameReference); }

}  // namespace parser
