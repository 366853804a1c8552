/*
 * Turns one source file into a tree of outline items. document_outline resolves the file to its
 * unit and feeds declared symbols through outline_symbol_item, which recurses into members by way
 * of add_symbol, while outline_entry_item supplies the structural parts. Positions are looked up
 * in the unit's declaration map and then converted through its source map, so a unit without a
 * source map yields nothing. Clause names are grouped by the order in which the entries were
 * recorded, so that step has to run before the final sort, which reorders the top level only.
 */
#include "analysis/outline.h"

#include <algorithm>

#include "db/database.h"
#include "db/project_model.h"
#include "sema/state.h"
#include "types/display.h"
#include "types/sym.h"
#include "types/ty.h"
#include "types/unit.h"
#include "utils/log.h"

namespace analysis {
namespace {

// Overload chains are followed at most this deep (a damaged chain ends).
constexpr int kMaxOverloads = 4096;

// Recurses before appending, so a chain where C links to B and B to A is listed as A, B, C.
// `depth` counts links of one overload chain, not nesting of types; members start again at 0.
void add_symbol(db::QueryDb& db, std::vector<OutlineItem>& list, types::Sym sym,
                const types::loc::UnitSourceMap& entries, const source::SourceMap& map, int depth) {
  const types::SymData& data = db.Sym_data(sym);
  if (depth < kMaxOverloads && (data.kind.is_method() || data.kind.is_property())) {
    types::Sym earlier = sym.next_overload(db);
    // A symbol linked to itself stops here at once; a longer loop runs on until the depth limit.
    if (earlier && earlier != sym) add_symbol(db, list, earlier, entries, map, depth + 1);
  }
  // A symbol that gives no item is skipped alone: its earlier overloads are already in the list by
  // now.
  if (std::optional<OutlineItem> item = outline_symbol_item(db, sym, entries, map)) list.push_back(std::move(*item));
}

// Equal starts compare false both ways, as a sort's ordering must; the stable sort then keeps such
// items in the order they were appended. A symbol with two locations is placed by its first one,
// since only `range` is read.
bool starts_before(const OutlineItem& a, const OutlineItem& b) {
  if (a.range.range.start_line != b.range.range.start_line) return a.range.range.start_line < b.range.range.start_line;
  return a.range.range.start_character < b.range.range.start_character;
}

}  // namespace

// The reference points into `item`, so it must not be kept longer than the item itself.
const db::DeclLocation& preferred_range(const OutlineItem& item) {
  return item.second_range.file.value ? item.second_range : item.range;
}

std::optional<OutlineItem> outline_symbol_item(db::QueryDb& db, types::Sym sym, const types::loc::UnitSourceMap& entries,
                                               const source::SourceMap& map) {
  const types::loc::DeclEntry* entry = entries.find(sym);
  // The last location is required, the first is optional. A symbol without a last one is logged
  // and dropped, together with any members it has.
  if (!entry || !entry->last) {
    std::string name;
    types::fmt::SymDisplay::declaration(db, sym).fmt(name);
    CORVANE_LOG(Error, kOutlineTarget, "Cannot find decl locations for symbol {}", name);
    return std::nullopt;
  }
  const types::SymData& data = db.Sym_data(sym);
  if (data.flags.has(types::SymFlag::EnumAlias)) return std::nullopt;

  OutlineItem item;
  item.kind = db::symbol_kind(db, sym);
  item.visibility = uint8_t(data.visibility);
  item.documentation = db.Sym_doc(sym);
  item.detail = types::fmt::format_sym_decl(db::symbol_info(db, sym, db::kDisplayTail));
  item.name = types::fmt::format_sym_decl(db::symbol_info(db, sym, db::kDisplayName));
  // A default DeclLocation has file 0, which the test below reads as "no first location".
  db::DeclLocation first = entry->first ? db::range_of_location(db, entries.get(entry->first), map) : db::DeclLocation{};
  db::DeclLocation latest = db::range_of_location(db, entries.get(entry->last), map);
  if (first.file.value) {
    item.range = first;
    item.second_range = latest;
  } else {
    item.range = latest;
  }

  // Members only under the type that declares them, not under an alias or a subrange.
  if (const types::SymTable* members = sym.declared_members(db)) {
    // Children stay in the table's order; nothing sorts them later.
    for (const auto& e : members->iter()) add_symbol(db, item.children, e.value, entries, map, 0);
  } else if (data.kind.is_unit() && data.ty && db.Ty_data(data.ty).sym == sym) {
    if (const types::TyUnit* unit = db.Ty_data(data.ty).data.get<types::TyUnit>())
      for (const auto& e : db.Unit_data(unit->unit).symbols.iter()) add_symbol(db, item.children, e.value, entries, map, 0);
  }
  item.category = 0;
  return item;
}

void outline_add_symbol(db::QueryDb& db, std::vector<OutlineItem>& list, types::Sym sym,
                        const types::loc::UnitSourceMap& entries, const source::SourceMap& map) {
  add_symbol(db, list, sym, entries, map, 0);
}

// Sets no children: document_outline attaches a clause's names afterwards. `kind` has its own
// numbering for structural parts, so it can only be read together with `category`.
OutlineItem outline_entry_item(db::QueryDb& db, const source::SourceMap& map, const types::loc::UnitSourceMap& entries,
                               const types::loc::ItemEntry& entry) {
  using K = sema::UnitItemKind;
  OutlineItem item;
  item.range = db::range_of_location(db, entries.get(entry.span), map);
  item.visibility = 7;
  item.category = 1;
  const types::loc::UnitItem& u = entry.item;
  switch (K(u.kind)) {
    case K::Heading:
      // The keyword and the recorded text are joined by a space: "unit" and "Foo" give "unit Foo".
      item.name = runestr::RuneStr(std::string(types::module_kind_keyword(types::ModuleKind(u.module_kind))) + " " +
                                   u.text.str());
      item.kind = 0;
      break;
    case K::RequiresClause:
      item.name = runestr::RuneStr("requires");
      item.kind = 6;
      break;
    case K::PackageName:
      // Categories 2 and up are also what document_outline looks for when it gathers the names of
      // a clause.
      item.name = u.text;
      item.category = 2;
      break;
    case K::Clause:
      item.name = u.text;
      item.kind = 5;
      break;
    case K::UnitName:
      item.name = u.text;
      item.category = 3;
      break;
    case K::InterfaceSection:
      item.name = runestr::RuneStr("interface section");
      item.kind = 1;
      break;
    case K::ImplementationSection:
      item.name = runestr::RuneStr("implementation section");
      item.kind = 2;
      break;
    case K::InitializationSection:
      item.name = runestr::RuneStr("initialization section");
      item.kind = 3;
      break;
    case K::FinalizationSection:
      item.name = runestr::RuneStr("finalization section");
      item.kind = 4;
      break;
    case K::End:
      item.name = runestr::RuneStr("end");
      item.kind = 3;
      break;
  }
  return item;
}

std::vector<OutlineItem> document_outline(db::QueryDb& db, types::Project project, types::SourceFile file) {
  types::UnitInfo info = db::project_model::resolve_file_unit(db, project, file);
  if (!info) return {};
  types::Unit unit = db.UnitModule_data(db.fetch<db::queries::unit_module>(db.unit(info))).unit;
  const std::optional<source::SourceMap>& map = db.Unit_source_map(unit);
  if (!map) {
    CORVANE_LOG(Error, kOutlineTarget, "Expect source_map for the unit {}", types::unit_name(db, unit));
    return {};
  }
  const types::loc::UnitSourceMap& entries = db.Unit_data(unit).decl_map;
  std::vector<OutlineItem> top;
  types::Unit intf = db.Unit_intf(unit);
  // A unit with an interface gets a flat top level of declarations and structural parts. Anything
  // else gets a single root item holding its declarations, without structural entries.
  if (intf && db.UnitInfo_data(info).file.module_kind == types::ModuleKind::Unit) {
    // Only the children are kept; the item of the unit itself is dropped.
    if (std::optional<OutlineItem> own = outline_symbol_item(db, db.Unit_data(intf).sym, entries, *map)) {
      top = std::move(own->children);
    }
    for (const auto& e : db.Unit_data(unit).symbols.iter()) outline_add_symbol(db, top, e.value, entries, *map);
    for (const types::loc::ItemEntry& e : entries.items()) {
      OutlineItem item = outline_entry_item(db, *map, entries, e);
      // The binary search needs all items below category 2 to come before the names. Symbols (0)
      // go in first, and each clause removes its names before it is appended. For categories 0, 1,
      // 3, 3 the search stops at index 2, both names move into the clause, and the list becomes 0,
      // 1, 1. A name followed by a structural item other than its clause would break this order.
      if (item.category == 1 && (item.kind == 5 || item.kind == 6)) {
        // The clause's names were recorded just before it, at the end of the list.
        auto names = std::partition_point(top.begin(), top.end(), [](const OutlineItem& i) { return i.category < 2; });
        std::move(names, top.end(), std::back_inserter(item.children));
        // Moving leaves emptied items behind, which would otherwise show up as blank entries.
        top.erase(names, top.end());
      }
      top.push_back(std::move(item));
    }
  } else if (std::optional<OutlineItem> own = outline_symbol_item(db, db.Unit_data(unit).sym, entries, *map)) {
    // A program's declarations are read after its heading, into the table of
    // the module's unit; the symbol's own type names the heading's record.
    if (own->children.empty()) {
      for (const auto& e : db.Unit_data(unit).symbols.iter()) outline_add_symbol(db, own->children, e.value, entries, *map);
    }
    top.push_back(std::move(*own));
  }
  std::stable_sort(top.begin(), top.end(), starts_before);
  return top;
}

}  // namespace analysis
