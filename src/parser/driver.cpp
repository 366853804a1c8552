// The unit driver: building, saving and resuming the parser, and the frame of
// a unit, program, library or package file.
#include "parser/decls.h"
#include "parser/names.h"
#include "parser/parser.h"
#include "parser/skip.h"
#include "parser/uses.h"
#include "sema/conditional_defines.h"
#include "sema/decl.h"
#include "sema/main_file.h"
#include "sema/scope.h"
#include "types/sym.h"

namespace parser {
namespace {

using lexer::DirectiveKind;
using syntax::NodeKind;

// The root node stays open from the heading to the end of the file.
void start_root(Parser& p, NodeKind kind) {
  // The finish_node near the end of parse_implementation_part closes this node, so the two calls
  // must stay paired.
  if (p.tree) p.tree->start_node(kind);
}

DocRange take_pending_doc(Parser& p) {
  sema::decl::DeclInfo info = take_decl_info(p);
  return {info.doc_start, info.doc_len};
}

// What a heading reader passes on to the steps that record it. start() is 0 when there is neither
// documentation nor a keyword, and callers then record no place.
struct Heading {
  source::SourcePos keyword;  // 0 when the keyword is missing
  DocRange doc;
  QualifiedIdent name;
  types::Sym sym;

  source::SourcePos start() const { return doc.start.value ? doc.start : keyword; }
};

// Documentation, keyword, name and declaration of a heading; `keyword`
// consumes the keyword and tells whether it was there.
template <class Keyword>
Heading read_heading(Parser& p, std::uint8_t main_kind, Keyword&& keyword) {
  Heading h;
  // The documentation has to be taken while the keyword is still the current token. The keyword's
  // position is likewise read before `keyword()` moves past it; when the keyword is missing, the
  // name is still parsed and declared.
  h.doc = take_pending_doc(p);
  source::SourcePos start = p.current.start;
  if (keyword()) h.keyword = start;
  h.name = parse_qualified_name(p, sema::CompletionContext::of(sema::CompletionTag::UnitName));
  h.sym = sema::main_file::declare_unit_heading(p.sema, main_kind, h.name.entry(), h.doc.start, h.doc.length);
  return h;
}

bool name_in_own_file(Parser& p, const QualifiedIdent& name) {
  // A zero start means the name has no place in the main file's own text, so no location is
  // recorded for it.
  return p.sema.source_map.main_file_span(name.range).first.value != 0;
}

// The program, library or package heading's ";" and its recorded place.
void end_heading(Parser& p, const Heading& h) {
  // Read before expect_token consumes the token. The location is recorded only when the ";" was
  // really there.
  source::SourcePos semicolon = p.current.start;
  if (expect_token(p, TokenKind::Semicolon) && h.start().value && name_in_own_file(p, h.name)) {
    auto [name_start, name_len] = p.sema.source_map.main_file_span(h.name.range);
    sema::decl::record_location(p.sema, h.sym, h.start(), semicolon, name_start, name_len);
  }
}

// After the heading: a cursor on the name ends every run but a hover.
void stop_after_heading(Parser& p, const Heading& h) {
  if (h.name.kibitz && p.cursor.active() && p.cursor.kibitz_mode() != sema::KibitzMode::Hover) {
    kibitz_unwind(p.cursor);
  }
}

void parse_program_heading(Parser& p) {
  start_root(p, NodeKind::ProgramFile);
  Checkpoint node = open_node(p, NodeKind::ProgramHeader);
  completion_stop_at(p, sema::CompletionContext::token_class(sema::TokenClass::ProgramOrLibrary));
  // Either keyword for either kind; without one nothing is reported.
  Heading h = read_heading(p, 1, [&] {
    if (!at(p, TokenKind::Program) && !at(p, TokenKind::Library)) return false;
    bump(p);
    return true;
  });
  if (at(p, TokenKind::OpenParen)) parse_program_parameters(p);
  // A program's implicit uses are added after its heading is declared and before its own uses
  // clause; a unit's are added before the first token, in parse_main_file.
  sema::main_file::add_implicit_uses(p.sema);
  end_heading(p, h);
  close_node(p, node);
  stop_after_heading(p, h);
  if (at(p, TokenKind::Uses)) parse_uses_clause(p, sema::UsesKind::Uses);
}

void parse_unit_heading(Parser& p) {
  start_root(p, NodeKind::UnitFile);
  completion_stop_at(p, sema::CompletionContext::token(TokenKind::Unit));
  Checkpoint node = open_node(p, NodeKind::UnitHeader);
  Heading h = read_heading(p, 0, [&] { return expect_token(p, TokenKind::Unit); });
  // Several hint directives may follow the name; their bits are merged and set on the symbol in
  // one go.
  std::uint16_t hints = 0;
  while (auto bits = parse_hint_directive(p)) hints |= *bits;
  if (hints && h.sym) sema::decl::set_sym_flags(p.sema, h.sym, hints);
  source::SourcePos semicolon = p.current.start;
  // A missing ";" is passed on as position 0, not as the start of whatever token stands there.
  if (!expect_token(p, TokenKind::Semicolon)) semicolon = {};
  // Either path closes the header node exactly once: finish_decl_node does so itself and also
  // records the declaration, while the other branch merely closes it.
  if (h.start().value && h.sym && name_in_own_file(p, h.name)) {
    auto [name_start, name_len] = p.sema.source_map.main_file_span(h.name.range);
    finish_decl_node(p, node, h.sym, h.start(), semicolon, name_start, name_len);
  } else {
    close_node(p, node);
  }
  stop_after_heading(p, h);

  completion_stop_at(p, sema::CompletionContext::token(TokenKind::Interface));
  Checkpoint section = open_node(p, NodeKind::InterfaceSection);
  source::SourcePos keyword = p.current.start;
  std::uint32_t keyword_len = p.current.length;
  bool present = expect_token(p, TokenKind::Interface);
  if (at(p, TokenKind::Uses)) parse_uses_clause(p, sema::UsesKind::InterfaceUses);
  // The interface node is closed before this early return so that the tree stays balanced; the
  // declarations are not read and no section is recorded.
  if (p.sema.heading_uses) {  // read for its uses alone
    close_node(p, section);
    return;
  }
  parse_declaration_sections(p, sema::KibitzSite::Interface);
  skip_declaration_sections(p, sema::KibitzSite::Interface);
  close_node(p, section);
  // A section whose keyword was missing is still parsed but not recorded, as there is no keyword
  // to point to.
  if (present) {
    sema::main_file::record_unit_item(p.sema, sema::unit_item(sema::UnitItemKind::InterfaceSection), keyword,
                                      keyword_len);
  }
}

void parse_package_heading(Parser& p) {
  start_root(p, NodeKind::PackageFile);
  completion_stop_at(p, sema::CompletionContext::token(TokenKind::Directive, std::uint8_t(DirectiveKind::Package)));
  Checkpoint node = open_node(p, NodeKind::PackageHeader);
  Heading h = read_heading(p, 3, [&] { return expect_directive(p, DirectiveKind::Package); });
  end_heading(p, h);
  close_node(p, node);
  stop_after_heading(p, h);
  completion_stop_at(p, sema::CompletionContext::token_class(sema::TokenClass::PackageBody));
  // The clauses are optional but their order is fixed: a requires clause after contains is not
  // read here.
  if (at_directive(p, DirectiveKind::Requires)) parse_requires_clause(p);
  if (at_directive(p, DirectiveKind::Contains)) parse_contains_clause(p);
}

// Opens the global scope of a program or package; a uses entry at the cursor ends the run.
void open_unit_scope(Parser& p) {
  sema::main_file::open_unit_scope(p.sema);
  if (p.sema.code_insight.main_used_unit && p.cursor.active() &&
      p.cursor.kibitz_mode() != sema::KibitzMode::Hover) {
    kibitz_unwind(p.cursor);
  }
}

// Text past the cursor is not lexed. A cursor in another file, or before `start` as can happen on
// a resume, leaves the whole rest of the text in range.
void make_lexer_range(Parser& p, std::uint32_t start) {
  std::uint32_t end = p.lexer.text_len();
  if (p.cursor.active() && p.cursor.file == p.file && p.cursor.offset >= start && p.cursor.offset <= end) {
    end = p.cursor.offset;
  }
  p.lexer.set_range(start, end);
}

}  // namespace

void finish_decl_node(Parser& p, Checkpoint& node, types::Sym sym, source::SourcePos start,
                      source::SourcePos end, source::SourcePos name_start, std::uint32_t name_len) {
  // The node is closed first because the unwinding below ends the run. The current token is
  // already the one after the declaration, and its start is handed on as well.
  close_node(p, node);
  auto mode = p.cursor.active() ? p.cursor.kibitz_mode() : sema::KibitzMode::None;
  if (sema::decl::finish_decl(p.sema, mode, sym, start, end, p.current.start, name_start, name_len)) {
    kibitz_unwind(p.cursor);
  }
}

Parser parser_new(sema::SemaState sema, ParseCursor cursor) {
  // The file and its text are fetched before `sema` is moved into the parser; the parameter must
  // not be used after that move.
  source::SourceFile file = sema.source_map.main_file();
  const std::string& text = sema.database().SourceFile_text(file);
  DefinedSet defined;
  for (std::string_view name :
       sema::conditional_defines::predefined_conditionals(sema.options.version, sema.options.platform)) {
    defined.insert(runestr::RuneStr(name));
  }
  // Symbols from the options join those predefined for the version and platform, so both kinds
  // answer $IFDEF alike.
  for (const runestr::RuneStr& name : sema.options.conditional_defines) defined.insert(name);
  Parser p{.sema = std::move(sema), .lexer = lexer::Lexer(text)};
  p.defined = std::move(defined);
  p.cursor = cursor;
  p.file = file;
  if (cursor.wants_tree()) p.tree.emplace();
  // make_lexer_range reads p.cursor and p.file, so both have to be set by now.
  make_lexer_range(p, 0);
  return p;
}

void parse_main_file(Parser& p, MainFileKind kind) {
  if (kind == MainFileKind::Unit) sema::main_file::add_implicit_uses(p.sema);
  // The heading parsers expect their first token to be current. This function leaves the parser
  // where parse_implementation_part takes over, directly or after a save and resume.
  p.current = advance_token(p);
  switch (kind) {
    case MainFileKind::Unit: parse_unit_heading(p); return;
    case MainFileKind::Program:
    case MainFileKind::ProgramLike: parse_program_heading(p); return;
    case MainFileKind::Package: parse_package_heading(p); return;
  }
}

// Must follow parse_main_file with the same kind, as it closes the root node opened there. The
// result is empty when no tree was built or when the cursor has a nonzero tag.
std::optional<std::vector<syntax::TreeEntry>> parse_implementation_part(Parser& p, MainFileKind kind) {
  switch (kind) {
    case MainFileKind::Program:
    case MainFileKind::ProgramLike:
      open_unit_scope(p);
      parse_declaration_sections(p, sema::KibitzSite::ProgramBlock);
      skip_declaration_sections(p, sema::KibitzSite::ProgramBlock);
      parse_unit_end(p, true);
      break;
    case MainFileKind::Unit: {
      // The keyword's place is kept now because the current token has moved on by the time the
      // section is recorded.
      source::SourcePos keyword = p.current.start;
      std::uint32_t keyword_len = p.current.length;
      bool present = false;
      within_node(p, NodeKind::ImplementationSection, [&](std::uint32_t) {
        present = expect_token(p, TokenKind::Implementation);
        // A parse run in one go (no saved interface state) declares from here on as implementation.
        p.sema.in_implementation = true;
        sema::main_file::import_circular_uses(p.sema);
        if (at(p, TokenKind::Uses)) parse_uses_clause(p, sema::UsesKind::ImplementationUses);
        parse_declaration_sections(p, sema::KibitzSite::Implementation);
        skip_declaration_sections(p, sema::KibitzSite::Implementation);
      });
      if (present) {
        sema::main_file::record_unit_item(p.sema, sema::unit_item(sema::UnitItemKind::ImplementationSection),
                                          keyword, keyword_len);
      }
      parse_unit_end(p, false);
      break;
    }
    case MainFileKind::Package:
      open_unit_scope(p);
      expect_token(p, TokenKind::End);
      expect_token(p, TokenKind::Dot);
      break;
  }
  // Text after the final "." still goes through bump, retagged as skipped, until the end of the
  // file. A Kibitz token keeps its kind.
  while (!at(p, TokenKind::EndOfFile)) {
    if (!at(p, TokenKind::Kibitz)) retag_current(p, TokenKind::SkippedToken);
    bump(p);
  }
  bump(p);
  if (!p.tree) return std::nullopt;
  p.tree->finish_node();
  if (p.cursor.tag != 0) return std::nullopt;
  return std::move(*p.tree).finish_tree();
}

namespace {
// The fields a saved state carries over unchanged, listed once for both directions.
template <class To, class From>
void move_saved_fields(To& to, From& from) {
  // The lexer and the current and peeked tokens are not carried over; parser_resume builds them
  // again from the saved start. A field added to the parser that must outlive a save has to be
  // listed here and exist under the same name in ParseState.
  to.conditionals = std::move(from.conditionals);
  to.active = from.active;
  to.includes = std::move(from.includes);
  to.option_stack = std::move(from.option_stack);
  to.trivia = std::move(from.trivia);
  to.tree = std::move(from.tree);
  to.defined = std::move(from.defined);
  to.cursor = from.cursor;
  to.base = from.base;
  to.file = from.file;
  to.expr_context = from.expr_context;
}
}  // namespace

ParseState parser_into_parse_state(Parser&& p) {
  // Trivia read while peeking lies after the current token and will be read again on resume, so it
  // is dropped: with 5 entries, 2 of them from the peek, 3 remain. Without this it would appear
  // twice.
  if (p.peeked.kind != kNoToken) p.trivia.resize(p.trivia.size() - p.peeked_trivia);
  ParseState s;
  move_saved_fields(s, p);
  s.current_start = p.current.start;
  s.sema = sema::save_state(p.sema);
  s.source_map = p.sema.source_map;
  return s;
}

Parser parser_resume(sema::SemaState sema, ParseState state) {
  // The saved map has to be in place before the next step, which uses it to turn the saved
  // position into a file and an offset.
  if (state.source_map) sema.source_map = std::move(*state.source_map);
  source::FileOffset at_pos = sema.source_map.resolve(state.current_start);
  const std::string& text = sema.database().SourceFile_text(at_pos.file);
  Parser p{.sema = std::move(sema), .lexer = lexer::Lexer(text)};
  move_saved_fields(p, state);
  // The range starts at the saved current token, so the advance below reads that same token again.
  // It depends on the cursor and file restored by move_saved_fields.
  make_lexer_range(p, at_pos.offset);
  p.current = advance_token(p);
  return p;
}

sema::MainFileResult parser_finish(Parser&& p) { return sema::main_file::finish_main_file(std::move(p.sema)); }

sema::KibitzResult parser_into_scope_result(Parser&& p, sema::KibitzMode mode) {
  return sema::scope::finish_global_scope(std::move(p.sema), mode);
}

sema::SourceLocation parser_current_location(Parser& p) { return sema::token_location(p.sema, p.current.start); }

}  // namespace parser
