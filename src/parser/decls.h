// Declaration sections: label, const, type, var, threadvar, resourcestring
// and exports, with routine headings passed over (their bodies' local
// declarations are read in a routine scope).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "parser/names.h"
#include "parser/parser.h"
#include "sema/decl.h"
#include "sema/kibitz.h"

namespace parser {

// Returns at the first token that begins no section and no routine.
void parse_declaration_sections(Parser& p, sema::KibitzSite site);
// A hint directive's symbol-flag bits, consumed; none when `current` is no hint.
std::optional<std::uint16_t> parse_hint_directive(Parser& p);
// One "type" or "const" section (current: its keyword).
void parse_type_section(Parser& p, sema::KibitzSite site);
void parse_const_section(Parser& p, sema::KibitzSite site);

// Pieces shared by the declaration readers.
// "A, B, C" up to the ":"; a name at the cursor is read past it.
std::vector<Ident> parse_name_list(Parser& p);
std::uint16_t parse_hints(Parser& p);
// Inline: every declaration passes here.
inline sema::decl::DeclName decl_name(const Ident& id) {
  return {id.value_text, id.start, source::SourcePos{id.start.value + id.length}, id.kibitz};
}
inline sema::decl::DeclName decl_name(const IdentView& id) {
  return {runestr::RuneStr(id.text), id.start, source::SourcePos{id.start.value + id.length}, id.kibitz};
}
// "cdecl;" and the like after the ";" of a procedural type, passed over; a
// word that a "=", ":" or "," follows starts the next declaration.
void skip_trailing_conventions(Parser& p, bool in_var);
// The pending documentation comment, taken by the declaration whose first
// token starts at `first` (a "class" prefix or its attribute lists included)
// when it documents that token; none otherwise.
sema::decl::DeclInfo take_decl_info(Parser& p, source::SourcePos first);
inline sema::decl::DeclInfo take_decl_info(Parser& p) { return take_decl_info(p, p.current.start); }
// Where a declaration whose first token (or "class" prefix) starts at `first`
// starts: at its documentation comment, else at the first "[" of its
// pending attributes, else at `first`.
inline source::SourcePos declaration_start(const Parser& p, const sema::decl::DeclInfo& info,
                                           source::SourcePos first) {
  if (info.doc_start.value) return info.doc_start;
  return p.pending_attr_start.value ? p.pending_attr_start : first;
}
// A comment documenting the token at `from`, which stands between a
// declaration and its documentation, documents `current`.
void keep_doc_from(Parser& p, source::SourcePos from);
// Such a keyword ("var", "type", "case" of a variant part) consumed.
void bump_keeping_doc(Parser& p);
// Tokens before which a member's ";" may be left out.
bool ends_without_semicolon(const Parser& p);
// The position of the ";" consumed, or 0 when it is missing.
source::SourcePos expect_semicolon(Parser& p);

}  // namespace parser
