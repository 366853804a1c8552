#include "sema/state.h"

#include <fmt/format.h>

#include "types/unit.h"
#include "utils/log.h"
#include "utils/panic.h"

namespace sema {

void UsesMap::insert(runestr::RuneStr name, std::optional<std::string> path) {
  auto [it, added] = index_.try_emplace(name, static_cast<std::uint32_t>(entries_.size()));
  if (added) {
    entries_.emplace_back(std::move(name), std::move(path));
  } else {
    entries_[it->second].second = std::move(path);
  }
}

const std::optional<std::string>* UsesMap::find(std::string_view name) const {
  auto it = index_.find(runestr::RuneStr(name));
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

SemaState analyze_unit(types::Db& db, types::Unit unit, bool in_implementation,
                       source::SourceMap source_map, options::CompilerOptions options) {
  SemaState state{.source_map = std::move(source_map), .options = std::move(options)};
  state.scopes.reserve(16);
  state.scopes.emplace_back(types::UnitScope{unit, {}, types::HelperMap(unit)});
  state.db = &db;
  state.unit = unit;
  state.in_implementation = in_implementation;
  return state;
}

SavedSemaState save_state(const SemaState& state) {
  return {state.pending, state.required_packages, state.uses, state.code_insight, state.locations};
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

void restore_locations(SemaState& state, UnitLocations locations) {
  state.locations = std::move(locations);
}

namespace main_file {
MainFileResult finish_main_file(SemaState&& state) {
  return {std::move(state.required_packages), std::move(state.uses), std::move(state.source_map),
          std::move(state.options),           std::move(state.code_insight), std::move(state.pending),
          std::move(state.locations)};
}
}  // namespace main_file

namespace scope {
KibitzResult finish_global_scope(SemaState&& state, KibitzMode mode) {
  if (state.scopes.size() - 1 > types::kMaxIdIndex) utils::panic("scope index overflow");
  state.db->specify_Unit_source_map(state.unit, state.source_map);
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

std::string_view token_text(SemaState& state, source::SourcePos position, std::uint32_t length) {
  source::FileSpan span = state.source_map.resolve_pos_len(position, length);
  const std::string& text = source_text(state, span.file);
  if (std::uint64_t(span.offset) + span.length > text.size()) {
    utils::panic("token text beyond the end of its file");
  }
  return std::string_view(text).substr(span.offset, span.length);
}

TokenPosition token_position(SemaState& state, source::SourcePos position) {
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
  std::uint32_t length = end.value >= start.value ? end.value - start.value : 0;
  source::FileSpan span = state.source_map.resolve_pos_len(start, length);
  Diagnostic d;
  d.severity = Severity::Error;
  d.path = std::string(source_path(state, span.file));
  d.range = source::range_to_line_columns(state.db->SourceFile_line_map(span.file), span);
  d.message = message_text(message);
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
  if (types::is_system_unit(db, state.unit)) {
    types::Unit intf = db.Unit_intf(state.unit);
    found = intf ? intf : state.unit;
  } else {
    types::UnitRef ref = db.intern_UnitRef({runestr::RuneStr("System"), types::unit_package(db, state.unit)});
    types::UnitInfo key = db.package_resolve_unit(ref);
    if (key) found = db.unit(key);
  }
  state.system_unit = found;
  return found;
}

}  // namespace sema
