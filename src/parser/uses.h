// The pieces of a main file around its declarations: uses, requires and
// contains clauses, a program's parameter list, and the end of a unit or
// program with its main block or initialization and finalization sections.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/parser.h"
#include "sema/kibitz.h"

namespace parser {

void parse_uses_clause(Parser& p, sema::UsesKind kind);
void parse_uses_item(Parser& p, sema::UsesKind kind);
std::optional<std::string> parse_uses_in_file(Parser& p);
void parse_requires_clause(Parser& p);
void parse_requires_item(Parser& p);
void parse_contains_clause(Parser& p);
void parse_program_parameters(Parser& p);
void parse_unit_end(Parser& p, bool sections_not_allowed);
void parse_finalization_section(Parser& p);
// The entries of a unit's interface uses clause as its text writes them
// (dotted names), read without a parse, those of every branch of
// conditional compilation: absent unless the text is a unit heading,
// "interface" and perhaps the clause, with tokens inside conditional
// compilation only among the entries and includes only where they can hold
// nothing but directives (before the heading, or before a word that must
// follow). A clause that is not a list of names is absent too. Without
// `conditional` the names are the clause's under any defines.
struct InterfaceUsesReading {
  std::vector<std::string> names;
  bool conditional = false;
  friend bool operator==(const InterfaceUsesReading&, const InterfaceUsesReading&) = default;
};
std::optional<InterfaceUsesReading> read_interface_uses(std::string_view text);
// The current string literal's text, quotes included, consumed; otherwise
// E2029 "String constant" and none.
std::optional<std::string> parse_string_literal_text(Parser& p);

}  // namespace parser
