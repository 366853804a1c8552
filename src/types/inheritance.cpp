/*
 * Answers questions about object types by climbing their ancestor chains: which inherited member a
 * symbol overrides, which members a type inherits, whether one type derives from another, and
 * which interfaces a class implements. An ancestor may be stored as a generic instance, so the
 * climbs take one resolution step per level before reading the object definition. They remember
 * the definitions they have met, so a cyclic declaration ends the walk. The list of inherited
 * members relies on the override search to tell which members are replaced further down. At the
 * end, parent and child edges are entered into a relation table.
 */
#include "types/inheritance.h"

#include <unordered_map>

#include "types/db.h"
#include "types/generics.h"
#include "types/visited.h"

namespace types {

namespace {

using ty::resolve_step;

// Null for a none id and for a type that is no object. An unresolved generic instance counts as no
// object, so callers resolve first.
const TyObject* object_of(Db& db, Ty t) { return t ? t.data(db).get<TyObject>() : nullptr; }

ObjectDef object_def_of(Db& db, Ty t) {
  const TyObject* o = object_of(db, t);
  return o ? o->def : ObjectDef{};
}

SymKindTag kind_of(Db& db, Sym s) { return s.data(db).kind.tag(); }

uint8_t arity_of(Db& db, Sym s) { return static_cast<uint8_t>(s.type_param_count(db)); }

bool untyped_or_none(Db& db, Ty t) { return !t || t.is_untyped(db); }

Ty param_ty(Db& db, Sym param) { return param ? param.ty(db) : Ty{}; }

// Same parameter count, routine kind and parameter types (untyped alike).
bool same_parameters(Db& db, ProcDef a, ProcDef b) {
  const ProcDefData& pa = a.data(db);
  const ProcDefData& pb = b.data(db);
  if (pa.params.size() != pb.params.size() || pa.routine_kind != pb.routine_kind) return false;
  for (std::size_t i = 0; i < pa.params.size(); ++i) {
    Ty ta = param_ty(db, pa.params[i]);
    Ty tb = param_ty(db, pb.params[i]);
    // Tested before same_type, which would call a missing type and an untyped one different.
    // ProcDef::params_match does tell those two apart.
    if (untyped_or_none(db, ta) && untyped_or_none(db, tb)) continue;
    if (!ty::same_type(db, ta, tb)) return false;
  }
  return true;
}

ProcDef method_proc(Db& db, Sym s) {
  const SymData& d = s.data(db);
  if (!d.kind.is_method() || !d.ty) return ProcDef{};
  return d.ty.proc_def_id(db);
}

// The inherited method that an overriding method of `owner` with signature
// `p` redeclares, searched from the object type `start` upwards; meeting
// `owner` again is a cycle.
Sym overridden_method(Db& db, ObjectDef owner, Ty start, std::string_view name, uint8_t arity,
                      ProcDef p) {
  Visited<ObjectDef> seen;
  seen.insert(owner);
  for (Ty t = start; t;) {
    ObjectDef def = object_def_of(db, t);
    if (!def || !seen.insert(def)) return Sym{};
    if (Sym r = def.members(db).get(name, arity)) {
      SymFlags flags = r.flags(db);
      // A hit that is neither an overload nor an override is taken without comparing parameters.
      // In the other case the chain is searched, and if nothing matches the climb goes on to the
      // next ancestor.
      if (!flags.has(SymFlag::Overload) && !flags.has(SymFlag::Override))
        return r.data(db).kind.is_method() && r.ty(db) ? r : Sym{};
      Visited<Sym> chain;
      for (Sym s = r; s && chain.insert(s); s = s.next_overload(db)) {
        ProcDef q = method_proc(db, s);
        // A link without a signature ends the whole search with none, while overload_root skips
        // such a link.
        if (!q) return Sym{};
        if (ProcDef::params_match(db, q, p)) return s;
      }
    }
    t = resolve_step(db, def.ancestor(db));
  }
  return Sym{};
}

Sym overridden_property(Db& db, ObjectDef owner, Ty start, std::string_view name, uint8_t arity) {
  Visited<ObjectDef> seen;
  seen.insert(owner);
  for (Ty t = start; t;) {
    ObjectDef def = object_def_of(db, t);
    if (!def || !seen.insert(def)) return Sym{};
    // The nearest member of this name and arity decides: if it is no property, the search stops
    // instead of looking further up.
    if (Sym hit = def.members(db).get(name, arity))
      return kind_of(db, hit) == SymKindTag::Property ? hit : Sym{};
    t = resolve_step(db, def.ancestor(db));
  }
  return Sym{};
}

// Members that an object type can inherit: not private; constants, fields,
// properties and ordinary methods (no class constructors, destructors or operators).
bool inheritable(Db& db, Sym v) {
  const SymData& d = v.data(db);
  // Visibility is judged without asking which unit wants the member, so private members are left
  // out for types of the same unit too.
  if (d.visibility == Visibility::StrictPrivate || d.visibility == Visibility::Private) return false;
  switch (d.kind.tag()) {
    case SymKindTag::Constant:
    case SymKindTag::TypedConstant:
    case SymKindTag::Field:
    case SymKindTag::Property: return true;
    case SymKindTag::Method:
      switch (std::get<SymMethod>(d.kind.v).kind) {
        case RoutineKind::Procedure:
        case RoutineKind::Function:
        case RoutineKind::Constructor:
        case RoutineKind::Destructor:
        case RoutineKind::ClassProcedure:
        case RoutineKind::ClassFunction: return true;
        default: return false;
      }
    default: return false;
  }
}

// Whether the own members of `def` hide or override the inherited `v`.
bool hidden_by(Db& db, ObjectDef def, Sym v, std::string_view name, uint8_t arity) {
  Sym h = def.members(db).get(name, arity);
  if (!h) return false;
  // A member of another kind hides v by its name alone. One of the same kind replaces v only when
  // it is an override that leads to exactly v, so a plain redeclaration leaves v in the inherited
  // list.
  if (kind_of(db, h) != kind_of(db, v)) return true;
  return h.flags(db).has(SymFlag::Override) && h.overridden(db) == v;
}

}  // namespace

ObjectDef ObjectDef::ancestor_object(Db& db) const {
  return object_def_of(db, resolve_step(db, ancestor(db)));
}

const std::vector<Sym>& ObjectDef::inherited_members(Db& db) const {
  return db.ObjectDef_inherited_members(*this);
}

Sym Sym::overridden(Db& db) const {
  const SymData& d = data(db);
  if (!d.flags.has(SymFlag::Override)) return Sym{};
  const bool is_method = d.kind.is_method();
  if (!is_method && !d.kind.is_property()) return Sym{};
  const SymSpelling name = d.name;
  const Ty own_ty = d.ty;
  const Sym parent = d.parent;
  const uint8_t arity = arity_of(db, *this);
  // The owner comes from the parent symbol's type; a symbol whose parent is no object type has
  // nothing to override.
  ObjectDef owner = parent ? object_def_of(db, parent.type_ty(db)) : ObjectDef{};
  if (!owner) return Sym{};
  Ty ancestor = owner.ancestor(db);
  // Properties start at the resolved ancestor, while methods start at the type of the ancestor's
  // declaring symbol.
  if (!is_method) return overridden_property(db, owner, resolve_step(db, ancestor), name.text(db), arity);
  ProcDef p = own_ty ? own_ty.proc_def_id(db) : ProcDef{};
  if (!p || !ancestor) return Sym{};
  // The generic declaration itself: overrides match its unsubstituted parameters.
  Sym base = ancestor.resolved_sym(db);
  if (!base) return Sym{};
  return overridden_method(db, owner, base.ty(db), name.text(db), arity, p);
}

Sym Sym::overload_root(Db& db, ProcDef params, Sym member) {
  if (!member) return Sym{};
  const SymData& d = member.data(db);
  if (!d.kind.is_method() && !d.kind.is_property()) return Sym{};
  // Without a signature to compare, or without the Overload flag, the member comes back
  // unexamined, so its parameters may differ from those asked for.
  if (!params || !d.flags.has(SymFlag::Overload)) return member;
  Visited<Sym> chain;
  for (Sym s = member; s && chain.insert(s); s = s.next_overload(db)) {
    ProcDef q = method_proc(db, s);
    if (q && same_parameters(db, q, params)) return s;
  }
  return member;
}

Sym Sym::find_override_chain(Db& db, ObjectDef object, Sym member) {
  if (!object || !member) return Sym{};
  const std::string_view name = member.name_text(db);
  const uint8_t arity = arity_of(db, member);
  const ProcDef p = method_proc(db, member);
  // The object's own table is asked first. A hit there that is neither method nor property does
  // not end the search, whereas in an ancestor the first hit ends it, even with none.
  if (Sym hit = object.members(db).get(name, arity))
    if (Sym root = overload_root(db, p, hit)) return root;
  Visited<ObjectDef> seen;
  seen.insert(object);
  for (Ty t = resolve_step(db, object.ancestor(db)); t;) {
    ObjectDef def = object_def_of(db, t);
    if (def && !seen.insert(def)) break;
    // The table is read before the test for an object definition, so a type that has members but
    // is no object is still searched once before the loop ends.
    if (const SymTable* table = t.member_table(db))
      if (Sym hit = table->get(name, arity)) return overload_root(db, p, hit);
    if (!def) break;
    t = resolve_step(db, def.ancestor(db));
  }
  return Sym{};
}

namespace ty {

namespace {

// is_derived_from over the part of a's chain that `stays` accepts.
template <class Stays>
bool derived_along(Db& db, Ty a, Ty b, Stays&& stays) {
  // Equal ids succeed before `stays` is asked, so is_derived_within holds for a type and itself
  // whatever the unit.
  if (a == b) return true;
  const TyObject* ob = object_of(db, b);
  if (!ob || !ob->def) return false;
  // Definition and arguments are copied before the loop, since resolving there can create types
  // and ob points into a type's record.
  const ObjectDef def_b = ob->def;
  const TypeArgs args_b = ob->args;
  const bool interface = object_kind::is_interface(def_b.kind(db));
  Visited<ObjectDef> seen;
  for (Ty c = a; c;) {
    // Asked of a itself and of the type that would match b as well; one refusal ends the climb,
    // even if b stands further up.
    if (!stays(c)) return false;
    const TyObject* oc = object_of(db, c);
    if (!oc || !oc->def) return false;
    const ObjectDef def = oc->def;
    // Comparing definition and arguments finds b even when the chain reaches it under another type
    // id.
    if (def == def_b && oc->args == args_b) return true;
    if (!seen.insert(def)) return false;
    // Only directly listed interfaces are compared. If a class lists IB and IB derives from IA,
    // the class is not found to derive from IA unless it or an ancestor lists IA too.
    if (interface) {
      // By index: resolving creates types, never object definitions.
      for (std::size_t i = 0; i < def.data(db).interfaces.size(); ++i)
        if (resolve_step(db, def.data(db).interfaces[i]) == b) return true;
    }
    c = resolve_step(db, def.ancestor(db));
  }
  return false;
}

}  // namespace

bool is_derived_from(Db& db, Ty a, Ty b) {
  return derived_along(db, a, b, [](Ty) { return true; });
}

bool is_derived_within(Db& db, Ty a, Ty b, UnitInfo unit) {
  return derived_along(db, a, b, [&](Ty c) {
    const Sym named = db.Ty_data(c).sym;
    // A type without a naming symbol belongs to no unit that could be compared, so it does not
    // break the chain.
    if (!named) return true;
    const Unit owner = named.containing_unit(db);
    return owner && db.Unit_data(owner).key == unit;
  });
}

std::vector<Sym> object_def_inherited_members_query(Db& db, ObjectDef def) {
  // The ancestors walked once, here, so a cycle ends the chain instead of
  // asking the engine for this same query again.
  std::vector<ObjectDef> chain{def};
  Visited<ObjectDef> seen;
  seen.insert(def);
  for (ObjectDef a = def.ancestor_object(db); a && seen.insert(a); a = a.ancestor_object(db))
    chain.push_back(a);
  // A member of chain[k] is inherited when no type below it hides or overrides it.
  std::vector<Sym> out;
  // Starts at 1 because chain[0] is def itself. With C derived from B and B from A, the chain is
  // C, B, A: B's members are tested against C, then A's against C and B, so nearer ancestors come
  // first in the result.
  for (std::size_t k = 1; k < chain.size(); ++k) {
    for (const SymTable::Entry& entry : chain[k].members(db).iter()) {
      Sym v = entry.value;
      if (!v || !inheritable(db, v)) continue;
      const std::string_view name = v.name_text(db);
      const uint8_t arity = arity_of(db, v);
      bool kept = true;
      for (std::size_t j = 0; j < k && kept; ++j) kept = !hidden_by(db, chain[j], v, name, arity);
      if (kept) out.push_back(v);
    }
  }
  return out;
}

}  // namespace ty

// Works in two passes: first it collects the interfaces listed by the class and its ancestors,
// with their own ancestors, as a graph, then it orders that graph.
std::vector<Ty> Ty::implemented_interfaces(Db& db) const {
  const TyObject* o = object_of(db, *this);
  if (!o || !o->def || o->def.kind(db) != ObjectKind::Class) return {};
  // Interface graph: nodes in insertion order, edges from an interface to its ancestor.
  std::vector<Ty> nodes;
  std::vector<std::vector<uint32_t>> edges;
  std::unordered_map<Ty, uint32_t> index;
  auto node = [&](Ty t) {
    // The number is taken before the node is pushed, so it equals the node's position in both
    // `nodes` and `edges`; the two must grow together.
    auto [it, added] = index.try_emplace(t, static_cast<uint32_t>(nodes.size()));
    if (added) {
      nodes.push_back(t);
      edges.emplace_back();
    }
    return it->second;
  };
  auto edge = [&](uint32_t from, uint32_t to) {
    // Interfaces with a common ancestor walk the same upper links again, so repeated edges are
    // dropped here.
    for (uint32_t e : edges[from])
      if (e == to) return;
    edges[from].push_back(to);
  };
  Visited<ObjectDef> classes;
  for (ObjectDef c = o->def; c && classes.insert(c); c = c.ancestor_object(db)) {
    const std::vector<Ty> listed = c.data(db).interfaces;
    for (Ty entry : listed) {
      Ty i = resolve_step(db, entry);
      if (!i) continue;
      uint32_t from = node(i);
      Visited<ObjectDef> parents;
      for (Ty cur = i;;) {
        ObjectDef idef = object_def_of(db, cur);
        if (!idef || !parents.insert(idef)) break;
        Ty up = resolve_step(db, idef.ancestor(db));
        if (!up) break;
        uint32_t to = node(up);
        // The edge is recorded before the next round checks for a repeat, so a cycle's closing
        // edge is in the graph and the ordering below can detect it.
        edge(from, to);
        from = to;
        cur = up;
      }
    }
  }
  // Depth-first post-order: each interface after the ones it derives from.
  enum class Mark : uint8_t { New, Open, Done };
  std::vector<Mark> marks(nodes.size(), Mark::New);
  std::vector<Ty> out;
  std::vector<std::pair<uint32_t, std::size_t>> stack;
  // If a class lists only IC, which derives from IB and that from IA, the nodes are IC, IB, IA
  // with edges 0 to 1 and 1 to 2. The walk from 0 finishes 2 first and gives IA, IB, IC.
  for (uint32_t root = 0; root < nodes.size(); ++root) {
    if (marks[root] != Mark::New) continue;
    marks[root] = Mark::Open;
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
      auto& [n, next] = stack.back();
      if (next < edges[n].size()) {
        uint32_t m = edges[n][next++];
        // An open node is still on the current path, so meeting it again is a cycle and the whole
        // result is dropped.
        if (marks[m] == Mark::Open) return {};
        if (marks[m] == Mark::New) {
          marks[m] = Mark::Open;
          // May move the stack's storage and leave `n` and `next` dangling. The position was
          // already advanced above, and neither may be used again before the next round.
          stack.emplace_back(m, 0);
        }
        continue;
      }
      marks[n] = Mark::Done;
      out.push_back(nodes[n]);
      stack.pop_back();
    }
  }
  return out;
}

// Enters each edge in both directions, so `up` and `down` must be changed together. The binary
// search relies on the sets being sorted already: 5 goes into 3, 7 before the 7, and a value
// already present is not added again.
void RelationTable::insert_all(const std::vector<Edge>& edges) {
  auto insert_sorted = [](auto& set, auto value) {
    auto it = std::lower_bound(set.begin(), set.end(), value);
    if (it == set.end() || *it != value) set.insert(it, value);
  };
  for (const Edge& e : edges) {
    insert_sorted(up[e.child], Up{e.parent, e.kind});
    insert_sorted(down[e.parent], e.child);
  }
}

}  // namespace types
