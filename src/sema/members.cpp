#include "sema/members.h"

#include <string>

#include "sema/scope.h"
#include "types/inheritance.h"
#include "types/unit.h"
#include "utils/panic.h"

namespace sema::ty {
namespace {

using types::ObjectKind;
using types::Sym;
using types::Ty;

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
    if (existing && db.Ty_data(existing).data.tag() == types::TyTag::Object) return existing;
  }
  types::ObjectDefData def;
  def.kind = kind;
  types::ObjectDef def_id = types::ObjectDef::create(db, std::move(def));
  Ty ty = create_ty(state, sym, types::TyData{types::TyObject{{}, def_id}});
  if (sym) note_special_type(state, sym, ty);
  if (types::object_kind::is_helper(kind)) db.Unit_data_mut(state.unit).helper_types.push_back(ty);
  return ty;
}

void object_kind_flag(SemaState& state, types::ObjectFlag flag) {
  body_def(state).flags |= static_cast<std::uint8_t>(1u << static_cast<std::uint8_t>(flag));
}

void set_object_ancestor(SemaState& state, Ty ancestor, source::SourcePos start, source::SourcePos end) {
  types::Db& db = state.database();
  Ty self = body_scope(state).ty;
  if (ancestor && types::ty::is_derived_from(db, ancestor.resolve(db), self)) {
    Sym named = db.Ty_data(self).sym;
    std::string name = named ? std::string(named.name_text(db)) : std::string();
    report(state, start, end, DiagnosticMessage::with_text(MessageTag::IncompleteType, name));
    ancestor = make_error_ty(state, {});
  }
  body_def(state).ancestor = ancestor;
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
  if (ancestor == body_scope(state).ty) return;
  body_def(state).ancestor = ancestor;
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
  if (resolved) unit->helpers.map()[resolved] = helper;
}

void set_default_property(SemaState& state, Sym property) { body_def(state).default_property = property; }

Ty make_class_ref_type(SemaState& state, Sym sym, Ty instance) {
  return create_ty(state, sym, types::TyData{types::TyClassRef{instance}});
}

Ty make_error_ty(SemaState& state, Sym sym) { return create_ty(state, sym, types::TyData{types::TyError{}}); }

}  // namespace sema::ty
