// The code-insight queries over a parse stopped at the cursor: the symbols
// visible there (or the members of the type before a "."), their completion
// entries, the expected-type filter and the object type whose body holds the
// cursor.
#pragma once

#include <cstdint>
#include <vector>

#include "sema/completion_entry.h"
#include "sema/kibitz.h"
#include "types/db.h"

namespace sema::kibitz {

// The symbols of every table the lookup walk reaches from the cursor, in
// visit order, filtered by InstanceMembersOnly, ClassReference or TypesOnly
// (first set wins), and to the members that the cursor's place may use by
// their visibility (no class operator after a qualifier). ClassReference,
// also in force after a type's name, keeps what needs no instance. `result`'s
// helper cache may grow.
std::vector<types::Sym> completion_scopes(KibitzResult& result, types::Db& db, std::uint16_t flags);
// A symbol's entry: its name with its type parameters, its kind, its marks.
CompletionEntry completion_entry(types::Db& db, types::Sym sym);
// Appends one entry per symbol, in order.
void completion_members(std::vector<types::Sym>&& symbols, std::vector<CompletionEntry>& items, types::Db& db);
// The type of the innermost scope when it is an object scope, else 0.
types::Ty current_object_type(const KibitzResult& result);
bool type_filter_accepts(TypeFilter filter, types::Db& db, types::Ty candidate);

}  // namespace sema::kibitz
