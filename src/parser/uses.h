// The pieces of a main file around its declarations: uses, requires and
// contains clauses, a program's parameter list, and the end of a unit or
// program with its main block or initialization and finalization sections.
#pragma once

#include <optional>
#include <string>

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
// The current string literal's text, quotes included, consumed; otherwise
// E2029 "String constant" and none.
std::optional<std::string> parse_string_literal_text(Parser& p);

}  // namespace parser
