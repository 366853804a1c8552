// Unit records: what one unit's analysis leaves in the database (its uses,
// symbol tables, helpers and documentation spans) and the unit key record.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runestr/rune_str.h"
#include "types/ids.h"
#include "types/sym_table.h"
#include "types/unit_source_map.h"

namespace types {

// How a unit was found.
enum class UnitFileKind : uint8_t { Source, Compiled, NoSource };
// Module kind of a main file: unit, program, library, package.
enum class ModuleKind : uint8_t { Unit, Program, Library, Package };

struct UnitFile {
  UnitFileKind kind = UnitFileKind::NoSource;
  ModuleKind module_kind = ModuleKind::Unit;  // source units only
  SourceFile file;                            // source units only
  friend bool operator==(const UnitFile&, const UnitFile&) = default;
};

// The key record of a unit (interned as `UnitInfo`).
struct UnitInfoData {
  UnitFile file;
  runestr::RuneStr name;
  Package package;
  uint8_t flag = 0;  // 1 for the main unit of a package
  friend bool operator==(const UnitInfoData&, const UnitInfoData&) = default;
};

// A unit name as written, asked for by a package (interned as `UnitRef`).
struct UnitRefData {
  runestr::RuneStr name;
  Package package;
  friend bool operator==(const UnitRefData&, const UnitRefData&) = default;
};

// Start position and byte length of a documentation comment.
struct DocSpan {
  uint32_t start = 0;
  uint32_t length = 0;
  friend bool operator==(const DocSpan&, const DocSpan&) = default;
};

struct UnitData {
  std::vector<UnitInfo> used_units;  // import order
  SymTable symbols;
  SymTable unit_names;               // namespace symbols
  std::vector<Ty> helper_types;      // declaration order
  std::unordered_map<Sym, DocSpan> doc_comments;
  loc::UnitSourceMap decl_map;       // declaration spans and unit-structure items
  Sym sym;       // the unit's own symbol
  UnitInfo key;
  friend bool operator==(const UnitData&, const UnitData&) = default;
};

class Db;

// Small readers over the unit records, so callers need not know their layout.
std::string_view unit_name(Db& db, UnitInfo key);
std::string_view unit_name(Db& db, Unit unit);
// "System" / "SysInit", ASCII case folded, exact length.
bool is_system_unit(Db& db, UnitInfo key);
bool is_system_unit(Db& db, Unit unit);
bool is_sysinit_unit(Db& db, UnitInfo key);
bool is_sysinit_unit(Db& db, Unit unit);
Package unit_package(Db& db, Unit unit);
// The file of a source unit; stops with "Expect source file" for any other kind.
SourceFile unit_file(Db& db, UnitInfo key);

// The heading keyword of a module kind: "unit", "program", "library", "package".
std::string_view module_kind_keyword(ModuleKind kind);
constexpr bool is_unit_kind(ModuleKind k) { return k == ModuleKind::Unit; }
constexpr bool is_program_kind(ModuleKind k) { return k == ModuleKind::Program || k == ModuleKind::Library; }
constexpr bool is_package_kind(ModuleKind k) { return k == ModuleKind::Package; }

// The first symbol of {name, arity} declared by a unit the given unit uses:
// its uses list from the last entry to the first, then its interface part's
// uses list, again from the last; 0 when none declares it.
Sym find_in_used_units(Db& db, Unit unit, std::string_view name, uint8_t arity);

}  // namespace types
