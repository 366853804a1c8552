// Members of structured types: field lists and properties with their index
// parameters and specifiers.
#pragma once

#include <cstdint>

#include "parser/parser.h"
#include "types/ty.h"

namespace parser {

enum class FieldSectionKind : std::uint8_t { Plain, Var, ClassVar, ClassThreadVar };

// Fields while `current` is a name that is no visibility word.
// Inside a class, record, object or interface body, at a member's first
// token: whether its line starts the next declaration ("Name =", "Name<T> =")
// or "implementation", which no finished body holds there. The body ends
// there, cut so that what it lacks is reported once.
bool ends_unfinished_structure(Parser& p);
void parse_field_list(Parser& p, FieldSectionKind kind);
// One field declaration "A, B: T;" (a ";" may be left out before ")" or "end").
void parse_field_declaration(Parser& p, FieldSectionKind kind);
// `class_pos`: the position of a preceding "class", or 0.
void parse_property_declaration(Parser& p, source::SourcePos class_pos);

}  // namespace parser
