// Records of the analysis's scope stack: one `Scope` per open container
// (unit, object body, enumeration, type-parameter list, container type,
// routine body) and the helper map through which class and record helpers
// are found for a helped type.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "types/ids.h"
#include "types/sym.h"
#include "types/sym_table.h"

namespace types {

class Db;

struct WithScope {
  Ty ty;           // the type whose members the with-statement opens
  uint32_t depth;  // the depth at which it was opened
};

struct LocalScope {
  Ty proc_ty;                  // the routine's procedural type
  std::optional<Ty> self_ty;   // absent for plain routines
  uint32_t depth = 0;          // open with-statements and nested blocks
  std::vector<WithScope> with_scopes;
  SymTable symbols;
  std::vector<uint32_t> symbol_depths;  // parallel to the entries of `symbols`
  // A name of an outer level hidden by a deeper declaration, entered again
  // when the level that hid it (`hidden_at`) closes.
  struct Hidden {
    runestr::RuneStr name;
    Sym sym;
    uint32_t depth = 0;
    uint32_t hidden_at = 0;
  };
  std::vector<Hidden> hidden;
};

using HelpedMap = std::unordered_map<Ty, Ty>;  // helped type -> helper in force

class HelperMap {
 public:
  explicit HelperMap(Unit unit) : unit_(unit) {}
  Unit unit() const { return unit_; }
  HelpedMap& map() { return map_; }
  const HelpedMap& map() const { return map_; }
  // Built on first use from the helper lists of the unit records in reach;
  // never rebuilt for this map.
  const HelpedMap& external_helpers(Db& db);

 private:
  HelpedMap map_;
  std::optional<HelpedMap> external_;
  Unit unit_;
};

struct UnitScope {
  Unit unit;
  SymTable imports;  // names already found in used units
  HelperMap helpers;
};
struct ObjectScope {
  Ty ty;
  ObjectDef def;
  Visibility old_vis;  // the visibility in force outside the body
};
struct EnumScope {
  Ty ty;
  EnumDef def;
};
struct TypeParamsScope {
  SymTable type_params;
};
struct ContainerScope {
  Ty ty;
};
struct LocalScopeEntry {
  // Each member starts from its own initializer: a value-initialized record
  // would be cleared whole first.
  LocalScopeEntry() {}
  LocalScope scope;
};

using Scope = std::variant<UnitScope, ObjectScope, EnumScope, TypeParamsScope, ContainerScope,
                           LocalScopeEntry>;

}  // namespace types
