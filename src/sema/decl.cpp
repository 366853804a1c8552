#include "sema/decl.h"

#include "sema/scope.h"
#include "utils/panic.h"

namespace sema::decl {

using types::Sym;
using types::Ty;

void set_sym_flags(SemaState& state, Sym sym, std::uint16_t bits) {
  state.database().Sym_data_mut(sym).flags.bits |= bits;
}

void record_location(SemaState& state, Sym sym, source::SourcePos start, source::SourcePos end,
                     source::SourcePos name_start, std::uint32_t name_len) {
  state.database().Unit_data_mut(state.unit).decl_map.push_span(sym, start, end, name_start, name_len);
}

bool finish_decl(SemaState& state, KibitzMode mode, Sym sym, source::SourcePos start,
                 source::SourcePos end, source::SourcePos current, source::SourcePos name_start,
                 std::uint32_t name_len) {
  source::SourcePos stop = end.value ? source::SourcePos{end.value + 1} : current;
  record_location(state, sym, start, stop, name_start, name_len);
  if (mode == KibitzMode::Hover || mode == KibitzMode::None) return false;
  return declaration_complete_at_cursor(state, sym, mode);
}

bool declaration_complete_at_cursor(SemaState& state, Sym sym, KibitzMode mode) {
  if (!sym || sym != state.code_insight.sym) return false;
  types::Db& db = state.database();
  if (mode == KibitzMode::TypeDefinition) {
    sym = type_definition_target(db, sym);
    state.code_insight.sym = sym;
    if (!sym) return false;
  }
  const types::SymKind& kind = db.Sym_data(sym).kind;
  if (kind.is_type()) return !scope::is_inside_type_body(state, sym);
  if (kind.is_method()) return !pending_set_contains(state, sym);
  return false;
}

Sym type_definition_target(types::Db& db, Sym sym) {
  const types::SymData* data = &db.Sym_data(sym);
  // A property redeclared without a type takes it from the one that declared it.
  for (std::uint32_t guard = 0; data->kind.is_property() && data->flags.has(types::SymFlag::Override) &&
                                guard < types::kMaxIdIndex;
       ++guard) {
    Sym declared = sym.overridden(db);
    if (!declared || declared == sym) break;
    sym = declared;
    data = &db.Sym_data(sym);
  }
  Ty ty = data->ty;
  if (data->kind.is_method()) {
    if (!ty) return {};
    types::ProcDef def = ty.proc_def_id(db);
    ty = def ? db.ProcDef_data(def).result : Ty{};
  }
  if (!ty) return {};
  return ty.resolve(db).sym(db);
}

void pending_set_insert(SemaState& state, Sym sym) { state.pending.insert(sym); }
void pending_set_remove(SemaState& state, Sym sym) { state.pending.erase(sym); }
bool pending_set_contains(const SemaState& state, Sym sym) { return state.pending.contains(sym); }

Ty declare_routine(SemaState& state, Sym sym, const RoutineHeading& heading) {
  types::Db& db = state.database();
  if (sym) {
    std::uint16_t bits = heading.hint_flags;
    if (heading.routine_flags & (1u << std::uint8_t(types::RoutineFlag::Overload)))
      bits |= 1u << types::SymFlags::bit(types::SymFlag::Overload);
    if (heading.routine_flags & (1u << std::uint8_t(types::RoutineFlag::Override)))
      bits |= 1u << types::SymFlags::bit(types::SymFlag::Override);
    set_sym_flags(state, sym, bits);
  }
  types::ParamCounts counts;
  if (heading.params) {
    std::size_t required = 0;
    for (const ParamEntry& p : *heading.params) required += p.default_value ? 0 : 1;
    counts.total = static_cast<std::uint8_t>(heading.params->size());
    counts.required = static_cast<std::uint8_t>(required);
  }
  std::vector<Sym> params;
  if (heading.params) params = declare_parameters(state, sym, *heading.params);
  types::ProcDefData def;
  def.params = std::move(params);
  def.result = heading.result;
  def.flags = heading.routine_flags;
  def.counts = counts;
  def.calling_convention = heading.calling_convention;
  def.routine_kind = heading.kind;
  types::ProcDef proc = types::ProcDef::create(db, std::move(def));
  Ty ty = Ty::create(db, sym, types::TyData{types::TyProc{{}, proc}}, scope::current_container(state));
  if (sym) sym.set_ty(db, ty);
  return ty;
}

std::vector<Sym> declare_parameters(SemaState& state, Sym routine, const std::vector<ParamEntry>& params) {
  std::vector<Sym> out;
  out.reserve(params.size());
  for (const ParamEntry& p : params) out.push_back(declare_parameter(state, routine, p));
  return out;
}

Sym declare_parameter(SemaState& state, Sym routine, const ParamEntry& entry) {
  types::Db& db = state.database();
  types::SymFlags flags;
  if (!state.in_implementation) flags.add(types::SymFlag::Interface);
  types::SymParam param{entry.modifier, entry.default_value};
  Ty ty = entry.ty ? entry.ty : builtins_of::untyped(state);
  Sym sym = Sym::create(db, types::SymName::create(db, entry.name), types::SymKind{param},
                        types::Visibility::Public, flags, ty, routine);
  record_location(state, sym, entry.name_start, source::SourcePos{entry.name_start.value + entry.name_len},
                  entry.name_start, entry.name_len);
  return sym;
}

}  // namespace sema::decl
