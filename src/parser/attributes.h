// Attribute lists before declarations: "[Foo, Bar(1, Name = 'x')]", each name
// finding FooAttribute before Foo. They wait in `Parser::pending_attributes`
// until the next declaration takes them.
#pragma once

#include <span>
#include <vector>

#include "parser/parser.h"
#include "types/ids.h"
#include "types/sym.h"

namespace parser {

// Reads attribute lists while `current` is "["; the first "[" is kept as
// where the declaration they precede starts.
void read_attributes(Parser& p);
// The pending attributes given to no declaration.
inline void drop_pending_attributes(Parser& p) {
  p.pending_attributes.clear();
  p.pending_attr_start = {};
}
// Reads attribute lists while `current` is "[" and hands over those read;
// the attributes pending before stay pending.
std::vector<types::Attribute> read_own_attributes(Parser& p);
// attach_attributes with attributes pending.
void attach_pending_attributes(Parser& p, std::span<const types::Sym> syms);
// Gives each symbol (0s skipped) the pending attributes, which are then gone.
// Inline: every declaration asks, and most have none.
inline void attach_attributes(Parser& p, std::span<const types::Sym> syms) {
  if (!p.pending_attributes.empty()) attach_pending_attributes(p, syms);
}

}  // namespace parser
