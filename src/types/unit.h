// Unit records: what one unit's analysis leaves in the database (its uses,
// symbol tables, helpers and documentation spans) and the unit key record.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "runestr/rune_str.h"
#include "types/ids.h"
#include "types/sym_table.h"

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
  Sym sym;       // the unit's own symbol
  UnitInfo key;
  friend bool operator==(const UnitData&, const UnitData&) = default;
};

}  // namespace types
