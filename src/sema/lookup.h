// Name lookup: identifiers resolved through the scope stack from the
// innermost scope outward, members of types with their ancestors and
// helpers, and the used units (last used first), whose hits are cached in
// the Unit scope.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "sema/state.h"
#include "types/db.h"
#include "types/ids.h"
#include "types/sym_table.h"
#include "types/ty.h"

namespace sema::lookup {

enum LookupFlag : std::uint16_t {
  TypesOnly = 0x001,
  AttributeRef = 0x002,
  InstanceMembersOnly = 0x004,
  ClassReference = 0x008,
  InheritedOnly = 0x010,
  NoHelpers = 0x020,
  AttributeSuffix = 0x040,
  FullSearch = 0x100,
  FromUsedUnit = 0x200,
  // Set internally for a name without qualifier: a member that the place
  // may not name by its visibility counts as a miss.
  VisibleOnly = 0x400,
};

// A whole word: a ResolvedName is returned in registers, and one built with a
// one-byte origin is read back as a word before the byte's store has landed.
enum class Origin : std::uint32_t { Found = 0, UsedUnit = 1, NotFound = 2 };

struct LookupRequest {
  types::Db* db = nullptr;
  std::vector<types::Scope>* scopes = nullptr;
  std::size_t scope_count = 0;
  std::string_view name;
  std::uint8_t arity = 0;
  // When set, every table the walk would test is handed over whole, symbol
  // by symbol with the flags in force there, and nothing is a hit.
  const std::function<void(types::Sym, std::uint16_t)>* visit = nullptr;
  // Filled by a hit.
  types::Ty container;
  types::Sym sym;
  bool found = false;
  bool with_suffix = false;  // found under name + "Attribute"
  Origin origin = Origin::NotFound;
  // The name's table hashes, computed by the first table probed and kept
  // for the rest of the walk (bit 0: name_hash, bit 1: attribute_hash).
  std::uint32_t name_hash = 0;
  std::uint32_t attribute_hash = 0;
  std::uint8_t hashed = 0;
  // Set when the walk asked the database for a unit, an answer the lookup
  // cache's generations do not follow.
  bool read_unit = false;
  // Type parameters whose constraints the walk is in, so that parameters
  // constraining each other end it.
  std::uint8_t constraint_depth = 0;
};

bool try_table(LookupRequest& r, types::Ty container, const types::SymTable& table, std::uint16_t flags);
bool lookup_name(LookupRequest& r, types::Ty qualifier, std::uint16_t flags);
bool lookup_member(LookupRequest& r, types::Ty type, std::uint16_t flags);
bool lookup_in_type(LookupRequest& r, types::Ty type, std::uint16_t flags);
bool lookup_in_object_scope(LookupRequest& r, types::Ty type, std::uint16_t flags);

// The walks of code insight: every table an ordinary lookup of `type`'s
// members, or of a name through the scopes, would test, in the same order.
void lookup_member_for_kibitz(LookupRequest& r, types::Ty type, std::uint16_t flags);
void lookup_name_for_kibitz(LookupRequest& r, std::uint16_t flags);

// The object type a symbol has, with its definition; none when its type is
// of another kind. Inline: asked for every qualified routine heading.
struct ObjectTypeOf {
  types::Ty ty;
  types::ObjectDef def;
};
inline ObjectTypeOf object_type_sym(SemaState& state, types::Sym sym) {
  if (!sym) return {};
  types::Db& db = state.database();
  types::Ty ty = db.Sym_data(sym).ty;
  const auto* object = ty ? db.Ty_data(ty).data.get<types::TyObject>() : nullptr;
  return object ? ObjectTypeOf{ty, object->def} : ObjectTypeOf{};
}

}  // namespace sema::lookup

namespace sema::scope {

struct ResolvedName {
  types::Ty container;
  types::Sym sym;
  lookup::Origin origin = lookup::Origin::NotFound;
};

// With a qualifier a member lookup in that type, else a lookup through the scopes.
ResolvedName resolve_name(SemaState& state, types::Ty qualifier, std::string_view name, std::uint8_t arity,
                          std::uint16_t flags);

}  // namespace sema::scope

namespace sema::lookup {

// A type name (with `arity` type arguments) as a type: the found symbol's
// type, else a generic-instance placeholder the database resolves later.
// `args` are the name's type arguments (their count is the arity).
types::Ty resolve_type_ref(SemaState& state, types::Ty qualifier, std::string_view name, std::uint8_t arity,
                           bool attribute, types::TypeArgs args = {});
types::Sym lookup_type_sym(SemaState& state, types::Ty qualifier, std::string_view name, std::uint8_t arity,
                           bool attribute);
// Any hit; for a non-zero arity without one, a Method of arity 0.
types::Sym resolve_method_name(SemaState& state, types::Ty qualifier, std::string_view name, std::uint8_t arity,
                               std::uint16_t flags = 0);
// The Declared test of conditional directives: the name resolves anywhere.
bool is_declared(SemaState& state, std::string_view name);

// The overload chains that join `routine`'s, a unit's overloaded routine
// found by a name without qualifier: of the units a lookup searches after
// the one that declares it (in the same order: the used units last used
// first, the interface part's after the implementation's, System last),
// each that declares the name as an overloaded routine, up to the first
// that declares it otherwise. Each with its unit's type as the container.
std::vector<scope::ResolvedName> overloads_in_later_units(SemaState& state, types::Sym routine);

}  // namespace sema::lookup
