/*
 * Finds the symbol that a documentation cross-reference names, in two independent ways.
 * resolve_cref walks the path through lookup_name, starting from the scopes around the documented
 * symbol or from an explicitly named unit. resolve_cref_unit_prefix instead reads the leading
 * segments as a dotted unit name and follows the rest through member tables. Both return an empty
 * symbol when nothing matches.
 */
#include "sema/cref.h"

#include <algorithm>

#include "sema/lookup.h"
#include "types/scope.h"
#include "types/ty.h"
#include "types/unit.h"
#include "utils/ascii.h"
#include "utils/log.h"

namespace sema::cref {

namespace {

constexpr std::string_view kTarget = "tessit_sema::cref";

using types::Sym;
using types::Ty;

bool is_namespace(types::Db& db, Sym sym) { return db.Sym_data(sym).kind.tag() == types::SymKindTag::Namespace; }

// One scope per link of the owner chain that has members, outermost first.
std::vector<types::Scope> owner_scopes(types::Db& db, Ty start) {
  std::vector<types::Scope> scopes;
  std::vector<Ty> seen;
  for (Ty ty = start; ty; ty = db.Ty_data(ty).owner) {
    // Stops at a type already visited, so a cycle in the owner chain cannot loop forever.
    if (std::find(seen.begin(), seen.end(), ty) != seen.end()) break;
    seen.push_back(ty);
    const types::TyData& data = db.Ty_data(ty).data;
    if (const auto* obj = data.get<types::TyObject>()) {
      scopes.emplace_back(types::ObjectScope{ty, obj->def, types::Visibility::Public});
    } else if (const auto* unit = data.get<types::TyUnit>()) {
      scopes.emplace_back(types::UnitScope{unit->unit, {}, types::HelperMap(unit->unit)});
    } else if (types::EnumDef def = ty.ordinal_enum_def(db)) {
      scopes.emplace_back(types::EnumScope{ty, def});
    }
  }
  // The walk collects from the inside out: a class in a unit gives class, unit, and is turned into
  // unit, class.
  std::reverse(scopes.begin(), scopes.end());
  return scopes;
}

// The unit of that name as the package resolves it, else as the project group has it.
types::Unit find_unit(types::Db& db, std::string_view name, types::Package package) {
  types::UnitInfo key = db.package_resolve_unit(db.intern_UnitRef({runestr::RuneStr(name), package}));
  if (!key) {
    key = db.find_unit_in_group(name, package);
    if (key) CORVANE_LOG(Debug, kTarget, "Find unit in project group: {}", name);
  }
  return key ? db.unit(key) : types::Unit{};
}

}  // namespace

std::string cref_text(const ParsedCref& cref) {
  std::string out;
  if (cref.unit_qualifier) {
    out += *cref.unit_qualifier;
    out += '|';
  }
  for (std::size_t i = 0; i < cref.path.size(); ++i) {
    if (i) out += '.';
    out += cref.path[i].name.view();
    // A list that is present but empty still prints "<>", although its arity is 0 like that of a
    // missing list.
    if (!cref.path[i].type_params) continue;
    out += '<';
    for (std::size_t j = 0; j < cref.path[i].type_params->size(); ++j) {
      if (j) out += ',';
      out += (*cref.path[i].type_params)[j].view();
    }
    out += '>';
  }
  return out;
}

Sym resolve_cref(types::Db& db, types::Unit unit, Sym documented, const ParsedCref& cref) {
  CORVANE_LOG(Debug, kTarget, "Resolve cref: {} (sym: {})", cref_text(cref),
              documented ? documented.name_text(db) : std::string_view());
  if (cref.path.empty() || !unit) return {};
  std::vector<types::Scope> scopes;
  Ty scope_ty;
  if (!cref.unit_qualifier) {
    if (!documented) return {};
    // A symbol that is no unit or type itself, such as a method, starts from its direct parent;
    // the search for a start goes no higher.
    Ty start = documented.unit_or_type_ty(db);
    if (!start) {
      Sym parent = documented.parent(db);
      start = parent ? parent.unit_or_type_ty(db) : Ty{};
    }
    if (!start) return {};
    scopes = owner_scopes(db, start);
  } else {
    types::Unit target = unit;
    // A qualifier naming the current unit, in any letter case, uses that unit directly and skips
    // the package lookup.
    if (!utils::ascii::eq_ignore_case(*cref.unit_qualifier, types::unit_name(db, unit)))
      target = find_unit(db, *cref.unit_qualifier, types::unit_package(db, unit));
    if (!target) return {};
    scopes.emplace_back(types::UnitScope{target, {}, types::HelperMap(target)});
    scope_ty = db.Unit_ty(target);
  }
  for (std::size_t i = 0; i < cref.path.size(); ++i) {
    lookup::LookupRequest r;
    r.db = &db;
    r.scopes = &scopes;
    r.scope_count = scopes.size();
    r.name = cref.path[i].name.view();
    r.arity = cref.path[i].arity();
    if (!lookup::lookup_name(r, scope_ty, lookup::FullSearch) || !r.sym) return {};
    // Each segment before the last must be a type or namespace, as it becomes the scope of the
    // next one: in "A<T>.B", A is looked up with arity 1, then B inside it.
    if (i + 1 < cref.path.size()) {
      scope_ty = r.sym.namespace_or_type_ty(db);
      if (!scope_ty) return {};
      continue;
    }
    if (!is_namespace(db, r.sym)) return r.sym;
    Ty ns_ty = db.Sym_data(r.sym).ty;
    const auto* ns = ns_ty ? db.Ty_data(ns_ty).data.get<types::TyNamespace>() : nullptr;
    if (!ns) return r.sym;
    // A namespace that stands for the current unit resolves to the unit's own symbol; one for
    // another unit, or for none, counts as no match.
    if (ns->unit && ns->unit == db.Unit_data(unit).key) return db.Unit_data(unit).sym;
    return {};
  }
  return {};
}

Sym resolve_cref_unit_prefix(types::Db& db, types::Package package, const ParsedCref& cref) {
  if (cref.unit_qualifier) return {};
  std::size_t plain = 0;
  while (plain < cref.path.size() && !cref.path[plain].type_params) ++plain;
  // Tries the longest prefix first. For "System.SysUtils.Format" the whole text is tried as a
  // unit, then "System.SysUtils", leaving Format as a member. Segments from the first one with
  // type parameters onward are never part of the unit name.
  for (std::size_t k = plain; k > 0; --k) {
    std::string name;
    for (std::size_t i = 0; i < k; ++i) {
      if (i) name += '.';
      name += cref.path[i].name.view();
    }
    types::Unit unit = find_unit(db, name, package);
    if (!unit) continue;
    if (k == cref.path.size()) return db.Unit_data(unit).sym;
    CORVANE_LOG(Debug, kTarget, "Split cref: unit {}, path {}", name,
                cref_text(ParsedCref{std::nullopt, {cref.path.begin() + std::ptrdiff_t(k), cref.path.end()}}));
    Ty ty = db.Unit_ty(unit);
    for (std::size_t i = k; i < cref.path.size(); ++i) {
      const types::SymTable* table = ty ? ty.member_table(db) : nullptr;
      Sym sym = table ? table->get(cref.path[i].name.view(), cref.path[i].arity()) : Sym{};
      // Once a prefix has named a unit, a missing member ends the search; shorter prefixes are not
      // tried.
      if (!sym) return {};
      if (i + 1 == cref.path.size()) return sym;
      ty = sym.namespace_or_type_ty(db);
    }
    return {};
  }
  return {};
}

}  // namespace sema::cref
