#include "sema/overload.h"

#include <algorithm>

#include "types/compat.h"
#include "types/display.h"
#include "types/generics.h"
#include "types/sym.h"
#include "types/ty.h"
#include "types/unit.h"

namespace sema::expr {
namespace {

using types::CompatLevel;
using types::Sym;
using types::Ty;
using types::TypeArgs;

Ty resolved(types::Db& db, Ty ty) { return types::ty::resolve_step(db, ty); }

Ty instantiate(types::Db& db, Ty ty, TypeArgs args) {
  return ty ? types::GenericInstance::resolve_ty(db, ty, args) : ty;
}

TypeArgs instantiate_type_args(types::Db& db, Ty context_ty, TypeArgs explicit_args) {
  if (explicit_args) return explicit_args;
  return context_ty ? context_ty.type_args(db) : TypeArgs{};
}

// Best first: 7, 2, 0, 1, 4, 5, 6, 9.
bool better(CompatLevel a, CompatLevel b) { return types::ty::compat_rank(a) < types::ty::compat_rank(b); }
CompatLevel worse(CompatLevel a, CompatLevel b) { return better(a, b) ? b : a; }

Ty argument_type(SemaState& state, const Operand& arg) { return arg.ty ? arg.ty : expr_symbol_type(state, arg); }

// Whether some overload of `sym` has a signature that matches `param_ty`'s.
bool some_overload_matches(types::Db& db, Sym sym, Ty param_ty) {
  types::WithArgs<types::ProcDef> want = param_ty.call_signature(db);
  for (Sym s = sym; s; s = s.next_overload(db)) {
    Ty ty = s.ty(db);
    types::ProcDef def = ty ? ty.proc_def_id(db) : types::ProcDef{};
    if (def && types::ProcDef::signature_matches(db, def, ty.type_args(db), want.def, want.args)) return true;
    if (!s.is_overload(db)) break;
  }
  return false;
}

CompatLevel argument_level(SemaState& state, Ty param_ty, const Operand& arg) {
  types::Db& db = state.database();
  if (arg.callable && arg.sym && param_ty && param_ty.call_signature(db).def) {
    return some_overload_matches(db, arg.sym, param_ty) ? CompatLevel::Compatible : CompatLevel::Incompatible;
  }
  Ty source = argument_type(state, arg);
  if (!source) return CompatLevel::Incompatible;
  return types::ty::assign_compat(db, param_ty, source);
}

// An argument whose type this analysis does not know (the code it comes
// from is not at hand), where the compiler would know it.
bool unknown_type(SemaState& state, const Operand& arg) {
  types::Db& db = state.database();
  Ty ty = argument_type(state, arg);
  if (!ty) return !arg.callable;
  switch (ty.data(db).tag()) {
    case types::TyTag::Untyped:
    case types::TyTag::Error: return true;
    case types::TyTag::GenericInstance: return resolved(db, ty) == ty;
    default: return false;
  }
}

void tally_miss(SemaState& state, Sym first, std::span<const Operand> args, bool ambiguous) {
  OverloadTally& tally = overload_tally();
  types::Db& db = state.database();
  bool unknown = std::any_of(args.begin(), args.end(), [&](const Operand& a) { return unknown_type(state, a); });
  (ambiguous ? tally.ambiguous : tally.no_fit) += 1;
  if (unknown) ++tally.unknown;
  if (!tally.list) return;
  std::string line = std::string(ambiguous ? "ambiguous" : "no fit") + (unknown ? " (unknown)" : "") + "\t" +
                     std::string(types::unit_name(db, state.unit)) + "\t" + std::string(first.name_text(db)) + "(";
  for (std::size_t i = 0; i < args.size(); ++i) {
    Ty ty = argument_type(state, args[i]);
    line += (i ? ", " : "") + (ty ? types::fmt::display_ty_text(db, ty) : std::string(args[i].callable ? "<routine>" : "?"));
  }
  line += ")";
  tally.misses.push_back(std::move(line));
}

}  // namespace

Overload resolve_overload(SemaState& state, Sym first, Ty context_ty, TypeArgs type_args,
                          std::span<const Operand> args) {
  types::Db& db = state.database();
  TypeArgs inst = instantiate_type_args(db, context_ty, type_args);
  std::size_t explicit_count = type_args ? type_args.len(db) : 0;
  Sym choice;
  CompatLevel choice_level = CompatLevel::Incompatible;
  std::size_t candidates = 0, ties = 0;
  for (Sym candidate = first; candidate; candidate = candidate.next_overload(db)) {
    ++candidates;
    Ty declared = candidate.ty(db);
    if (!declared) continue;
    if (type_args && candidate.type_param_count(db) != explicit_count) continue;
    types::ProcDef def = declared.proc_def_id(db);
    if (!def) continue;
    const types::ProcDefData& proc = def.data(db);
    if (args.size() < proc.counts.required || args.size() > proc.counts.total) continue;
    CompatLevel level = CompatLevel::Identical;
    std::size_t n = std::min<std::size_t>(proc.params.size(), args.size());
    for (std::size_t i = 0; i < n && level != CompatLevel::Incompatible; ++i) {
      Ty param_ty = instantiate(db, resolved(db, proc.params[i].ty(db)), inst);
      if (!param_ty || param_ty.is_untyped(db)) continue;
      level = worse(level, argument_level(state, param_ty, args[i]));
    }
    if (better(level, choice_level)) {
      choice = candidate;
      choice_level = level;
      ties = 0;
    } else if (choice && level == choice_level) {
      ++ties;
    }
  }
  if (OverloadTally& tally = overload_tally(); tally.on && candidates > 1) {
    ++tally.calls;
    if (!choice || ties) tally_miss(state, first, args, static_cast<bool>(choice));
    else ++tally.chosen;
  }
  if (!choice) return {};
  return {choice, types::GenericInstance::resolve_ty(db, choice.ty(db), inst)};
}

}  // namespace sema::expr
