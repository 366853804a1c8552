/*
 * Ranks how well a value of type c fits a place of type a, by switching on the target's tag first
 * and the source's second. A case that reaches a definite answer returns it; one that breaks goes
 * on to fallback, which grants only conversions to or from Variant and otherwise tells error types
 * from plain misfits. Pointer targets have a branch of their own, where an untyped target accepts
 * a further set of sources. Component types are compared after resolve_step, and because that call
 * may create types, data needed later is copied first.
 */
#include "types/compat.h"

#include "types/db.h"
#include "types/generics.h"
#include "types/inheritance.h"

namespace types::ty {

namespace {

using L = CompatLevel;

const TyOrdinal* ordinal_of(Db& db, Ty t) { return t ? t.data(db).get<TyOrdinal>() : nullptr; }

bool is_char_ordinal(Db& db, Ty t) {
  const TyOrdinal* o = ordinal_of(db, t);
  return o && (o->cls == OrdClass::Char || o->cls == OrdClass::WChar);
}

// Only the low bound counts: 0..9 passes, 1..10 does not, and an index of class Char or Enum fails
// even when it starts at 0.
bool is_zero_based_int(Db& db, Ty t) {
  const TyOrdinal* o = ordinal_of(db, t);
  return o && o->cls == OrdClass::Int && o->low == 0;
}

bool is_untyped_ty(Db& db, Ty t) { return t && t.is_untyped(db); }

bool is_interface_object(Db& db, const TyObject& o) {
  return o.def && object_kind::is_interface(o.def.kind(db));
}

// Same ordinal class; enumerations also of one EnumDef.
L ordinal_compat(const TyOrdinal& a, const TyOrdinal& c) {
  // Bounds take no part, so an Int range 0..9 and an Int range 100..200 are Compatible.
  if (a.cls != c.cls) return L::Incompatible;
  if (a.cls == OrdClass::Enum && a.enum_def != c.enum_def) return L::Incompatible;
  return L::Compatible;
}

L final_rule(Db& db, Ty a, Ty c) {
  const TyTag ta = a.data(db).tag();
  const TyTag tc = c.data(db).tag();
  // Untyped is tested before Error, so an untyped type paired with an error type is Incompatible,
  // not ErrorType.
  if (ta == TyTag::Untyped || tc == TyTag::Untyped) return L::Incompatible;
  if (ta == TyTag::Error || tc == TyTag::Error) return L::ErrorType;
  return L::Incompatible;
}

L fallback(Db& db, Ty a, Ty c) {
  const TyData& da = a.data(db);
  const TyData& dc = c.data(db);
  // An Object source is settled here in full: an interface fits a Variant, and any other pairing
  // goes to final_rule.
  if (const auto* oc = dc.get<TyObject>()) {
    if (da.tag() == TyTag::Variant && is_interface_object(db, *oc)) return L::VariantConversion;
    return final_rule(db, a, c);
  }
  if (dc.tag() == TyTag::Variant) {
    switch (da.tag()) {
      case TyTag::Ordinal:
      case TyTag::Real:
      case TyTag::String: return L::VariantConversion;
      case TyTag::Array: return da.get<TyArray>()->index ? L::Incompatible : L::VariantConversion;
      case TyTag::Object:
        if (is_interface_object(db, *da.get<TyObject>())) return L::VariantConversion;
        break;
      default: break;
    }
  }
  return final_rule(db, a, c);
}

// A value passed as the untyped pointer.
L to_untyped_pointer(Db& db, Ty c) {
  // Pointer sources do not get here, since pointer_compat has already called them Compatible with
  // an untyped target.
  const TyData& dc = c.data(db);
  switch (dc.tag()) {
    case TyTag::Array: return dc.get<TyArray>()->index ? L::Incompatible : L::Conversion;
    case TyTag::String:
      return dc.get<TyString>()->kind == StringKind::Short ? L::Incompatible : L::Conversion;
    case TyTag::Object: {
      ObjectDef def = dc.get<TyObject>()->def;
      if (!def) return L::Incompatible;
      ObjectKind k = def.kind(db);
      return k == ObjectKind::Class || object_kind::is_interface(k) ? L::Conversion : L::Incompatible;
    }
    case TyTag::ClassRef: return L::Conversion;
    default: return L::Incompatible;
  }
}

L pointer_compat(Db& db, Ty a, Ty c) {
  const Ty own_target = a.data(db).get<TyPointer>()->target;
  const Ty target = resolve_step(db, own_target);
  switch (c.data(db).tag()) {
    case TyTag::Array: {
      // Character data of a zero-based static array passed as a character pointer.
      const TyArray arr = *c.data(db).get<TyArray>();
      // The index is tested for null before it is resolved. An array 0..9 of Char converts to a
      // character pointer; the same array over 1..10 leaves the switch.
      if (arr.index && is_char_ordinal(db, target) && is_char_ordinal(db, resolve_step(db, arr.element)) &&
          is_zero_based_int(db, resolve_step(db, arr.index)))
        return L::Conversion;
      break;
    }
    case TyTag::String:
      if (is_char_ordinal(db, target)) return L::Conversion;
      break;
    case TyTag::Pointer: {
      const Ty other = c.data(db).get<TyPointer>()->target;
      // Untyped on either side is enough, so the relation holds in both directions; otherwise the
      // resolved targets must be the same type.
      if (is_untyped_ty(db, own_target) || is_untyped_ty(db, other) ||
          target == resolve_step(db, other))
        return L::Compatible;
      break;
    }
    default: break;
  }
  return is_untyped_ty(db, own_target) ? to_untyped_pointer(db, c) : fallback(db, a, c);
}

}  // namespace

CompatLevel assign_compat(Db& db, Ty a, Ty c) {
  // Identity comes first, so two null handles are Identical; with one null the next line answers,
  // and after it both handles can be read.
  if (a == c) return L::Identical;
  if (!a || !c) return L::Incompatible;
  const TyTag tc = c.data(db).tag();
  // Fields are copied out before anything that may resolve (and create) types.
  switch (a.data(db).tag()) {
    case TyTag::Ordinal:
      if (tc == TyTag::Ordinal) return ordinal_compat(*ordinal_of(db, a), *ordinal_of(db, c));
      break;
    case TyTag::Real:
      if (tc == TyTag::Real) return L::Compatible;
      // An Int ordinal alone gets IntToReal; Char, Enum and the other classes end as Incompatible.
      if (tc == TyTag::Ordinal)
        return ordinal_of(db, c)->cls == OrdClass::Int ? L::IntToReal : final_rule(db, a, c);
      break;
    case TyTag::Set: {
      if (tc != TyTag::Set) break;
      const Ty ea = resolve_step(db, a.data(db).get<TySet>()->element);
      const Ty ec = resolve_step(db, c.data(db).get<TySet>()->element);
      if (ea == ec) return L::Compatible;
      const TyOrdinal* oa = ordinal_of(db, ea);
      const TyOrdinal* oc = ordinal_of(db, ec);
      return oa && oc ? ordinal_compat(*oa, *oc) : L::Incompatible;
    }
    case TyTag::Array: {
      if (tc != TyTag::Array) break;
      const TyArray own = *a.data(db).get<TyArray>();
      // Two different array types meet only through an open index on the target; the source may
      // have any index or none, as only the elements are compared.
      if (!own.index || !is_open_index(db, own.index)) break;
      const Ty other = c.data(db).get<TyArray>()->element;
      if (resolve_step(db, own.element) == resolve_step(db, other)) return L::Compatible;
      break;
    }
    case TyTag::String:
      if (tc == TyTag::Ordinal) {
        if (is_char_ordinal(db, c)) return L::Conversion;
      } else if (tc == TyTag::String) {
        return L::Compatible;
      } else if (tc == TyTag::Pointer) {
        if (a.data(db).get<TyString>()->kind == StringKind::Short) return final_rule(db, a, c);
        if (is_char_ordinal(db, resolve_step(db, c.data(db).get<TyPointer>()->target)))
          return L::Compatible;
      }
      break;
    case TyTag::Object: {
      const TyObject own = *a.data(db).get<TyObject>();
      if (tc == TyTag::Object) {
        if (is_derived_from(db, c, a)) return L::Compatible;
      } else if (tc == TyTag::Proc && own.def && own.def.is_anonymous_method(db)) {
        // A procedural value for a "reference to" type: its Invoke signature decides.
        const TyProc other = *c.data(db).get<TyProc>();
        ProcDef invoke = own.def.invoke_method(db);
        // Each signature is matched with its own type arguments. The answer is final either way,
        // and a missing Invoke method means Incompatible.
        return invoke && ProcDef::signature_matches(db, invoke, own.args, other.def, other.args)
                   ? L::Compatible
                   : L::Incompatible;
      }
      break;
    }
    case TyTag::ClassRef: {
      const Ty instance = resolve_step(db, a.data(db).get<TyClassRef>()->instance);
      if (tc == TyTag::Object) {
        // An Object source stands for the class itself and is compared directly; a ClassRef source
        // is first reduced to its instance type.
        if (is_derived_from(db, c, instance)) return L::Compatible;
      } else if (tc == TyTag::ClassRef) {
        if (is_derived_from(db, resolve_step(db, c.data(db).get<TyClassRef>()->instance), instance))
          return L::Compatible;
      }
      break;
    }
    case TyTag::Pointer: return pointer_compat(db, a, c);
    case TyTag::Proc: {
      if (tc != TyTag::Proc) break;
      const TyProc own = *a.data(db).get<TyProc>();
      const TyProc other = *c.data(db).get<TyProc>();
      if (ProcDef::signature_matches(db, own.def, own.args, other.def, other.args))
        return L::Compatible;
      break;
    }
    case TyTag::Variant:
      switch (tc) {
        case TyTag::Ordinal:
        case TyTag::Real:
        case TyTag::String:
        case TyTag::Variant: return L::VariantConversion;
        case TyTag::Array:
          return c.data(db).get<TyArray>()->index ? final_rule(db, a, c) : L::VariantConversion;
        // An interface source leaves here and gets its VariantConversion from fallback.
        default: break;
      }
      break;
    default: break;
  }
  return fallback(db, a, c);
}

}  // namespace types::ty
