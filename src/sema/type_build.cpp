/*
 * Builds the type objects for each type form and declares the symbols that go with generic
 * parameters and enumeration elements. Most builders fill in a TyData and pass it to make, which
 * creates the type under the current container and links it to its symbol. Enumerations are built
 * in steps: declare_enum_type creates an empty one, set_enum_member_value widens its bounds per
 * element, and publish_enum_member copies elements into the surrounding scope. Type parameters are
 * numbered after those of the enclosing generic type, so one flat argument list can serve both
 * levels.
 */
#include "sema/type_build.h"

#include <algorithm>
#include <string>

#include "sema/scope.h"
#include "sema/signature.h"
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

// Only the two integer tags count; a missing value or one of another kind gives nullopt, which the
// string builders below turn into 0.
std::optional<std::int64_t> integer_of(const std::optional<types::ConstValue>& v) {
  if (!v) return std::nullopt;
  if (v->tag() == types::ConstValue::Tag::Integer) return v->as_integer();
  if (v->tag() == types::ConstValue::Tag::Int64) return v->as_int64();
  return std::nullopt;
}

// A bound's ordinal: an integer as its type reads it, a Boolean, or the
// code of a one-character string.
std::optional<std::int64_t> ordinal_of(types::Db& db, const ConstOperand& c) {
  const std::optional<types::ConstValue>& v = c.value;
  if (!v) return std::nullopt;
  if (v->tag() == types::ConstValue::Tag::String) return types::const_value_as_char_code(*v);
  if (v->tag() == types::ConstValue::Tag::Boolean) return v->as_bool() ? 1 : 0;
  return types::const_value_integer_as(*v, types::ty::int_kind(db, c.ty));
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
  // The count has to fit in eight bits, so 256 or more becomes 0 instead of a truncated number;
  // the list itself still holds all the outer arguments. Two outer arguments and one own argument
  // give a list of three and a count of 2.
  auto count = static_cast<std::uint8_t>(outer_items.size() >= 256 ? 0 : outer_items.size());
  // With nothing to append, the container's own list is returned and no new one is created.
  if (!own) return {outer, count};
  std::vector<Ty> all(outer_items.begin(), outer_items.end());
  std::span<const Ty> own_items = own.items(db);
  all.insert(all.end(), own_items.begin(), own_items.end());
  return {types::TypeArgs::create(db, all), count};
}

Ty make_subrange_ty(SemaState& state, Sym sym, const ConstOperand& low, const ConstOperand& high) {
  types::Db& db = state.database();
  // The low bound's type decides; the high bound's type is used only when the low one is unknown.
  Ty base = low.ty ? low.ty : high.ty;
  if (base) base = base.resolve(db);
  types::TyOrdinal ord;
  std::optional<std::int64_t> lo = ordinal_of(db, low);
  std::optional<std::int64_t> hi = ordinal_of(db, high);
  // Bounds are taken as a pair. If either side has no ordinal value, both keep the defaults of
  // TyOrdinal, so a half-known range never appears. For 'a'..'z' the character codes give 97..122.
  if (lo && hi) {
    ord.low = *lo;
    ord.high = *hi;
  }
  const auto* base_ord = base ? db.Ty_data(base).data.get<types::TyOrdinal>() : nullptr;
  // The subrange shares its base's representation, class and enumeration definition, so a range of
  // enumeration elements still leads to the original members. A base that is unknown or not
  // ordinal leaves the defaults.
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
  // An empty index type is what tells a dynamic array from a static or open one, which both carry
  // an index.
  return make(state, sym, TyData{types::TyArray{{}, element}});
}

namespace {
Ty open_index(SemaState& state) {
  // Both conditions are needed for the 64-bit index: Delphi12 on Win32 still gets Int32, and so
  // does an older version on a 64-bit platform.
  bool wide = state.options.version.index() >= options::DelphiVersion::Delphi12 &&
              options::platform_is_64bit(state.options.platform);
  return types::ty::open_index_ty(state.database(), wide ? types::OrdRepr::Int64 : types::OrdRepr::Int32);
}
}  // namespace

Ty make_open_array_ty(SemaState& state, Ty element) {
  return make(state, {}, TyData{types::TyArray{open_index(state), element}});
}

Ty make_array_of_const_ty(SemaState& state) {
  // The element goes through the special type lookup, so it is the same type that other uses of
  // TVarRec in this state receive.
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
  // The range check comes before the narrowing cast: a length of 300 becomes 0, where the bare
  // cast would give 44. A missing or non-integer length also becomes 0.
  types::TyString s{types::StringKind::Short, static_cast<std::uint8_t>(n && *n >= 0 && *n <= 255 ? *n : 0), 0};
  return make(state, sym, TyData{s});
}

Ty make_codepage_string_ty(SemaState& state, Sym sym, const std::optional<types::ConstValue>& code_page) {
  std::optional<std::int64_t> n = integer_of(code_page);
  // Code pages outside 0..65535 become 0 for the same reason; 70000 would otherwise wrap to 4464.
  types::TyString s{types::StringKind::Ansi, 0, static_cast<std::uint16_t>(n && *n >= 0 && *n <= 65535 ? *n : 0)};
  return make(state, sym, TyData{s});
}

Ty make_distinct_copy(SemaState& state, Sym sym, Ty existing) {
  types::Db& db = state.database();
  if (!existing) return make_error_ty(state, sym);
  // The data is copied by value from the resolved type, so changes made below affect the copy and
  // leave the existing type as it was.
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
  // The 0..0 bounds are only a starting point; the first element's value replaces them in
  // set_enum_member_value.
  return make(state, sym, TyData{types::TyOrdinal{types::OrdRepr::Int32, 0, 0, types::OrdClass::Enum, 1, def}});
}

}  // namespace sema::ty

namespace sema::decl {

using types::Sym;
using types::Ty;
using types::TyData;

namespace {

// Each parameter of the groups, in order, declared with its place: the
// ordinal of the i-th is base + i.
std::vector<Sym> declare_params(SemaState& state, const std::vector<TypeParamGroupDecl>& groups, std::size_t base,
                                Ty owner) {
  types::Db& db = state.database();
  std::vector<Sym> declared;
  // The index runs on across groups and is not reset. With base 2, the parameters of "K; V, W" are
  // declared at places 0, 1 and 2 and get ordinals 2, 3 and 4.
  std::uint32_t index = 0;
  for (const TypeParamGroupDecl& group : groups) {
    std::shared_ptr<const types::TypeConstraints> constraints;
    // One constraint object is made per group and shared by its parameters; it stays null when the
    // group has none.
    if (group.constraints) constraints = std::make_shared<const types::TypeConstraints>(*group.constraints);
    for (const TypeParamName& param : group.params) {
      source::SourcePos end{param.start.value + param.length};
      DeclName name{param.name, param.start, end, param.kibitz};
      Sym sym = declare(state, param.info, name, DeclKind::TypeParam, static_cast<std::uint8_t>(index));
      auto ordinal = static_cast<std::uint8_t>(base + index);
      Ty ty = Ty::create(db, sym, TyData{types::TyGenParam{ordinal, constraints}}, owner);
      sym.set_ty(db, ty);
      record_location(state, sym, param.start, end, param.start, param.length);
      if (!param.attributes.empty()) sym.set_attrs(db, param.attributes);
      declared.push_back(sym);
      ++index;
    }
  }
  return declared;
}

}  // namespace

void declare_type_params(SemaState& state, Sym owner, const std::vector<TypeParamGroupDecl>& groups) {
  types::Db& db = state.database();
  std::size_t base = 0;
  if (owner) {
    // Only the direct parent is consulted. If its type has two type arguments, the first parameter
    // declared here gets ordinal 2; without an owner, a parent or arguments, numbering starts at
    // 0.
    Sym parent = db.Sym_data(owner).parent;
    Ty parent_ty = parent ? db.Sym_data(parent).ty : Ty{};
    types::TypeArgs outer = parent_ty ? db.Ty_data(parent_ty).data.type_args() : types::TypeArgs{};
    base = outer ? outer.len(db) : 0;
  }
  // These parameter types are created without an owner, whereas declare_type_param_names gives
  // them the current container.
  std::vector<Sym> declared = declare_params(state, groups, base, {});
  if (owner) owner.set_type_params(db, std::move(declared));
}

std::vector<Sym> declare_type_param_names(SemaState& state, const std::vector<TypeParamGroupDecl>& groups,
                                         Ty container) {
  types::Db& db = state.database();
  types::TypeArgs outer = container ? db.Ty_data(container).data.type_args() : types::TypeArgs{};
  // The symbols are returned and not stored on an owner, so recording them is left to the caller.
  return declare_params(state, groups, outer ? outer.len(db) : 0, scope::current_container(state));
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
  // The constant keeps its value even when it is not an integer or has no ordinal type; only the
  // bounds are left alone then.
  if (!ord || !v) return;
  // The type runs from its lowest element to its highest: the first one
  // sets both bounds («(X = 5, Y)» is 5..6).
  const bool first = ord->enum_def && db.EnumDef_data(ord->enum_def).members.size() <= 1;
  // The element must already be in the member table when this runs: a count of one marks the
  // first, and a later element counted too early would reset the bounds. For "(A = 3, B = 1)" the
  // range goes from 3..3 to 1..3.
  ord->low = first ? *v : std::min(ord->low, *v);
  ord->high = first ? *v : std::max(ord->high, *v);
}

Sym publish_enum_member(SemaState& state, Sym sym, source::SourcePos start, source::SourcePos end) {
  types::Db& db = state.database();
  const types::SymData member = db.Sym_data(sym);
  types::SymFlags flags{types::SymFlag::EnumAlias};
  if (!state.in_implementation) flags.add(types::SymFlag::Interface);
  // A routine's local enumeration names its members in that routine only.
  types::LocalScope* local = nullptr;
  // The search goes from the innermost scope outwards and takes the first local scope. It stops at
  // a unit scope, so a routine lying beyond that one is not picked up.
  for (std::size_t i = state.scopes.size(); i > 0 && !local; --i) {
    if (std::holds_alternative<types::UnitScope>(state.scopes[i - 1])) break;
    if (auto* entry = std::get_if<types::LocalScopeEntry>(&state.scopes[i - 1])) local = &entry->scope;
  }
  Sym parent = local ? db.Ty_data(local->proc_ty).sym : db.Unit_data(state.unit).sym;
  Sym copy = Sym::create(db, member.name, member.kind, types::Visibility::Public, flags, member.ty, parent);
  std::string name(member.name.text(db));
  // Insertion hands back the symbol that held the name before, if there was one. The clash is
  // reported, but the copy is still given its location and returned.
  Sym replaced = local ? scope::insert_local(*local, name, copy)
                       : db.Unit_data_mut(state.unit).symbols.insert({runestr::RuneStr(name), 0}, copy);
  if (replaced) {
    report(state, start, end, DiagnosticMessage::with_text(MessageTag::Redeclared, name));
  }
  types::UnitData& target = db.Unit_data_mut(state.unit);
  if (auto it = target.doc_comments.find(sym); it != target.doc_comments.end()) {
    // The span is read out before the insertion below, which may move the map's entries and leave
    // the iterator invalid.
    types::DocSpan doc = it->second;
    target.doc_comments[copy] = doc;
  }
  record_location(state, copy, start, end, start, end.value - start.value);
  return copy;
}

Ty declare_in_type_section(SemaState& state, Sym referring, const DeclName& name) {
  // A type section must be open, because the pending name is queued on its frame.
  if (state.type_sections.empty()) utils::panic("Expect type section");
  TypeSectionFrame& frame = state.type_sections.back();
  if (name.kibitz) frame.marked = true;
  // The referring symbol is queued with the name so that the pointer to be completed can be found
  // again at the section's end.
  frame.unresolved.push_back({name.text, referring, name.kibitz});
  types::Db& db = state.database();
  TyData data{types::TyGenericInstance{std::nullopt, state.names.name(db, name.text.view()), {}}};
  // This does not go through make: the placeholder has no symbol to link, and its owner comes from
  // placeholder_owner instead of the current container.
  return Ty::create(db, {}, std::move(data), scope::placeholder_owner(state));
}

}  // namespace sema::decl
