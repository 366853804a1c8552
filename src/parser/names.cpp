/*
 * Turns tokens into names, either one identifier or a dotted sequence, and notes whether the
 * cursor touches them. Both single-name entry points share one template, so they differ only in
 * whether the text is kept as a string or as a view. A dotted name is built from single ones and
 * stays usable after an error.
 */
#include "parser/names.h"

#include "utils/log.h"

namespace parser {
namespace {

bool accepts(IdentMode mode, TokenKind kind) {
  if (kind == TokenKind::Ident || kind == TokenKind::EscapedIdent || kind == TokenKind::Directive) return true;
  switch (mode) {
    case IdentMode::Plain: return false;
    case IdentMode::AnyWord: return lexer::is_reserved_word(kind);
    case IdentMode::Label: return kind == TokenKind::IntegerLiteral;
    case IdentMode::OperatorName: return kind == TokenKind::In;
  }
  return false;
}

sema::ExpectedItem mode_item(IdentMode mode) {
  switch (mode) {
    case IdentMode::Label: return sema::ExpectedItem::IdentifierOrNumber;
    case IdentMode::OperatorName: return sema::ExpectedItem::OperatorName;
    default: return sema::ExpectedItem::Identifier;
  }
}

}  // namespace

namespace {

// What parse_ident reads, into an Ident or an IdentView.
template <class Id>
[[gnu::always_inline]] inline Id read_ident(Parser& p, IdentMode mode) {
  const bool accepted = accepts(mode, p.current.kind);
  std::string_view text;
  if (accepted) {
    text = token_text(p, p.current);
    if (at(p, TokenKind::EscapedIdent)) text = unescaped_name(text);
    else if (!at(p, TokenKind::Ident)) retag_current(p, TokenKind::Ident);
  }
  // One record on every path, built where the caller receives it.
  Id id{text, p.current.start, accepted ? p.current.length : 0};
  // A rejected token stays current, and length 0 makes ok() false. The cursor standing in for a
  // name is not reported as an error.
  if (!accepted) {
    id.kibitz = at(p, TokenKind::Kibitz);
    if (!id.kibitz) report_expected(p, mode_item(mode));
    return id;
  }
  bump(p);
  // The cursor must touch the name: one at position 10 with length 3 needs it at 13.
  if (at(p, TokenKind::Kibitz) && p.current.start.value == id.start.value + id.length) {
    id.kibitz = true;
    CORVANE_LOG(Debug, "tessit_parser::name", "Kibitz identifier: {}", text);
  }
  return id;
}

}  // namespace

Ident parse_ident(Parser& p, IdentMode mode) { return read_ident<Ident>(p, mode); }

IdentView parse_ident_view(Parser& p, IdentMode mode) { return read_ident<IdentView>(p, mode); }

QualifiedIdent parse_qualified_name(Parser& p, sema::CompletionContext context) {
  Checkpoint node = open_node(p, syntax::NodeKind::QualifiedName);
  completion_stop_at(p, context);
  QualifiedIdent q;
  std::string text;
  auto read_component = [&] {
    Ident id = parse_ident(p, IdentMode::Plain);
    text += id.value_text.view();
    // The start is set even if the first name failed, while the end moves only over names actually
    // read.
    if (!q.range.start.value) q.range.start = id.start;
    if (id.ok()) q.range.end = source::SourcePos{id.start.value + id.length};
    if (id.kibitz && id.ok()) {
      q.kibitz = true;
      p.sema.code_insight.completion_kind = context;
      widen_past_cursor(p);
    }
  };
  read_component();
  if (!q.range.end.value) q.range.end = q.range.start;
  while (at(p, TokenKind::Dot)) {
    bump(p);
    text += '.';
    if (at(p, TokenKind::Kibitz) && p.cursor.completion()) {
      // The prefix keeps its final dot, as in "System.".
      p.sema.code_insight.qualified_ident_prefix = runestr::RuneStr(text);
      stop_with_context(p, context);
    }
    read_component();
  }
  q.value_text = runestr::RuneStr(text);
  close_node(p, node);
  return q;
}

}  // namespace parser
