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
// An entry of a program's uses or a package's contains clause.
void record_uses_entry(SemaState& state, const UsesEntry& entry, std::optional<std::string> path);
void add_required_package(SemaState& state, runestr::RuneStr name);
void open_unit_scope(SemaState& state);
void record_unit_item(SemaState& state, types::loc::UnitItem item, source::SourcePos start, std::uint32_t length);
// The unit key the name resolves to in the unit's package; 0 when none.
types::UnitInfo import_unit_by_name(SemaState& state, std::string_view name);
void register_import(SemaState& state, std::string_view name, types::UnitInfo key);
void register_unit_name(SemaState& state, std::string_view dotted_name, types::UnitInfo key);

}  // namespace sema::main_file
