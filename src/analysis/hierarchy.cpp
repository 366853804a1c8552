/*
 * Builds one level of the hierarchy at a time. A request names a unit and a key, which
 * lookup_sym_by_key turns back into a symbol. Going up reads the symbol's own declaration data,
 * with one path for object types and one for members; going down reads the relations recorded for
 * a package. Both ways end in append_item, which drops symbols that cannot be located, so a list
 * may be shorter than the symbols behind it. Each item carries its unit and key, from which the
 * next request can start.
 */
#include "analysis/hierarchy.h"

#include <algorithm>

#include "db/database.h"
#include "types/doc_keys.h"
#include "types/sym.h"
#include "types/ty.h"
#include "types/unit.h"
#include "utils/ascii.h"
#include "utils/log.h"

namespace analysis {

namespace {

constexpr uint8_t kDisplayNested = types::fmt::kShowName | types::fmt::kShowQualifier;

// The object type a Unit or Type symbol declares, none for any other.
types::ObjectDef declared_object(db::QueryDb& db, types::Sym sym) {
  // A null symbol is accepted and gives none, so a missing parent can be passed in without a
  // check.
  types::Ty ty = sym ? sym.unit_or_type_ty(db) : types::Ty{};
  return ty ? ty.object_def(db).def : types::ObjectDef{};
}

// The member table of a listed interface. A type of another unit is listed
// as a reference by name, resolved here; an instance of a generic interface
// has no table of its own.
const types::SymTable* own_member_table(db::QueryDb& db, types::Ty listed) {
  if (!listed) return nullptr;
  // The same type kind covers a plain reference by name and a generic instance; the presence of
  // arguments tells them apart, and only the plain reference is resolved.
  if (const auto* ref = db.Ty_data(listed).data.get<types::TyGenericInstance>()) {
    if (ref->args) return nullptr;
    listed = listed.resolve(db);
  }
  return listed.member_table(db);
}

void append_item(db::QueryDb& db, types::Sym sym, std::vector<KibitzItem>& out) {
  if (std::optional<KibitzItem> item = type_hierarchy_items(db, sym)) out.push_back(std::move(*item));
}

}  // namespace

std::optional<KibitzItem> type_hierarchy_items(db::QueryDb& db, types::Sym sym) {
  if (!sym || !sym.containing_unit(db)) return std::nullopt;
  std::optional<std::pair<types::Unit, DeclLocation>> found = db::locate_declaration(db, sym);
  if (!found) {
    CORVANE_LOG(Warn, kTypeHierarchyTarget, "No location found for symbol: {}",
                types::fmt::format_qualified_name(db, sym).view());
    return std::nullopt;
  }
  const types::SymData& data = db.Sym_data(sym);
  KibitzItem item;
  // The unit comes from the location that was found, so the key and the location belong to the
  // same records even when that is not the containing unit.
  item.unit = db.Unit_data(found->first).key;
  item.key = types::SymKey::create(db, types::fmt::format_qualified_name(db, sym).view());
  item.detail = std::string(types::fmt::format_sym_decl_for_db(db, sym, data.ty, db::kDisplayTail).view());
  if (data.parent)
    item.container =
        std::string(types::fmt::format_sym_decl_for_db(db, data.parent, types::Ty{}, db::kDisplayParent).view());
  // Unlike the item kibitz_target builds, which has the bare name, this one includes the enclosing
  // types. Subtype lists are sorted by this text.
  item.name = types::fmt::format_sym_decl_for_db(db, sym, types::Ty{}, kDisplayNested);
  item.location = found->second;
  item.kind = db::symbol_kind(db, sym);
  item.visibility = uint8_t(data.visibility);
  return item;
}

std::vector<KibitzItem> collect_type_hierarchy_items(db::QueryDb& db, std::span<const types::Sym> syms) {
  std::vector<KibitzItem> out;
  out.reserve(syms.size());
  for (types::Sym sym : syms) append_item(db, sym, out);
  return out;
}

std::vector<types::Sym> collect_base_type_symbols(db::QueryDb& db, types::ObjectDef def) {
  std::vector<types::Sym> out;
  if (!def) return out;
  const types::ObjectDefData& data = def.data(db);
  // Room for each interface and the one ancestor; entries without a naming symbol leave some of it
  // unused.
  out.reserve(data.interfaces.size() + 1);
  if (data.ancestor)
    if (types::Sym named = data.ancestor.resolved_sym(db)) out.push_back(named);
  for (types::Ty listed : data.interfaces)
    if (types::Sym named = listed ? listed.resolved_sym(db) : types::Sym{}) out.push_back(named);
  return out;
}

std::vector<KibitzItem> collect_supertype_items(db::QueryDb& db, types::Sym overridden,
                                                std::span<const types::Ty> interfaces, std::string_view name,
                                                std::size_t type_params) {
  std::vector<KibitzItem> out;
  if (overridden) append_item(db, overridden, out);
  const uint8_t arity = uint8_t(type_params);
  for (types::Ty listed : interfaces) {
    const types::SymTable* members = own_member_table(db, listed);
    if (!members) continue;
    // Name and type-parameter count must both match, so a method Get<T>, with count 1, does not
    // pick up an interface's plain Get, with count 0.
    if (types::Sym member = members->get(name, arity)) append_item(db, member, out);
  }
  return out;
}

std::vector<KibitzItem> collect_subtype_items(db::QueryDb& db, std::span<const db::RelationEdge> related) {
  std::vector<KibitzItem> out;
  out.reserve(related.size());
  // An edge leads from the derived or implementing symbol to the one it builds on, so `from` is
  // the subtype side.
  for (const db::RelationEdge& edge : related) append_item(db, edge.from, out);
  return out;
}

std::optional<KibitzItem> prepare_type_hierarchy(db::QueryDb& db, types::Project project, types::SourceFile file) {
  return symbols_at_cursor(db, project, file);
}

std::vector<KibitzItem> supertype_entries(db::QueryDb& db, types::UnitInfo unit, types::SymKey key) {
  const types::Sym sym = lookup_sym_by_key(db, unit, key);
  if (!sym) return {};
  std::vector<KibitzItem> out;
  // A symbol that declares an object type is answered here by its bases; what follows handles
  // members only.
  if (types::ObjectDef def = declared_object(db, sym)) {
    std::vector<types::Sym> bases = collect_base_type_symbols(db, def);
    // A type that names itself (broken source) is not its own supertype.
    std::erase(bases, sym);
    return collect_type_hierarchy_items(db, bases);
  }
  const types::SymData& data = db.Sym_data(sym);
  // A member needs a parent that declares an object type, because the interfaces to search are
  // that type's. Any other symbol has no supertypes.
  const types::ObjectDef owner = declared_object(db, data.parent);
  if (!owner) return {};
  types::Sym overridden = sym.overridden(db);
  // An override link back to the member itself is cleared, or the member would be listed as its
  // own supertype.
  if (overridden == sym) overridden = types::Sym{};
  return collect_supertype_items(db, overridden, owner.data(db).interfaces, sym.name_text(db),
                                 sym.type_param_count(db));
}

std::vector<KibitzItem> subtype_entries(db::QueryDb& db, types::UnitInfo unit, types::SymKey key,
                                        types::Package package) {
  const types::Sym sym = lookup_sym_by_key(db, unit, key);
  if (!sym) return {};
  // The unit and package must belong together, as search_scope returns them: the relations are
  // looked up by this symbol, which has to come from the same package's analysis. Types and
  // members are kept in separate relation maps.
  const db::RelationMap& relations = db.Sym_data(sym).kind.is_type()
                                         ? db.fetch<db::queries::package_type_relations>(package)
                                         : db.fetch<db::queries::package_member_relations>(package);
  std::vector<db::RelationEdge> related;
  for (const db::RelationEdge& edge : relations.get(sym)) {
    // Edges come sorted by `from`: a member both overriding and implementing it is listed once.
    if (edge.from == sym || (!related.empty() && related.back().from == edge.from)) continue;
    related.push_back(edge);
  }
  std::vector<KibitzItem> out = collect_subtype_items(db, related);
  // Names include the enclosing types, so members are ordered by their type before their own name.
  // Names that differ only in case keep the order of the edges.
  std::stable_sort(out.begin(), out.end(), [](const KibitzItem& a, const KibitzItem& b) {
    return utils::ascii::compare_ignore_case(a.name.view(), b.name.view()) < 0;
  });
  return out;
}

}  // namespace analysis
