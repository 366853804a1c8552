/*
 * Lists where a symbol is implemented. The key is resolved to a symbol, implementing_symbols picks
 * the candidates, and decl_target turns each into text, documentation and location or drops it.
 * Derivable types and overridable or interface members are answered from the package's relations;
 * other symbols stand for themselves. The unit and package should be a pair from search_scope,
 * since the relations are looked up by the resolved symbol.
 */
#include "analysis/implementations.h"

#include "db/database.h"
#include "db/relations.h"
#include "types/sym.h"
#include "types/ty.h"

namespace analysis {

namespace {

using types::Sym;

// Whether the object kind has subtypes that the type relations record.
bool derivable(types::ObjectKind kind) {
  switch (kind) {
    case types::ObjectKind::Class:
    case types::ObjectKind::Object:
    case types::ObjectKind::Interface:
    case types::ObjectKind::DispInterface:
    case types::ObjectKind::ClassHelper: return true;
    default: return false;
  }
}

types::ObjectDef object_of_sym_type(db::QueryDb& db, Sym sym) {
  const types::Ty ty = db.Sym_data(sym).ty;
  if (!ty) return types::ObjectDef{};
  // Only a type that is directly an object type counts; a reference to one gives none.
  const types::TyObject* object = db.Ty_data(ty).data.get<types::TyObject>();
  return object ? object->def : types::ObjectDef{};
}

uint16_t routine_flags(db::QueryDb& db, Sym sym) {
  const types::SymData& data = db.Sym_data(sym);
  // Zero flags for anything but a typed method make it neither virtual nor abstract.
  if (!data.kind.is_method() || !data.ty) return 0;
  const types::ProcDef proc = data.ty.proc_def_id(db);
  return proc ? proc.data(db).flags : 0;
}

// Flags are numbered by bit position: a flag with value 3 tests the mask 8.
bool has(uint16_t flags, types::RoutineFlag flag) { return (flags >> uint8_t(flag)) & 1u; }

std::vector<Sym> implementing_symbols(db::QueryDb& db, Sym sym, types::Package package) {
  const types::SymData& data = db.Sym_data(sym);
  if (data.kind.is_type()) {
    const types::ObjectDef def = object_of_sym_type(db, sym);
    if (!def || !derivable(def.kind(db))) return {sym};
    // The type itself is not added, unlike a virtual member with a body below.
    return db::related_types(db, db.fetch<db::queries::package_type_relations>(package), sym);
  }
  const uint16_t flags = routine_flags(db, sym);
  const bool in_interface = data.parent && db.Sym_data(data.parent).kind.is_type() && [&] {
    const types::ObjectDef owner = object_of_sym_type(db, data.parent);
    return owner && types::object_kind::is_interface(owner.kind(db));
  }();
  if (!in_interface && !has(flags, types::RoutineFlag::Virtual) && !has(flags, types::RoutineFlag::Dynamic))
    return {sym};
  std::vector<Sym> out;
  // Interface and abstract members have no body of their own, so only their related members are
  // listed; other overridable members come first in their own list.
  if (!in_interface && !has(flags, types::RoutineFlag::Abstract)) out.push_back(sym);
  std::vector<Sym> related = db::related_members(db, db.fetch<db::queries::package_member_relations>(package), sym);
  out.insert(out.end(), related.begin(), related.end());
  return out;
}

}  // namespace

std::optional<DeclTarget> decl_target(db::QueryDb& db, Sym sym) {
  std::optional<std::pair<types::Unit, DeclLocation>> found = db::locate_declaration(db, sym);
  if (!found) return std::nullopt;
  DeclTarget target;
  target.declaration =
      std::string(types::fmt::format_sym_decl_for_db(db, sym, db.Sym_data(sym).ty, db::kDisplayDeclaration).view());
  target.documentation = sym.doc(db);
  target.location = found->second;
  return target;
}

std::vector<DeclTarget> find_implementations(db::QueryDb& db, types::UnitInfo unit, types::SymKey key,
                                             types::Package package) {
  const Sym sym = lookup_sym_by_key(db, unit, key);
  if (!sym) return {};
  std::vector<DeclTarget> out;
  for (Sym s : implementing_symbols(db, sym, package))
    if (std::optional<DeclTarget> target = decl_target(db, s)) out.push_back(std::move(*target));
  return out;
}

}  // namespace analysis
