#include "sema/overload.h"

#include <algorithm>
#include <array>

#include "sema/builtins.h"
#include "sema/scope.h"
#include "sema/literals.h"
#include "sema/lookup.h"
#include "types/compat.h"
#include "types/const_ops.h"
#include "types/display.h"
#include "types/generics.h"
#include "types/inheritance.h"
#include "types/operator_kind.h"
#include "types/sym.h"
#include "types/ty.h"
#include "types/unit.h"

namespace sema::expr {
namespace {

using builtins::BuiltinType;
using types::CompatLevel;
using types::Sym;
using types::Ty;
using types::TyTag;
using types::TypeArgs;

Ty argument_type(SemaState& state, const Operand& arg) { return arg.ty ? arg.ty : expr_symbol_type(state, arg); }

// How well one argument fits one parameter, lower is better: a tier (the
// kind of conversion) in the high byte, a distance within it in the low one.
using Rank = std::uint16_t;
constexpr Rank kNoFit = 0xFFFF;

enum class Tier : std::uint8_t {
  Exact,        // the same type
  Equivalent,   // same kind, no conversion: a widening, a derived class, another string kind
  Narrowing,    // an ordinal or real of a smaller range
  IntToReal,
  Conversion,   // character to string, an implicit operator, a routine's result
  Variant,      // to or from Variant
  Untyped,      // an untyped parameter takes anything
  Unknown,      // a type this analysis does not know: it fits, last
};

constexpr Rank rank(Tier tier, unsigned detail = 0) {
  return static_cast<Rank>(static_cast<unsigned>(tier) << 8 | std::min(detail, 0xFFu));
}
constexpr Tier tier_of(Rank r) { return static_cast<Tier>(r >> 8); }
// `r` no better than `floor`'s tier, its distance kept.
constexpr Rank at_least(Rank r, Tier floor) {
  return r == kNoFit || tier_of(r) >= floor ? r : rank(floor, r & 0xFF);
}

// A type this analysis cannot see into: untyped, the error type, or a name
// whose declaration is not at hand.
bool unknown_ty(types::Db& db, Ty ty) {
  if (!ty) return true;
  switch (ty.data(db).tag()) {
    case TyTag::Untyped:
    case TyTag::Error: return true;
    case TyTag::GenericInstance: return resolved(db, ty) == ty;
    default: return false;
  }
}

// Whether the ancestors of an object type reach one this analysis cannot see.
bool unseen_ancestor(types::Db& db, Ty ty) {
  types::ObjectDef def = ty.object_def(db).def;
  for (int depth = 0; def && depth < 32; ++depth) {
    Ty up = def.ancestor(db);
    if (!up) return false;
    Ty r = resolved(db, up);
    if (unknown_ty(db, r)) return true;
    def = r.object_def(db).def;
  }
  return false;
}

// Whether every value of `c` is one of `a` (the bounds of the 64-bit
// unsigned kind are stored as signed).
bool ordinal_contains(const types::TyOrdinal& a, const types::TyOrdinal& c) {
  const bool a_u64 = a.repr == types::OrdRepr::UInt64;
  const bool c_u64 = c.repr == types::OrdRepr::UInt64;
  if (a_u64) return c_u64 || c.low >= 0;
  if (c_u64) return false;
  return a.low <= c.low && a.high >= c.high;
}

// An integer to an integer: a widening by the size it adds (a change of
// sign costs a step), else a narrowing.
Rank integer_rank(const types::TyOrdinal& a, const types::TyOrdinal& c) {
  int grow = int(types::ord_repr::size(a.repr)) - int(types::ord_repr::size(c.repr));
  unsigned sign = types::ord_repr::is_unsigned(a.repr) != types::ord_repr::is_unsigned(c.repr) ? 1 : 0;
  if (ordinal_contains(a, c)) return rank(Tier::Equivalent, unsigned(std::max(grow, 0)) * 2 + sign);
  return rank(Tier::Narrowing, unsigned(std::abs(grow)) * 2 + sign);
}

unsigned string_distance(types::StringKind a, types::StringKind c) {
  if (a == c) return 0;
  auto wide = [](types::StringKind k) { return k == types::StringKind::Wide || k == types::StringKind::Unicode; };
  return wide(a) && wide(c) ? 1 : 2;
}

// Steps from `c` up its ancestors to `a`; farther for an interface `c` implements.
unsigned derivation_distance(types::Db& db, Ty a, Ty c) {
  Ty t = c;
  for (unsigned steps = 0; t && steps < 64; ++steps) {
    if (t == a) return steps;
    types::ObjectDef def = t.object_def(db).def;
    if (!def) break;
    Ty up = def.ancestor(db);
    if (!up) break;
    t = resolved(db, up);
  }
  return 64;
}

// "array of" written in a parameter list is an open array: it has no name.
bool is_open_array(types::Db& db, Ty ty) {
  const auto* arr = ty.data(db).get<types::TyArray>();
  return arr && (arr->index ? types::ty::is_open_index(db, arr->index) : !ty.sym(db));
}

Rank type_rank(SemaState& state, Ty a, Ty c);

// Two routine types alike but for parameter or result types this analysis
// cannot see.
bool differ_in_unknown_types(types::Db& db, Ty a, Ty c) {
  types::WithArgs<types::ProcDef> wa = a.call_signature(db);
  types::WithArgs<types::ProcDef> wc = c.call_signature(db);
  if (!wa.def || !wc.def) return false;
  const types::ProcDefData& da = wa.def.data(db);
  const types::ProcDefData& dc = wc.def.data(db);
  if (da.params.size() != dc.params.size() || !da.result != !dc.result) return false;
  bool unknown = false;
  auto alike = [&](Ty x, Ty y) {
    x = resolved(db, instantiate(db, x, wa.args));
    y = resolved(db, instantiate(db, y, wc.args));
    if (unknown_ty(db, x) || unknown_ty(db, y)) {
      unknown = true;
      return true;
    }
    return x == y || types::ty::same_type(db, x, y);
  };
  for (std::size_t i = 0; i < da.params.size(); ++i) {
    Ty x = da.params[i] ? da.params[i].ty(db) : Ty{};
    Ty y = dc.params[i] ? dc.params[i].ty(db) : Ty{};
    if (!alike(x, y)) return false;
  }
  if (da.result && !alike(da.result, dc.result)) return false;
  return unknown;
}

// Steps from `c` up its ancestors, each written in the type arguments of the
// one below, to `a` over the same arguments; 64 when none is.
unsigned generic_ancestor_distance(types::Db& db, Ty a, Ty c) {
  Ty t = c;
  for (unsigned steps = 0; t && steps < 64; ++steps) {
    if (steps && types::ty::same_instance(db, a, t)) return steps;
    types::ObjectDef def = t.object_def(db).def;
    if (!def) break;
    Ty up = def.ancestor(db);
    if (!up) break;
    TypeArgs args = t.type_args(db);
    t = resolved(db, up);
    if (args && t) t = resolved(db, instantiate(db, t, args));
  }
  return 64;
}

Rank refined(SemaState& state, Ty a, Ty c, CompatLevel level);

// A standard conversion on either side of an implicit operator: no
// further operator joins it.
Rank standard_step(SemaState& state, Ty to, Ty from) {
  types::Db& db = state.database();
  if (!to || !from) return kNoFit;
  if (to == from || types::ty::same_type(db, to, from)) return rank(Tier::Exact);
  CompatLevel level = types::ty::assign_compat(db, to, from);
  return level == CompatLevel::Incompatible ? kNoFit : refined(state, to, from, level);
}

// The best of the "class operator Implicit" of `holder` that make a
// `target` of a `source`: a conversion, after those whose own parameter and
// result are the very types (a standard step on either side ranks it lower).
Rank implicit_operator_rank(SemaState& state, Ty holder, Ty target, Ty source) {
  types::Db& db = state.database();
  types::ObjectDef def = holder.object_def(db).def;
  if (!def) return kNoFit;
  static const std::string_view kImplicit = types::operator_kind_method_name(types::OperatorKind::Implicit);
  Rank best = kNoFit;
  for (Sym op = def.members(db).get(kImplicit, 0); op; op = op.next_overload(db)) {
    Ty ty = op.ty(db);
    types::ProcDef proc = ty ? ty.proc_def_id(db) : types::ProcDef{};
    if (!proc) continue;
    const types::ProcDefData& data = proc.data(db);
    if (data.params.size() != 1 || !data.result) continue;
    TypeArgs args = holder.type_args(db);
    Ty result = instantiate(db, resolved(db, data.result), args);
    Ty param = instantiate(db, resolved(db, data.params[0].ty(db)), args);
    Rank worst = std::max(standard_step(state, target, result), standard_step(state, param, source));
    if (worst == kNoFit) continue;
    best = std::min(best, rank(Tier::Conversion, 2 + unsigned(tier_of(worst)) * 16 + std::min(worst & 0xFFu, 15u)));
  }
  return best;
}

// assign_compat's level for two known types, spread by distance.
Rank refined(SemaState& state, Ty a, Ty c, CompatLevel level) {
  types::Db& db = state.database();
  const types::TyData& da = a.data(db);
  const types::TyData& dc = c.data(db);
  switch (level) {
    case CompatLevel::Identical: return rank(Tier::Exact);
    case CompatLevel::IntToReal: return rank(Tier::IntToReal);
    case CompatLevel::Conversion: return rank(Tier::Conversion);
    case CompatLevel::VariantConversion:
      // Variant and OleVariant are one kind.
      return da.tag() == TyTag::Variant && dc.tag() == TyTag::Variant ? rank(Tier::Equivalent) : rank(Tier::Variant);
    case CompatLevel::ErrorType: return rank(Tier::Unknown);
    case CompatLevel::Incompatible: {
      const auto* oa = da.get<types::TyOrdinal>();
      const auto* oc = dc.get<types::TyOrdinal>();
      // AnsiChar and WideChar convert into each other.
      auto is_char = [](const types::TyOrdinal* o) {
        return o && (o->cls == types::OrdClass::Char || o->cls == types::OrdClass::WChar);
      };
      if (is_char(oa) && is_char(oc)) return rank(Tier::Conversion, 1);
      // An instance of a generic type whose ancestor is `a` under its arguments.
      if (da.tag() == TyTag::Object && dc.tag() == TyTag::Object && a.type_args(db)) {
        if (unsigned steps = generic_ancestor_distance(db, a, c); steps < 64) return rank(Tier::Equivalent, steps);
      }
      Rank via = da.tag() == TyTag::Object ? implicit_operator_rank(state, a, a, c) : kNoFit;
      if (dc.tag() == TyTag::Object) via = std::min(via, implicit_operator_rank(state, c, a, c));
      return via;
    }
    default: break;
  }
  // Compatible: how far apart the two are.
  if (const auto* oa = da.get<types::TyOrdinal>()) {
    const auto* oc = dc.get<types::TyOrdinal>();
    if (oc && oa->cls == types::OrdClass::Int && oc->cls == types::OrdClass::Int) return integer_rank(*oa, *oc);
    return rank(Tier::Equivalent, oc && ordinal_contains(*oa, *oc) ? 0 : 1);
  }
  if (const auto* ra = da.get<types::TyReal>()) {
    const auto* rc = dc.get<types::TyReal>();
    if (!rc) return rank(Tier::Equivalent);
    int grow = int(types::real_kind::format_size(ra->kind)) - int(types::real_kind::format_size(rc->kind));
    return grow >= 0 ? rank(Tier::Equivalent, unsigned(grow)) : rank(Tier::Narrowing, unsigned(-grow));
  }
  if (const auto* sa = da.get<types::TyString>()) {
    const auto* sc = dc.get<types::TyString>();
    return rank(Tier::Equivalent, sc ? string_distance(sa->kind, sc->kind) : 0);
  }
  if (da.tag() == TyTag::Object && dc.tag() == TyTag::Object) return rank(Tier::Equivalent, derivation_distance(db, a, c));
  if (const auto* ref = da.get<types::TyClassRef>()) {
    Ty instance = resolved(db, ref->instance);
    if (const auto* other = dc.get<types::TyClassRef>()) {
      return rank(Tier::Equivalent, derivation_distance(db, instance, resolved(db, other->instance)));
    }
    // An instance where a class reference is expected is the less likely reading.
    return rank(Tier::Conversion, 3);
  }
  return rank(Tier::Equivalent);
}

Rank type_rank(SemaState& state, Ty a, Ty c) {
  types::Db& db = state.database();
  if (a == c) return rank(Tier::Exact);
  if (!a || !c) return rank(Tier::Unknown);
  Ty ra = resolved(db, a);
  Ty rc = resolved(db, c);
  const auto* array = ra ? ra.data(db).get<types::TyArray>() : nullptr;
  const auto* other = array && rc ? rc.data(db).get<types::TyArray>() : nullptr;
  if (array && is_open_array(db, ra)) {
    // Any array of fitting elements where an open array is expected, never
    // the very type; a single value of the element type is an array of one.
    if (other) {
      if (is_open_array(db, rc) && types::ty::same_type(db, ra, rc)) return rank(Tier::Exact);
      Rank element = type_rank(state, array->element, other->element);
      return element == kNoFit ? kNoFit : at_least(element, Tier::Equivalent);
    }
    if (!unknown_ty(db, rc)) {
      Rank element = type_rank(state, array->element, rc);
      if (element != kNoFit) return at_least(element, Tier::Conversion);
    }
  } else if (other && ra != rc && ra.sym(db) && rc.sym(db) && ra.sym(db) != rc.sym(db)) {
    // Two array types declared apart are two types, alike or not.
    return kNoFit;
  }
  if (types::ty::same_type(db, a, c)) return rank(Tier::Exact);
  if (ra == rc || types::ty::same_instance(db, ra, rc)) return rank(Tier::Exact);
  if (unknown_ty(db, ra) || unknown_ty(db, rc)) return rank(Tier::Unknown);
  CompatLevel level = types::ty::assign_compat(db, ra, rc);
  if (level == CompatLevel::Incompatible && differ_in_unknown_types(db, ra, rc)) return rank(Tier::Unknown);
  // An object type may derive from `a` through an ancestor not at hand.
  if (level == CompatLevel::Incompatible && ra.data(db).tag() == TyTag::Object &&
      rc.data(db).tag() == TyTag::Object && unseen_ancestor(db, rc))
    return rank(Tier::Unknown);
  return refined(state, ra, rc, level);
}

// The smallest of ShortInt, SmallInt, Integer and Int64 that holds `v`
// (UInt64 for the values above High(Int64)): the type a constant ranks as.
BuiltinType constant_integer_type(std::int64_t v, bool unsigned64) {
  if (unsigned64 && v < 0) return BuiltinType::UInt64;
  if (v >= -128 && v <= 127) return BuiltinType::ShortInt;
  if (v >= -32768 && v <= 32767) return BuiltinType::SmallInt;
  if (v >= INT32_MIN && v <= INT32_MAX) return BuiltinType::Integer;
  return BuiltinType::Int64;
}

bool holds(const types::TyOrdinal& o, std::int64_t v, bool unsigned64) {
  if (o.repr == types::OrdRepr::UInt64) return unsigned64 || v >= 0;
  if (unsigned64 && v < 0) return false;
  return o.low <= v && v <= o.high;
}

// An integer constant ranks as its smallest signed type; a narrower type
// that holds its value takes it too.
Rank constant_rank(SemaState& state, Ty a, Ty c, const types::ConstValue& value) {
  types::Db& db = state.database();
  const auto* source = c.data(db).get<types::TyOrdinal>();
  Ty ra = resolved(db, a);
  const auto* target = ra ? ra.data(db).get<types::TyOrdinal>() : nullptr;
  if (!source || source->cls != types::OrdClass::Int || !target || target->cls != types::OrdClass::Int) {
    return type_rank(state, a, c);
  }
  const bool u64 = source->repr == types::OrdRepr::UInt64;
  const std::int64_t v = types::const_value_integer_as(value, types::ty::int_kind(db, c)).value_or(0);
  Ty natural = builtins::builtin_ty(builtin_types(state), constant_integer_type(v, u64));
  if (natural == ra) return rank(Tier::Exact);
  const auto* n = natural.data(db).get<types::TyOrdinal>();
  Rank r = integer_rank(*target, *n);
  if (tier_of(r) == Tier::Narrowing && !holds(*target, v, u64)) return rank(Tier::Narrowing, 0x40 | (r & 0xFF));
  return r;
}

bool is_integer_constant(const Operand& arg) {
  return arg.value && (arg.value->tag() == types::ConstValue::Tag::Integer ||
                       arg.value->tag() == types::ConstValue::Tag::Int64);
}

// Whether a constant ranks by its value: a literal, or one of untyped
// constants, typed as a literal of its value is (or Integer, as a constant
// declared with it is). A constant of a type of its own ranks by that type.
bool typed_by_value(SemaState& state, const Operand& arg, Ty source) {
  if (arg.typed_value) return false;
  const types::Builtins& b = builtin_types(state);
  if (arg.value->tag() == types::ConstValue::Tag::Integer && source == builtins::builtin_ty(b, BuiltinType::Integer))
    return true;
  const types::IntKind kind = types::ty::int_kind(state.database(), source);
  const std::optional<std::int64_t> n = types::const_value_integer_as(*arg.value, kind);
  if (!n) return false;
  const bool above_int64 = kind.size == 8 && kind.is_unsigned && *n < 0;
  return source == builtins::builtin_ty(b, literals::literal_integer_type(*n, above_int64));
}

// A one-character constant fits any character type; a string constant an
// open array of characters.
Rank char_constant_rank(SemaState& state, Ty a, const types::ConstValue& value) {
  types::Db& db = state.database();
  Ty ra = resolved(db, a);
  if (!ra) return kNoFit;
  const types::TyData& d = ra.data(db);
  std::optional<std::int64_t> code = types::const_value_as_char_code(value);
  if (const auto* o = d.get<types::TyOrdinal>()) {
    if (code && o->cls == types::OrdClass::WChar) return rank(Tier::Exact);
    if (code && o->cls == types::OrdClass::Char) return *code <= 0xFF ? rank(Tier::Equivalent) : kNoFit;
    return kNoFit;
  }
  if (const auto* arr = d.get<types::TyArray>(); arr && arr->index && types::ty::is_open_index(db, arr->index)) {
    const auto* e = resolved(db, arr->element) ? resolved(db, arr->element).data(db).get<types::TyOrdinal>() : nullptr;
    if (e && (e->cls == types::OrdClass::Char || e->cls == types::OrdClass::WChar)) return rank(Tier::Conversion, 0);
    return kNoFit;
  }
  if (d.tag() == TyTag::String) return rank(Tier::Conversion, code ? 1 : 0);
  // A constant is character data for a pointer to characters (after a string).
  if (const auto* ptr = d.get<types::TyPointer>()) {
    Ty target = resolved(db, ptr->target);
    const auto* e = target ? target.data(db).get<types::TyOrdinal>() : nullptr;
    if (e && (e->cls == types::OrdClass::Char || e->cls == types::OrdClass::WChar)) return rank(Tier::Conversion, 2);
  }
  return kNoFit;
}

bool is_gen_param(types::Db& db, Ty ty) { return ty && ty.data(db).tag() == TyTag::GenParam; }

// Of `c` and its ancestors (each written in the type arguments of the one
// below), the instance of `def` over `arity` arguments; none when none is.
Ty generic_instance_among_ancestors(types::Db& db, Ty c, types::ObjectDef def, std::size_t arity) {
  Ty t = c;
  for (int steps = 0; t && steps < 32; ++steps) {
    types::ObjectDef here = t.object_def(db).def;
    if (!here) return {};
    TypeArgs args = t.type_args(db);
    if (here == def && args && args.len(db) == arity) return t;
    Ty up = here.ancestor(db);
    if (!up) return {};
    t = resolved(db, up);
    if (args && t) t = resolved(db, instantiate(db, t, args));
  }
  return {};
}

// Whether an argument of type `c` can give the type parameters that `a`, a
// parameter's type, mentions: a type parameter takes any type; an array of
// one any array; a generic type over them the same type over types, or a
// type derived from it.
bool infers_from(types::Db& db, Ty a, Ty c, int depth = 0) {
  if (!a || !c || depth > 8) return false;
  if (is_gen_param(db, a)) return true;
  const types::TyData& da = a.data(db);
  const types::TyData& dc = c.data(db);
  if (const auto* arr = da.get<types::TyArray>()) {
    const auto* other = dc.get<types::TyArray>();
    return other && infers_from(db, resolved(db, arr->element), resolved(db, other->element), depth + 1);
  }
  types::TypeArgs wanted = da.tag() == TyTag::Object ? a.type_args(db) : TypeArgs{};
  if (!wanted || dc.tag() != TyTag::Object) return false;
  Ty instance = generic_instance_among_ancestors(db, c, a.object_def(db).def, wanted.len(db));
  if (!instance) return false;
  std::span<const Ty> want = wanted.items(db);
  std::span<const Ty> have = instance.type_args(db).items(db);
  for (std::size_t i = 0; i < want.size(); ++i) {
    Ty x = resolved(db, want[i]);
    Ty y = resolved(db, have[i]);
    if (x != y && !types::ty::same_type(db, x, y) && !infers_from(db, x, y, depth + 1)) return false;
  }
  return true;
}

// nil takes a pointer, a class or interface, a class reference, a routine
// type or a dynamic array.
Rank nil_rank(types::Db& db, Ty a) {
  Ty ra = resolved(db, a);
  if (unknown_ty(db, ra)) return rank(Tier::Unknown);
  const types::TyData& d = ra.data(db);
  switch (d.tag()) {
    case TyTag::Pointer: return rank(Tier::Exact);
    case TyTag::ClassRef:
    case TyTag::Proc: return rank(Tier::Equivalent);
    case TyTag::Object: {
      types::ObjectKind kind = ra.object_def(db).def.kind(db);
      return kind == types::ObjectKind::Record || kind == types::ObjectKind::Object ? kNoFit : rank(Tier::Equivalent);
    }
    case TyTag::Array: return d.get<types::TyArray>()->index ? kNoFit : rank(Tier::Equivalent, 1);
    case TyTag::GenParam: return rank(Tier::Equivalent, 16);
    default: return kNoFit;
  }
}

// "[...]" where a set, an open or dynamic array, or a type parameter is expected.
Rank constructor_rank(SemaState& state, Ty a, const Operand& arg) {
  types::Db& db = state.database();
  Ty ra = resolved(db, a);
  if (!ra) return rank(Tier::Unknown);
  const types::TyData& d = ra.data(db);
  auto element_rank = [&](Ty element) {
    if (!arg.ty || is_gen_param(db, resolved(db, element))) return rank(Tier::Equivalent);
    Rank r = arg.value && is_integer_constant(arg) ? constant_rank(state, element, arg.ty, *arg.value)
                                                   : type_rank(state, element, arg.ty);
    if (r == kNoFit && arg.value && arg.value->tag() == types::ConstValue::Tag::String) {
      r = char_constant_rank(state, element, *arg.value);
    }
    return r;
  };
  // Elements of a type not at hand leave the constructor's fit unknown.
  auto by_element = [](Rank element, Rank r) {
    return element == kNoFit ? kNoFit : tier_of(element) == Tier::Unknown ? rank(Tier::Unknown) : r;
  };
  if (const auto* set = d.get<types::TySet>()) {
    // A set's elements are ordinals of 0..255.
    if (arg.beyond_set) return kNoFit;
    return by_element(element_rank(set->element), rank(Tier::Equivalent));
  }
  if (const auto* arr = d.get<types::TyArray>()) {
    Rank r = is_open_array(db, ra) ? rank(Tier::Equivalent, 1) : arr->index ? kNoFit : rank(Tier::Conversion);
    // "array of const" takes elements of any type.
    if (r != kNoFit && resolved(db, arr->element) == resolved(db, special_type(state, types::SpecialType::TVarRec)))
      return r;
    return r == kNoFit ? r : by_element(element_rank(arr->element), r);
  }
  if (d.tag() == TyTag::GenParam) return rank(Tier::Equivalent, 16);
  return unknown_ty(db, ra) ? rank(Tier::Unknown) : kNoFit;
}

// Whether some overload of the routine `arg` names has a signature that
// matches `param_ty`'s, under the type arguments of the type it was found through.
bool some_overload_matches(types::Db& db, const Operand& arg, Ty param_ty) {
  types::WithArgs<types::ProcDef> want = param_ty.call_signature(db);
  const bool routine = db.Sym_data(arg.sym).kind.is_method();
  TypeArgs found_args = routine ? member_type_args(db, arg.context_ty, arg.type_args) : TypeArgs{};
  for (Sym s = arg.sym; s; s = s.next_overload(db)) {
    Ty ty = s.ty(db);
    types::ProcDef def = ty ? ty.proc_def_id(db) : types::ProcDef{};
    TypeArgs args = found_args ? found_args : ty ? ty.type_args(db) : TypeArgs{};
    if (def && types::ProcDef::routine_fits(db, def, args, want.def, want.args)) return true;
    if (!s.is_overload(db)) break;
  }
  return false;
}

bool is_class(types::Db& db, Ty ty) {
  types::ObjectDef def = ty ? resolved(db, ty).object_def(db).def : types::ObjectDef{};
  return def && def.kind(db) == types::ObjectKind::Class;
}

// A class's name as a value: a reference to the class.
Rank class_reference_rank(SemaState& state, Ty param_ty, Ty cls) {
  types::Db& db = state.database();
  Ty p = resolved(db, param_ty);
  if (unknown_ty(db, p)) return rank(Tier::Unknown);
  const types::TyData& d = p.data(db);
  if (const auto* ref = d.get<types::TyClassRef>()) {
    Ty instance = resolved(db, ref->instance);
    Ty c = resolved(db, cls);
    if (!types::ty::is_derived_from(db, c, instance)) return kNoFit;
    return instance == c ? rank(Tier::Exact) : rank(Tier::Equivalent, derivation_distance(db, instance, c));
  }
  if (d.tag() == TyTag::Pointer && types::ty::assign_compat(db, p, cls) != CompatLevel::Incompatible) {
    return rank(Tier::Conversion);
  }
  return d.tag() == TyTag::GenParam ? rank(Tier::Equivalent, 16) : kNoFit;
}

// The definition of an interface type (a dispinterface too); none for any other.
types::ObjectDef interface_def(types::Db& db, Ty ty) {
  types::ObjectDef def = ty ? resolved(db, ty).object_def(db).def : types::ObjectDef{};
  return def && types::object_kind::is_interface(def.kind(db)) ? def : types::ObjectDef{};
}

// An interface's name as a value is its identifier: it is a TGUID when the
// interface declares one, and no value at all when it does not (E2232).
Rank interface_name_rank(SemaState& state, Ty param_ty, types::ObjectDef named) {
  types::Db& db = state.database();
  Ty p = resolved(db, param_ty);
  if (unknown_ty(db, p)) return rank(Tier::Unknown);
  Ty guid = resolved(db, special_type(state, types::SpecialType::TGuid));
  if (p != guid && !types::ty::same_type(db, p, guid)) return kNoFit;
  return named.data(db).has_flag(types::ObjectFlag::Guid) ? rank(Tier::Exact) : kNoFit;
}

types::ParamModifier modifier_of(types::Db& db, Sym param) {
  const auto* p = param ? std::get_if<types::SymParam>(&db.Sym_data(param).kind.v) : nullptr;
  return p ? p->modifier : types::ParamModifier::None;
}

bool unknown_argument(SemaState& state, const Operand& arg) {
  if (arg.set_constructor || (arg.callable && arg.sym)) return false;
  return unknown_ty(state.database(), argument_type(state, arg));
}

// Whether `c` is an array whose elements are of the very element type of
// the open array `a`.
bool array_of_element_type(SemaState& state, Ty a, Ty c) {
  types::Db& db = state.database();
  Ty ra = resolved(db, a);
  Ty rc = resolved(db, c);
  const auto* open = ra && is_open_array(db, ra) ? ra.data(db).get<types::TyArray>() : nullptr;
  const auto* other = open && rc ? rc.data(db).get<types::TyArray>() : nullptr;
  return other && type_rank(state, open->element, other->element) == rank(Tier::Exact);
}

Rank argument_rank(SemaState& state, Sym param, Ty param_ty, const Operand& arg) {
  types::Db& db = state.database();
  types::ParamModifier modifier = modifier_of(db, param);
  const bool by_reference = modifier == types::ParamModifier::Var || modifier == types::ParamModifier::Out;
  if (!param_ty || param_ty.is_untyped(db)) {
    // An untyped "var" or "out" takes a variable only.
    if (by_reference && !arg.addressable && !unknown_argument(state, arg)) return kNoFit;
    return rank(Tier::Untyped);
  }
  if (by_reference && !arg.addressable && !unknown_argument(state, arg)) return kNoFit;
  Rank r;
  if (arg.set_constructor) {
    r = constructor_rank(state, param_ty, arg);
  } else if (arg.callable && arg.sym) {
    const bool routine = db.Sym_data(arg.sym).kind.is_method();
    if (param_ty.call_signature(db).def) {
      // A routine or a procedural variable passed as the value itself.
      if (routine) return some_overload_matches(db, arg, param_ty) ? rank(Tier::Equivalent) : kNoFit;
      Ty value_ty = instantiate(db, resolved(db, arg.sym.ty(db)), member_type_args(db, arg.context_ty, {}));
      r = type_rank(state, param_ty, value_ty);
      if (r == kNoFit && some_overload_matches(db, arg, param_ty)) r = rank(Tier::Equivalent);
    } else {
      // Called, its result passed: less likely than the value itself.
      Ty result = expr_symbol_type(state, arg);
      r = result ? at_least(type_rank(state, param_ty, result), Tier::Conversion) : rank(Tier::Unknown);
      // A type parameter of the routine itself takes the result, its type inferred.
      if (r == kNoFit && infers_from(db, resolved(db, param_ty), resolved(db, result))) r = rank(Tier::Conversion, 16);
    }
  } else if (is_nil_operand(state, arg)) {
    r = nil_rank(db, param_ty);
  } else if (arg.type_reference && is_class(db, arg.ty)) {
    r = class_reference_rank(state, param_ty, arg.ty);
  } else if (types::ObjectDef named = arg.type_reference ? interface_def(db, arg.ty) : types::ObjectDef{}) {
    r = interface_name_rank(state, param_ty, named);
  } else {
    Ty source = argument_type(state, arg);
    if (!source) return rank(Tier::Unknown);
    if (arg.value && is_integer_constant(arg) && typed_by_value(state, arg, source)) {
      r = constant_rank(state, param_ty, source, *arg.value);
    } else if (arg.value && arg.value->tag() == types::ConstValue::Tag::String) {
      // A character constant takes any character type; a string constant
      // an open array of characters too.
      r = types::const_value_as_char_code(*arg.value) ? char_constant_rank(state, param_ty, *arg.value) : kNoFit;
      if (r == kNoFit) r = type_rank(state, param_ty, source);
      if (r == kNoFit) r = char_constant_rank(state, param_ty, *arg.value);
    } else {
      r = type_rank(state, param_ty, source);
    }
    // A type parameter of the routine itself takes any argument, its type inferred.
    if (r == kNoFit && infers_from(db, resolved(db, param_ty), resolved(db, source))) r = rank(Tier::Equivalent, 16);
  }
  // A typed "var" or "out" parameter takes a variable of the very type; an
  // open array one an array of the very element type.
  if (by_reference && r != kNoFit && tier_of(r) != Tier::Exact && tier_of(r) != Tier::Unknown &&
      !(r == rank(Tier::Equivalent) && array_of_element_type(state, param_ty, argument_type(state, arg))))
    r = kNoFit;
  return r;
}

constexpr std::size_t kRankedArgs = 12;
constexpr std::size_t kMaxCandidates = 48;

struct Ranked {
  Sym sym;
  Ty context_ty;
  std::array<Rank, kRankedArgs> ranks{};
  std::uint8_t defaulted = 0;  // parameters left to their defaults
  bool generic = false;        // has type parameters of its own
  bool unknown = false;        // some argument or parameter of a type not known here
};

// Better in some argument and worse in none; on equal ranks a routine
// without type parameters of its own, then the one that leaves fewer
// parameters to their defaults.
bool beats(const Ranked& a, const Ranked& b, std::size_t n) {
  bool better = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (a.ranks[i] > b.ranks[i]) return false;
    if (a.ranks[i] < b.ranks[i]) better = true;
  }
  if (better) return true;
  if (a.generic != b.generic) return !a.generic;
  return a.defaulted < b.defaulted;
}

}  // namespace

bool same_parameters(types::Db& db, Sym a, Ty context_a, Sym b, Ty context_b) {
  Ty ta = a.ty(db);
  Ty tb = b.ty(db);
  types::ProcDef pa = ta ? ta.proc_def_id(db) : types::ProcDef{};
  types::ProcDef pb = tb ? tb.proc_def_id(db) : types::ProcDef{};
  if (!pa || !pb) return false;
  // The kind of routine and its result do not tell overloads apart.
  const types::ProcDefData& da = pa.data(db);
  const types::ProcDefData& dbb = pb.data(db);
  if (da.params.size() != dbb.params.size()) return false;
  TypeArgs args_a = member_type_args(db, context_a, {});
  TypeArgs args_b = member_type_args(db, context_b, {});
  for (std::size_t i = 0; i < da.params.size(); ++i) {
    Ty x = da.params[i] ? instantiate(db, resolved(db, da.params[i].ty(db)), args_a) : Ty{};
    Ty y = dbb.params[i] ? instantiate(db, resolved(db, dbb.params[i].ty(db)), args_b) : Ty{};
    if (!x && !y) continue;
    if (!x || !y) return false;
    if (!types::ty::same_type(db, x, y) && !types::ty::same_instance(db, resolved(db, x), resolved(db, y)))
      return false;
  }
  return true;
}

namespace {

// The candidates: the chain that starts at `first`; for a unit's routine
// named without qualifier, the overloads of the units searched after its
// own; for an overloaded member, the overloads of its name in the
// ancestors (without those a descendant overrides or redeclares).
std::size_t collect(SemaState& state, Sym first, Ty context_ty, std::array<Ranked, kMaxCandidates>& out,
                    bool& incomplete, bool every_ancestor = false, bool units_searched = false) {
  types::Db& db = state.database();
  std::size_t n = 0;
  auto add_chain = [&](Sym head, Ty context) {
    const std::size_t before = n;
    for (Sym s = head; s && n < kMaxCandidates; s = s.next_overload(db)) {
      // An ancestor's overload that a descendant overrides or redeclares is the descendant's.
      bool hidden = std::any_of(out.begin(), out.begin() + before, [&](const Ranked& r) {
        return same_parameters(db, r.sym, r.context_ty, s, context);
      });
      if (!hidden) out[n++] = Ranked{.sym = s, .context_ty = context};
    }
  };
  add_chain(first, context_ty);
  if (units_searched) {
    for (const scope::ResolvedName& later : lookup::overloads_in_later_units(state, first)) {
      add_chain(later.sym, later.container);
    }
  }
  if (!(every_ancestor || first.is_overload(db)) || !context_ty || context_ty.data(db).tag() != TyTag::Object) return n;
  std::string_view name = first.name_text(db);
  Ty container = context_ty;
  for (int depth = 0; depth < 32 && n < kMaxCandidates; ++depth) {
    scope::ResolvedName up = scope::resolve_name(state, container, name, 0, lookup::InheritedOnly | lookup::FullSearch);
    if (!up.sym || !up.container || up.container == container) {
      // An ancestor this analysis cannot see may hold more overloads.
      incomplete = unseen_ancestor(db, container);
      break;
    }
    const types::SymData& data = db.Sym_data(up.sym);
    if (data.kind.tag() != db.Sym_data(first).kind.tag()) break;
    add_chain(up.sym, up.container);
    if (!every_ancestor && !up.sym.is_overload(db)) break;
    container = up.container;
  }
  return n;
}

void tally_miss(SemaState& state, Sym first, std::span<const Operand> args, bool ambiguous, bool unknown) {
  OverloadTally& tally = overload_tally();
  types::Db& db = state.database();
  (ambiguous ? tally.ambiguous : tally.no_fit) += 1;
  if (unknown) ++tally.unknown;
  if (!tally.list) return;
  std::string line = std::string(ambiguous ? "ambiguous" : "no fit") + (unknown ? " (unknown)" : "") + "\t" +
                     std::string(types::unit_name(db, state.unit)) + "\t" + std::string(first.name_text(db)) + "(";
  for (std::size_t i = 0; i < args.size(); ++i) {
    Ty ty = args[i].set_constructor ? Ty{} : argument_type(state, args[i]);
    line += i ? ", " : "";
    line += ty ? types::fmt::display_ty_text(db, ty)
               : std::string(args[i].set_constructor ? "[...]" : args[i].callable ? "<routine>" : "?");
  }
  line += ")";
  tally.misses.push_back(std::move(line));
}

}  // namespace

TypeArgs member_type_args(types::Db& db, Ty context_ty, TypeArgs explicit_args) {
  TypeArgs outer = context_ty ? context_ty.type_args(db) : TypeArgs{};
  if (!explicit_args) return outer;
  if (!outer) return explicit_args;
  // A generic method of a generic type: the type's arguments come first.
  std::vector<Ty> all(outer.items(db).begin(), outer.items(db).end());
  std::span<const Ty> own = explicit_args.items(db);
  all.insert(all.end(), own.begin(), own.end());
  return TypeArgs::create(db, all);
}

namespace {

// Whether a type written in a signature mentions the type parameter at `index`.
bool mentions_type_param(types::Db& db, Ty ty, std::uint8_t index, int depth = 0) {
  if (!ty || depth > 8) return false;
  const types::TyData& d = ty.data(db);
  if (const auto* g = d.get<types::TyGenParam>()) return g->index == index;
  if (const auto* a = d.get<types::TyArray>()) return mentions_type_param(db, a->element, index, depth + 1);
  if (const auto* p = d.get<types::TyPointer>()) return mentions_type_param(db, p->target, index, depth + 1);
  if (const auto* set = d.get<types::TySet>()) return mentions_type_param(db, set->element, index, depth + 1);
  TypeArgs args = ty.type_args(db);
  if (!args) return false;
  for (Ty arg : args.items(db)) {
    if (mentions_type_param(db, arg, index, depth + 1)) return true;
  }
  return false;
}

// A generic routine called without type arguments infers them from its
// parameters: one whose own type parameters are not all among them is no candidate.
bool inferable(types::Db& db, Sym routine, const types::ProcDefData& proc) {
  std::span<const Sym> own = routine.type_params(db);
  for (Sym param : own) {
    const auto* g = param && db.Sym_data(param).ty ? db.Sym_data(param).ty.data(db).get<types::TyGenParam>() : nullptr;
    if (!g) continue;
    bool found = std::any_of(proc.params.begin(), proc.params.end(), [&](Sym p) {
      return p && mentions_type_param(db, p.ty(db), g->index);
    });
    if (!found) return false;
  }
  return true;
}

// The candidates that take the arguments, ranked, moved to the front; their number.
std::size_t rank_candidates(SemaState& state, std::array<Ranked, kMaxCandidates>& found, std::size_t count,
                            TypeArgs type_args, std::span<const Operand> args) {
  types::Db& db = state.database();
  const std::size_t explicit_count = type_args ? type_args.len(db) : 0;
  const std::size_t n = std::min(args.size(), kRankedArgs);
  std::size_t fitting = 0;
  for (std::size_t c = 0; c < count; ++c) {
    Ranked candidate = found[c];
    Ty declared = candidate.sym.ty(db);
    if (!declared) continue;
    std::size_t own_params = candidate.sym.type_param_count(db);
    if (type_args && own_params != explicit_count) continue;
    types::ProcDef def = declared.proc_def_id(db);
    if (!def) continue;
    const types::ProcDefData& proc = def.data(db);
    if (args.size() < proc.counts.required || args.size() > proc.counts.total) continue;
    if (own_params && !type_args && !inferable(db, candidate.sym, proc)) continue;
    TypeArgs inst = member_type_args(db, candidate.context_ty, type_args);
    bool fits = true;
    for (std::size_t i = 0; i < args.size() && i < proc.params.size() && fits; ++i) {
      Sym param = proc.params[i];
      Ty param_ty = instantiate(db, resolved(db, param.ty(db)), inst);
      Rank r = argument_rank(state, param, param_ty, args[i]);
      fits = r != kNoFit;
      if (fits && tier_of(r) == Tier::Unknown) candidate.unknown = true;
      if (i < n) candidate.ranks[i] = r;
    }
    if (!fits) continue;
    candidate.defaulted = static_cast<std::uint8_t>(std::min<std::size_t>(proc.counts.total - args.size(), 255));
    candidate.generic = own_params > 0 && !type_args;
    found[fitting++] = candidate;
  }
  return fitting;
}

// What a call of a generic routine without explicit type arguments gives
// its own type parameters: the first argument whose type shows one binds it.
struct Inference {
  std::vector<Ty> own;     // the type parameters' own types
  std::vector<int> index;  // their indices (-1: none)
  std::vector<Ty> bound;   // 0 while unbound

  // Binds what a parameter of type `p` shows in an argument of type `c`.
  void bind(types::Db& db, Ty p, Ty c, int depth);
};

void Inference::bind(types::Db& db, Ty p, Ty c, int depth) {
  p = resolved(db, p);
  c = resolved(db, c);
  if (!p || !c || depth > 8) return;
  const types::TyData& dp = p.data(db);
  const types::TyData& dc = c.data(db);
  if (const auto* g = dp.get<types::TyGenParam>()) {
    for (std::size_t i = 0; i < index.size(); ++i) {
      if (index[i] == int(g->index) && !bound[i]) bound[i] = c;
    }
    return;
  }
  if (const auto* arr = dp.get<types::TyArray>()) {
    if (const auto* other = dc.get<types::TyArray>()) bind(db, arr->element, other->element, depth + 1);
    return;
  }
  if (const auto* ptr = dp.get<types::TyPointer>()) {
    if (const auto* other = dc.get<types::TyPointer>()) bind(db, ptr->target, other->target, depth + 1);
    return;
  }
  types::ObjectDef def = dp.tag() == TyTag::Object ? p.object_def(db).def : types::ObjectDef{};
  types::WithArgs<types::ProcDef> want = p.call_signature(db);
  types::WithArgs<types::ProcDef> have = c.call_signature(db);
  if (want.def && have.def && !(def && def == c.object_def(db).def)) {
    // A routine value for a routine type: parameters and result pairwise.
    const types::ProcDefData& pw = want.def.data(db);
    const types::ProcDefData& ph = have.def.data(db);
    if (pw.params.size() != ph.params.size()) return;
    auto under = [&](Ty t, TypeArgs args) { return t ? instantiate(db, resolved(db, t), args) : t; };
    for (std::size_t i = 0; i < pw.params.size(); ++i) {
      if (pw.params[i] && ph.params[i])
        bind(db, under(pw.params[i].ty(db), want.args), under(ph.params[i].ty(db), have.args), depth + 1);
    }
    if (pw.result && ph.result) bind(db, under(pw.result, want.args), under(ph.result, have.args), depth + 1);
    return;
  }
  // A generic type over the parameters: the same type, or one derived from
  // it, over the arguments.
  TypeArgs wanted = def ? p.type_args(db) : TypeArgs{};
  if (!wanted || dc.tag() != TyTag::Object) return;
  Ty instance = generic_instance_among_ancestors(db, c, def, wanted.len(db));
  if (!instance) return;
  std::span<const Ty> want_items = wanted.items(db);
  std::span<const Ty> have_items = instance.type_args(db).items(db);
  for (std::size_t i = 0; i < want_items.size(); ++i) bind(db, want_items[i], have_items[i], depth + 1);
}

// The type an argument shows a parameter of type `param_ty`.
Ty inferred_from(SemaState& state, Ty param_ty, const Operand& arg) {
  types::Db& db = state.database();
  if (is_nil_operand(state, arg)) return {};
  Ty param = resolved(db, param_ty);
  if (arg.callable && arg.sym && db.Sym_data(arg.sym).kind.is_method() && param && param.call_signature(db).def) {
    // A routine passed as a value: its own type, under the type it was found through.
    return instantiate(db, resolved(db, arg.sym.ty(db)), member_type_args(db, arg.context_ty, arg.type_args));
  }
  Ty source = argument_type(state, arg);
  // A literal gives the type of the constant it would declare.
  const bool literal = arg.value && is_integer_constant(arg) && typed_by_value(state, arg, source);
  return literal ? finish_expression(state, arg).ty : source;
}

}  // namespace

TypeArgs inferred_type_args(SemaState& state, Sym routine, std::span<const Operand> args) {
  types::Db& db = state.database();
  Ty declared = routine.ty(db);
  types::ProcDef def = declared ? declared.proc_def_id(db) : types::ProcDef{};
  if (!def) return {};
  Inference inference;
  for (Sym param : routine.type_params(db)) {
    Ty ty = param ? db.Sym_data(param).ty : Ty{};
    const auto* g = ty ? ty.data(db).get<types::TyGenParam>() : nullptr;
    inference.own.push_back(ty);
    inference.index.push_back(g ? int(g->index) : -1);
    inference.bound.push_back(Ty{});
  }
  const types::ProcDefData& proc = def.data(db);
  for (std::size_t i = 0; i < args.size() && i < proc.params.size(); ++i) {
    if (!proc.params[i]) continue;
    Ty param_ty = proc.params[i].ty(db);
    if (args[i].set_constructor) {
      // "[...]": its elements give an array's element type.
      Ty param = resolved(db, param_ty);
      const auto* arr = param ? param.data(db).get<types::TyArray>() : nullptr;
      if (arr && args[i].ty) inference.bind(db, arr->element, args[i].ty, 0);
    } else if (Ty source = inferred_from(state, param_ty, args[i])) {
      inference.bind(db, param_ty, source, 0);
    }
  }
  // Bound parameters take their types; the others stay themselves.
  std::vector<Ty> out;
  for (std::size_t i = 0; i < inference.own.size(); ++i) {
    out.push_back(inference.bound[i] ? inference.bound[i] : inference.own[i]);
  }
  return TypeArgs::create(db, out);
}

namespace {

// The helped type's member of a helper member's name, or 0; `unseen` when
// the helped type is one this analysis cannot see into.
scope::ResolvedName helped_member(SemaState& state, Sym member, Ty helper, bool& unseen) {
  types::Db& db = state.database();
  types::ObjectDef def = helper ? helper.object_def(db).def : types::ObjectDef{};
  if (!def) {
    // Reached through the helped type: the member's own container.
    Sym parent = db.Sym_data(member).parent;
    Ty owner = parent ? db.Sym_data(parent).ty : Ty{};
    def = owner && owner.data(db).tag() == TyTag::Object ? owner.object_def(db).def : types::ObjectDef{};
  }
  if (!def || !types::object_kind::is_helper(def.kind(db)) || !def.helped_ty(db)) return {};
  if (unknown_ty(db, resolved(db, def.helped_ty(db)))) {
    unseen = true;
    return {};
  }
  return scope::resolve_name(state, def.helped_ty(db), member.name_text(db), 0, lookup::NoHelpers | lookup::FullSearch);
}

}  // namespace

Overload resolve_overload(SemaState& state, Sym first, Ty context_ty, TypeArgs type_args,
                          std::span<const Operand> args, bool units_searched) {
  types::Db& db = state.database();
  std::array<Ranked, kMaxCandidates> found;
  bool incomplete = false;
  std::size_t count = collect(state, first, context_ty, found, incomplete, false, units_searched);
  std::size_t fitting = rank_candidates(state, found, count, type_args, args);
  if (fitting == 0) {
    // A helper's member that does not take the arguments leaves the helped type's to them.
    if (scope::ResolvedName there = helped_member(state, first, context_ty, incomplete); there.sym && there.sym != first) {
      count = collect(state, there.sym, there.container, found, incomplete);
      fitting = rank_candidates(state, found, count, type_args, args);
    }
  }
  const std::size_t n = std::min(args.size(), kRankedArgs);
  // The one that beats every other.
  std::size_t winner = fitting;
  for (std::size_t i = 0; i < fitting && winner == fitting; ++i) {
    bool all = true;
    for (std::size_t j = 0; j < fitting && all; ++j) all = i == j || beats(found[i], found[j], n);
    if (all) winner = i;
  }
  // Overloads an ancestor not at hand may add could take the arguments
  // without the conversion the winner needs.
  if (winner < fitting && incomplete) {
    const Ranked& w = found[winner];
    if (std::any_of(w.ranks.begin(), w.ranks.begin() + n, [](Rank r) { return tier_of(r) >= Tier::Conversion; }))
      winner = fitting;
  }
  // Undecided where the compiler decides: a type or an ancestor this
  // analysis does not see.
  const bool unknown = winner == fitting &&
                       (incomplete || std::any_of(found.begin(), found.begin() + fitting, [](const Ranked& r) { return r.unknown; }) ||
                        std::any_of(args.begin(), args.end(), [&](const Operand& a) { return unknown_argument(state, a); }));
  if (OverloadTally& tally = overload_tally(); tally.on && count > 1) {
    ++tally.calls;
    if (winner < fitting) ++tally.chosen;
    else tally_miss(state, first, args, fitting > 0, unknown);
  }
  if (winner == fitting && unknown && fitting > 0) {
    // Argument types this analysis does not know leave a tie the compiler
    // decides: the first of the best, in declaration order.
    for (std::size_t i = fitting; i > 0 && winner == fitting; --i) {
      bool beaten = false;
      for (std::size_t j = 0; j < fitting && !beaten; ++j) beaten = j != i - 1 && beats(found[j], found[i - 1], n);
      if (!beaten) winner = i - 1;
    }
  }
  if (winner == fitting) return {.undecided = unknown};
  const Ranked& chosen = found[winner];
  // A generic routine called without type arguments takes those its arguments give.
  TypeArgs own_args = chosen.generic ? inferred_type_args(state, chosen.sym, args) : type_args;
  return {chosen.sym, instantiate(db, chosen.sym.ty(db), member_type_args(db, chosen.context_ty, own_args)),
          chosen.context_ty};
}

Overload resolve_indexed_property(SemaState& state, Sym property, Ty context_ty, std::span<const Operand> args) {
  types::Db& db = state.database();
  std::array<Ranked, kMaxCandidates> found;
  bool incomplete = false;
  std::size_t count = collect(state, property, context_ty, found, incomplete, true);
  if (count < 2) return {};
  std::size_t fitting = rank_candidates(state, found, count, {}, args);
  const std::size_t n = std::min(args.size(), kRankedArgs);
  for (std::size_t i = 0; i < fitting; ++i) {
    bool all = true;
    for (std::size_t j = 0; j < fitting && all; ++j) all = i == j || beats(found[i], found[j], n);
    if (all) {
      return {found[i].sym, instantiate(db, found[i].sym.ty(db), member_type_args(db, found[i].context_ty, {})),
              found[i].context_ty};
    }
  }
  return {};
}

bool is_nil_operand(SemaState& state, const Operand& operand) {
  return !operand.sym && operand.value && operand.value->tag() == types::ConstValue::Tag::Int64 &&
         operand.value->as_int64() == 0 &&
         operand.ty == builtins::builtin_ty(builtin_types(state), BuiltinType::Pointer);
}

bool found_in_helper(types::Db& db, Ty context_ty) {
  types::ObjectDef def = context_ty ? context_ty.object_def(db).def : types::ObjectDef{};
  return def && types::object_kind::is_helper(def.kind(db));
}

}  // namespace sema::expr
