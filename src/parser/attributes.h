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

}  // namespace parser
