// The equality that backdates a saved parser: structural, with the defined
// symbols compared as Pascal names and the bytes that carry no data (a
// trivia's payload of a kind without one, a plain parse's cursor position)
// left out.
#include <algorithm>

#include "db/query_values.h"
#include "lexer/token_kind.h"

namespace db {
namespace {

bool cursor_eq(const parser::ParseCursor& a, const parser::ParseCursor& b) {
  if (a.tag != b.tag || a.mode != b.mode) return false;
  if (a.active()) return a.file == b.file && a.offset == b.offset;
  return a.skim == b.skim && a.postfix == b.postfix;
}

bool trivia_eq(const std::vector<parser::TriviaRecord>& a, const std::vector<parser::TriviaRecord>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.start == y.start && x.length == y.length && x.kind == y.kind &&
           (!lexer::has_payload(x.kind) || x.payload == y.payload);
  });
}

bool defined_eq(const parser::DefinedSet& a, const parser::DefinedSet& b) {
  // The sets hash and compare names ignoring ASCII case.
  return a.size() == b.size() && std::all_of(a.begin(), a.end(), [&](const auto& name) { return b.contains(name); });
}

bool includes_eq(const std::vector<parser::IncludeFrame>& a, const std::vector<parser::IncludeFrame>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.resume_offset == y.resume_offset && x.resume_end == y.resume_end &&
           x.peeked_trivia == y.peeked_trivia && x.file == y.file && x.base == y.base && trivia_eq(x.trivia, y.trivia);
  });
}

}  // namespace

bool parse_state_eq(const parser::ParseState& a, const parser::ParseState& b) {
  return cursor_eq(a.cursor, b.cursor) && defined_eq(a.defined, b.defined) && a.conditionals == b.conditionals &&
         a.active == b.active && includes_eq(a.includes, b.includes) && a.option_stack == b.option_stack &&
         a.current_start == b.current_start && a.base == b.base && a.file == b.file && a.tree == b.tree &&
         trivia_eq(a.trivia, b.trivia) && a.expr_context == b.expr_context && a.sema == b.sema &&
         a.source_map == b.source_map;
}

}  // namespace db
