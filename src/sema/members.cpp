/*
 * Builds object type definitions piece by piece while a declaration is read. begin_object_type
 * makes or reuses the type but opens no scope; the hooks after it write into the definition held
 * by the object scope that state.decl_scope points at, so that scope must be in place before they
 * run, or body_scope panics. Where the ancestor or the helped type changes, note_structure_change
 * is called after the new value is stored.
 */
#include "sema/members.h"

#include <string>

#include "sema/scope.h"
#include "sema/signature.h"
#include "sema/type_build.h"
#include "types/inheritance.h"
#include "types/table_generations.h"
#include "types/unit.h"
#include "utils/panic.h"

namespace sema::ty {
namespace {

using types::ObjectKind;
using types::Sym;
using types::Ty;

// decl_scope counts from 1, with 0 for none: a value of 3 reads scopes[2]. Zero, a value past the
// stack, or a scope of another kind ends in the panic.
types::ObjectScope& body_scope(SemaState& state) {
  types::ObjectScope* obj = nullptr;
  if (state.decl_scope != 0 && state.decl_scope <= state.scopes.size()) {
    obj = std::get_if<types::ObjectScope>(&state.scopes[state.decl_scope - 1]);
  }
  if (!obj) utils::panic("Expect object scope");
  return *obj;
}

types::ObjectDefData& body_def(SemaState& state) {
  return state.database().ObjectDef_data_mut(body_scope(state).def);
}

// Storing the type back in the symbol is what lets a later begin_object_type for the same symbol
// find it.
Ty create_ty(SemaState& state, Sym sym, types::TyData data) {
  types::Db& db = state.database();
  Ty ty = Ty::create(db, sym, std::move(data), scope::current_container(state));
  if (sym) sym.set_ty(db, ty);
  return ty;
}

}  // namespace

Ty begin_object_type(SemaState& state, Sym sym, ObjectKind kind) {
  types::Db& db = state.database();
  if (sym) {
    Ty existing = db.Sym_data(sym).ty;
    // Reuse keeps the existing definition, so types that already refer to it stay valid; `kind` is
    // ignored here. A symbol whose type is not an object gets a new one.
    if (existing && db.Ty_data(existing).data.tag() == types::TyTag::Object) return existing;
  }
  // The type arguments that sym's own type parameters stand for, after the container's.
  auto [args, outer] = type_args_of(state, sym);
  if (!sym && !args) {
    // An anonymous record in a generic routine's or type's parameter scope
    // stands for those parameters.
    auto* params = state.scopes.empty() ? nullptr : std::get_if<types::TypeParamsScope>(&state.scopes.back());
    if (kind == ObjectKind::Record && params) {
      std::vector<Ty> items;
      for (const auto& entry : params->type_params.iter()) items.push_back(db.Sym_data(entry.value).ty);
      if (!items.empty()) {
        args = types::TypeArgs::create(db, items);
        // The count must fit 8 bits: 255 is kept, while 257 would be cut to 1, so anything from
        // 256 up is stored as 0.
        outer = static_cast<std::uint8_t>(items.size() >= 256 ? 0 : items.size());
      }
    }
  }
  types::ObjectDefData def;
  def.kind = kind;
  def.outer_arg_count = outer;
  types::ObjectDef def_id = types::ObjectDef::create(db, std::move(def));
  Ty ty = create_ty(state, sym, types::TyData{types::TyObject{args, def_id}});
  if (sym) note_special_type(state, sym, ty);
  if (types::object_kind::is_helper(kind)) db.Unit_data_mut(state.unit).helper_types.push_back(ty);
  return ty;
}

void object_kind_flag(SemaState& state, types::ObjectFlag flag) {
  // The flag's number is a bit position: number 3 sets 0x08. The cast keeps eight bits, so a
  // number of 8 or more would set nothing.
  body_def(state).flags |= static_cast<std::uint8_t>(1u << static_cast<std::uint8_t>(flag));
}

void set_object_ancestor(SemaState& state, Ty ancestor, source::SourcePos start, source::SourcePos end) {
  types::Db& db = state.database();
  Ty self = body_scope(state).ty;
  // The check needs the resolved type, but the ancestor is stored as given. A null ancestor skips
  // the check and is stored as null.
  if (ancestor && types::ty::is_derived_within(db, ancestor.resolve(db), self, db.Unit_data(state.unit).key)) {
    Sym named = db.Ty_data(self).sym;
    std::string name = named ? std::string(named.name_text(db)) : std::string();
    report(state, start, end, DiagnosticMessage::with_text(MessageTag::IncompleteType, name));
    ancestor = make_error_ty(state, {});
  }
  body_def(state).ancestor = ancestor;
  types::note_structure_change();
}

void set_implicit_ancestor(SemaState& state) {
  types::SpecialType special;
  switch (state.database().ObjectDef_data(body_scope(state).def).kind) {
    case ObjectKind::Class: special = types::SpecialType::TObject; break;
    case ObjectKind::Interface: special = types::SpecialType::IInterface; break;
    case ObjectKind::DispInterface: special = types::SpecialType::IDispatch; break;
    case ObjectKind::ClassHelper:
    case ObjectKind::RecordHelper: special = types::SpecialType::TClassHelperBase; break;
    default: return;
  }
  Ty ancestor = special_type(state, special);
  // The unit that declares the root type itself gets here too; without this return that type would
  // become its own ancestor.
  if (ancestor == body_scope(state).ty) return;
  body_def(state).ancestor = ancestor;
  types::note_structure_change();
}

void set_object_interfaces(SemaState& state, std::vector<Ty> interfaces) {
  body_def(state).interfaces = std::move(interfaces);
}

void set_helped_type(SemaState& state, Ty helped) {
  types::Db& db = state.database();
  Ty resolved = helped ? helped.resolve(db) : helped;
  Ty helper = body_scope(state).ty;
  body_def(state).helped_ty = resolved;
  auto* unit = state.scopes.empty() ? nullptr : std::get_if<types::UnitScope>(&state.scopes.front());
  if (!unit) utils::panic("Expect global scope");
  // Keyed by the resolved type, so aliases of one type share an entry, and a later helper for it
  // replaces the earlier one.
  if (resolved) unit->helpers.map()[resolved] = helper;
  types::note_structure_change();
}

void set_default_property(SemaState& state, Sym property) { body_def(state).default_property = property; }

Sym declare_invoke_method(SemaState& state, Sym parent, types::RoutineKind kind) {
  types::Db& db = state.database();
  types::SymFlags flags{types::SymFlag::Synthetic};
  if (!state.in_implementation) flags.add(types::SymFlag::Interface);
  Sym invoke = Sym::create(db, types::SymSpelling::create(db, "Invoke"), types::SymKind{types::SymMethod{kind, {}}},
                           types::Visibility::Public, flags, {}, parent);
  // The method is entered in the body at the declaration scope, whatever `parent` is, so the
  // caller must have that body open.
  body_def(state).members.insert({runestr::RuneStr("Invoke"), 0}, invoke);
  return invoke;
}

}  // namespace sema::ty
