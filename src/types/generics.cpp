#include "types/generics.h"

#include "runestr/rune_str.h"
#include "types/db.h"
#include "types/visited.h"

namespace types {

Sym Ty::resolved_sym(Db& db) const {
  const TyRecord& r = db.Ty_data(*this);
  if (r.sym) return r.sym;
  const auto* g = r.data.get<TyGenericInstance>();
  // An instance is no unit type: the walk to its unit starts at the owner.
  return g ? ty::resolve_generic_instance(db, r.owner, g->name, g->args) : Sym{};
}

Ty Ty::strip_generic_instances(Db& db) const {
  Visited<Ty> seen;
  for (Ty t = *this; t;) {
    if (t.data(db).tag() != TyTag::GenericInstance) return t;
    if (!seen.insert(t)) return Ty{};
    Ty next = t.resolve(db);
    if (next == t) return Ty{};
    t = next;
  }
  return Ty{};
}

namespace ty {

namespace {

// Deeper nesting than this is taken as a cycle made through in-place edits.
constexpr int kMaxIdentityDepth = 64;

// A name written where a type stands may be an instance that resolves to an
// alias's type ("Longint" and "Integer"): one step of each side, when either moves.
bool resolve_both(Db& db, Ty& a, Ty& b) {
  Ty ra = a.resolve(db);
  Ty rb = b.resolve(db);
  if (ra == a && rb == b) return false;
  a = ra;
  b = rb;
  return true;
}

bool same_type_at(Db& db, Ty a, Ty b, int depth) {
  for (; depth < kMaxIdentityDepth; ++depth) {
    if (a == b) return true;
    if (!a || !b) return false;
    const TyData& da = db.Ty_data(a).data;
    const TyData& dc = db.Ty_data(b).data;
    if (da.tag() != dc.tag()) {
      if ((da.tag() == TyTag::GenericInstance || dc.tag() == TyTag::GenericInstance) && resolve_both(db, a, b)) {
        continue;
      }
      return false;
    }
    switch (da.tag()) {
      case TyTag::Array: {
        const auto& x = *da.get<TyArray>();
        const auto& y = *dc.get<TyArray>();
        if (x.index != y.index) return false;
        a = x.element;
        b = y.element;
        continue;
      }
      case TyTag::GenParam: return da.get<TyGenParam>()->index == dc.get<TyGenParam>()->index;
      case TyTag::GenericInstance: {
        const auto& x = *da.get<TyGenericInstance>();
        const auto& y = *dc.get<TyGenericInstance>();
        // Names that differ in letter case only are one SymName.
        if (x.name != y.name) {
          if (resolve_both(db, a, b)) continue;
          return false;
        }
        // Without arguments on either side the lists match as they are.
        if (!x.args && !y.args) return x.refs == y.refs;
        std::span<const Ty> xs = x.args.items(db);
        std::span<const Ty> ys = y.args.items(db);
        if (xs.size() != ys.size()) return false;
        for (std::size_t i = 0; i < xs.size(); ++i)
          if (!same_type_at(db, xs[i], ys[i], depth + 1)) return false;
        return x.refs == y.refs;
      }
      default: return false;
    }
  }
  return false;
}

}  // namespace

bool same_type_walk(Db& db, Ty a, Ty b) { return same_type_at(db, a, b, 0); }

namespace {

bool same_instance_at(Db& db, Ty a, Ty b, int depth) {
  if (a == b) return true;
  if (!a || !b || depth > 8) return false;
  if (same_type(db, a, b)) return true;
  WithArgs<ObjectDef> x = a.object_def(db);
  WithArgs<ObjectDef> y = b.object_def(db);
  if (!x.def || x.def != y.def || !x.args || !y.args) return false;
  std::span<const Ty> xs = x.args.items(db);
  std::span<const Ty> ys = y.args.items(db);
  if (xs.size() != ys.size()) return false;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    if (!same_instance_at(db, resolve_step(db, xs[i]), resolve_step(db, ys[i]), depth + 1)) return false;
  }
  return true;
}

}  // namespace

bool same_instance(Db& db, Ty a, Ty b) { return same_instance_at(db, a, b, 0); }

}  // namespace ty

namespace {

using ty::resolve_step;

// `t` with `args` substituted (none: `t` itself).
Ty substitute(Db& db, Ty t, TypeArgs args) {
  return t ? GenericInstance::resolve_ty(db, t, args) : t;
}

// Calling conventions, results and parameter types agree under the two substitutions.
bool signatures_alike(Db& db, const ProcDefData& pa, TypeArgs args_a, const ProcDefData& pb, TypeArgs args_b) {
  if (pa.calling_convention != pb.calling_convention || pa.params.size() != pb.params.size()) return false;
  // A substituted argument may itself be a name still to resolve: both
  // sides get one more step before they count as different.
  auto same = [&](Ty x, Ty y) {
    if (x == y) return true;
    Ty rx = resolve_step(db, x);
    Ty ry = resolve_step(db, y);
    return rx == ry || ty::same_instance(db, rx, ry);
  };
  if (!same(substitute(db, resolve_step(db, pa.result), args_a), substitute(db, resolve_step(db, pb.result), args_b)))
    return false;
  for (std::size_t i = 0; i < pa.params.size(); ++i) {
    Ty ta = pa.params[i] ? pa.params[i].ty(db) : Ty{};
    Ty tb = pb.params[i] ? pb.params[i].ty(db) : Ty{};
    if (!ta && !tb) continue;
    if (!ta || !tb) return false;
    // Both sides resolved before substitution, as the results are: an
    // instance on one side only would never equal its resolved twin.
    Ty sa = substitute(db, resolve_step(db, ta), args_a);
    Ty sb = substitute(db, resolve_step(db, tb), args_b);
    if (!same(sa, sb)) return false;
  }
  return true;
}

// A class method's kind as a plain routine's.
RoutineKind plain_kind(RoutineKind kind) {
  switch (kind) {
    case RoutineKind::ClassProcedure: return RoutineKind::Procedure;
    case RoutineKind::ClassFunction: return RoutineKind::Function;
    default: return kind;
  }
}

}  // namespace

bool ProcDef::signature_matches(Db& db, ProcDef a, TypeArgs args_a, ProcDef b, TypeArgs args_b) {
  if (!a || !b) return false;
  // Substitution creates types, never procedure definitions: the records stay put.
  const ProcDefData& pa = a.data(db);
  const ProcDefData& pb = b.data(db);
  return pa.routine_kind == pb.routine_kind && signatures_alike(db, pa, args_a, pb, args_b);
}

bool ProcDef::routine_fits(Db& db, ProcDef routine, TypeArgs routine_args, ProcDef want, TypeArgs want_args) {
  if (!routine || !want) return false;
  const ProcDefData& pr = routine.data(db);
  const ProcDefData& pw = want.data(db);
  return plain_kind(pr.routine_kind) == plain_kind(pw.routine_kind) &&
         signatures_alike(db, pr, routine_args, pw, want_args);
}

bool ProcDef::params_match(Db& db, ProcDef a, ProcDef b) {
  if (!a || !b) return false;
  const ProcDefData& pa = a.data(db);
  const ProcDefData& pb = b.data(db);
  if (pa.params.size() != pb.params.size() || pa.routine_kind != pb.routine_kind) return false;
  for (std::size_t i = 0; i < pa.params.size(); ++i) {
    Ty ta = pa.params[i] ? pa.params[i].ty(db) : Ty{};
    Ty tb = pb.params[i] ? pb.params[i].ty(db) : Ty{};
    if (!ta && !tb) continue;
    if (!ta || !tb || !ty::same_type(db, ta, tb)) return false;
  }
  return true;
}

}  // namespace types
