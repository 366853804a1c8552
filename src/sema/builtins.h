// The System unit's builtin types, constants and routines: what the compiler
// knows without a source declaration (Integer, string, True, SizeOf ...),
// entered into System's symbol table before its source is parsed.
#pragma once

#include <cstdint>
#include <string_view>

#include "options/version.h"
#include "types/db.h"
#include "types/sym_table.h"
#include "types/ty.h"

namespace sema::builtins {

// The slots of the `Builtins` record.
enum class BuiltinType : uint8_t {
#define CORVANE_BUILTIN_TYPE(id, name) id,
#include "sema/builtin_types.def"
};

// The slot's name: "untyped", "fallback", then the registered name ("string").
std::string_view builtin_type_name(BuiltinType slot);

inline types::Ty builtin_ty(const types::Builtins& builtins, BuiltinType slot) {
  return builtins.types[static_cast<uint8_t>(slot)];
}

// Enters every builtin of that version and platform into `table` (System's
// unit symbol table) and specifies Unit_builtin_types(unit). A name
// registered twice keeps its last registration. Stops the program when the
// unit has no symbol or no type.
void register_builtins(types::Db& db, options::DelphiVersion version, options::Platform platform,
                       types::Unit unit, types::SymTable& table);

}  // namespace sema::builtins
