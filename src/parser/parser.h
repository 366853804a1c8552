// parser: the recursive-descent front end. `Parser` is the one record a parse
// works on: the analyser's state (first), the token pump's bookkeeping, the
// optional syntax-tree builder and the code-insight cursor. Grammar routines
// look at `current`, consume it with `bump` and report with `expect_token`.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "lexer/lexer.h"
#include "lexer/token_kind.h"
#include "runestr/rune_str.h"
#include "sema/decl.h"
#include "sema/diagnostic.h"
#include "sema/expr.h"
#include "sema/kibitz.h"
#include "sema/state.h"
#include "source/positions.h"
#include "source/source_map.h"
#include "syntax/tree.h"
#include "types/sym.h"

namespace parser {

using lexer::TokenKind;

// A token as the grammar sees it.
struct ParserToken {
  source::SourcePos start;  // base + offset
  std::uint32_t offset = 0;  // in the text being read
  std::uint32_t length = 0;
  TokenKind kind = TokenKind::EndOfFile;
  std::uint8_t payload = 0;
  // Always 0. Without padding a copy is two 8-byte moves; with it the
  // compiler copies 14 bytes as two overlapping loads, which stall on the
  // stores of a token just returned in registers.
  std::uint16_t spare = 0;
  friend bool operator==(const ParserToken&, const ParserToken&) = default;
};
static_assert(sizeof(ParserToken) == 16);
// The kind of an empty look-ahead slot.
inline constexpr auto kNoToken = static_cast<TokenKind>(lexer::kTokenKindCount);

// A code-insight run's `skim` bit: every implementation heading is read in
// full, also where the body is skimmed.
inline constexpr std::uint8_t kReadEveryHeading = 2;

// The cursor as the database passes it.
struct ParseCursor {
  std::uint8_t tag = 0;   // 1: a code-insight run
  std::uint8_t mode = 0;  // tag 1: the KibitzMode; tag 0: bit 0 asks for a tree
  // Plain parse: bit 0 skims statement blocks. Code-insight run: kReadEveryHeading.
  std::uint8_t skim = 0;
  std::uint8_t postfix = 0;  // plain parse: passed to the typing of names
  source::SourceFile file;
  std::uint32_t offset = 0;

  bool active() const { return tag == 1; }
  sema::KibitzMode kibitz_mode() const { return static_cast<sema::KibitzMode>(mode); }
  bool completion() const { return tag == 1 && kibitz_mode() == sema::KibitzMode::Completion; }
  bool wants_tree() const { return tag == 0 && (mode & 1); }
  friend bool operator==(const ParseCursor&, const ParseCursor&) = default;
};

enum class MainFileKind : std::uint8_t { Unit = 0, Program = 1, ProgramLike = 2, Package = 3 };

struct TriviaRecord {
  source::SourcePos start;
  std::uint32_t length = 0;
  TokenKind kind = TokenKind::Whitespace;
  std::uint8_t payload = 0;
  friend bool operator==(const TriviaRecord&, const TriviaRecord&) = default;
};

// One open $IF/$IFDEF/$IFNDEF/$IFOPT block.
struct ConditionalFrame {
  bool parent_active = true;
  bool taken = false;
  bool else_seen = false;
  friend bool operator==(const ConditionalFrame&, const ConditionalFrame&) = default;
};

// One include file being read; what the includer resumes with.
struct IncludeFrame {
  std::vector<TriviaRecord> trivia;
  std::uint32_t resume_offset = 0;
  std::uint32_t resume_end = 0;
  std::uint32_t peeked_trivia = 0;
  source::SourceFile file;
  std::uint32_t base = 0;
  friend bool operator==(const IncludeFrame&, const IncludeFrame&) = default;
};

// The switch state saved by PUSHOPT.
struct OptionSnapshot {
  std::vector<std::uint8_t> switches;
  std::uint8_t old_obj_warn = 0;
  std::uint8_t align = 8;
  std::uint8_t min_enum_size = 1;
  friend bool operator==(const OptionSnapshot&, const OptionSnapshot&) = default;
};

using DefinedSet = std::unordered_set<runestr::RuneStr, runestr::NameHash, runestr::NameEq>;

struct DocRange {
  source::SourcePos start;  // 0: none
  std::uint32_t length = 0;
  // The first token after the comment: the comment documents the
  // declaration that starts there, and no other.
  source::SourcePos anchor;
};

struct SkimCheckpoint;

struct Parser {
  sema::SemaState sema;
  std::vector<ConditionalFrame> conditionals;
  bool active = true;
  std::vector<IncludeFrame> includes;
  std::vector<OptionSnapshot> option_stack;
  std::vector<TriviaRecord> trivia;
  std::optional<syntax::TreeBuilder> tree;
  ParserToken current;
  ParserToken peeked{.kind = kNoToken};
  lexer::Lexer lexer;
  DefinedSet defined;
  std::uint32_t peeked_trivia = 0;
  DocRange pending_doc;
  // Attributes read and not yet taken by a declaration, and the first "["
  // of their lists (0: none read).
  std::vector<types::Attribute> pending_attributes;
  source::SourcePos pending_attr_start;
  ParseCursor cursor;
  std::uint32_t base = source::kMainFileBase;
  source::SourceFile file;
  std::uint8_t expr_context = 3;
  lexer::LexMode lex_mode = lexer::LexMode::Normal;
  std::uint8_t type_arg_depth = 0;
  // The type being read ends before a value (a typed constant's or an
  // initialised variable's "="): a subrange that ends it has its high bound
  // end before that "=".
  bool value_after_type = false;
  // Open nesting levels (parentheses, nested types, blocks) and whether
  // going past kMaxNesting has been reported.
  std::uint32_t nesting = 0;
  bool nesting_reported = false;
  // The nesting level of the operand of the "@" being read, 0 for none: a
  // type's name there may take its instance methods' addresses.
  std::uint32_t address_operand = 0;
  // While a statement block is skimmed: the state to go back to; not owned.
  SkimCheckpoint* skim = nullptr;
  // Routine bodies passed over by a skim, and those read token by token.
  std::uint32_t bodies_skimmed = 0;
  std::uint32_t bodies_read = 0;
  // Implementation headings passed with their skimmed body, unread.
  std::uint32_t headings_skimmed = 0;
  // Where the lookup cache keeps what the type named first by the last
  // such heading resolves to.
  sema::LookupCache::Kept heading_qualifier;
  // The place in its type's members after the method the last qualified
  // heading implemented: the place the next heading's is looked for first.
  std::uint32_t next_member = 0;
  // Arguments of the calls being read, one flat stack across nesting.
  std::vector<sema::expr::Operand> operands;
  // A parameter list's storage, handed back once its heading is declared, so
  // that the next heading's list does not allocate.
  std::vector<sema::decl::ParamEntry> spare_params;
  // The implementing method of a method resolution clause at the cursor,
  // looked up once the body of `owner` ends.
  struct ClauseAtCursor {
    types::Ty owner;
    runestr::RuneStr name;
  };
  std::optional<ClauseAtCursor> clause_at_cursor;
  // The name at the cursor is a namespace segment of a dotted unit name: the
  // segment after it that names a unit becomes the target.
  bool namespace_at_cursor = false;
  // The start of the token the last diagnostic at the current token named:
  // a skip that starts there adds none of its own.
  source::SourcePos last_report;
  // Statements are being read: set by the statement lists, cleared for the
  // declarations of a routine read inside one.
  bool in_statements = false;
  // The first token of the innermost statement being read: its start and
  // its offset in the text it was read from.
  source::SourcePos statement_start;
  std::uint32_t statement_offset = 0;
  // The start of the token where a statement was cut because the next line
  // starts a statement (0: none): what the statement still lacks is missing
  // there, without a further diagnostic, and the enclosing list goes on with
  // that line's statement.
  source::SourcePos cut;
  // The start of the token at which every statement block still open ends,
  // because its line starts a routine heading or a unit section (0: none).
  source::SourcePos blocks_end;
};

// Whether a statement was cut at `current`.
inline bool cut_here(const Parser& p) { return p.cut.value == p.current.start.value; }


// The parser saved after an interface part.
struct ParseState {
  std::vector<ConditionalFrame> conditionals;
  bool active = true;
  std::vector<IncludeFrame> includes;
  std::vector<OptionSnapshot> option_stack;
  std::vector<TriviaRecord> trivia;
  std::optional<syntax::TreeBuilder> tree;
  DefinedSet defined;
  ParseCursor cursor;
  source::SourcePos current_start;
  std::uint32_t base = 0;
  source::SourceFile file;
  std::uint8_t expr_context = 3;
  sema::SavedSemaState sema;
  // The map with the interface part's include regions: the resumed parse
  // resolves positions in them and places further includes after them.
  std::optional<source::SourceMap> source_map;
  friend bool operator==(const ParseState&, const ParseState&) = default;
};

Parser parser_new(sema::SemaState sema, ParseCursor cursor);
void parse_main_file(Parser& p, MainFileKind kind);
ParseState parser_into_parse_state(Parser&& p);
// `sema` is a fresh state for the implementation part (in_implementation set).
Parser parser_resume(sema::SemaState sema, ParseState state);
std::optional<std::vector<syntax::TreeEntry>> parse_implementation_part(Parser& p, MainFileKind kind);
sema::MainFileResult parser_finish(Parser&& p);
sema::KibitzResult parser_into_scope_result(Parser&& p, sema::KibitzMode mode);
sema::SourceLocation parser_current_location(Parser& p);

// Token pump.
ParserToken advance_token(Parser& p);
void bump(Parser& p);
const ParserToken& peek_token(Parser& p);
// Whether `t` was read from the text the lexer reads: a token's start less
// its offset is the base of the text it was read from, and every text being
// read has a base of its own.
inline bool read_from_lexer_text(const Parser& p, const ParserToken& t) { return t.start.value - t.offset == p.base; }
// A token's text: straight from the text being read when the token lies in
// it, else (a token read before an include began or ended) through the
// source map.
std::string_view mapped_token_text(Parser& p, const ParserToken& t);
inline std::string_view token_text(Parser& p, const ParserToken& t) {
  if (read_from_lexer_text(p, t) && std::uint64_t(t.offset) + t.length <= p.lexer.text_len()) {
    return {p.lexer.text().data() + t.offset, t.length};
  }
  return mapped_token_text(p, t);
}
// Whether the lexer reads the text `current` was read from: not after a
// look-ahead past an include's start or end. Raw look-ahead from `current`'s
// offset is only sound then; else it starts at the look-ahead, which lies in
// the lexer's text.
inline bool lexer_reads_current(const Parser& p) { return read_from_lexer_text(p, p.current); }
// Whether `current`, read from the lexer's text, starts past the offset
// `from` with a line end between them: after a "." there, a word is no name.
inline bool line_end_before_current(const Parser& p, std::uint32_t from) {
  if (!read_from_lexer_text(p, p.current) || p.current.offset <= from) return false;
  return p.lexer.text().substr(from, p.current.offset - from).find('\n') != std::string_view::npos;
}
// Turns `current` into a token of another kind (the tree records the new kind).
inline void retag_current(Parser& p, TokenKind kind) { p.current.kind = kind; }
// Reads `current` again over the rest of the text, past a cut at the cursor.
void widen_past_cursor(Parser& p);
// Where a look-ahead over a copy of the lexer ends: what stands behind a
// cut at the cursor decides a form as it does without one, but a
// directive's body ends at its own end.
inline std::uint32_t lookahead_end(const Parser& p) {
  return p.lex_mode == lexer::LexMode::DirectiveBody ? p.lexer.position().end : p.lexer.text_len();
}
// The kind of the first token behind the cursor token `next` when it
// directly follows `current`, else `next`'s.
TokenKind kind_past_cursor(Parser& p, const ParserToken& next);
// The kind of the token after `current`; when the cursor directly follows
// `current`, that of the first one behind the cursor (nothing is consumed).
inline TokenKind peek_past_cursor(Parser& p) {
  const ParserToken& next = peek_token(p);
  return next.kind == TokenKind::Kibitz ? kind_past_cursor(p, next) : next.kind;
}

inline bool at(const Parser& p, TokenKind kind) { return p.current.kind == kind; }
bool at_directive(const Parser& p, lexer::DirectiveKind kind);
// The rest of expect_token when `current` is not the token: stops at the
// cursor, else E2029 and false.
bool missed_token(Parser& p, TokenKind kind, std::uint8_t payload);
// Consumes `current` when it is that token; stops at the cursor; else E2029.
inline bool expect_token(Parser& p, TokenKind kind, std::uint8_t payload = 0) {
  if (at(p, kind) && (!lexer::has_payload(kind) || p.current.payload == payload)) {
    bump(p);
    return true;
  }
  return missed_token(p, kind, payload);
}
bool expect_directive(Parser& p, lexer::DirectiveKind kind);

// Errors.
void report_expected(Parser& p, sema::ExpectedItem item, std::uint8_t payload = 0);
void report_at_current(Parser& p, const sema::DiagnosticMessage& message);
std::string found_text(Parser& p);

// Code insight.
[[noreturn]] void kibitz_unwind(const ParseCursor& cursor);
[[noreturn]] void stop_with_context(Parser& p, sema::CompletionContext context);
[[noreturn]] inline void stop_with_token(Parser& p, TokenKind kind, std::uint8_t payload = 0) {
  stop_with_context(p, sema::CompletionContext::token(kind, payload));
}
[[noreturn]] inline void stop_with_expr(Parser& p, sema::ExprKind kind) {
  stop_with_context(p, sema::CompletionContext::expr(kind));
}
[[noreturn]] inline void stop_with_token_class(Parser& p, sema::TokenClass cls) {
  stop_with_context(p, sema::CompletionContext::token_class(cls));
}
// At the code-insight token of a completion run, stops with the context.
void completion_stop_at(Parser& p, sema::CompletionContext context);

// Nesting bound: enter_nesting is false (reported once) beyond kMaxNesting;
// every successful enter is matched by leave_nesting.
bool enter_nesting(Parser& p);
inline void leave_nesting(Parser& p) { --p.nesting; }

// Calls the database's cancellation check (once per pass of every list loop).
inline void check_cancelled(Parser& p) { p.sema.database().check_cancelled(); }
// The checks of `count` passes at once.
inline void check_cancelled(Parser& p, std::uint32_t count) { p.sema.database().check_cancelled(count); }

}  // namespace parser
