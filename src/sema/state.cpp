/*
 * Creates the analysis state for one parse, carries part of it from a unit's interface to its
 * implementation and hands the results over at the end. analyze_unit comes first, since the other
 * functions rely on the database pointer, unit and scope it sets. Source positions pass through
 * the state's source map to a file and offset, and the database then supplies text, path or line
 * map; token lookup and diagnostics share this path. System's unit, builtin types and special
 * types are looked up on demand and kept in the state, each step building on the one before.
 */
#include "sema/state.h"

#include <fmt/format.h>

#include "sema/builtins.h"
#include "types/ty.h"
#include "types/unit.h"
#include "utils/log.h"
#include "utils/panic.h"

namespace sema {

// The index maps a name to its slot in entries_, so the slot number must be taken before the entry
// is appended. Inserting A, B and then A again leaves the order A, B, with slot 0 holding the
// newer path.
void UsesMap::insert(runestr::RuneStr name, std::optional<std::string> path) {
  auto [it, added] = index_.try_emplace(name, static_cast<std::uint32_t>(entries_.size()));
  if (added) {
    entries_.emplace_back(std::move(name), std::move(path));
  } else {
    entries_[it->second].second = std::move(path);
  }
}

// Null means the name is absent; a pointer to an empty optional means it is present without a
// path. The pointer leads into entries_, so a later insert may invalidate it.
const std::optional<std::string>* UsesMap::find(std::string_view name) const {
  auto it = index_.find(runestr::RuneStr(name));
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

SemaState analyze_unit(types::Db& db, types::Unit unit, bool in_implementation,
                       source::SourceMap source_map, options::CompilerOptions options) {
  SemaState state{.source_map = std::move(source_map), .options = std::move(options)};
  state.scopes.reserve(16);
  state.scopes.emplace_back(types::UnitScope{unit, {}, types::HelperMap(unit)});
  // Scope 0 is entered in the lookup cache as well, because the cache has to match the scope stack
  // from the start.
  state.lookup_cache.push_typed(0, unit.value);
  state.db = &db;
  state.unit = unit;
  state.in_implementation = in_implementation;
  // Having special_type_names set is also the signal note_special_type and finish_main_file test,
  // so it must stay empty for every other parse.
  if (!in_implementation && types::is_system_unit(db, unit)) {
    auto& names = state.special_type_names.emplace();
    // The loop index serves as both name index and enum value, so the SpecialType values must run
    // from 0 in the order of special_type_name.
    for (std::uint8_t i = 0; i < types::kSpecialTypeCount; ++i) {
      names.emplace(runestr::RuneStr(types::ty::special_type_name(i)), static_cast<types::SpecialType>(i));
    }
  }
  return state;
}

// Copies the fields, leaving the state usable. Scopes, caches and the source map are not included;
// a new parse gets those from analyze_unit.
SavedSemaState save_state(const SemaState& state) {
  return {state.pending, state.required_packages, state.uses, state.code_insight, state.circular_uses};
}

void restore_pending_declarations(SemaState& state, PendingSet pending) {
  state.pending = std::move(pending);
}

void restore_uses(SemaState& state, std::vector<runestr::RuneStr> required_packages, UsesMap uses) {
  state.required_packages = std::move(required_packages);
  state.uses = std::move(uses);
}

void restore_code_insight_state(SemaState& state, KibitzContext context) {
  state.code_insight = std::move(context);
}

void restore_circular_uses(SemaState& state, std::vector<runestr::RuneStr> names) {
  state.circular_uses = std::move(names);
}

namespace main_file {
MainFileResult finish_main_file(SemaState&& state) {
  // Only the parse of System's interface publishes its table. In other units special_types is just
  // a cache, and storing it would record borrowed answers as the unit's own.
  if (state.special_type_names) state.db->specify_Unit_special_types(state.unit, state.special_types);
  return {std::move(state.required_packages), std::move(state.uses), std::move(state.source_map),
          std::move(state.options),           std::move(state.code_insight), std::move(state.pending)};
}
}  // namespace main_file

namespace scope {
KibitzResult finish_global_scope(SemaState&& state, KibitzMode mode) {
  if (state.scopes.size() - 1 > types::kMaxIdIndex) utils::panic("scope index overflow");
  state.db->specify_Unit_source_map(state.unit, state.source_map);
  // Read before the return, whose initialisers run left to right: by the time the count is reached
  // there, scopes has been moved from.
  auto count = static_cast<std::uint32_t>(state.scopes.size());
  return {mode, state.unit, std::move(state.scopes), count, std::move(state.code_insight)};
}
}  // namespace scope

KibitzContext& code_insight_state(SemaState& state) { return state.code_insight; }

source::SourceFile current_file_id(const SemaState& state) { return state.source_map.main_file(); }

const std::string& source_text(SemaState& state, source::SourceFile file) {
  return state.db->SourceFile_text(file);
}

std::string_view source_path(SemaState& state, source::SourceFile file) {
  return state.db->SourceFile_data(file).view();
}

const std::string& include_source_text(SemaState& state, source::SourceFile file) {
  return state.db->SourceFile_text(file);
}

std::optional<source::SourceFile> resolve_include(SemaState& state, std::string_view name,
                                                  source::SourceFile including) {
  return state.db->resolve_path_in_dir(state.unit, name, including);
}

utils::Result<source::SourcePos> add_include_region(SemaState& state, source::SourceFile file,
                                                    std::uint64_t length, source::SourcePos directive,
                                                    std::uint32_t directive_length) {
  return state.source_map.add_file(file, length, directive, directive_length);
}

// The returned view borrows the file's text from the database instead of copying it.
std::string_view token_text(SemaState& state, source::SourcePos position, std::uint32_t length) {
  source::FileSpan span = state.source_map.resolve_pos_len(position, length);
  const std::string& text = source_text(state, span.file);
  // Added in 64 bits: in 32 bits, offset 4294967290 plus length 10 would wrap to 4 and pass.
  // Without the test, substr would silently shorten a token that runs past the end.
  if (std::uint64_t(span.offset) + span.length > text.size()) {
    utils::panic("token text beyond the end of its file");
  }
  return std::string_view(text).substr(span.offset, span.length);
}

TokenPosition token_position(SemaState& state, source::SourcePos position) {
  // Resolving first gives a token from an include file the line and column of that file, not of
  // the including one.
  source::FileOffset at = state.source_map.resolve(position);
  source::LineColumn lc = state.db->SourceFile_line_map(at.file).line_col_of(at.offset);
  return {at.file, lc.line, lc.column};
}

SourceLocation token_location(SemaState& state, source::SourcePos position) {
  TokenPosition p = token_position(state, position);
  return {std::string(source_path(state, p.file)), p.line, p.column};
}

std::string location_display(const SourceLocation& location) {
  return fmt::format("{}:{}:{}", location.path, location.line + 1, location.column + 1);
}

void report(SemaState& state, source::SourcePos start, source::SourcePos end,
            const DiagnosticMessage& message) {
  if (state.heading_uses) return;  // the unit's own parse reports the same
  // An end before the start gives an empty range instead of wrapping to a huge unsigned length: 10
  // to 14 gives 4, 10 to 7 gives 0.
  std::uint32_t length = end.value >= start.value ? end.value - start.value : 0;
  source::FileSpan span = state.source_map.resolve_pos_len(start, length);
  Diagnostic d;
  d.severity = Severity::Error;
  d.path = std::string(source_path(state, span.file));
  d.range = source::range_to_line_columns(state.db->SourceFile_line_map(span.file), span);
  d.message = message_text(message);
  // The display text is built only when the log level will take it; the observer is told either
  // way.
  if (utils::log::enabled(utils::log::Level::Info, "tessit_sema")) {
    utils::log::emit(utils::log::Level::Info, "tessit_sema", "diagnostic",
                     {utils::log::Field{"message", diagnostic_display(d)}});
  }
  if (state.observer) state.observer->on_diagnostic(d);
}

types::Unit system_unit(SemaState& state) {
  if (state.system_unit) return *state.system_unit;
  types::Db& db = *state.db;
  types::Unit found;
  // System does not resolve itself by name through the package: it answers with its interface
  // unit, or with itself when there is none.
  if (types::is_system_unit(db, state.unit)) {
    types::Unit intf = db.Unit_intf(state.unit);
    found = intf ? intf : state.unit;
  } else {
    types::UnitRef ref = db.intern_UnitRef({runestr::RuneStr("System"), types::unit_package(db, state.unit)});
    types::UnitInfo key = db.package_resolve_unit(ref);
    if (key) found = db.unit(key);
  }
  // A failed lookup is kept too, as a null unit inside a set optional, so it is not repeated
  // during this parse.
  state.system_unit = found;
  return found;
}

const types::Builtins& builtin_types(SemaState& state) {
  if (!state.builtin_types) {
    types::Unit system = system_unit(state);
    // Without a System unit an empty Builtins is kept, so callers still get a valid reference into
    // the state.
    state.builtin_types = system ? state.db->Unit_builtin_types(system) : types::Builtins{};
  }
  return *state.builtin_types;
}

namespace builtins_of {
types::Ty untyped(SemaState& state) {
  return builtins::builtin_ty(builtin_types(state), builtins::BuiltinType::Untyped);
}
types::Ty string(SemaState& state) {
  return builtins::builtin_ty(builtin_types(state), builtins::BuiltinType::String);
}
types::Ty file(SemaState& state) { return builtins::builtin_ty(builtin_types(state), builtins::BuiltinType::File); }
}  // namespace builtins_of

// Tries the state's own table, then System's, then makes a placeholder. Whichever answers is
// stored, so repeated calls in one parse give the same type unless note_special_type replaces it.
types::Ty special_type(SemaState& state, types::SpecialType kind) {
  auto index = static_cast<std::uint8_t>(kind);
  if (index >= types::kSpecialTypeCount) utils::panic("special type out of range");
  if (state.special_types[index]) return state.special_types[index];
  types::Db& db = *state.db;
  // System cannot ask for its own table while its interface is being read, as finish_main_file
  // stores that only at the end.
  if (!types::is_system_unit(db, state.unit)) {
    types::Unit system = system_unit(state);
    if (system) {
      types::Ty found = db.Unit_special_types(system)[index];
      if (found) return state.special_types[index] = found;
    }
  }
  types::SymFlags flags{types::SymFlag::Interface, types::SymFlag::Special, types::SymFlag::Implicit};
  // Symbol and type refer to each other, so the symbol is created without a type, the type is made
  // from it, and set_ty then closes the circle.
  types::Sym sym = types::Sym::create(db, types::SymSpelling::create(db, types::ty::special_type_name(index)),
                                      types::SymKind{types::SymType{}}, types::Visibility::Public, flags, {},
                                      db.Unit_data(state.unit).sym);
  types::Ty ty = types::Ty::create(db, sym, types::TyData{types::TyError{}}, db.Unit_ty(state.unit));
  sym.set_ty(db, ty);
  return state.special_types[index] = ty;
}

void note_special_type(SemaState& state, types::Sym sym, types::Ty ty) {
  if (!state.special_type_names) return;
  types::Db& db = *state.db;
  auto it = state.special_type_names->find(sym.name_text(db));
  if (it == state.special_type_names->end()) return;
  db.Sym_data_mut(sym).flags.add(types::SymFlag::Special);
  // Replaces whatever the slot held, including a placeholder from an earlier special_type call;
  // with two declarations of one name the later wins.
  state.special_types[static_cast<std::uint8_t>(it->second)] = ty;
}

}  // namespace sema
