// Shared set-up of the parser's tests: a front-end database over texts.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parser/testing/frontend_db.h"
#include "types/display.h"
#include "types/unit.h"

namespace parser::test {

inline options::CompilerOptions default_options() {
  return options::CompilerOptions(options::DelphiVersion::Delphi12, options::Platform::Win32);
}

// Unit U with the given interface part and an empty implementation.
inline std::string unit_text(const std::string& interface_part) {
  return "unit U; interface " + interface_part + " implementation end.";
}

// Unit U with both parts given.
inline std::string unit_text(const std::string& interface_part, const std::string& implementation_part) {
  return "unit U; interface " + interface_part + " implementation " + implementation_part + " end.";
}

struct Run {
  testing::ParsedFile parsed;
  std::vector<std::string> messages;
  std::vector<sema::Diagnostic> diagnostics;
};

// Parses `text` as the main file `path` (its extension picks the kind) with
// the given units available as further texts.
inline Run parse_text(testing::FrontEndDb& db, const std::string& path, const std::string& text,
                      ParseCursor cursor = {}) {
  types::ModuleKind kind = types::ModuleKind::Unit;
  if (path.ends_with(".dpr")) kind = types::ModuleKind::Program;
  if (path.ends_with(".dpk")) kind = types::ModuleKind::Package;
  source::SourceFile file = db.add_text(path, text);
  types::UnitInfo key = db.add_main(file, kind);
  testing::DiagnosticList list;
  Run run;
  run.parsed = testing::parse_main(db, key, cursor, &list);
  run.messages = list.messages();
  run.diagnostics = list.items;
  return run;
}

inline Run parse_text(const std::string& path, const std::string& text, ParseCursor cursor = {}) {
  testing::FrontEndDb db(default_options());
  return parse_text(db, path, text, cursor);
}

// A symbol the unit declares, by name and number of type parameters.
inline types::Sym own_sym(testing::FrontEndDb& db, types::Unit unit, std::string_view name, std::uint8_t arity = 0) {
  return db.Unit_data(unit).symbols.get(name, arity);
}

// A code-insight cursor in the main file (file ids start at 1 in a fresh database).
inline ParseCursor cursor_at(std::uint32_t offset, sema::KibitzMode mode, std::uint32_t file = 1) {
  ParseCursor c;
  c.tag = 1;
  c.mode = static_cast<std::uint8_t>(mode);
  c.file = source::SourceFile{file};
  c.offset = offset;
  return c;
}

// The spans {start, end} of a tree's tokens in order, trivia included; touching
// significant tokens make one span, so a text lexed as "^" "M" by a skim and
// as the literal "^M" by the parser gives the same spans.
inline std::vector<std::pair<std::uint32_t, std::uint32_t>> token_spans(const std::vector<syntax::TreeEntry>& tree) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  bool last_significant = false;
  for (const syntax::TreeEntry& e : tree) {
    if (!e.is_token()) continue;
    std::uint32_t start = e.position().value;
    bool significant = static_cast<std::uint8_t>(e.token_kind()) >= static_cast<std::uint8_t>(lexer::TokenKind::Comma);
    if (significant && last_significant && out.back().second == start) out.back().second = start + e.length();
    else out.emplace_back(start, start + e.length());
    last_significant = significant;
  }
  return out;
}

// Whether every item of `part` is in `whole`, as often as in `part`.
inline bool contained_in(std::vector<std::string> part, std::vector<std::string> whole) {
  std::sort(part.begin(), part.end());
  std::sort(whole.begin(), whole.end());
  return std::includes(whole.begin(), whole.end(), part.begin(), part.end());
}

// What a parse of `text` as U.pas leaves: every symbol of the database, one
// row each (name, kind, type, parent, flags, visibility and the declaration
// span where the unit records one), every type (text, symbol, owner), the
// messages and the number of cancellation checks.
struct Outcome {
  std::vector<std::string> syms;
  std::vector<std::string> tys;
  std::vector<std::string> messages;
  int checks = 0;
};

inline Outcome parse_outcome(const std::string& text, ParseCursor cursor) {
  testing::FrontEndDb db(default_options());
  Run run = parse_text(db, "U.pas", text, cursor);
  Outcome out;
  const types::loc::UnitSourceMap& decls = db.Unit_data(run.parsed.unit).decl_map;
  for (std::uint32_t id = 1; id <= db.Sym_rows.size(); ++id) {
    const types::Sym sym = types::Sym::from_value(id);
    const types::SymData& d = db.Sym_data(sym);
    std::string row = std::string(db.SymSpelling_data(d.name).view()) + " " + std::to_string(d.kind.v.index()) + " " +
                      std::to_string(d.ty.value) + " " + std::to_string(d.parent.value) + " " +
                      std::to_string(d.flags.bits) + " " + std::to_string(static_cast<int>(d.visibility));
    if (const types::loc::DeclEntry* entry = decls.find(sym)) {
      const types::loc::Span& span = decls.get(entry->last);
      row += " " + std::to_string(span.start.value) + "-" + std::to_string(span.end.value) + " " +
             std::to_string(span.name_start.value) + "+" + std::to_string(span.name_len);
    }
    out.syms.push_back(std::move(row));
  }
  for (std::uint32_t id = 1; id <= db.Ty_rows.size(); ++id) {
    types::Ty ty = types::Ty::from_value(id);
    const types::TyRecord& r = db.Ty_data(ty);
    out.tys.push_back(types::fmt::display_ty_text(db, ty) + " " + std::to_string(r.sym.value) + " " +
                      std::to_string(r.owner.value));
  }
  out.messages = std::move(run.messages);
  out.checks = db.cancel_checks;
  return out;
}

inline ParseCursor tree_cursor() {
  ParseCursor c;
  c.mode = 1;
  return c;
}

// A plain run, a tree-building run, and a hover, definition and completion
// run with the cursor at each of `offsets`.
inline std::vector<ParseCursor> runs_at(const std::vector<std::size_t>& offsets) {
  std::vector<ParseCursor> cursors{ParseCursor{}, tree_cursor()};
  for (std::size_t at : offsets) {
    for (sema::KibitzMode mode : {sema::KibitzMode::Hover, sema::KibitzMode::Definition, sema::KibitzMode::Completion}) {
      cursors.push_back(cursor_at(static_cast<std::uint32_t>(at), mode));
    }
  }
  return cursors;
}

}  // namespace parser::test
