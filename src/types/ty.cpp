/*
 * Creates and reads the type records kept in the db, resolves generic instances to concrete types,
 * and classifies types. A Ty is a handle, and an absent part or failed lookup mostly comes back as
 * an empty handle or null pointer, which callers test. Ty::resolve finds the declared type behind
 * an instance by its symbol or through the units in use, then passes it with the arguments to
 * GenericInstance::resolve_ty. That goes through the db to generic_instance_resolve_query, which
 * substitutes the arguments and comes back to resolve_ty for nested components. The classification
 * functions resolve instances before they look at a type.
 */
#include "types/ty.h"

#include <array>

#include "types/db.h"
#include "utils/panic.h"

namespace types {

namespace ord_repr {
OrdRepr from_u32(uint32_t value) {
  // The check comes before the cast because the representation later indexes the eight-entry size
  // table.
  if (value >= 8) utils::panic("Invalid OrdRepr id");
  return static_cast<OrdRepr>(value);
}
}  // namespace ord_repr

TypeArgs TyData::type_args() const {
  if (const auto* o = get<TyObject>()) return o->args;
  if (const auto* p = get<TyProc>()) return p->args;
  return TypeArgs{};
}

namespace {

// Indexed by TyKind, so the order must follow the enum. A missing entry would still compile and
// leave an empty name at the end.
constexpr std::array<std::string_view, kTyKindCount> kTyKindNames{
    "Void", "Bool", "Char", "WChar", "Enum", "Int", "Pointer", "DynArray", "Instance", "ClassRef",
    "Procedure", "Long", "Real", "Set", "String", "LString", "WString", "UString", "Interface",
    "Array", "Record", "Object", "Variant", "File", "Text", "Helper", "GenParam", "GenInst"};

// Indexed by the SpecialType number, in the enum's order.
constexpr std::array<std::string_view, kSpecialTypeCount> kSpecialTypeNames{
    "TGuid", "TMethod", "TVarRec", "TVarData", "TObject", "IInterface", "IDispatch",
    "TClassHelperBase", "TCustomAttribute"};

}  // namespace

std::string_view ty_kind_name(TyKind k) {
  auto i = static_cast<uint8_t>(k);
  // A value outside the enum gives an empty name instead of a read past the table.
  return i < kTyKindCount ? kTyKindNames[i] : std::string_view();
}

std::string TyKindSet::debug() const {
  std::string out = "EnumSet(";
  bool first = true;
  // Walks the bits from low to high, so names appear in enum order whatever the order of
  // insertion: a set built from Int, then Bool prints "EnumSet(Bool | Int)", and an empty one
  // "EnumSet()".
  for (uint8_t i = 0; i < kTyKindCount; ++i) {
    if (!contains(static_cast<TyKind>(i))) continue;
    if (!first) out += " | ";
    out += kTyKindNames[i];
    first = false;
  }
  out += ")";
  return out;
}

Ty Ty::create(Db& db, Sym sym, TyData data, Ty owner) {
  return db.new_Ty(TyRecord{std::move(data), sym, owner});
}
const TyData& Ty::data(Db& db) const { return db.Ty_data(*this).data; }
Sym Ty::sym(Db& db) const { return db.Ty_data(*this).sym; }
Ty Ty::owner(Db& db) const { return db.Ty_data(*this).owner; }
bool Ty::is_untyped(Db& db) const { return data(db).tag() == TyTag::Untyped; }

Unit Ty::unit(Db& db) const {
  const auto* u = data(db).get<TyUnit>();
  return u ? u->unit : Unit{};
}

WithArgs<ObjectDef> Ty::object_def(Db& db) const {
  const auto* o = data(db).get<TyObject>();
  return o ? WithArgs<ObjectDef>{o->def, o->args} : WithArgs<ObjectDef>{};
}

ProcDef Ty::proc_def_id(Db& db) const {
  const auto* p = data(db).get<TyProc>();
  return p ? p->def : ProcDef{};
}

WithArgs<ProcDef> Ty::proc_def(Db& db) const {
  const auto* p = data(db).get<TyProc>();
  return p ? WithArgs<ProcDef>{p->def, p->args} : WithArgs<ProcDef>{};
}

EnumDef Ty::ordinal_enum_def(Db& db) const {
  const auto* o = data(db).get<TyOrdinal>();
  // A subrange of an enumeration also answers with its enumeration, as sub is not looked at here;
  // member_table does look at it.
  return o && o->cls == OrdClass::Enum ? o->enum_def : EnumDef{};
}

EnumDef Ty::enum_def(Db& db) const {
  const TyData& d = data(db);
  if (const auto* o = d.get<TyOrdinal>()) return o->cls == OrdClass::Enum ? o->enum_def : EnumDef{};
  // A set written over an inline enumeration: only an anonymous element type counts.
  if (const auto* s = d.get<TySet>()) {
    // For a set over a named enumeration the answer is none, since the element type has a symbol
    // of its own.
    if (!s->element || s->element.sym(db)) return EnumDef{};
    return s->element.ordinal_enum_def(db);
  }
  return EnumDef{};
}

TypeArgs Ty::type_args(Db& db) const {
  const TyData& d = data(db);
  // Has to be asked separately, because TyData::type_args covers object and procedural types but
  // gives none for an instance.
  if (const auto* g = d.get<TyGenericInstance>()) return g->args;
  return d.type_args();
}

std::optional<GenericInstanceRef> Ty::generic_instance_ref(Db& db) const {
  const auto* g = data(db).get<TyGenericInstance>();
  if (!g) return std::nullopt;
  return GenericInstanceRef{g->name, g->args};
}

WithArgs<ProcDef> Ty::call_signature(Db& db) const {
  const TyData& d = data(db);
  if (const auto* p = d.get<TyProc>()) return {p->def, p->args};
  if (const auto* o = d.get<TyObject>()) {
    if (o->def && o->def.is_anonymous_method(db)) {
      // The signature is that of Invoke, but the arguments are those of the surrounding object
      // type, since its type parameters are what the signature may mention.
      if (ProcDef invoke = o->def.invoke_method(db)) return {invoke, o->args};
    }
  }
  return {};
}

// Looks at the type as it stands. A generic instance falls to the default and has no table, so it
// must be resolved before asking. The pointer refers to a table owned by the db, not to a copy.
const SymTable* Ty::member_table(Db& db) const {
  const TyData& d = data(db);
  switch (d.tag()) {
    case TyTag::Ordinal: {
      const auto& o = *d.get<TyOrdinal>();
      // Only the enumeration itself (sub 1) offers its members; a subrange of it does not.
      if (o.cls != OrdClass::Enum || o.sub != 1 || !o.enum_def) return nullptr;
      return &o.enum_def.members(db);
    }
    case TyTag::Object: {
      ObjectDef def = d.get<TyObject>()->def;
      return def ? &def.members(db) : nullptr;
    }
    case TyTag::Unit: {
      Unit u = d.get<TyUnit>()->unit;
      return u ? &db.Unit_data(u).symbols : nullptr;
    }
    case TyTag::Namespace: return &d.get<TyNamespace>()->members;
    default: return nullptr;
  }
}

ObjectDef ObjectDef::create(Db& db, ObjectDefData data) { return db.new_ObjectDef(std::move(data)); }
const ObjectDefData& ObjectDef::data(Db& db) const { return db.ObjectDef_data(*this); }
ObjectKind ObjectDef::kind(Db& db) const { return data(db).kind; }
Ty ObjectDef::ancestor(Db& db) const { return data(db).ancestor; }
Ty ObjectDef::helped_ty(Db& db) const { return data(db).helped_ty; }
const SymTable& ObjectDef::members(Db& db) const { return data(db).members; }
Sym ObjectDef::default_property(Db& db) const { return data(db).default_property; }
bool ObjectDef::is_anonymous_method(Db& db) const {
  return data(db).has_flag(ObjectFlag::Reference);
}

// Each missing piece ends in an empty ProcDef: no Reference flag, no "Invoke" without type
// parameters, or an Invoke without a method type. The flag is tested here too, so the method can
// be called on an object definition of any kind.
ProcDef ObjectDef::invoke_method(Db& db) const {
  const ObjectDefData& d = data(db);
  if (!d.has_flag(ObjectFlag::Reference)) return ProcDef{};
  Sym invoke = d.members.get("Invoke", 0);
  if (!invoke) return ProcDef{};
  Ty t = invoke.method_ty(db);
  return t ? t.proc_def_id(db) : ProcDef{};
}

EnumDef EnumDef::create(Db& db, EnumDefData data) { return db.new_EnumDef(std::move(data)); }
const SymTable& EnumDef::members(Db& db) const { return db.EnumDef_data(*this).members; }
EnumScoping EnumDef::scoping(Db& db) const { return db.EnumDef_data(*this).scoping; }

ProcDef ProcDef::create(Db& db, ProcDefData data) { return db.new_ProcDef(std::move(data)); }
const ProcDefData& ProcDef::data(Db& db) const { return db.ProcDef_data(*this); }
Ty ProcDef::result_ty(Db& db) const { return data(db).result; }
uint16_t ProcDef::flags(Db& db) const { return data(db).flags; }
// With 1 required parameter of 3 in total the result is 1 * 256 + 3 * 65536 = 196864.
uint32_t ProcDef::param_counts(Db& db) const { return data(db).counts.packed(); }

TypeArgs TypeArgs::create(Db& db, std::span<const Ty> items) { return db.intern_TypeArgs(items); }
std::span<const Ty> TypeArgs::items(Db& db) const {
  // The empty handle is answered here without asking the db, so len is 0 for it and loops over the
  // items do nothing.
  return is_none() ? std::span<const Ty>() : db.TypeArgs_data(*this);
}
std::size_t TypeArgs::len(Db& db) const { return items(db).size(); }

Ty GenericInstance::resolve_ty(Db& db, Ty ty, TypeArgs args) {
  // Without arguments there is nothing to substitute, so the type is its own result and no query
  // runs.
  if (!args) return ty;
  return db.GenericInstance_resolve(db.intern_GenericInstance(GenericInstanceData{ty, args}));
}

// Takes one step and returns the type itself when it is no instance or cannot be resolved, so
// comparing the result with the input tells failure. The result may be an instance again, which is
// why ty_kind repeats the call. The handle must not be empty: substitute and int_kind test that
// first.
Ty Ty::resolve(Db& db) const {
  const TyRecord& r = db.Ty_data(*this);
  const auto* g = r.data.get<TyGenericInstance>();
  if (!g) return *this;
  // An instance is no unit type: the walk to its unit starts at the owner.
  Sym s = r.sym ? r.sym : ty::resolve_generic_instance(db, r.owner, g->name, g->args);
  if (!s) return *this;
  Ty d = s.ty(db);
  if (!d) return *this;
  // For TList<Integer>, d is the declared type with its own parameter and g->args holds Integer;
  // resolve_ty puts the two together.
  return g->args ? GenericInstance::resolve_ty(db, d, g->args) : d;
}

namespace ty {

Sym resolve_generic_instance(Db& db, Ty instance, SymName name, TypeArgs args) {
  Unit unit;
  // Climbs the owners, through any enclosing object types, to the unit the instance was written
  // in. If the chain ends without one, there are no uses to search and the answer is none.
  for (Ty t = instance; t;) {
    const TyRecord& r = db.Ty_data(t);
    if (const auto* u = r.data.get<TyUnit>(); u && u->unit) {
      unit = u->unit;
      break;
    }
    t = r.owner;
  }
  if (!unit) return Sym{};
  constexpr std::size_t kNone = std::string_view::npos;
  std::string_view rest = name.text(db);
  const auto arity = static_cast<uint8_t>(args.len(db));
  std::size_t dot = rest.find('.');
  // Only the last part of a dotted name gets the arity. "TOuter.TInner" with one argument looks up
  // "TOuter" with arity 0 here, then "TInner" with arity 1 in the loop. Without a dot, substr
  // takes the whole name.
  Sym hit = find_in_used_units(db, unit, rest.substr(0, dot), dot == kNone ? arity : 0);
  // "Outer.Inner" of an outer type from a used unit: each later part is a
  // nested type of the one before; the arguments belong to the last.
  while (dot != kNone && hit && hit.data(db).kind.is_type()) {
    rest.remove_prefix(dot + 1);
    dot = rest.find('.');
    // The outer type may be a generic instance, for which member_table has no table, so it is
    // stripped first.
    Ty outer = hit.ty(db) ? hit.ty(db).strip_generic_instances(db) : Ty{};
    const SymTable* members = outer ? outer.member_table(db) : nullptr;
    hit = members ? members->get(rest.substr(0, dot), dot == kNone ? arity : 0) : Sym{};
  }
  // The loop also stops early at a symbol that is no type, with parts of the name still unread;
  // this test keeps such a partial match from being returned.
  return hit && hit.data(db).kind.is_type() ? hit : Sym{};
}

namespace {

// Substitutes into a component type; an instance component is resolved first.
Ty substitute(Db& db, Ty component, TypeArgs args) {
  // An empty component stays empty, as resolve may not be called on it.
  if (!component) return component;
  return GenericInstance::resolve_ty(db, component.resolve(db), args);
}

}  // namespace

Ty generic_instance_resolve_query(Db& db, GenericInstance instance) {
  const GenericInstanceData key = db.GenericInstance_data(instance);
  const Ty g = key.generic;
  const TypeArgs args = key.args;
  // The key and the record are copied, so reading them after nested queries and new types does not
  // depend on references into the db staying valid.
  const TyRecord r = db.Ty_data(g);
  const TyData& d = r.data;
  switch (d.tag()) {
    case TyTag::Array: {
      TyArray a = *d.get<TyArray>();
      // For "array of T" with Integer as argument, the element is parameter 0 and becomes Integer,
      // so a new array type is made.
      Ty element = substitute(db, a.element, args);
      // Handing back g itself when nothing changed lets the same comparison succeed one level up,
      // for an array of arrays for instance.
      if (element == a.element) return g;
      // The copy keeps the symbol and owner, so it still has its name and its way up to the unit.
      return Ty::create(db, r.sym, TyData{TyArray{a.index, element}}, r.owner);
    }
    case TyTag::Pointer: {
      Ty target = d.get<TyPointer>()->target;
      Ty substituted = substitute(db, target, args);
      if (substituted == target) return g;
      return Ty::create(db, r.sym, TyData{TyPointer{substituted}}, r.owner);
    }
    case TyTag::Object:
    case TyTag::Proc: {
      TypeArgs own = d.type_args();
      // A type without arguments is not generic, and one that already carries exactly these
      // arguments needs no change.
      if (!own || own == args) return g;
      // An argument that is an instance itself (Func<T, IEnumerable<T>>)
      // is substituted too, as an array's element is.
      std::vector<Ty> items;
      for (Ty e : own.items(db)) items.push_back(substitute(db, e, args));
      TypeArgs replaced = TypeArgs::create(db, items);
      if (replaced == own) return g;
      // Only the argument list is replaced. The definition stays shared between the instances, and
      // its members are not rewritten; readers such as object_def return it together with the
      // arguments.
      if (const auto* o = d.get<TyObject>()) return Ty::create(db, r.sym, TyData{TyObject{replaced, o->def}}, r.owner);
      return Ty::create(db, r.sym, TyData{TyProc{replaced, d.get<TyProc>()->def}}, r.owner);
    }
    case TyTag::GenericInstance: {
      // An instance that does not resolve keeps its name over substituted arguments.
      const TyGenericInstance& gi = *d.get<TyGenericInstance>();
      if (!gi.args || gi.refs) return g;
      std::vector<Ty> items;
      for (Ty e : gi.args.items(db)) items.push_back(substitute(db, e, args));
      TypeArgs replaced = TypeArgs::create(db, items);
      if (replaced == gi.args) return g;
      // Keeping r.owner matters here, since a later resolve starts from it to find the unit whose
      // uses are searched.
      return Ty::create(db, r.sym, TyData{TyGenericInstance{std::nullopt, gi.name, replaced}}, r.owner);
    }
    case TyTag::GenParam: {
      std::span<const Ty> items = args.items(db);
      uint8_t index = d.get<TyGenParam>()->index;
      // With two arguments, index 1 takes the second, while a parameter with index 2 has no
      // argument and stays a parameter.
      return index < items.size() ? items[index] : g;
    }
    default: return g;
  }
}

std::string_view special_type_name(uint8_t number) {
  return number < kSpecialTypeCount ? kSpecialTypeNames[number] : kSpecialTypeNames[0];
}

Ty string_char_type(const Builtins& builtins, StringKind kind) {
  constexpr std::size_t kAnsiCharSlot = 25, kWideCharSlot = 26;
  return kind == StringKind::Short || kind == StringKind::Ansi ? builtins.types[kAnsiCharSlot]
                                                               : builtins.types[kWideCharSlot];
}

Ty open_index_ty(Db& db, OrdRepr repr) { return db.open_index_type(repr); }

bool is_open_index(Db& db, Ty index) {
  // An empty index means a dynamic array, which is thereby told apart from an open one.
  const auto* o = index ? index.data(db).get<TyOrdinal>() : nullptr;
  return o && o->cls == OrdClass::Int && o->low == 0 && o->high == -1;
}

TyData boolean_ty_data(uint8_t index) {
  static constexpr OrdRepr kReprs[] = {OrdRepr::UInt8, OrdRepr::UInt8, OrdRepr::UInt16,
                                       OrdRepr::UInt32};
  static constexpr int64_t kHigh[] = {1, 255, 65535, 4294967295};
  // The mask keeps both table lookups in range by wrapping: 5 becomes 1, a UInt8 with bounds
  // 0..255. The wrapped index is also what ends up in sub.
  index &= 3;
  return TyData{TyOrdinal{kReprs[index], 0, kHigh[index], OrdClass::Bool, index, EnumDef{}}};
}

namespace {
bool kind_holds(IntKind k, int64_t low, int64_t high) {
  // Eight bytes need their own answer, because shifting an int64_t by 64 is undefined. Signed,
  // they hold any pair of int64_t bounds.
  if (k.size >= 8) return !k.is_unsigned || low >= 0;
  const unsigned width = k.size * 8u;
  // One signed byte gives -128..127, one unsigned byte 0..255. The size must be at least 1, or the
  // signed shift count would wrap around.
  const int64_t min = k.is_unsigned ? 0 : -(int64_t{1} << (width - 1));
  const int64_t max = k.is_unsigned ? (int64_t{1} << width) - 1 : (int64_t{1} << (width - 1)) - 1;
  return min <= low && high <= max;
}
}  // namespace

IntKind int_kind(Db& db, Ty ty) {
  Ty r = ty ? ty.resolve(db) : ty;
  const TyOrdinal* o = r ? r.data(db).get<TyOrdinal>() : nullptr;
  if (!o || o->cls != OrdClass::Int) return {};
  const IntKind own{ord_repr::size(o->repr), ord_repr::is_unsigned(o->repr)};
  // A subrange takes its first bound's representation (0..300 a ShortInt's,
  // 0..$FFFFFFFF an Integer's): its values read as the smallest kind that
  // holds its bounds. UInt64 holds its upper half as negative bounds.
  if (o->repr == OrdRepr::UInt64 || kind_holds(own, o->low, o->high)) return own;
  // Smallest first, and signed before unsigned at each size, so the order decides the result:
  // 0..100 would fit both one-byte kinds and reads as signed, 0..200 as one unsigned byte, 0..300
  // as two signed bytes.
  static constexpr IntKind kKinds[] = {{1, false}, {1, true}, {2, false}, {2, true}, {4, false}, {4, true}};
  for (IntKind k : kKinds) {
    if (kind_holds(k, o->low, o->high)) return k;
  }
  // Reached when no kind of up to four bytes fits, as with -1..$FFFFFFFF, which is too high for
  // signed and too low for unsigned.
  return IntKind{8, false};
}

TyKind ty_kind(Db& db, Ty ty) {
  // A generic instance is classified as what it resolves to; one that does
  // not resolve (to another type) is Void. Bounded so a self-resolving chain
  // cannot loop.
  for (int depth = 0; depth < 64; ++depth) {
    if (!ty) return TyKind::Void;
    const TyData& d = ty.data(db);
    switch (d.tag()) {
      case TyTag::Ordinal: {
        const auto& o = *d.get<TyOrdinal>();
        switch (o.cls) {
          case OrdClass::Bool: return TyKind::Bool;
          case OrdClass::Char: return TyKind::Char;
          case OrdClass::WChar: return TyKind::WChar;
          case OrdClass::Enum: return TyKind::Enum;
          case OrdClass::Int:
            // The representation decides here, not the bounds, so a small subrange stored in 64
            // bits is still Long.
            return o.repr == OrdRepr::Int64 || o.repr == OrdRepr::UInt64 ? TyKind::Long
                                                                         : TyKind::Int;
        }
        return TyKind::Void;
      }
      case TyTag::Real: return TyKind::Real;
      case TyTag::Set: return TyKind::Set;
      // An open array has an index type, with bounds 0 and -1, and so counts as Array, not
      // DynArray.
      case TyTag::Array: return d.get<TyArray>()->index ? TyKind::Array : TyKind::DynArray;
      case TyTag::String:
        switch (d.get<TyString>()->kind) {
          case StringKind::Short: return TyKind::String;
          case StringKind::Ansi: return TyKind::LString;
          case StringKind::Wide: return TyKind::WString;
          case StringKind::Unicode: return TyKind::UString;
        }
        return TyKind::Void;
      case TyTag::Object: {
        ObjectDef def = d.get<TyObject>()->def;
        if (!def) return TyKind::Void;
        switch (def.kind(db)) {
          case ObjectKind::Class: return TyKind::Instance;
          case ObjectKind::Object: return TyKind::Object;
          case ObjectKind::Record: return TyKind::Record;
          case ObjectKind::Interface:
          case ObjectKind::DispInterface: return TyKind::Interface;
          case ObjectKind::ClassHelper:
          case ObjectKind::RecordHelper: return TyKind::Helper;
        }
        return TyKind::Void;
      }
      case TyTag::ClassRef: return TyKind::ClassRef;
      case TyTag::Pointer: return TyKind::Pointer;
      case TyTag::Proc: return TyKind::Procedure;
      case TyTag::File: return TyKind::File;
      case TyTag::Text: return TyKind::Text;
      case TyTag::Variant: return TyKind::Variant;
      case TyTag::GenParam: return TyKind::GenParam;
      case TyTag::GenericInstance: {
        Ty resolved = ty.resolve(db);
        // Getting the same handle back is how resolve reports failure; going on would repeat the
        // same step until the bound.
        if (resolved == ty) return TyKind::Void;
        ty = resolved;
        continue;
      }
      case TyTag::Untyped:
      case TyTag::Error:
      case TyTag::Unit:
      case TyTag::Namespace: return TyKind::Void;
    }
    return TyKind::Void;
  }
  return TyKind::Void;
}

}  // namespace ty

}  // namespace types
