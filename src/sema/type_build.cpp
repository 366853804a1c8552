#include "sema/type_build.h"

#include <algorithm>
#include <string>

#include "sema/scope.h"
#include "types/const_ops.h"
#include "types/unit.h"
#include "utils/panic.h"

namespace sema::ty {

using types::Sym;
using types::Ty;
using types::TyData;

namespace {

// Creates the type named by sym (0: anonymous), owned by the current
// container, and gives it to sym.
Ty make(SemaState& state, Sym sym, TyData data) {
  types::Db& db = state.database();
  Ty ty = Ty::create(db, sym, std::move(data), scope::current_container(state));
  if (sym) sym.set_ty(db, ty);
  return ty;
}

std::optional<std::int64_t> integer_of(const std::optional<types::ConstValue>& v) {
  if (!v) return std::nullopt;
  if (v->tag() == types::ConstValue::Tag::Integer) return v->as_integer();
  if (v->tag() == types::ConstValue::Tag::Int64) return v->as_int64();
  return std::nullopt;
}

// A bound's ordinal: an integer, or the code of a one-character string.
std::optional<std::int64_t> ordinal_of(const std::optional<types::ConstValue>& v) {
  if (!v) return std::nullopt;
  if (v->tag() == types::ConstValue::Tag::String) return types::const_value_as_char_code(*v);
  return integer_of(v);
}

// The type arguments that sym's own type parameters stand for, combined with
// the current container's.
std::pair<types::TypeArgs, std::uint8_t> own_type_args(SemaState& state, Sym sym) {
  types::Db& db = state.database();
  types::TypeArgs own;
  if (sym) {
    const types::SymTypeParams& params = db.sym_type_params(sym);
    if (params && !params->empty()) {
      std::vector<Ty> items;
      items.reserve(params->size());
      for (Sym p : *params) items.push_back(db.Sym_data(p).ty);
      bool complete = true;
      for (Ty t : items) complete = complete && t;
      if (complete) own = types::TypeArgs::create(db, items);
    }
  }
  return instantiate_type_args(db, scope::current_container(state), own);
}

}  // namespace

types::TypeArgs intern_type_args(SemaState& state, std::span<const Ty> items) {
  return types::TypeArgs::create(state.database(), items);
}

std::pair<types::TypeArgs, std::uint8_t> instantiate_type_args(types::Db& db, Ty container, types::TypeArgs own) {
  if (!container) return {own, 0};
  types::TypeArgs outer = db.Ty_data(container).data.type_args();
  if (!outer) return {own, 0};
  std::span<const Ty> outer_items = outer.items(db);
  auto count = static_cast<std::uint8_t>(outer_items.size() >= 256 ? 0 : outer_items.size());
  if (!own) return {outer, count};
  std::vector<Ty> all(outer_items.begin(), outer_items.end());
  std::span<const Ty> own_items = own.items(db);
  all.insert(all.end(), own_items.begin(), own_items.end());
  return {types::TypeArgs::create(db, all), count};
}

Ty begin_object_type(SemaState& state, Sym sym, types::ObjectKind kind) {
  types::Db& db = state.database();
  if (sym && db.Sym_data(sym).ty) return db.Sym_data(sym).ty;
  auto [args, outer] = own_type_args(state, sym);
  if (!sym && !args) {
    Ty container = scope::current_container(state);
    if (container) {
      args = db.Ty_data(container).data.type_args();
      std::size_t n = args ? args.len(db) : 0;
      outer = static_cast<std::uint8_t>(n >= 256 ? 0 : n);
    }
    auto* params = state.scopes.empty() ? nullptr : std::get_if<types::TypeParamsScope>(&state.scopes.back());
    if (!args && kind == types::ObjectKind::Record && params) {
      std::vector<Ty> items;
      for (const auto& entry : params->type_params.iter()) items.push_back(db.Sym_data(entry.value).ty);
      if (!items.empty()) {
        args = types::TypeArgs::create(db, items);
        outer = static_cast<std::uint8_t>(items.size() >= 256 ? 0 : items.size());
      }
    }
  }
  types::ObjectDefData def;
  def.kind = kind;
  def.outer_arg_count = outer;
  types::ObjectDef object = types::ObjectDef::create(db, std::move(def));
  Ty ty = make(state, sym, TyData{types::TyObject{args, object}});
  if (sym) note_special_type(state, sym, ty);
  if (types::object_kind::is_helper(kind)) db.Unit_data_mut(state.unit).helper_types.push_back(ty);
  return ty;
}

namespace {
types::ObjectScope& open_object_scope(SemaState& state) {
  auto* scope = state.decl_scope == 0 || state.decl_scope > state.scopes.size()
                    ? nullptr
                    : std::get_if<types::ObjectScope>(&state.scopes[state.decl_scope - 1]);
  if (!scope) utils::panic("Expect object scope");
  return *scope;
}
}  // namespace

void set_implicit_ancestor(SemaState& state) {
  types::ObjectScope& scope = open_object_scope(state);
  types::Db& db = state.database();
  std::optional<types::SpecialType> base;
  switch (db.ObjectDef_data(scope.def).kind) {
    case types::ObjectKind::Class: base = types::SpecialType::TObject; break;
    case types::ObjectKind::Interface: base = types::SpecialType::IInterface; break;
    case types::ObjectKind::DispInterface: base = types::SpecialType::IDispatch; break;
    case types::ObjectKind::ClassHelper:
    case types::ObjectKind::RecordHelper: base = types::SpecialType::TClassHelperBase; break;
    default: break;
  }
  if (!base) return;
  Ty ancestor = special_type(state, *base);
  if (ancestor && ancestor != scope.ty) db.ObjectDef_data_mut(scope.def).ancestor = ancestor;
}

void object_kind_flag(SemaState& state, types::ObjectFlag flag) {
  types::ObjectScope& scope = open_object_scope(state);
  state.database().ObjectDef_data_mut(scope.def).flags |= static_cast<std::uint8_t>(1u << static_cast<std::uint8_t>(flag));
}

Sym declare_invoke_method(SemaState& state, Sym parent, types::RoutineKind kind) {
  types::ObjectScope& scope = open_object_scope(state);
  types::Db& db = state.database();
  types::SymFlags flags{types::SymFlag::Synthetic};
  if (!state.in_implementation) flags.add(types::SymFlag::Interface);
  Sym invoke = Sym::create(db, types::SymName::create(db, "Invoke"), types::SymKind{types::SymMethod{kind, {}}},
                           types::Visibility::Public, flags, {}, parent);
  db.ObjectDef_data_mut(scope.def).members.insert({runestr::RuneStr("Invoke"), 0}, invoke);
  return invoke;
}

Ty make_subrange_ty(SemaState& state, Sym sym, const ConstOperand& low, const ConstOperand& high) {
  types::Db& db = state.database();
  Ty base = low.ty ? low.ty : high.ty;
  if (base) base = base.resolve(db);
  types::TyOrdinal ord;
  std::optional<std::int64_t> lo = ordinal_of(low.value);
  std::optional<std::int64_t> hi = ordinal_of(high.value);
  if (lo && hi) {
    ord.low = *lo;
    ord.high = *hi;
  }
  const auto* base_ord = base ? db.Ty_data(base).data.get<types::TyOrdinal>() : nullptr;
  if (base_ord) {
    ord.repr = base_ord->repr;
    ord.cls = base_ord->cls;
    ord.enum_def = base_ord->enum_def;
  }
  ord.sub = 0;
  return make(state, sym, TyData{ord});
}

Ty make_array_ty(SemaState& state, Sym sym, Ty index, Ty element) {
  return make(state, sym, TyData{types::TyArray{index, element}});
}

Ty make_dynamic_array_ty(SemaState& state, Sym sym, Ty element) {
  return make(state, sym, TyData{types::TyArray{{}, element}});
}

namespace {
Ty open_index(SemaState& state) {
  bool wide = state.options.version.index() >= options::DelphiVersion::Delphi12 &&
              options::platform_is_64bit(state.options.platform);
  return types::ty::open_index_ty(state.database(), wide ? types::OrdRepr::Int64 : types::OrdRepr::Int32);
}
}  // namespace

Ty make_open_array_ty(SemaState& state, Ty element) {
  return make(state, {}, TyData{types::TyArray{open_index(state), element}});
}

Ty make_array_of_const_ty(SemaState& state) {
  Ty element = special_type(state, types::SpecialType::TVarRec);
  return make(state, {}, TyData{types::TyArray{open_index(state), element}});
}

Ty make_set_type(SemaState& state, Sym sym, Ty element) { return make(state, sym, TyData{types::TySet{element}}); }

Ty make_pointer_type(SemaState& state, Sym sym, Ty target) {
  return make(state, sym, TyData{types::TyPointer{target}});
}

Ty make_file_type(SemaState& state, Sym sym, Ty element) { return make(state, sym, TyData{types::TyFile{element}}); }

Ty make_class_ref_type(SemaState& state, Sym sym, Ty instance) {
  return make(state, sym, TyData{types::TyClassRef{instance}});
}

Ty make_shortstring_ty(SemaState& state, Sym sym, const std::optional<types::ConstValue>& length) {
  std::optional<std::int64_t> n = integer_of(length);
  types::TyString s{types::StringKind::Short, static_cast<std::uint8_t>(n && *n >= 0 && *n <= 255 ? *n : 0), 0};
  return make(state, sym, TyData{s});
}

Ty make_codepage_string_ty(SemaState& state, Sym sym, const std::optional<types::ConstValue>& code_page) {
  std::optional<std::int64_t> n = integer_of(code_page);
  types::TyString s{types::StringKind::Ansi, 0, static_cast<std::uint16_t>(n && *n >= 0 && *n <= 65535 ? *n : 0)};
  return make(state, sym, TyData{s});
}

Ty make_distinct_copy(SemaState& state, Sym sym, Ty existing) {
  types::Db& db = state.database();
  if (!existing) return make_error_ty(state, sym);
  TyData data = db.Ty_data(existing.resolve(db)).data;
  // Tables the data owns are its own in the copy; constraint lists stay shared.
  if (auto* obj = data.get<types::TyObject>()) {
    obj->def = types::ObjectDef::create(db, db.ObjectDef_data(obj->def));
  } else if (auto* proc = data.get<types::TyProc>()) {
    proc->def = types::ProcDef::create(db, db.ProcDef_data(proc->def));
  } else if (auto* ord = data.get<types::TyOrdinal>(); ord && ord->enum_def) {
    ord->enum_def = types::EnumDef::create(db, db.EnumDef_data(ord->enum_def));
  }
  return make(state, sym, std::move(data));
}

Ty make_error_ty(SemaState& state, Sym sym) { return make(state, sym, TyData{types::TyError{}}); }

Ty declare_enum_type(SemaState& state, Sym sym, types::EnumScoping mode) {
  types::EnumDef def = types::EnumDef::create(state.database(), types::EnumDefData{{}, mode});
  return make(state, sym, TyData{types::TyOrdinal{types::OrdRepr::Int32, 0, 0, types::OrdClass::Enum, 1, def}});
}

}  // namespace sema::ty

namespace sema::decl {

using types::Sym;
using types::Ty;
using types::TyData;

void declare_type_params(SemaState& state, Sym owner, const std::vector<TypeParamGroupDecl>& groups) {
  types::Db& db = state.database();
  std::size_t base = 0;
  if (owner) {
    Sym parent = db.Sym_data(owner).parent;
    Ty parent_ty = parent ? db.Sym_data(parent).ty : Ty{};
    types::TypeArgs outer = parent_ty ? db.Ty_data(parent_ty).data.type_args() : types::TypeArgs{};
    base = outer ? outer.len(db) : 0;
  }
  std::vector<Sym> declared;
  std::uint32_t index = 0;
  for (const TypeParamGroupDecl& group : groups) {
    std::shared_ptr<const types::TypeConstraints> constraints;
    if (group.constraints) constraints = std::make_shared<const types::TypeConstraints>(*group.constraints);
    for (const TypeParamName& param : group.params) {
      DeclName name{param.name, param.start, source::SourcePos{param.start.value + param.length}, param.kibitz};
      Sym sym = declare(state, {}, name, DeclKind::TypeParam, static_cast<std::uint8_t>(index));
      auto ordinal = static_cast<std::uint8_t>(base + index);
      Ty ty = Ty::create(db, sym, TyData{types::TyGenParam{ordinal, constraints}}, {});
      sym.set_ty(db, ty);
      declared.push_back(sym);
      ++index;
    }
  }
  if (owner) owner.set_type_params(db, std::move(declared));
}

void set_enum_member_value(SemaState& state, Sym sym, types::ConstValue value) {
  types::Db& db = state.database();
  types::SymData& data = db.Sym_data_mut(sym);
  auto* constant = std::get_if<types::SymConstant>(&data.kind.v);
  if (!constant) return;
  constant->value = value;
  auto* ord = data.ty ? db.Ty_data_mut(data.ty).data.get<types::TyOrdinal>() : nullptr;
  std::optional<std::int64_t> v;
  if (value.tag() == types::ConstValue::Tag::Integer) v = value.as_integer();
  if (value.tag() == types::ConstValue::Tag::Int64) v = value.as_int64();
  if (!ord || !v) return;
  ord->low = std::min(ord->low, *v);
  ord->high = std::max(ord->high, *v);
}

Sym publish_enum_member(SemaState& state, Sym sym, source::SourcePos start, source::SourcePos end) {
  types::Db& db = state.database();
  const types::SymData member = db.Sym_data(sym);
  types::SymFlags flags{types::SymFlag::EnumAlias};
  if (!state.in_implementation) flags.add(types::SymFlag::Interface);
  Sym unit_sym = db.Unit_data(state.unit).sym;
  Sym copy = Sym::create(db, member.name, member.kind, types::Visibility::Public, flags, member.ty, unit_sym);
  std::string name(db.SymName_data(member.name).view());
  types::UnitData& target = db.Unit_data_mut(state.unit);
  Sym replaced = target.symbols.insert({runestr::RuneStr(name), 0}, copy);
  if (replaced && state.redeclarations_reported) {
    report(state, start, end, DiagnosticMessage::with_text(MessageTag::Redeclared, name));
  }
  if (auto it = target.doc_comments.find(sym); it != target.doc_comments.end()) {
    types::DocSpan doc = it->second;
    target.doc_comments[copy] = doc;
  }
  record_location(state, copy, start, end, start, end.value - start.value);
  return copy;
}

Ty declare_in_type_section(SemaState& state, Sym referring, const DeclName& name) {
  if (state.type_sections.empty()) utils::panic("Expect type section");
  TypeSectionFrame& frame = state.type_sections.back();
  if (name.kibitz) frame.marked = true;
  frame.unresolved.push_back({name.text, referring, name.kibitz});
  types::Db& db = state.database();
  TyData data{types::TyGenericInstance{std::nullopt, types::SymName::create(db, name.text.view()), {}}};
  return Ty::create(db, {}, std::move(data), scope::current_container(state));
}

}  // namespace sema::decl
