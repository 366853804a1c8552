// The unit heading, the implicit and explicit uses of a main file, a
// package's requires list, and the tree of unit names through which dotted
// unit names resolve segment by segment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sema/kibitz.h"
#include "sema/state.h"
#include "types/ids.h"

namespace sema::main_file {

// main_kind: 0 unit, 1 program or library, 3 package.
types::Sym declare_unit_heading(SemaState& state, std::uint8_t main_kind, const UsesEntry& name,
                                source::SourcePos doc_start, std::uint32_t doc_length);
void add_implicit_uses(SemaState& state);
// An entry of a unit's interface or implementation uses clause.
void import_unit(SemaState& state, const UsesEntry& entry);
// At the start of a unit's implementation: the interface's entries that
// closed a circular unit reference, which the implementation may use.
void import_circular_uses(SemaState& state);
// An entry of a program's uses or a package's contains clause.
void record_uses_entry(SemaState& state, const UsesEntry& entry, std::optional<std::string> path);
void add_required_package(SemaState& state, runestr::RuneStr name);
void open_unit_scope(SemaState& state);
void record_unit_item(SemaState& state, types::loc::UnitItem item, source::SourcePos start, std::uint32_t length);
// The unit a name finds in a package, through its unit scopes; 0 when none.
types::UnitInfo resolve_in_package(types::Db& db, types::Package package, std::string_view name);
// The unit an entry of a uses clause of `user` names: the name's unit in
// the user's package, through its unit scopes; 0 when none.
types::UnitInfo resolve_used_unit(types::Db& db, types::UnitInfo user, std::string_view name);
// The unit key the name resolves to in the unit's package; 0 when none.
types::UnitInfo import_unit_by_name(SemaState& state, std::string_view name);
void register_import(SemaState& state, std::string_view name, types::UnitInfo key);
void register_unit_name(SemaState& state, std::string_view dotted_name, types::UnitInfo key);

// A segment of dotted unit names at which no unit's name ends ("Vendor" of
// Vendor.Lib.Strings): a name at the cursor that is one stands for the unit
// the rest of its dotted name reaches.
bool is_namespace_prefix(types::Db& db, types::Sym sym);
// A unit's own symbol, or a segment at which a unit's name ends.
bool names_unit(types::Db& db, types::Sym sym);

}  // namespace sema::main_file
