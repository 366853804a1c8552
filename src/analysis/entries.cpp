/*
 * Turns a stored cursor or a plain position into declarations. For cursor requests, run_kibitz
 * sets off the parse and catches the KibitzResult, kibitz_target turns it into one alternative of
 * a variant according to its mode, and the thin entries unpack the alternative they expect.
 * Position requests need no cursor: find_enclosing_declaration scans the recorded spans of the
 * module unit, and containing_declaration moves on to the parent when the position is on the name.
 * Keys built from qualified names identify a symbol between requests, so lookup_sym_by_key and
 * search_scope can find it again in a particular package's analysis.
 */
#include "analysis/entries.h"

#include <unordered_set>

#include "db/database.h"
#include "db/project_model.h"
#include "db/relations.h"
#include "types/doc_keys.h"
#include "types/sym.h"
#include "types/ty.h"
#include "types/unit.h"
#include "utils/ascii.h"
#include "utils/log.h"

namespace analysis {

namespace {

// The unit's own symbol for a symbol that names a unit, else the symbol.
types::Sym unit_name_target(db::QueryDb& db, types::Sym sym, types::Unit cursor_unit) {
  // A unit type reaches its key through the unit's record, a namespace carries it directly. With
  // neither, or with a namespace that has no unit, the symbol stands as it is.
  types::Ty ty = db.Sym_data(sym).ty;
  if (!ty) return sym;
  const types::TyData& data = db.Ty_data(ty).data;
  types::UnitInfo info;
  if (const types::TyUnit* unit = data.get<types::TyUnit>()) {
    info = db.Unit_data(unit->unit).key;
  } else if (const types::TyNamespace* ns = data.get<types::TyNamespace>()) {
    info = ns->unit;
  }
  if (!info) return sym;
  // A name for the cursor's own unit is answered from the cursor unit's record, not from the one
  // db.unit gives, so the symbol belongs to the record the cursor is in.
  if (db.Unit_data(cursor_unit).key == info) return db.Unit_data(cursor_unit).sym;
  return db.Unit_data(db.unit(info)).sym;
}

std::string declaration_text(db::QueryDb& db, types::Sym sym, const sema::KibitzContext& context) {
  // The type of the expression at the cursor takes precedence over the declared type, so the text
  // can show the type this particular use has.
  types::Ty ty = context.expr_ty ? context.expr_ty : db.Sym_data(sym).ty;
  return std::string(
      types::fmt::format_sym_decl_for_db(db, sym, ty, db::kDisplayDeclaration, context.container).view());
}

// The unit whose records hold the locations of `sym` as the cursor unit sees it.
types::Unit location_unit(db::QueryDb& db, types::Sym sym, types::Unit cursor_unit) {
  types::Unit owner = sym.containing_unit(db);
  // The cursor unit and its interface both answer with the cursor unit, and so does a symbol
  // without an owner. For other units, just the methods that can have a body in the implementation
  // go to the module unit; interface methods and other symbols stay with the owner.
  if (!owner || owner == cursor_unit || owner == db.Unit_intf(cursor_unit)) return cursor_unit;
  if (!db.Sym_data(sym).kind.is_method() || db::is_interface_method(db, sym)) return owner;
  return db::module_unit(db, owner);
}

template <class T>
std::optional<T> payload(KibitzTarget target) {
  // The target is taken by value, so its content can be moved out. A variant that holds another
  // alternative gives none.
  if (T* value = std::get_if<T>(&target)) return std::move(*value);
  return std::nullopt;
}

}  // namespace

std::optional<source::FileOffset> position_to_offset(db::QueryDb& db, const DocumentPosition& position) {
  std::optional<uint32_t> offset = db.SourceFile_line_map(position.file).offset_of(position.line, position.character);
  if (!offset) return std::nullopt;
  return source::FileOffset{position.file, *offset};
}

std::optional<sema::KibitzResult> run_kibitz(db::QueryDb& db, types::Project project, types::SourceFile file) {
  try {
    // The module is asked for its side effect, the parse, and its value is dropped. Getting past
    // both statements means that no cursor stop was thrown.
    types::UnitModule module = db::project_model::unit_module_of_file(db, project, file);
    (void)db.UnitModule_data(module).unit;
  } catch (const sema::KibitzResult& result) {
    return result;
  }
  return std::nullopt;
}

KibitzTarget kibitz_target(db::QueryDb& db, const sema::KibitzResult& result) {
  const sema::KibitzContext& context = result.context;
  types::Sym sym = context.sym;
  if (!sym) return KibitzNothing{};
  // This comes before the text, documentation and location are computed, since all of them must
  // describe the replaced symbol and not the one found at the cursor.
  sym = unit_name_target(db, sym, result.unit);
  if (result.mode == sema::KibitzMode::TypeHierarchy && db.Sym_data(sym).kind.is_type()) {
    // A type symbol gives way to the symbol that names its resolved type, when there is one, so
    // the hierarchy starts from that type's key.
    if (types::Ty ty = db.Sym_data(sym).ty)
      if (types::Sym named = ty.resolved_sym(db)) sym = named;
  }
  std::string declaration = declaration_text(db, sym, context);
  std::optional<std::string> documentation = sym.doc(db);

  // From here on a missing location ends in KibitzNothing for each mode, hover included, although
  // HoverInfo itself carries no location.
  types::Unit unit = location_unit(db, sym, result.unit);
  if (!db.Unit_source_map(unit)) {
    CORVANE_LOG(Debug, kTarget, "No source map found for the unit '{}' ({}).", db.unit_name(unit), unit.value - 1);
    return KibitzNothing{};
  }
  // The record is looked up here first so that a symbol without any span is logged;
  // declaration_in_unit then works out the actual range.
  const types::loc::DeclEntry* entry = db.Unit_data(unit).decl_map.find(sym);
  if (!entry || !entry->last) {
    CORVANE_LOG(Debug, kTarget, "No decl locations found for the sym. {}", sym.value);
    return KibitzNothing{};
  }
  std::optional<DeclLocation> location = db::declaration_in_unit(db, unit, sym, context.in_method_impl);
  if (!location) return KibitzNothing{};

  switch (result.mode) {
    case sema::KibitzMode::Implementation:
    case sema::KibitzMode::TypeHierarchy: {
      const types::SymData& data = db.Sym_data(sym);
      KibitzItem item;
      // This is the key of the unit that holds the location, which may differ from the symbol's
      // containing unit: a class method of another unit gets its module unit.
      item.unit = db.Unit_data(unit).key;
      // The key is made from the qualified name in the same way as in type_hierarchy_items, so
      // items from either source can go back through lookup_sym_by_key.
      item.key = types::SymKey::create(db, types::fmt::format_qualified_name(db, sym).view());
      item.detail = std::string(types::fmt::format_sym_decl_for_db(db, sym, data.ty, db::kDisplayTail).view());
      if (data.parent)
        item.container = std::string(
            types::fmt::format_sym_decl_for_db(db, data.parent, types::Ty{}, db::kDisplayParent).view());
      item.name = runestr::RuneStr(sym.name_text(db));
      item.location = *location;
      item.kind = db::symbol_kind(db, sym);
      item.visibility = uint8_t(data.visibility);
      return item;
    }
    case sema::KibitzMode::Hover: return HoverInfo{std::move(declaration), std::move(documentation), sym};
    default:
      return std::vector<DeclTarget>{DeclTarget{std::move(declaration), std::move(documentation), *location}};
  }
}

std::vector<DeclTarget> definition_targets(db::QueryDb& db, types::Project project, types::SourceFile file) {
  std::optional<sema::KibitzResult> result = run_kibitz(db, project, file);
  if (!result) return {};
  // A cursor stop in a mode with another kind of answer, such as hover, becomes an empty list
  // here, the same as no stop at all.
  return payload<std::vector<DeclTarget>>(kibitz_target(db, *result)).value_or(std::vector<DeclTarget>{});
}

std::optional<KibitzItem> symbols_at_cursor(db::QueryDb& db, types::Project project, types::SourceFile file) {
  std::optional<sema::KibitzResult> result = run_kibitz(db, project, file);
  if (!result) return std::nullopt;
  return payload<KibitzItem>(kibitz_target(db, *result));
}

std::optional<std::pair<types::Sym, DeclLocation>> find_enclosing_declaration(db::QueryDb& db,
                                                                              const DocumentPosition& position) {
  // The scan uses the module unit so that spans from the implementation are candidates too, not
  // just those of the interface.
  types::Unit unit = db::module_unit(db, db.unit(db::project_model::resolve_file_unit(db, position.project, position.file)));
  const std::optional<source::SourceMap>& map = db.Unit_source_map(unit);
  if (!map) return std::nullopt;
  std::optional<uint32_t> offset =
      db.SourceFile_line_map(map->main_file()).offset_of(position.line, position.character);
  if (!offset) return std::nullopt;
  const types::loc::UnitSourceMap& decls = db.Unit_data(unit).decl_map;
  types::Sym found;
  // Zero means that no span matched, and the test after the loop relies on it.
  uint32_t found_span = 0;
  // The first enclosing span ends the loop, so the result is the innermost declaration only as
  // long as iter yields inner declarations before those around them.
  for (uint32_t index : decls.iter()) {
    const types::loc::Span& span = decls.get(index);
    if (!span.sym) continue;
    const source::FileOffset start = map->resolve(span.start);
    const source::FileOffset end = map->resolve(span.end);
    bool encloses = false;
    if (start.file == map->main_file()) {
      // An end in another file, or before the start, counts as length 0, which also keeps the
      // unsigned subtraction from wrapping. With start 100 and end 140, offsets 100 to 140 match,
      // both ends included; with the end in another file, just offset 100 does. The sum is taken
      // in 64 bits so that it cannot overflow.
      uint64_t length = end.file == start.file && end.offset >= start.offset ? end.offset - start.offset : 0;
      encloses = start.offset <= *offset && uint64_t(start.offset) + length >= *offset;
    } else {
      // A declaration that starts in an include file: compared by lines.
      DeclLocation location = db::range_of_location(db, span, *map);
      encloses = location.file.value && location.range.start_line <= position.line &&
                 location.range.end_line >= position.line;
    }
    if (encloses) {
      found = span.sym;
      found_span = index;
      break;
    }
  }
  // The span that encloses the position gives the location: for a method
  // declared in its class, the declaration there, not the implementation.
  if (found_span) {
    DeclLocation location = db::range_of_location(db, decls.get(found_span), *map);
    if (location.file.value) return std::pair{found, location};
  }
  // Reached without a match, or when the matching span has no file. The first case falls back to
  // the unit's own symbol, the second keeps the found symbol and asks the unit's records for its
  // declaration.
  if (!found) found = db.Unit_data(unit).sym;
  std::optional<DeclLocation> location = db::declaration_in_unit(db, unit, found);
  if (!location) return std::nullopt;
  return std::pair{found, *location};
}

std::optional<DeclLocation> containing_declaration(db::QueryDb& db, const DocumentPosition& position) {
  std::optional<std::pair<types::Sym, DeclLocation>> found = find_enclosing_declaration(db, position);
  if (!found) return std::nullopt;
  const auto& [sym, location] = *found;
  const db::LineRange& name = location.selection_range;
  // The end is inclusive, so a cursor just behind the last letter is still on the name: for a name
  // from 4 to 9, both 4 and 9 count.
  bool on_name = position.line == name.start_line && position.character >= name.start_character &&
                 position.character <= name.end_character;
  if (!on_name) return location;
  types::Unit owner = sym.containing_unit(db);
  if (!owner) return std::nullopt;
  // The parent is looked up in the records that fit the symbol: the containing unit for an
  // interface method flagged Interface, the module unit for the rest.
  bool keep = db.Sym_data(sym).flags.has(types::SymFlag::Interface) && db::is_interface_method(db, sym);
  types::Unit unit = keep ? owner : db::module_unit(db, owner);
  types::Sym parent = db.Sym_data(sym).parent;
  // A symbol at the top has nothing around it, so a position on its name gives none.
  if (!parent) return std::nullopt;
  return db::declaration_in_unit(db, unit, parent);
}

types::Sym lookup_sym_by_key(db::QueryDb& db, types::UnitInfo info, types::SymKey key) {
  types::Unit unit = db.unit(info);
  const db::SymKeyMap& intf = db.fetch<db::queries::Unit_sym_key_map>(unit);
  // The interface record wins when both hold the key, and the module unit's record is fetched only
  // after a miss here.
  if (auto hit = intf.map.find(key); hit != intf.map.end()) return hit->second;
  const db::SymKeyMap& impl = db.fetch<db::queries::Unit_sym_key_map>(db::module_unit(db, unit));
  if (auto hit = impl.map.find(key); hit != impl.map.end()) return hit->second;
  return types::Sym{};
}

namespace {

// Whether `reached` is the unit `wanted` names: the same key, or one of its
// name bound to its file (any file when `wanted` has none: a name the asking
// package did not find).
bool same_unit(db::QueryDb& db, types::UnitInfo reached, types::UnitInfo wanted) {
  if (reached == wanted) return true;
  const types::UnitInfoData& r = db.UnitInfo_data(reached);
  const types::UnitInfoData& w = db.UnitInfo_data(wanted);
  if (!utils::ascii::eq_ignore_case(r.name.view(), w.name.view())) return false;
  // A wanted unit bound to a source file matches on that file, so two packages' keys for one file
  // are the same unit even though the keys differ. Without a source file, the equal name is
  // enough.
  return w.file.kind != types::UnitFileKind::Source || r.file.file == w.file.file;
}

// The package's own analysis of the unit, when the package reaches it.
std::optional<types::UnitInfo> reached_unit(db::QueryDb& db, types::Package package, types::UnitInfo wanted) {
  std::optional<types::UnitInfo> found;
  db::walk_package_units(db, package, [&](types::UnitInfo at, types::UnitModule) {
    if (same_unit(db, at, wanted)) found = at;
    return found.has_value();
  });
  return found;
}

// Whether the package's name lookup gives a unit that may be `wanted`: the
// cheap test before a walk of the package's units.
bool resolves_to(db::QueryDb& db, types::Package package, types::UnitInfo wanted) {
  const types::UnitInfo resolved =
      db.package_resolve_unit(db.intern_UnitRef({db.UnitInfo_data(wanted).name, package}));
  // The Source test is needed because same_unit alone would accept an unresolved name when the
  // wanted unit has no file either.
  return db.UnitInfo_data(resolved).file.kind == types::UnitFileKind::Source && same_unit(db, resolved, wanted);
}

}  // namespace

SearchScope search_scope(db::QueryDb& db, types::Project active, types::UnitInfo unit, types::SymKey key) {
  const types::Package own = db.UnitInfo_data(unit).package;
  std::unordered_set<types::Package> tried;
  auto in = [&](types::Package package) -> std::optional<SearchScope> {
    // The package is marked as tried before the walk, so one that fails is not walked again when
    // it is also the unit's own or another project's.
    if (!package || !tried.insert(package).second) return std::nullopt;
    std::optional<types::UnitInfo> found = reached_unit(db, package, unit);
    // Reaching the unit is not enough: the key must also exist in this package's analysis of it,
    // or the relations would have no symbol to start from.
    if (!found || !lookup_sym_by_key(db, *found, key)) return std::nullopt;
    return SearchScope{package, *found};
  };
  if (active)
    if (std::optional<SearchScope> hit = in(db.fetch<db::queries::Project_package>(active))) return *hit;
  if (std::optional<SearchScope> hit = in(own)) return *hit;
  for (types::Project project : db.ProjectGroup().projects) {
    const types::Package package = db.fetch<db::queries::Project_package>(project);
    // Only the group's other projects go through the name test first; the active project's package
    // and the unit's own are walked directly.
    if (tried.contains(package) || !resolves_to(db, package, unit)) continue;
    if (std::optional<SearchScope> hit = in(package)) return *hit;
  }
  // The fallback is not checked for the key, so callers must still handle a lookup that finds
  // nothing.
  return SearchScope{own, unit};
}

}  // namespace analysis
