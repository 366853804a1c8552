/*
 * Turns symbols into display text, kind codes and declaration ranges. A range starts as a span in
 * a unit's declaration records, passes through the unit's source map to file offsets and then
 * through the file's line map to lines and columns. For one symbol, locate_declaration first
 * chooses whose records to search; for a whole unit, unit_symbols walks the symbol tables with a
 * SymbolCollector, which drops symbols that have no recorded span.
 */
#include "db/symbols.h"

#include "db/database.h"
#include "types/sym.h"
#include "types/ty.h"
#include "types/unit.h"

namespace db {

types::fmt::SymDisplay symbol_info(QueryDb& db, types::Sym sym, uint8_t options) {
  // The type is read only when the tail will be shown; other displays get an empty one.
  types::Ty ty = (options & types::fmt::kShowTail) ? db.Sym_data(sym).ty : types::Ty{};
  return types::fmt::SymDisplay::with_options(db, sym, ty, options);
}

types::fmt::SymDisplay symbol_info_for(QueryDb& db, types::Sym sym, uint8_t option) {
  // The option is a bit position, not a mask: 3 becomes 8.
  return symbol_info(db, sym, uint8_t(1u << option));
}

SymbolKindCode symbol_kind(QueryDb& db, types::Sym sym) { return types::symbol_kind(db, sym); }

namespace {

LineRange line_range(QueryDb& db, source::FileSpan span) {
  const source::LineMap& lines = db.SourceFile_line_map(span.file);
  source::LineColumn start = lines.line_col_of(span.offset);
  source::LineColumn end = lines.line_col_of(span.offset + span.length);
  return LineRange{start.line, start.column, end.line, end.column};
}

}  // namespace

DeclLocation range_of_location(QueryDb& db, const types::loc::Span& span, const source::SourceMap& map) {
  const source::FileOffset start = map.resolve(span.start);
  const source::FileOffset end = map.resolve(span.end);
  const source::FileSpan name = map.resolve_pos_len(span.name_start, span.name_len);
  if (!name.file.value) return DeclLocation{};
  const LineRange name_range = line_range(db, name);
  // The order of the two ends is checked before the subtraction, so the length never drops below
  // zero. A declaration that starts in one file and ends in another falls through to the name's
  // range.
  if (start.file == end.file && start.file == name.file && end.offset >= start.offset)
    return DeclLocation{name.file, line_range(db, {start.file, start.offset, end.offset - start.offset}), name_range};
  return DeclLocation{name.file, name_range, name_range};
}

types::Unit module_unit(QueryDb& db, types::Unit unit) {
  // A unit with an interface record is already the implementation; otherwise the module query
  // supplies the unit.
  if (db.Unit_intf(unit)) return unit;
  return db.UnitModule_data(db.fetch<queries::unit_module>(unit)).unit;
}

bool is_interface_method(QueryDb& db, types::Sym sym) {
  const types::SymData& data = db.Sym_data(sym);
  if (!data.kind.is_method() || !data.parent) return false;
  const types::SymData& parent = db.Sym_data(data.parent);
  if (!parent.kind.is_type() || !parent.ty) return false;
  types::ObjectDef def = parent.ty.object_def(db).def;
  if (!def) return false;
  types::ObjectKind kind = def.kind(db);
  return kind == types::ObjectKind::Interface || kind == types::ObjectKind::DispInterface;
}

std::optional<DeclLocation> declaration_in_unit(QueryDb& db, types::Unit unit, types::Sym sym, bool first) {
  const std::optional<source::SourceMap>& map = db.Unit_source_map(unit);
  if (!map) return std::nullopt;
  const types::loc::UnitSourceMap& decls = db.Unit_data(unit).decl_map;
  const types::loc::DeclEntry* entry = decls.find(sym);
  if (!entry || !entry->last) return std::nullopt;
  // Index 0 means no span, so a request for the first one falls back to the latest when no first
  // is recorded.
  uint32_t index = first && entry->first ? entry->first : entry->last;
  DeclLocation location = range_of_location(db, decls.get(index), *map);
  if (!location.file.value) return std::nullopt;
  return location;
}

std::optional<std::pair<types::Unit, DeclLocation>> locate_declaration(QueryDb& db, types::Sym sym) {
  types::Unit owner = sym.containing_unit(db);
  if (!owner) return std::nullopt;
  // The flag is tested first, which spares other symbols the parent lookups. An interface method
  // is searched for in its owner's records, while other symbols go to the module's implementation
  // record.
  bool keep = db.Sym_data(sym).flags.has(types::SymFlag::Interface) && is_interface_method(db, sym);
  types::Unit chosen = keep ? owner : module_unit(db, owner);
  std::optional<DeclLocation> location = declaration_in_unit(db, chosen, sym);
  if (!location) return std::nullopt;
  return std::pair{chosen, *location};
}

}  // namespace db

namespace db {

namespace {

// Collects the entries of one unit's records in one depth-first pass.
class SymbolCollector {
 public:
  SymbolCollector(QueryDb& db, const types::loc::UnitSourceMap& decls, const source::SourceMap& map)
      : db_(db), decls_(decls), map_(map) {}

  // Adds earlier overloads, then the symbol itself, then its members. The depth counts steps along
  // one overload chain, and calls for members begin again at 0. With the limit and the self check,
  // a chain that loops comes to an end instead of recursing forever.
  void collect(types::Sym sym, const std::optional<runestr::RuneStr>& container, int depth = 0) {
    const types::SymData& data = db_.Sym_data(sym);
    if (depth < kMaxOverloads && (data.kind.is_method() || data.kind.is_property()))
      if (types::Sym earlier = sym.next_overload(db_); earlier && earlier != sym) collect(earlier, container, depth + 1);
    const types::loc::DeclEntry* entry = decls_.find(sym);
    // A symbol without a recorded span is dropped together with its members; its earlier overloads
    // were already handled above.
    if (!entry || !entry->last) return;
    UnitSymbol out;
    out.detail = types::fmt::format_sym_decl(symbol_info(db_, sym, kDisplayTail));
    out.container = container;
    out.name = types::fmt::format_sym_decl(symbol_info(db_, sym, kDisplayName));
    if (entry->first) out.first_location = range_of_location(db_, decls_.get(entry->first), map_);
    out.latest_location = range_of_location(db_, decls_.get(entry->last), map_);
    out.kind = symbol_kind(db_, sym);
    out.visibility = uint8_t(data.visibility);
    // Copied before out is moved away, because it becomes the container of the members.
    const runestr::RuneStr name = out.name;
    symbols.push_back(std::move(out));
    // Members only under the type that declares them, not under an alias or a subrange.
    if (const types::SymTable* members = sym.declared_members(db_)) {
      // Only the direct parent's name is passed down, so a method M of Inner inside Outer gets the
      // container Inner.
      for (const auto& e : members->iter()) collect(e.value, name);
    } else if (data.kind.is_unit() && data.ty) {
      if (const types::TyUnit* unit = db_.Ty_data(data.ty).data.get<types::TyUnit>())
        for (const auto& e : db_.Unit_data(unit->unit).symbols.iter())
          if (!is_named_enum_member(e.value)) collect(e.value, std::nullopt);
    }
  }

  std::vector<UnitSymbol> symbols;

 private:
  static constexpr int kMaxOverloads = 4096;

  // A constant of a named, unscoped enumeration: collected under its type.
  bool is_named_enum_member(types::Sym sym) {
    const types::SymData& data = db_.Sym_data(sym);
    if (data.kind.tag() != types::SymKindTag::Constant || !data.ty) return false;
    types::EnumDef def = data.ty.ordinal_enum_def(db_);
    return def && db_.EnumDef_data(def).scoping == types::EnumScoping::Named;
  }

  QueryDb& db_;
  const types::loc::UnitSourceMap& decls_;
  const source::SourceMap& map_;
};

}  // namespace

std::vector<UnitSymbol> unit_symbols(QueryDb& db, types::Unit unit) {
  const std::optional<source::SourceMap>& map = db.Unit_source_map(unit);
  if (!map) return {};
  SymbolCollector collector(db, db.Unit_data(unit).decl_map, *map);
  // Both branches use the declaration records of the unit asked for. An implementation walks its
  // interface's symbol first and then its own table; for other units the unit's symbol leads to
  // the contents.
  if (types::Unit intf = db.Unit_intf(unit)) {
    collector.collect(db.Unit_data(intf).sym, std::nullopt);
    for (const auto& e : db.Unit_data(unit).symbols.iter()) collector.collect(e.value, std::nullopt);
  } else {
    collector.collect(db.Unit_data(unit).sym, std::nullopt);
  }
  // A member of a local object is not moved implicitly, so without std::move the vector would be
  // copied.
  return std::move(collector.symbols);
}

}  // namespace db
