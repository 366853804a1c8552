#include "sema/signature.h"

#include <string>
#include <vector>

#include "sema/scope.h"
#include "sema/type_build.h"
#include "types/generics.h"
#include "types/operator_kind.h"
#include "utils/ascii.h"

namespace sema::decl {

using types::Sym;
using types::Ty;

namespace {

// Conversion operators differ in their result type only.
bool is_conversion_operator(std::string_view name) {
  return utils::ascii::eq_ignore_case(name, types::operator_kind_method_name(types::OperatorKind::Implicit)) ||
         utils::ascii::eq_ignore_case(name, types::operator_kind_method_name(types::OperatorKind::Explicit));
}

// A declared parameter's type against an implementation's (none: untyped).
bool same_param_ty(SemaState& state, Ty declared_ty, Ty own) {
  types::Db& db = state.database();
  if (!own) own = builtins_of::untyped(state);
  if (!declared_ty) return false;
  return types::ty::same_type(db, declared_ty, own);
}

bool same_param_type(SemaState& state, Sym declared, Ty own) {
  return same_param_ty(state, state.database().Sym_data(declared).ty, own);
}

bool same_param_types(SemaState& state, const types::ProcDefData& declared, const std::vector<ParamEntry>& params) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (!same_param_type(state, declared.params[i], params[i].ty)) return false;
  }
  return true;
}

// The first declared parameter of the name, or 0.
Sym declared_param_named(types::Db& db, const types::ProcDefData& def, std::string_view name) {
  for (Sym declared : def.params) {
    if (utils::ascii::eq_ignore_case(declared.name_text(db), name)) return declared;
  }
  return {};
}

std::string_view param_name(const ImplementationParam& param) { return param.name; }
std::string_view param_name(const ParamEntry& param) { return param.name.view(); }

// Where the first of parameters 0 to i of i's name stands. While every
// parameter up to i has the name of the declared one at its place, the first
// declared parameter of i's name stands there.
template <class Param>
std::size_t first_of_name(std::span<const Param> params, std::size_t i) {
  for (std::size_t j = 0; j < i; ++j) {
    if (utils::ascii::eq_ignore_case(param_name(params[j]), param_name(params[i]))) return j;
  }
  return i;
}

// declared_param_named for parameter i of `params`; bit j of `in_place` is
// set when parameter j has the name of the declared one at its place.
template <class Param>
Sym in_place_param_named(types::Db& db, const types::ProcDefData& def, std::span<const Param> params,
                         std::size_t i, std::uint32_t in_place) {
  if (i >= 32 || (~in_place & ((2u << i) - 1)) != 0) return declared_param_named(db, def, param_name(params[i]));
  return def.params[first_of_name(params, i)];
}

void record_param_place(SemaState& state, Sym declared, source::SourcePos start, std::uint32_t length) {
  record_location(state, declared, start, source::SourcePos{start.value + length}, start, length);
}
void record_param_place(SemaState& state, Sym declared, const ImplementationParam& param) {
  record_param_place(state, declared, param.start, param.length);
}
void record_param_place(SemaState& state, Sym declared, const ParamEntry& param) {
  record_param_place(state, declared, param.name_start, param.name_len);
  if (param.kibitz) state.code_insight.sym = declared;
}

// Records each implementation parameter's place for the first declared
// parameter of its name; `in_place` as in_place_param_named takes it.
template <class Param>
void record_param_places(SemaState& state, const types::ProcDefData& def, std::span<const Param> params,
                         std::uint32_t in_place) {
  types::Db& db = state.database();
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (Sym declared = in_place_param_named(db, def, params, i, in_place)) record_param_place(state, declared, params[i]);
  }
}

// The declaration a heading implements: its type, the symbol the type
// belongs to and its definition.
struct FoundDeclaration {
  Ty ty;  // 0: none
  Sym sym;
  const types::ProcDefData* def = nullptr;
};

// Each record on the chain is read once, the first symbol's for the
// overload test too.
FoundDeclaration find_declaration(SemaState& state, Sym candidate, const RoutineHeading& heading) {
  types::Db& db = state.database();
  if (!candidate) return {};
  bool conversion =
      heading.kind == types::RoutineKind::ClassOperator && is_conversion_operator(candidate.name_text(db));
  const types::SymData* data = &db.Sym_data(candidate);
  // A heading without parameters implements the one declaration of its name.
  bool any_params = !heading.params && !conversion && !is_overloaded(*data);
  std::size_t count = heading.params ? heading.params->size() : 0;
  for (std::uint32_t guard = 0; candidate && guard < types::kMaxIdIndex; ++guard) {
    if (guard > 0) data = &db.Sym_data(candidate);
    const auto* method = std::get_if<types::SymMethod>(&data->kind.v);
    if (!method || !data->ty) return {};
    const types::TyRecord& record = db.Ty_data(data->ty);
    const auto* proc = record.data.get<types::TyProc>();
    const types::ProcDefData* def = proc && proc->def ? &db.ProcDef_data(proc->def) : nullptr;
    bool matches = def != nullptr;
    // Overloads may differ in their number of type parameters alone.
    if (matches && heading.own_type_params != kAnyTypeParams) {
      matches = candidate.type_param_count(db) == heading.own_type_params;
    }
    if (matches && !any_params) {
      matches = def->params.size() == count && (!heading.params || same_param_types(state, *def, *heading.params));
    }
    if (matches && conversion) {
      matches = def->result && heading.result ? types::ty::same_type(db, def->result, heading.result)
                                              : !def->result && !heading.result;
    }
    if (matches) return {data->ty, record.sym, def};
    candidate = method->next_overload;
  }
  return {};
}

// Records each implementation parameter's place for the first declared
// parameter of its name. Only a prefix of names in place is marked: past the
// first name out of place every parameter searches the declared list.
void match_params(SemaState& state, const types::ProcDefData& def, const std::vector<ParamEntry>& params) {
  types::Db& db = state.database();
  std::uint32_t in_place = 0;
  for (std::size_t i = 0; i < params.size() && i < def.params.size() && i < 32; ++i) {
    if (!utils::ascii::eq_ignore_case(def.params[i].name_text(db), params[i].name.view())) break;
    in_place |= 1u << i;
  }
  record_param_places(state, def, std::span<const ParamEntry>(params), in_place);
}

}  // namespace

Sym implement_method_declaration(SemaState& state, Sym candidate, const RoutineHeading& heading) {
  FoundDeclaration found = find_declaration(state, candidate, heading);
  if (!found.ty) return {};
  if (heading.params) match_params(state, *found.def, *heading.params);
  return found.sym;
}

bool implement_sole_declaration(SemaState& state, const SoleDeclaration& declaration, bool parens,
                                std::span<const ImplementationParam> params) {
  types::Db& db = state.database();
  if (!declaration.def) return false;
  if (!parens) return true;
  const types::ProcDefData* def = &db.ProcDef_data(declaration.def);
  if (def->params.size() != params.size()) return false;
  // Each declared parameter's record is read once, for its type and its name:
  // bit i is set when parameter i has the name of the declared one at its place.
  std::uint32_t in_place = 0;
  for (std::size_t i = 0; i < params.size(); ++i) {
    const types::SymData& declared = db.Sym_data(def->params[i]);
    types::SymSpelling name = declared.name;
    if (!same_param_ty(state, declared.ty, params[i].ty)) return false;
    if (i < 32 && utils::ascii::eq_ignore_case(db.SymSpelling_data(name), params[i].name)) {
      in_place |= 1u << i;
    }
  }
  record_param_places(state, *def, params, in_place);
  return true;
}

Ty declare_property(SemaState& state, Sym property, const std::vector<ParamEntry>& index_params, Ty ty) {
  types::Db& db = state.database();
  types::ProcDefData def;
  def.params = declare_parameters(state, property, index_params);
  def.result = ty;
  def.flags = 1u << std::uint8_t(types::RoutineFlag::Indexed);
  def.routine_kind = types::RoutineKind::Function;
  std::uint8_t n = static_cast<std::uint8_t>(index_params.size() > 255 ? 255 : index_params.size());
  def.counts.total = n;
  def.counts.required = n;
  auto [args, outer] = ty::type_args_of(state, property);
  def.outer_arg_count = outer;
  types::ProcDef proc = types::ProcDef::create(db, std::move(def));
  Ty signature = Ty::create(db, property, types::TyData{types::TyProc{args, proc}}, scope::current_container(state));
  set_ty(state, property, signature);
  return signature;
}

void take_type_param_constraints(SemaState& state, Sym declaration, std::span<const Sym> params) {
  types::Db& db = state.database();
  std::span<const Sym> declared = declaration.type_params(db);
  if (declared.size() != params.size()) return;
  for (std::size_t i = 0; i < params.size(); ++i) {
    Ty from = declared[i] ? db.Sym_data(declared[i]).ty : Ty{};
    Ty to = params[i] ? db.Sym_data(params[i]).ty : Ty{};
    const auto* source = from ? db.Ty_data(from).data.get<types::TyGenParam>() : nullptr;
    if (!source || !source->constraints || !to) continue;
    std::shared_ptr<const types::TypeConstraints> constraints = source->constraints;
    auto* target = db.Ty_data_mut(to).data.get<types::TyGenParam>();
    if (target && !target->constraints) target->constraints = std::move(constraints);
  }
}

Sym declare_unmatched_method(SemaState& state, const DeclInfo& info, const DeclName& name, types::RoutineKind kind,
                             Ty container) {
  types::Db& db = state.database();
  types::SymFlags flags;
  if (!state.in_implementation) flags.add(types::SymFlag::Interface);
  Sym parent = container ? db.Ty_data(container).sym : Sym{};
  Sym sym = Sym::create(db, state.names.spelling(db, name.text.view()),
                        types::SymKind{types::SymMethod{kind, {}}}, types::Visibility::Public, flags, {}, parent);
  if (info.doc_start.value) {
    db.Unit_data_mut(state.unit).doc_comments[sym] = types::DocSpan{info.doc_start.value, info.doc_len};
  }
  if (name.kibitz) state.code_insight.sym = sym;
  return sym;
}

}  // namespace sema::decl

namespace sema::ty {

using types::Ty;

std::pair<types::TypeArgs, std::uint8_t> type_args_of(SemaState& state, types::Sym sym) {
  types::Db& db = state.database();
  types::TypeArgs own;
  std::span<const types::Sym> params = sym ? sym.type_params(db) : std::span<const types::Sym>{};
  if (!params.empty()) {
    std::vector<Ty> types;
    types.reserve(params.size());
    for (types::Sym param : params) {
      Ty ty = db.Sym_data(param).ty;
      if (!ty) {
        types.clear();
        break;
      }
      types.push_back(ty);
    }
    if (!types.empty()) own = types::TypeArgs::create(db, types);
  }
  return instantiate_type_args(db, scope::current_container(state), own);
}

void add_method_resolution(SemaState& state, Ty interface, runestr::RuneStr interface_method,
                           runestr::RuneStr implementing_method) {
  types::Db& db = state.database();
  Ty container = scope::current_container(state);
  const auto* object = container ? db.Ty_data(container).data.get<types::TyObject>() : nullptr;
  if (!object || !object->def) return;
  db.ObjectDef_data_mut(object->def)
      .method_resolutions.push_back({std::move(interface_method), std::move(implementing_method), interface});
}

}  // namespace sema::ty
