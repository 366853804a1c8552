#include "sema/expr.h"

#include <algorithm>

#include "sema/builtins.h"
#include "sema/lookup.h"
#include "sema/overload.h"
#include "sema/scope.h"
#include "sema/type_size.h"
#include "types/compat.h"
#include "types/const_ops.h"
#include "types/display.h"
#include "types/generics.h"
#include "types/sym.h"
#include "types/ty.h"
#include "utils/ascii.h"
#include "utils/log.h"

namespace sema::expr {
namespace {

using builtins::BuiltinType;
using types::CompatLevel;
using types::ConstValue;
using types::Sym;
using types::SymKindTag;
using types::Ty;
using types::TypeArgs;

constexpr std::string_view kLogTarget = "tessit_sema::expr";

Ty builtin(SemaState& state, BuiltinType slot) { return builtins::builtin_ty(builtin_types(state), slot); }

std::optional<types::RoutineKind> routine_kind(types::Db& db, Sym sym) {
  const auto* method = std::get_if<types::SymMethod>(&db.Sym_data(sym).kind.v);
  if (!method) return std::nullopt;
  return method->kind;
}

bool has_call_signature(types::Db& db, Ty ty) { return ty && ty.call_signature(db).def; }

// Type arguments that are generic instances, each resolved to its concrete type.
TypeArgs concrete_type_args(types::Db& db, TypeArgs args) {
  if (!args) return args;
  std::span<const Ty> items = args.items(db);
  bool any = std::any_of(items.begin(), items.end(), [&](Ty t) {
    return t && db.Ty_data(t).data.tag() == types::TyTag::GenericInstance;
  });
  if (!any) return args;
  std::vector<Ty> concrete(items.begin(), items.end());
  for (Ty& t : concrete) {
    if (t && db.Ty_data(t).data.tag() == types::TyTag::GenericInstance) t = t.resolve(db);
  }
  return TypeArgs::create(db, concrete);
}

// The result type of a call signature, resolved and instantiated.
Ty result_type(types::Db& db, Ty proc_ty, TypeArgs args) {
  if (!proc_ty) return {};
  types::WithArgs<types::ProcDef> sig = proc_ty.call_signature(db);
  if (!sig.def) return {};
  Ty result = sig.def.result_ty(db);
  if (!result) return {};
  return instantiate(db, resolved(db, result), args ? args : sig.args);
}

void log_no_overload(types::Db& db, Sym sym) {
  CORVANE_LOG(Debug, kLogTarget, "No overload found for {}",
              types::fmt::format_sym_decl_for_db(db, sym, sym.ty(db),
                                                 types::fmt::kShowKeyword | types::fmt::kShowName |
                                                     types::fmt::kShowTail)
                  .view());
}

Operand typed(Ty ty) {
  Operand out;
  out.ty = ty;
  return out;
}

// A property redeclared without a type ("property Header;", raising an
// inherited property's visibility).
bool is_redeclared_property(types::Db& db, Sym sym) {
  const types::SymData& data = db.Sym_data(sym);
  return data.kind.is_property() && data.flags.has(types::SymFlag::Override) && data.ty && data.ty.is_untyped(db);
}

// The property that declares the type, index parameters and accessors of
// `sym`, found through `container`: `sym` itself, or for a redeclaration the
// inherited property it redeclares, at any depth, with the ancestor it is
// found in under the type arguments the inheritance gives it.
scope::ResolvedName declaring_property(SemaState& state, Sym sym, Ty container) {
  types::Db& db = state.database();
  scope::ResolvedName out{container, sym, lookup::Origin::Found};
  for (int depth = 0; depth < 64 && out.container && is_redeclared_property(db, out.sym); ++depth) {
    scope::ResolvedName up = scope::resolve_name(state, out.container, out.sym.name_text(db), 0,
                                                 lookup::InheritedOnly | lookup::FullSearch);
    if (!up.sym || !up.container || !db.Sym_data(up.sym).kind.is_property()) break;
    out = up;
  }
  return out;
}

// The default indexed property of an object type or of its nearest ancestor,
// as a member lookup from the type reaches it: with the type it is found
// through, a redeclaration followed to the property that declares it.
scope::ResolvedName default_property(SemaState& state, Ty object) {
  types::Db& db = state.database();
  types::ObjectDef def = object.object_def(db).def;
  Sym prop;
  for (std::uint32_t guard = 0; def && !prop && guard < 256; ++guard) {
    prop = def.default_property(db);
    def = def.ancestor_object(db);
  }
  if (!prop) return {};
  scope::ResolvedName found = scope::resolve_name(state, object, prop.name_text(db), 0, lookup::FullSearch);
  // A member of another kind that hides the name leaves the property itself.
  if (!found.sym || !db.Sym_data(found.sym).kind.is_property()) found = {object, prop, lookup::Origin::Found};
  return declaring_property(state, found.sym, found.container);
}

// The property whose declaration types `sym` found through `context`: the
// one a redeclaration redeclares, else `sym`.
scope::ResolvedName typing_property(SemaState& state, Sym sym, Ty context) {
  if (!sym || !is_redeclared_property(state.database(), sym)) return {context, sym, lookup::Origin::Found};
  return declaring_property(state, sym, context);
}

// An indexed property's type: the result of its signature.
bool is_indexed_property(types::Db& db, Sym sym) {
  if (!sym || !db.Sym_data(sym).kind.is_property()) return false;
  Ty ty = resolved(db, sym.ty(db));
  if (!has_call_signature(db, ty)) return false;
  return ty.call_signature(db).def.data(db).counts.total > 0;
}

// The element a default array property gives for the index arguments: of
// several of its name (down the ancestors) the one they pick, typed under
// the type arguments of the type it is found through.
Ty default_property_element(SemaState& state, Ty object, std::span<const Operand> args) {
  types::Db& db = state.database();
  scope::ResolvedName found = default_property(state, object);
  if (!found.sym) return {};
  if (Overload chosen = resolve_indexed_property(state, found.sym, found.container, args); chosen.sym) {
    return result_type(db, chosen.ty, TypeArgs{});
  }
  return result_type(db, resolved(db, found.sym.ty(db)), found.container ? found.container.type_args(db) : TypeArgs{});
}

Ty index_type(SemaState& state, Ty ty, std::size_t count, std::span<const Operand> args) {
  types::Db& db = state.database();
  ty = resolved(db, ty);
  if (!ty) return {};
  const types::TyData& data = db.Ty_data(ty).data;
  switch (data.tag()) {
    case types::TyTag::Array: {
      Ty element = data.get<types::TyArray>()->element;
      for (std::size_t k = 1; k < count; ++k) {
        element = resolved(db, element);
        const auto* inner = element ? db.Ty_data(element).data.get<types::TyArray>() : nullptr;
        if (!inner) return {};
        element = inner->element;
      }
      return element;
    }
    case types::TyTag::String:
      return types::ty::string_char_type(builtin_types(state), data.get<types::TyString>()->kind);
    case types::TyTag::Object: return default_property_element(state, ty, args);
    case types::TyTag::Pointer: {
      // A pointer to an array indexes the array it points to.
      Ty target = data.get<types::TyPointer>()->target;
      Ty pointee = resolved(db, target);
      if (pointee && db.Ty_data(pointee).data.tag() == types::TyTag::Array) {
        return index_type(state, pointee, count, args);
      }
      return target;
    }
    case types::TyTag::Variant: return builtin(state, BuiltinType::Variant);
    default: return {};
  }
}

// The name of a System routine called with one argument; empty for any other call.
std::string_view unary_builtin_name(types::Db& db, const Operand& callee, std::span<const Operand> args) {
  const types::SymData& data = db.Sym_data(callee.sym);
  if (args.size() != 1 || !data.flags.has(types::SymFlag::Builtin) || !data.kind.is_method()) return {};
  return callee.sym.name_text(db);
}

// System routines whose result is typed by their argument: Default(T) a T,
// Succ(X), Pred(X) and Abs(X) of X's type (a constant stays one).
std::optional<Operand> argument_typed_builtin(SemaState& state, const Operand& callee, std::span<const Operand> args) {
  std::string_view name = unary_builtin_name(state.database(), callee, args);
  if (name.empty()) return std::nullopt;
  const Operand& arg = args[0];
  if (utils::ascii::eq_ignore_case(name, "Default")) {
    if (!arg.type_reference || !arg.ty) return std::nullopt;
    return typed(arg.ty);
  }
  int step = utils::ascii::eq_ignore_case(name, "Succ") ? 1 : utils::ascii::eq_ignore_case(name, "Pred") ? -1 : 0;
  if (!step && !utils::ascii::eq_ignore_case(name, "Abs")) return std::nullopt;
  Ty ty = arg.ty ? arg.ty : expr_symbol_type(state, arg);
  if (!ty) return std::nullopt;
  Operand out = typed(ty);
  out.typed_value = arg.typed_value;
  if (step && arg.value && arg.value->tag() == ConstValue::Tag::Integer) {
    out.value = ConstValue::integer(static_cast<std::int32_t>(static_cast<std::uint32_t>(arg.value->as_integer()) +
                                                              static_cast<std::uint32_t>(step)));
  }
  return out;
}

const types::TyOrdinal* integer_ordinal(types::Db& db, Ty ty) {
  const auto* o = ty ? db.Ty_data(resolved(db, ty)).data.get<types::TyOrdinal>() : nullptr;
  return o && o->cls == types::OrdClass::Int ? o : nullptr;
}

// The type integer arithmetic gives: Integer, unless an operand is 64 bits
// wide (Int64, UInt64 when both are unsigned) or Cardinal (Cardinal with an
// unsigned operand, Int64 with a signed one). A constant that is not
// negative counts as unsigned beside an unsigned operand, as the compiler
// takes it (Cardinal - 1 is a Cardinal).
Ty promoted_integer(SemaState& state, const types::TyOrdinal& a, const types::TyOrdinal* b, bool a_natural = false,
                    bool b_natural = false) {
  auto wide = [](const types::TyOrdinal* o) { return o && types::ord_repr::size(o->repr) == 8; };
  auto cardinal = [](const types::TyOrdinal* o) { return o && o->repr == types::OrdRepr::UInt32; };
  const bool both_unsigned = (a_natural || types::ord_repr::is_unsigned(a.repr)) &&
                             (!b || b_natural || types::ord_repr::is_unsigned(b->repr));
  if (wide(&a) || wide(b)) {
    bool u64 = a.repr == types::OrdRepr::UInt64 || (b && b->repr == types::OrdRepr::UInt64);
    return builtin(state, u64 && both_unsigned && b ? BuiltinType::UInt64 : BuiltinType::Int64);
  }
  if (cardinal(&a) || cardinal(b)) return builtin(state, both_unsigned && b ? BuiltinType::Cardinal : BuiltinType::Int64);
  return builtin(state, BuiltinType::Integer);
}

// The type of a shift: its left side's, widened to Integer when narrower;
// Cardinal and UInt64 stay unsigned.
Ty shifted_integer(SemaState& state, const types::TyOrdinal& left) {
  switch (left.repr) {
    case types::OrdRepr::UInt32: return builtin(state, BuiltinType::Cardinal);
    case types::OrdRepr::UInt64: return builtin(state, BuiltinType::UInt64);
    case types::OrdRepr::Int64: return builtin(state, BuiltinType::Int64);
    default: return builtin(state, BuiltinType::Integer);
  }
}

bool is_char_ordinal(const types::TyOrdinal* o) {
  return o && (o->cls == types::OrdClass::Char || o->cls == types::OrdClass::WChar);
}

// The type of an arithmetic, logical or set operation as the compiler types
// it; 0 when neither operand has one. A natural side is a constant whose
// number is not negative.
Ty arithmetic_type(SemaState& state, types::ops::BinaryOp op, Ty left, Ty right, bool left_natural,
                   bool right_natural) {
  using types::ops::BinaryOp;
  types::Db& db = state.database();
  if (!left || !right) return left ? left : right;
  Ty l = resolved(db, left);
  Ty r = resolved(db, right);
  const types::TyData& dl = db.Ty_data(l).data;
  const types::TyData& dr = db.Ty_data(r).data;
  if (dl.tag() == types::TyTag::Variant) return left;
  if (dr.tag() == types::TyTag::Variant) return right;
  if (op == BinaryOp::Divide) return builtin(state, BuiltinType::Extended);
  const auto* ol = dl.get<types::TyOrdinal>();
  const auto* orr = dr.get<types::TyOrdinal>();
  const auto* rl = dl.get<types::TyReal>();
  const auto* rr = dr.get<types::TyReal>();
  if (rl || rr) {
    if (rl && rr) return types::real_kind::format_size(rl->kind) >= types::real_kind::format_size(rr->kind) ? left : right;
    if (rl && orr && orr->cls == types::OrdClass::Int) return left;
    if (rr && ol && ol->cls == types::OrdClass::Int) return right;
    return left;
  }
  if (op == BinaryOp::Add) {
    const bool ls = dl.tag() == types::TyTag::String, rs = dr.tag() == types::TyTag::String;
    if ((ls || is_char_ordinal(ol)) && (rs || is_char_ordinal(orr))) {
      return ls ? left : rs ? right : builtins_of::string(state);
    }
  }
  // Pointer arithmetic: a pointer moved by an integer keeps its type; two
  // pointers subtracted give their distance.
  if (dl.tag() == types::TyTag::Pointer || dr.tag() == types::TyTag::Pointer) {
    if (dl.tag() == types::TyTag::Pointer && dr.tag() == types::TyTag::Pointer) {
      return op == BinaryOp::Subtract ? builtin(state, BuiltinType::NativeInt) : left;
    }
    if (op == BinaryOp::Add || op == BinaryOp::Subtract) {
      if (dl.tag() == types::TyTag::Pointer && orr && orr->cls == types::OrdClass::Int) return left;
      if (dr.tag() == types::TyTag::Pointer && ol && ol->cls == types::OrdClass::Int && op == BinaryOp::Add) return right;
    }
    return left;
  }
  if (ol && orr && ol->cls == types::OrdClass::Int && orr->cls == types::OrdClass::Int) {
    if (op == BinaryOp::Shl || op == BinaryOp::Shr) return shifted_integer(state, *ol);
    return promoted_integer(state, *ol, orr, left_natural, right_natural);
  }
  return left;
}

// The routine of `sym`'s overload chain whose body encloses the current
// statement (a nested routine's included), or 0.
Sym enclosing_overload(SemaState& state, Sym sym) {
  types::Db& db = state.database();
  for (auto it = state.scopes.rbegin(); it != state.scopes.rend(); ++it) {
    const auto* local = std::get_if<types::LocalScopeEntry>(&*it);
    if (!local || !local->scope.proc_ty) continue;
    Sym routine = local->scope.proc_ty.sym(db);
    if (!routine) continue;
    for (Sym s = sym; s; s = s.next_overload(db)) {
      if (s == routine) return routine;
    }
  }
  return {};
}

Operand negate(SemaState& state, Operand operand) {
  Operand out;
  if (!operand.value) {
    // A non-constant has no value; an integer widens as arithmetic widens it.
    out.ty = operand.ty ? operand.ty : expr_symbol_type(state, operand);
    if (const types::TyOrdinal* o = integer_ordinal(state.database(), out.ty)) {
      out.ty = promoted_integer(state, *o, nullptr);
    }
    if (!out.ty) out.ty = builtin(state, BuiltinType::Fallback);
    return out;
  }
  const ConstValue& v = *operand.value;
  switch (v.tag()) {
    case ConstValue::Tag::Integer:
    case ConstValue::Tag::Int64: {
      // The number the operand's type reads (-$FFFFFFFF is -4294967295);
      // a 64-bit operand stays Int64, a narrower one is typed by the result.
      types::Db& db = state.database();
      Ty ty = operand.ty ? operand.ty : expr_symbol_type(state, operand);
      const types::IntKind kind = types::ty::int_kind(db, ty);
      const std::optional<std::int64_t> n = types::const_value_negated(v, kind);
      const bool wide = v.tag() == ConstValue::Tag::Int64 || kind.size == 8;
      const BuiltinType slot = wide || !n ? BuiltinType::Int64 : literals::literal_integer_type(*n, false);
      out.ty = builtin(state, slot);
      // A constant of a type of its own widens as arithmetic widens that type.
      const types::TyOrdinal* own = operand.typed_value ? integer_ordinal(db, ty) : nullptr;
      if (own) out.ty = promoted_integer(state, *own, nullptr);
      out.typed_value = operand.typed_value;
      if (!n) out.value = ConstValue::error();
      else out.value = types::const_value_convert(ConstValue::int64(*n), {8, false}, types::ty::int_kind(db, out.ty));
      return out;
    }
    case ConstValue::Tag::Extended:
      out.ty = builtin(state, BuiltinType::Extended);
      out.value = types::const_value_neg(v);
      return out;
    default:
      out.ty = builtin(state, BuiltinType::Fallback);
      out.value = ConstValue::error();
      return out;
  }
}

// Low(X) and High(X) of an ordinal type, a static array type or a value of
// one: the bound as a constant of that ordinal type; none otherwise.
std::optional<Operand> fold_ordinal_bound(SemaState& state, const Operand& callee, std::span<const Operand> args) {
  types::Db& db = state.database();
  std::string_view name = unary_builtin_name(db, callee, args);
  bool high = utils::ascii::eq_ignore_case(name, "High");
  if (!high && !utils::ascii::eq_ignore_case(name, "Low")) return std::nullopt;
  Ty ty = args[0].ty ? args[0].ty : expr_symbol_type(state, args[0]);
  if (ty) ty = ty.resolve(db);
  if (const auto* arr = ty ? db.Ty_data(ty).data.get<types::TyArray>() : nullptr; arr && arr->index) {
    ty = arr->index.resolve(db);
  }
  const auto* ord = ty ? db.Ty_data(ty).data.get<types::TyOrdinal>() : nullptr;
  if (!ord) return std::nullopt;
  std::int64_t v = high ? ord->high : ord->low;
  Operand out = typed(ty);
  out.typed_value = true;
  if (ord->cls == types::OrdClass::Bool) out.value = ConstValue::boolean(v != 0);
  else if (v >= INT32_MIN && v <= INT32_MAX) out.value = ConstValue::integer(static_cast<std::int32_t>(v));
  else out.value = ConstValue::int64(v);
  return out;
}

// Ord(X) of an ordinal constant: an element's, a character's or a truth
// value's number as an Integer; an integer is itself.
std::optional<Operand> fold_ord(SemaState& state, const Operand& callee, std::span<const Operand> args) {
  types::Db& db = state.database();
  if (!utils::ascii::eq_ignore_case(unary_builtin_name(db, callee, args), "Ord") || !args[0].value) return std::nullopt;
  const Operand& arg = args[0];
  Ty ty = arg.ty ? arg.ty : expr_symbol_type(state, arg);
  const auto* ord = ty ? db.Ty_data(resolved(db, ty)).data.get<types::TyOrdinal>() : nullptr;
  if (!ord) return std::nullopt;
  if (ord->cls == types::OrdClass::Int) {
    Operand out = typed(ty);
    out.value = arg.value;
    out.typed_value = arg.typed_value;
    return out;
  }
  std::optional<std::int64_t> n = arg.value->tag() == ConstValue::Tag::Boolean
                                      ? std::optional<std::int64_t>(arg.value->as_bool() ? 1 : 0)
                                      : types::const_value_as_char_code(*arg.value);
  if (!n) return std::nullopt;
  Operand out = typed(builtin(state, BuiltinType::Integer));
  out.value = *n >= INT32_MIN && *n <= INT32_MAX ? ConstValue::integer(static_cast<std::int32_t>(*n)) : ConstValue::int64(*n);
  return out;
}

}  // namespace

Operand literal_operand(SemaState& state, literals::LiteralKind kind, source::SourcePos position,
                        std::uint32_t length) {
  literals::LiteralValue lit =
      literals::literal_value(kind, token_text(state, position, length), builtin_types(state));
  Operand out;
  out.value = std::move(lit.value);
  out.ty = lit.ty;
  return out;
}

std::optional<Operand> type_postfix(SemaState& state, const Operand* previous, const NameStep& step) {
  types::Db& db = state.database();
  if (step.directive && !previous) {
    Operand builtin_fn;
    if (utils::ascii::eq_ignore_case(step.ident, "Defined")) builtin_fn.callee_kind = CalleeKind::DefinedBuiltin;
    else if (utils::ascii::eq_ignore_case(step.ident, "Declared")) builtin_fn.callee_kind = CalleeKind::DeclaredBuiltin;
    else if (utils::ascii::eq_ignore_case(step.ident, "SizeOf")) builtin_fn.callee_kind = CalleeKind::SizeOfBuiltin;
    if (builtin_fn.callee_kind != CalleeKind::Call) return builtin_fn;
  }
  // A constant's value needs the size too, not just the routine's type.
  if (step.constant && !previous && utils::ascii::eq_ignore_case(step.ident, "SizeOf")) {
    Operand builtin_fn;
    builtin_fn.callee_kind = CalleeKind::SizeOfBuiltin;
    return builtin_fn;
  }
  Ty scope_ty;
  if (previous) {
    scope_ty = previous->ty ? previous->ty : expr_symbol_type(state, *previous);
    if (!scope_ty) return std::nullopt;
  }
  TypeArgs type_args = concrete_type_args(db, step.type_args);
  auto arity = static_cast<std::uint8_t>(type_args ? std::min<std::size_t>(type_args.len(db), 255) : 0);
  std::uint16_t flags = (step.inherited ? lookup::InheritedOnly : 0) | (step.full_search ? lookup::FullSearch : 0);
  scope::ResolvedName found = scope::resolve_name(state, scope_ty, step.ident, arity, flags);
  if (!found.sym && arity != 0) {
    scope::ResolvedName plain = scope::resolve_name(state, scope_ty, step.ident, 0, flags);
    if (plain.sym && db.Sym_data(plain.sym).kind.is_method()) found = plain;
  }
  if (!found.sym) {
    bool dyn_array_create = utils::ascii::eq_ignore_case(step.ident, "Create") && step.ident.size() == 6 &&
                            !type_args && scope_ty;
    if (dyn_array_create) {
      const auto* arr = db.Ty_data(resolved(db, scope_ty)).data.get<types::TyArray>();
      if (arr && !arr->index) return typed(scope_ty);
    }
    return std::nullopt;
  }
  Sym sym = found.sym;
  Operand out;
  const types::SymData& data = db.Sym_data(sym);
  out.type_reference = data.kind.is_type() || data.kind.tag() == SymKindTag::TypeParam;
  switch (data.kind.tag()) {
    case SymKindTag::Var:
    case SymKindTag::TypedConstant:
    case SymKindTag::Field:
    case SymKindTag::Property: {
      out.addressable = data.kind.tag() != SymKindTag::Property;
      Ty declared = data.ty;
      Ty container = found.container;
      if (!out.addressable && is_redeclared_property(db, sym)) {
        // Typed as the property it redeclares, which the name still designates.
        scope::ResolvedName typing = declaring_property(state, sym, container);
        declared = typing.sym.ty(db);
        container = typing.container;
      }
      declared = resolved(db, declared);
      if (has_call_signature(db, declared)) out.callable = true;
      else out.ty = instantiate(db, declared, container ? container.type_args(db) : TypeArgs{});
      break;
    }
    case SymKindTag::Method: {
      types::RoutineKind kind = *routine_kind(db, sym);
      using types::RoutineKind;
      if (kind == RoutineKind::Procedure || kind == RoutineKind::Function || kind == RoutineKind::ClassProcedure ||
          kind == RoutineKind::ClassFunction) {
        out.callable = true;
      } else if (kind == RoutineKind::Constructor) {
        out.ty = scope_ty;
      } else {
        out.ty = instantiate(db, resolved(db, data.ty), member_type_args(db, found.container, type_args));
      }
      break;
    }
    default:
      out.addressable = data.kind.tag() == SymKindTag::Param || data.kind.tag() == SymKindTag::ThreadVar;
      out.ty = instantiate(db, resolved(db, data.ty), member_type_args(db, found.container, type_args));
      break;
  }
  if (const ConstValue* v = sym.const_value(db)) {
    out.value = *v;
    out.typed_value = data.kind.tag() != SymKindTag::Constant || data.flags.has(types::SymFlag::TypedValue);
  } else if (utils::ascii::eq_ignore_case(step.ident, "True") || utils::ascii::eq_ignore_case(step.ident, "False")) {
    out.value = ConstValue::boolean(utils::ascii::eq_ignore_case(step.ident, "True"));
  } else if (utils::ascii::eq_ignore_case(step.ident, "CompilerVersion")) {
    out.value = ConstValue::extended(options::DelphiVersion::compiler_version(state.options.version));
  }
  out.sym = sym;
  out.type_args = type_args;
  out.context_ty = found.container;
  out.at_cursor = step.at_cursor;
  out.units_searched = !previous && step.full_search;
  return out;
}

namespace {
// A routine named at the cursor keeps its own type, under the type arguments
// it was reached with, in place of its call's result: the cursor shows the
// routine, called with arguments or without.
Ty routine_type_at_cursor(types::Db& db, const Operand& callee) {
  return instantiate(db, resolved(db, callee.sym.ty(db)),
                     member_type_args(db, callee.context_ty, callee.type_args));
}
}  // namespace

Operand type_call(SemaState& state, Operand operand) {
  types::Db& db = state.database();
  if (!operand.sym) return operand;
  const bool routine_at_cursor = operand.at_cursor && db.Sym_data(operand.sym).kind.is_method();
  if (operand.sym.is_overload(db)) {
    // In the body of one of the overloads, its name is that overload's result.
    if (Sym own = enclosing_overload(state, operand.sym)) {
      operand.sym = own;
      operand.ty = result_type(db, own.ty(db), member_type_args(db, operand.context_ty, operand.type_args));
      return operand;
    }
    Overload chosen = resolve_overload(state, operand.sym, operand.context_ty, operand.type_args, {}, operand.units_searched);
    if (chosen.sym) {
      operand.sym = chosen.sym;
      operand.context_ty = chosen.context_ty;
      operand.ty = routine_at_cursor && db.Sym_data(chosen.sym).kind.is_method() ? chosen.ty
                                                                                 : result_type(db, chosen.ty, TypeArgs{});
    } else {
      log_no_overload(db, operand.sym);
      operand.ty = {};
    }
    return operand;
  }
  if (!operand.ty) operand.ty = routine_at_cursor ? routine_type_at_cursor(db, operand) : expr_symbol_type(state, operand);
  return operand;
}

Operand type_call_args(SemaState& state, Operand callee, std::span<const Operand> args) {
  types::Db& db = state.database();
  if (callee.sym && db.Sym_data(callee.sym).kind.is_type()) {
    if (args.size() != 1) return callee;
    Operand out;
    out.value = value_as(state, args[0], callee.ty);
    out.sym = callee.sym;
    out.ty = callee.ty;
    out.typed_value = true;
    out.addressable = args[0].addressable;
    return out;
  }
  if (!callee.sym) return callee.ty ? callee : Operand{};
  if (auto bound = fold_ordinal_bound(state, callee, args)) return *bound;
  if (auto number = fold_ord(state, callee, args)) return *number;
  if (auto value = argument_typed_builtin(state, callee, args)) return *value;
  Operand out;
  out.sym = callee.sym;
  out.context_ty = callee.context_ty;
  bool method = db.Sym_data(callee.sym).kind.is_method();
  if (callee.sym.is_overload(db) || (method && found_in_helper(db, callee.context_ty))) {
    Overload chosen = resolve_overload(state, callee.sym, callee.context_ty, callee.type_args, args, callee.units_searched);
    if (chosen.sym) {
      out.sym = chosen.sym;
      out.context_ty = chosen.context_ty;
      out.ty = callee.at_cursor && db.Sym_data(chosen.sym).kind.is_method() ? chosen.ty
                                                                            : result_type(db, chosen.ty, TypeArgs{});
    } else {
      // Nothing fits, or two tie that the compiler could not tell apart: no
      // target. Undecided for want of what this analysis cannot see, the
      // name stays.
      log_no_overload(db, callee.sym);
      if (!chosen.undecided) out.sym = {};
    }
  } else if (callee.at_cursor && method) {
    out.ty = routine_type_at_cursor(db, callee);
  } else if (method && !callee.type_args && callee.sym.type_param_count(db) > 0) {
    // A generic routine called without type arguments takes those its arguments give.
    TypeArgs inferred = inferred_type_args(state, callee.sym, args);
    Ty routine = instantiate(db, callee.sym.ty(db), member_type_args(db, callee.context_ty, inferred));
    out.ty = result_type(db, routine, TypeArgs{});
  } else {
    out.ty = callee.ty ? callee.ty : expr_symbol_type(state, callee);
  }
  out.at_cursor = callee.at_cursor;
  return out;
}

Ty expr_symbol_type(SemaState& state, const Operand& operand) {
  if (!operand.callable || !operand.sym) return {};
  types::Db& db = state.database();
  if (operand.sym.is_overload(db)) {
    Overload chosen = resolve_overload(state, operand.sym, operand.context_ty, operand.type_args, {}, operand.units_searched);
    return chosen.sym ? result_type(db, chosen.ty, TypeArgs{}) : Ty{};
  }
  if (db.Sym_data(operand.sym).kind.is_method()) {
    return result_type(db, resolved(db, operand.sym.ty(db)), member_type_args(db, operand.context_ty, operand.type_args));
  }
  // A variable or property of a routine type, an indexed property: the
  // result under the type's own arguments, then under those of the type it
  // was found through.
  scope::ResolvedName typing = typing_property(state, operand.sym, operand.context_ty);
  Ty declared = resolved(db, typing.sym.ty(db));
  return instantiate(db, result_type(db, declared, TypeArgs{}), member_type_args(db, typing.container, operand.type_args));
}

bool names_indexed_property(SemaState& state, const Operand& operand) {
  return is_indexed_property(state.database(), typing_property(state, operand.sym, operand.context_ty).sym);
}

Operand indexed_property_named(SemaState& state, Operand property, std::span<const Operand> args) {
  types::Db& db = state.database();
  scope::ResolvedName typing = typing_property(state, property.sym, property.context_ty);
  if (!is_indexed_property(db, typing.sym)) return property;
  if (Overload chosen = resolve_indexed_property(state, typing.sym, typing.container, args); chosen.sym) {
    // A redeclaration stays what the name designates, typed as the one chosen.
    if (typing.sym == property.sym) {
      property.sym = chosen.sym;
      property.context_ty = chosen.context_ty;
    }
    property.ty = chosen.ty;
  }
  return property;
}

Operand type_index(SemaState& state, Operand operand, std::span<const Operand> args) {
  types::Db& db = state.database();
  // An indexed property takes the index as its parameters; of several of
  // its name (down the ancestors too) the index's type picks one.
  if (scope::ResolvedName typing = typing_property(state, operand.sym, operand.context_ty);
      is_indexed_property(db, typing.sym)) {
    if (Overload chosen = resolve_indexed_property(state, typing.sym, typing.container, args); chosen.sym) {
      return typed(result_type(db, chosen.ty, TypeArgs{}));
    }
    Ty prop_ty = resolved(db, typing.sym.ty(db));
    TypeArgs args_of = typing.container ? typing.container.type_args(db) : TypeArgs{};
    return typed(result_type(db, prop_ty, args_of));
  }
  Ty ty = operand.ty ? operand.ty : expr_symbol_type(state, operand);
  Operand out = typed(index_type(state, ty, std::max<std::size_t>(args.size(), 1), args));
  // An element of a variable, or one a pointer reaches; not a property's value.
  Ty base = resolved(db, ty);
  types::TyTag tag = base ? db.Ty_data(base).data.tag() : types::TyTag::Error;
  out.addressable = tag == types::TyTag::Pointer ||
                    (operand.addressable && (tag == types::TyTag::Array || tag == types::TyTag::String));
  return out;
}

Operand type_dereference(SemaState& state, Operand operand) {
  types::Db& db = state.database();
  Ty ty = resolved(db, operand.ty ? operand.ty : expr_symbol_type(state, operand));
  const auto* ptr = ty ? db.Ty_data(ty).data.get<types::TyPointer>() : nullptr;
  Operand out = typed(ptr ? resolved(db, ptr->target) : Ty{});
  out.addressable = true;
  return out;
}

Operand type_unary(SemaState& state, types::ops::UnaryOp op, Operand operand) {
  using types::ops::UnaryOp;
  switch (op) {
    case UnaryOp::Plus: {
      Operand out;
      out.typed_value = operand.typed_value;
      out.value = std::move(operand.value);
      out.ty = operand.ty ? operand.ty : expr_symbol_type(state, operand);
      return out;
    }
    case UnaryOp::Minus: return negate(state, std::move(operand));
    case UnaryOp::AddressOf: return typed(builtin(state, BuiltinType::Pointer));
    case UnaryOp::Not: {
      Operand out;
      out.typed_value = operand.typed_value;
      if (operand.value) out.value = types::const_value_not(std::move(*operand.value));
      out.ty = operand.ty ? operand.ty : expr_symbol_type(state, operand);
      return out;
    }
    case UnaryOp::None: break;
  }
  return {};
}

namespace {
// An integer constant whose number, as its type reads it, is not negative.
bool is_natural(SemaState& state, const Operand& operand, Ty ty) {
  if (!operand.value || !operand.value->as_integral()) return false;
  const types::IntKind kind = types::ty::int_kind(state.database(), ty);
  return kind.is_unsigned || *types::const_value_integer_as(*operand.value, kind) >= 0;
}
}  // namespace

Operand type_binary(SemaState& state, types::ops::BinaryOp op, Operand left, Operand right) {
  using types::ops::BinaryOp;
  Ty left_ty = left.ty ? left.ty : expr_symbol_type(state, left);
  Ty right_ty = right.ty ? right.ty : expr_symbol_type(state, right);
  Operand out;
  if (types::ops::is_relational(op)) {
    out.ty = builtin(state, BuiltinType::Boolean);
  } else if (op == BinaryOp::As) {
    out.ty = right_ty;
  } else if (left.set_constructor || right.set_constructor) {
    // A set operation on constructors: one still, of the first elements seen.
    out.set_constructor = left.set_constructor && (right.set_constructor || !right_ty);
    out.ty = left_ty ? left_ty : right_ty;
  } else {
    out.ty = arithmetic_type(state, op, left_ty, right_ty, is_natural(state, left, left_ty),
                             is_natural(state, right, right_ty));
  }
  // Each integer operand is read as its type reads it, the operation done in the result's type.
  types::FoldKinds kinds;
  if (left.value && right.value) {
    types::Db& db = state.database();
    kinds = {types::ty::int_kind(db, left_ty), types::ty::int_kind(db, right_ty), types::ty::int_kind(db, out.ty)};
  }
  out.typed_value = left.typed_value || right.typed_value;
  out.value = types::const_value_fold_binary(types::ops::const_binary_op(op), std::move(left.value),
                                             std::move(right.value), kinds);
  return out;
}

Operand type_if_expression(SemaState& state, Operand, Operand then_value, Operand else_value) {
  Ty ty = then_value.ty ? then_value.ty : expr_symbol_type(state, then_value);
  if (!ty) ty = else_value.ty ? else_value.ty : expr_symbol_type(state, else_value);
  return typed(ty);
}

Operand set_constructor_operand(SemaState& state, std::span<const Operand> elements) {
  Operand out;
  out.set_constructor = true;
  // The first element that has a type of its own (nil has none) stands for
  // them, unless a constant no set holds does.
  for (const Operand& e : elements) {
    if (is_nil_operand(state, e)) continue;
    std::optional<std::int64_t> v = e.value ? e.value->as_integral() : std::nullopt;
    const bool beyond = v && (*v < 0 || *v > 255);
    if (out.ty && !beyond) continue;
    out.ty = e.ty ? e.ty : expr_symbol_type(state, e);
    if (beyond) {
      out.beyond_set = true;
      break;
    }
  }
  return out;
}

namespace {

// The overload on `sym`'s chain, found through `context`, whose parameters
// are those of `method` of `self` (an overriding method's inherited call);
// none when none is.
Sym same_parameters_overload(types::Db& db, Sym sym, Ty context, Sym method, Ty self) {
  for (Sym candidate = sym; candidate; candidate = candidate.next_overload(db)) {
    if (same_parameters(db, candidate, context, method, self)) return candidate;
  }
  return {};
}

}  // namespace

Operand inherited_operand(SemaState& state) {
  types::Db& db = state.database();
  for (auto it = state.scopes.rbegin(); it != state.scopes.rend(); ++it) {
    const auto* local = std::get_if<types::LocalScopeEntry>(&*it);
    if (!local || !local->scope.self_ty || !local->scope.proc_ty) continue;
    Sym method = local->scope.proc_ty.sym(db);
    if (!method || !db.Sym_data(method).kind.is_method()) continue;
    const Ty self = *local->scope.self_ty;
    auto arity = static_cast<std::uint8_t>(std::min<std::size_t>(method.type_param_count(db), 255));
    const std::uint16_t flags = lookup::InheritedOnly | lookup::FullSearch;
    scope::ResolvedName found = scope::resolve_name(state, self, method.name_text(db), arity, flags);
    if (!found.sym) continue;
    // The call takes the method's own parameters: of the overloads up the
    // ancestors, the nearest with the same ones, else the first found.
    Sym target = found.sym;
    Ty context = found.container;
    scope::ResolvedName up = found;
    for (int depth = 0; up.sym && depth < 32; ++depth) {
      if (Sym same = same_parameters_overload(db, up.sym, up.container, method, self)) {
        target = same;
        context = up.container;
        break;
      }
      if (!up.sym.is_overload(db) || !up.container) break;
      scope::ResolvedName next = scope::resolve_name(state, up.container, method.name_text(db), arity, flags);
      if (next.container == up.container || (next.sym && !db.Sym_data(next.sym).kind.is_method())) break;
      up = next;
    }
    Operand out = typed(instantiate(db, target.ty(db), member_type_args(db, context, {})));
    out.sym = target;
    out.context_ty = context;
    return out;
  }
  return {};
}

Operand sizeof_operand(SemaState& state, const Operand& argument) {
  Operand out;
  out.ty = builtin(state, BuiltinType::Integer);
  Ty ty = argument.ty ? argument.ty : expr_symbol_type(state, argument);
  std::optional<std::uint64_t> size =
      ty ? ty::type_size(state.database(), state.options.platform, ty) : std::nullopt;
  out.value = size && *size <= INT32_MAX ? ConstValue::integer(static_cast<std::int32_t>(*size)) : ConstValue::error();
  return out;
}

Operand boolean_constant_operand(SemaState& state, bool value) {
  Operand out = typed(builtin(state, BuiltinType::Boolean));
  out.value = ConstValue::boolean(value);
  return out;
}

namespace {
Operand type_keyword_operand(Ty ty) {
  Operand out = typed(ty);
  out.type_reference = true;
  return out;
}
}  // namespace

Operand builtin_operand_a(SemaState& state) { return type_keyword_operand(builtins_of::string(state)); }
Operand builtin_operand_b(SemaState& state) { return type_keyword_operand(builtins_of::file(state)); }

Operand nil_operand(Ty ty) { return typed(ty); }

Operand finish_expression(SemaState& state, Operand operand) {
  if (!operand.ty) operand.ty = expr_symbol_type(state, operand);
  // Only an integer widens: an enumeration or character constant keeps its
  // type, and so do Cardinal's and the 64-bit ones, which Integer does not read.
  if (operand.value && operand.value->tag() == ConstValue::Tag::Integer) {
    const types::IntKind kind = types::ty::int_kind(state.database(), operand.ty);
    const bool narrower = kind.size != 0 && (kind.size < 4 || (kind.size == 4 && !kind.is_unsigned));
    // A constant of a type of its own keeps it («Word(5)» is a Word).
    if (!operand.ty || (narrower && !operand.typed_value)) operand.ty = builtin(state, BuiltinType::Integer);
  }
  return operand;
}

Operand finish_constant(SemaState& state, Operand operand) {
  if (!operand.set_constructor) return finish_expression(state, std::move(operand));
  types::Db& db = state.database();
  // A set of the elements' ordinal kind: integers as Byte, characters as AnsiChar.
  Ty element = resolved(db, operand.ty);
  const auto* ord = element ? db.Ty_data(element).data.get<types::TyOrdinal>() : nullptr;
  if (ord && ord->cls == types::OrdClass::Int) element = builtin(state, BuiltinType::Byte);
  else if (is_char_ordinal(ord)) element = builtin(state, BuiltinType::AnsiChar);
  else if (!ord) element = {};
  Operand out;
  out.ty = element ? Ty::create(db, {}, types::TySet{element}, scope::current_container(state)) : Ty{};
  return out;
}

bool condition_value(const Operand& operand) {
  return operand.value && operand.value->tag() == ConstValue::Tag::Boolean && operand.value->as_bool();
}

Ty operand_ty_or_builtin(SemaState& state, const Operand& operand) {
  if (operand.ty) return operand.ty;
  if (Ty ty = expr_symbol_type(state, operand)) return ty;
  return builtin(state, BuiltinType::Fallback);
}

std::optional<ConstValue> value_as(SemaState& state, const Operand& operand, Ty ty) {
  if (!operand.value || !operand.value->as_integral()) return operand.value;
  types::Db& db = state.database();
  Ty from = operand.ty ? operand.ty : expr_symbol_type(state, operand);
  return types::const_value_convert(*operand.value, types::ty::int_kind(db, from), types::ty::int_kind(db, ty));
}

bool is_constructor_call(SemaState& state, const Operand& operand) {
  if (!operand.sym) return false;
  auto kind = routine_kind(state.database(), operand.sym);
  return kind && *kind == types::RoutineKind::Constructor;
}

}  // namespace sema::expr
