// Go to implementation: what counts as an implementation of a symbol (a
// class and its subclasses, the classes of an interface, the overrides of a
// virtual method, the class members that implement an interface member), as
// one declaration target each, searched over one package's relations.
#pragma once

#include <optional>
#include <vector>

#include "analysis/entries.h"
#include "types/ids.h"

namespace db {
class QueryDb;
}

namespace analysis {

// The implementations of the symbol `key` names in `unit`, over the
// relations of `package`; empty when the key names no symbol.
std::vector<DeclTarget> find_implementations(db::QueryDb& db, types::UnitInfo unit, types::SymKey key,
                                             types::Package package);

// The declaration target of one symbol; none when it cannot be located.
std::optional<DeclTarget> decl_target(db::QueryDb& db, types::Sym sym);

}  // namespace analysis
