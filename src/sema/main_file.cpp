/*
 * Turns the names of a unit's heading and uses clauses into imports. A name is resolved to a unit
 * key through the package database; register_import then appends the key to the unit's used_units
 * and enters the dotted name, segment by segment, in a tree of namespace symbols rooted in the
 * unit's own type. Entries of a unit's uses clauses go through import_unit one at a time, while
 * those kept by record_uses_entry wait in state.uses until open_unit_scope imports them together.
 * The unit's own type must exist before a name is registered, or register_unit_name panics.
 */
#include "sema/main_file.h"

#include <algorithm>

#include "types/sym.h"
#include "types/table_generations.h"
#include "types/ty.h"
#include "types/unit.h"
#include "utils/log.h"
#include "utils/panic.h"

namespace sema::main_file {
namespace {

using types::Sym;
using types::Ty;

types::Sym unit_sym_of(types::Db& db, types::UnitInfo key) {
  // The database may have no unit for a key, and the result is then a null symbol.
  types::Unit u = db.unit(key);
  return u ? db.Unit_data(u).sym : Sym{};
}

// The table of the next segments below `ty`: the unit's own names or a namespace's members.
types::SymTable& segment_table(SemaState& state, Ty ty) {
  types::Db& db = state.database();
  types::TyData& data = db.Ty_data_mut(ty).data;
  if (auto* u = data.get<types::TyUnit>()) {
    // The table handed out is that of state.unit, so the type of another unit here would put the
    // segment in the wrong tree.
    if (u->unit != state.unit) utils::panic("unit names below another unit's type");
    return db.Unit_data_mut(state.unit).unit_names;
  }
  if (auto* ns = data.get<types::TyNamespace>()) return ns->members;
  utils::panic("internal error: entered unreachable code: Expect namespace or unit");
}

types::UnitInfo resolve_in_package(SemaState& state, std::string_view name) {
  return main_file::resolve_in_package(state.database(), types::unit_package(state.database(), state.unit), name);
}

types::UnitInfo resolve_used_unit(SemaState& state, std::string_view name) {
  types::Db& db = state.database();
  return main_file::resolve_used_unit(db, db.Unit_data(state.unit).key, name);
}

}  // namespace

types::UnitInfo resolve_in_package(types::Db& db, types::Package package, std::string_view name) {
  return db.package_resolve_unit(db.intern_UnitRef({runestr::RuneStr(name), package}));
}

// A used unit's name is looked for as written, then with each unit scope
// (resolve_in_package gives both), and that is the entry's unit, with
// source or without: never a unit of the using unit's own namespace, which
// the compiler does not search (Classes in DelphiAST.Writer is
// System.Classes, not DelphiAST.Classes).
types::UnitInfo resolve_used_unit(types::Db& db, types::UnitInfo user, std::string_view name) {
  return resolve_in_package(db, db.UnitInfo_data(user).package, name);
}

Sym declare_unit_heading(SemaState& state, std::uint8_t main_kind, const UsesEntry& name,
                         source::SourcePos doc_start, std::uint32_t doc_length) {
  types::Db& db = state.database();
  Sym sym = db.Unit_data(state.unit).sym;
  auto [start, length] = state.source_map.main_file_span(name.range);
  // A start of 0 means the heading has no place in the main file; the length is then forced to 0
  // as well, so the item covers nothing.
  record_unit_item(state, unit_item(UnitItemKind::Heading, name.name, main_kind), start, start.value ? length : 0);
  // The unit's own dotted name goes into its tree too, so that code in the unit can qualify names
  // with it.
  register_unit_name(state, name.name, db.Unit_data(state.unit).key);
  if (name.kibitz) state.code_insight.sym = sym;
  if (doc_start.value && sym) {
    db.Unit_data_mut(state.unit).doc_comments[sym] = types::DocSpan{doc_start.value, doc_length};
  }
  return sym;
}

// System gets neither import, SysInit gets System alone, and other units get both. The order
// matters: used units are searched last used first, so System, imported before the rest, is
// searched after them.
void add_implicit_uses(SemaState& state) {
  types::Db& db = state.database();
  if (types::is_system_unit(db, state.unit)) return;
  import_unit_by_name(state, "System");
  if (types::is_sysinit_unit(db, state.unit)) return;
  import_unit_by_name(state, "SysInit");
}

void import_unit(SemaState& state, const UsesEntry& entry) {
  types::Db& db = state.database();
  if (runestr::eq_ignore_ascii_case(entry.name, types::unit_name(db, state.unit))) return;
  types::UnitInfo key = resolve_used_unit(state, entry.name.view());
  const types::UnitInfo own = db.Unit_data(state.unit).key;
  // The test by name misses a shorter spelling that a unit scope completes: in System.Classes, an
  // entry "Classes" can resolve to the unit itself. Comparing keys catches it.
  if (key == own) return;
  // In this mode the keys are just collected: nothing is registered and no circular reference is
  // reported. A name that resolves to nothing is dropped.
  if (state.heading_uses) {
    if (key) state.heading_uses->push_back(key);
    return;
  }
  // The implementation may name a unit whose interface names this one.
  if (key && !state.in_implementation && db.closes_unit_cycle(own, key)) {
    report(state, entry.range.start, entry.range.end,
           DiagnosticMessage::with_text(MessageTag::CircularUnitReference, std::string(entry.name.view())));
    // The name is set aside, not lost: import_circular_uses registers it once the implementation
    // starts.
    state.circular_uses.push_back(entry.name);
    return;
  }
  // An unresolved name gets here with a null key, which register_import logs and ignores.
  register_import(state, entry.name.view(), key);
  if (entry.kibitz && key) state.code_insight.sym = unit_sym_of(db, key);
}

// No cycle test is made here, since the implementation may close the circle. Being registered
// after the interface's other entries, these units are searched before them.
void import_circular_uses(SemaState& state) {
  for (const runestr::RuneStr& name : state.circular_uses)
    register_import(state, name.view(), resolve_used_unit(state, name.view()));
}

void record_uses_entry(SemaState& state, const UsesEntry& entry, std::optional<std::string> path) {
  if (entry.kibitz) state.code_insight.main_used_unit = entry;
  // Paths are kept with forward slashes, whichever separator the source used; an entry without a
  // path stays without one.
  if (path) std::replace(path->begin(), path->end(), '\\', '/');
  state.uses.insert(entry.name, std::move(path));
}

void add_required_package(SemaState& state, runestr::RuneStr name) {
  state.required_packages.push_back(std::move(name));
}

void open_unit_scope(SemaState& state) {
  types::Db& db = state.database();
  const types::UnitInfo own = db.Unit_data(state.unit).key;
  // Every entry, those that closed a circular reference in the interface too.
  for (const auto& [name, path] : state.uses.entries()) {
    if (runestr::eq_ignore_ascii_case(name, types::unit_name(db, state.unit))) continue;
    types::UnitInfo key = resolve_used_unit(state, name.view());
    if (key != own) register_import(state, name.view(), key);
  }
  // The entry at the cursor is registered after the loop, so its unit comes last in used_units and
  // is searched first.
  if (state.code_insight.main_used_unit) {
    std::string_view name = state.code_insight.main_used_unit->name.view();
    types::UnitInfo key = resolve_used_unit(state, name);
    register_import(state, name, key);
    if (key) state.code_insight.sym = unit_sym_of(db, key);
  }
}

void record_unit_item(SemaState& state, types::loc::UnitItem item, source::SourcePos start, std::uint32_t length) {
  // The end is exclusive: start 100 and length 5 give 105, and a length of 0 gives an empty range.
  source::SourcePos end{start.value + length};
  state.database().Unit_data_mut(state.unit).decl_map.push_entry(std::move(item), start, end, start, length);
}

types::UnitInfo import_unit_by_name(SemaState& state, std::string_view name) {
  types::Db& db = state.database();
  types::UnitInfo key = resolve_in_package(state, name);
  if (state.heading_uses) {
    if (!key) return key;
    state.heading_uses->push_back(key);
    // While keys are collected, System is the one unit that is also registered; any other returns
    // here with its key recorded.
    if (!runestr::eq_ignore_ascii_case(name, "System")) return key;
  } else if (key && !state.in_implementation && db.closes_unit_cycle(db.Unit_data(state.unit).key, key)) {
    CORVANE_LOG(Debug, "tessit_sema", "unit {} not imported: a circular unit reference", name);
    // Unlike import_unit, this reports no diagnostic. The caller gets a null key although the name
    // did resolve.
    return {};
  }
  register_import(state, name, key);
  return key;
}

void register_import(SemaState& state, std::string_view name, types::UnitInfo key) {
  // A name that resolves to no unit is not imported: lookups walk used_units
  // and a 0 key there names no unit.
  if (!key) {
    CORVANE_LOG(Debug, "tessit_sema", "unit {} not resolved", name);
    return;
  }
  types::Db& db = state.database();
  std::string resolved(types::unit_name(db, key));
  // Both spellings are entered. When "Classes" resolves to System.Classes, code may qualify with
  // either, and both paths end at the same key.
  if (!runestr::eq_ignore_ascii_case(resolved, name)) register_unit_name(state, resolved, key);
  register_unit_name(state, name, key);
  db.Unit_data_mut(state.unit).used_units.push_back(key);
  // The list of units that lookups search has grown, so answers cached before this point must stop
  // standing.
  types::note_structure_change();
}

// Walks the dotted name down the tree, creating the segments it does not find. For
// "Vendor.Lib.Strings", Vendor and Lib get a null key and Strings gets `key`. If "Vendor.Lib" is
// registered later, the existing Lib node receives its key and keeps Strings below it, so the
// order of registration does not change the tree's shape.
void register_unit_name(SemaState& state, std::string_view dotted_name, types::UnitInfo key) {
  types::Db& db = state.database();
  Ty current = db.Unit_ty(state.unit);
  if (!current || !db.Ty_data(current).data.get<types::TyUnit>() ||
      db.Ty_data(current).data.get<types::TyUnit>()->unit != state.unit) {
    utils::panic("register_unit_name: the unit's own type is missing");
  }
  std::string_view rest = dotted_name;
  while (true) {
    std::size_t dot = rest.find('.');
    std::string_view segment = rest.substr(0, dot);
    bool last = dot == std::string_view::npos;
    Sym found = segment_table(state, current).get(segment, 0);
    if (found) {
      Ty next = db.Sym_data(found).ty;
      if (!next) utils::panic("namespace symbol without a type");
      if (last) {
        auto* ns = db.Ty_data_mut(next).data.get<types::TyNamespace>();
        if (!ns) utils::panic("internal error: entered unreachable code: Expect namespace");
        // A name registered again takes the latest key. The node changes in place without a table
        // insertion, so the structure change has to be noted by hand.
        ns->unit = key;
        types::note_structure_change();
      }
      current = next;
    } else {
      types::SymFlags flags;
      // Segments first created by the implementation's uses do not carry the Interface flag.
      if (!state.in_implementation) flags.add(types::SymFlag::Interface);
      Sym sym = Sym::create(db, types::SymSpelling::create(db, segment), types::SymKind{types::SymNamespace{}},
                            types::Visibility::Public, flags, {}, {});
      Ty ns = Ty::create(db, sym, types::TyData{types::TyNamespace{{}, last ? key : types::UnitInfo{}}}, {});
      // Symbol and type refer to each other, so the symbol is created without a type and receives
      // it here. The descent above panics on a symbol that has none.
      sym.set_ty(db, ns);
      segment_table(state, current).insert({runestr::RuneStr(segment), 0}, sym);
      current = ns;
    }
    if (last) break;
    rest = rest.substr(dot + 1);
  }
}

namespace {

const types::TyNamespace* namespace_of(types::Db& db, Sym sym) {
  if (!sym || db.Sym_data(sym).kind.tag() != types::SymKindTag::Namespace) return nullptr;
  Ty ty = db.Sym_data(sym).ty;
  return ty ? db.Ty_data(ty).data.get<types::TyNamespace>() : nullptr;
}

}  // namespace

bool is_namespace_prefix(types::Db& db, Sym sym) {
  const types::TyNamespace* ns = namespace_of(db, sym);
  // A null key marks a segment that is only passed through. Once a unit's name ends there this
  // turns false, even if longer names continue below it.
  return ns && !ns->unit;
}

bool names_unit(types::Db& db, Sym sym) {
  if (!sym) return false;
  // Tested by kind first, because namespace_of gives null for a symbol that is not a namespace,
  // the unit's own included.
  if (db.Sym_data(sym).kind.tag() == types::SymKindTag::Unit) return true;
  const types::TyNamespace* ns = namespace_of(db, sym);
  return ns && ns->unit;
}

}  // namespace sema::main_file
