// Attribute lists before declarations: "[Foo, Bar(1, Name = 'x')]", each name
// finding FooAttribute before Foo. They wait in `Parser::pending_attributes`
// until the next declaration takes them.
#pragma once

#include <span>

#include "parser/parser.h"
#include "types/ids.h"

namespace parser {

// Reads attribute lists while `current` is "[".
void read_attributes(Parser& p);
// Gives each symbol (0s skipped) the pending attributes, which are then gone.
void attach_attributes(Parser& p, std::span<const types::Sym> syms);
// A type name with its generic arity: "A.B", "TList<Integer>"; the type
// arguments are passed over. The type is the symbol's, else a placeholder.
struct TypeName {
  types::Ty ty;
  source::SourcePos start;
  source::SourcePos end;
};
TypeName read_type_name(Parser& p, bool attribute);
// A "<...>" list at `current`, passed over; returns its number of entries.
std::uint8_t skip_angle_list(Parser& p);

}  // namespace parser
