// Entity ids of the symbol and type model: 32-bit handles into the code
// database (the table index plus one, so 0 always means none). Each id type
// says which table it indexes; its data is read through `types::Db`.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

#include "source/positions.h"

namespace types {

// Indexes at or above this bound cannot become ids (the top values are
// reserved by the engine).
inline constexpr uint32_t kMaxIdIndex = 0xFFFFFF00u;

[[noreturn]] void id_index_overflow();

// The home slot of an id in an open-addressed table (before the mask): by the
// id's own number, since entities are made and entered in runs and sixteen
// consecutive ids then share the slots of one cache line; the shifted bits
// spread ids a power of two apart.
constexpr std::size_t id_home_slot(uint32_t value) { return value ^ (value >> 4); }

// The shared shape of every id: `value` is index + 1, 0 is none.
template <class Self>
struct IdBase {
  uint32_t value = 0;

  static constexpr Self from_index(uint32_t index) {
    if (index >= kMaxIdIndex) id_index_overflow();
    Self id;
    id.value = index + 1;
    return id;
  }
  static constexpr Self from_value(uint32_t value) {
    Self id;
    id.value = value;
    return id;
  }
  constexpr uint32_t index() const { return value - 1; }
  constexpr bool is_none() const { return value == 0; }
  constexpr explicit operator bool() const { return value != 0; }
  friend constexpr bool operator==(Self a, Self b) { return a.value == b.value; }
  friend constexpr auto operator<=>(Self a, Self b) { return a.value <=> b.value; }
};

class Db;
struct SymData;
struct SymKind;
struct SymFlags;
struct TyRecord;
struct TyData;
struct ObjectDefData;
struct EnumDefData;
struct ProcDefData;
class ConstValue;
class SymTable;
enum class Visibility : uint8_t;
enum class ObjectKind : uint8_t;
enum class EnumScoping : uint8_t;
struct ParamCounts;
struct DocIdDisplay;

// The database's id of one source file is the front end's own.
using SourceFile = source::SourceFile;

// Ids without methods, one per row of the database's ingredient list marked
// Plain; the model passes them around.
#define CORVANE_ID_Plain(Name)                       \
  struct Name : IdBase<Name> {                       \
    static constexpr std::string_view kKind = #Name; \
  };
#define CORVANE_ID_Written(Name)
#define INTERNED(name, key, rule, side, id_kind) CORVANE_ID_##id_kind(name)
#define TRACKED(name, data, side, id_kind) CORVANE_ID_##id_kind(name)
#define INPUT(name, data, id_kind) CORVANE_ID_##id_kind(name)
#include "types/ingredients.def"
#undef CORVANE_ID_Plain
#undef CORVANE_ID_Written

// A name as the language compares it: texts that differ only in ASCII
// letter case are one SymName, whose text is the form interned first.
struct SymName : IdBase<SymName> {
  static constexpr std::string_view kKind = "SymName";
  static SymName create(Db& db, std::string_view text);
  std::string_view text(Db& db) const;
};

// A name as it is written: what a symbol keeps of its declaration, for
// display; its SymName is the name it is found by.
struct SymSpelling : IdBase<SymSpelling> {
  static constexpr std::string_view kKind = "SymSpelling";
  static SymSpelling create(Db& db, std::string_view text);
  std::string_view text(Db& db) const;
  SymName name(Db& db) const;
};

struct SymKey : IdBase<SymKey> {
  static constexpr std::string_view kKind = "SymKey";
  static SymKey create(Db& db, std::string_view text);
  std::string_view data(Db& db) const;
};

struct Ty;
struct ObjectDef;
struct ProcDef;
struct EnumDef;

struct TypeArgs : IdBase<TypeArgs> {
  static constexpr std::string_view kKind = "TypeArgs";
  static TypeArgs create(Db& db, std::span<const Ty> items);
  std::span<const Ty> items(Db& db) const;
  std::size_t len(Db& db) const;
};

struct Sym : IdBase<Sym> {
  static constexpr std::string_view kKind = "Sym";

  static Sym create(Db& db, SymSpelling name, SymKind kind, Visibility visibility, SymFlags flags,
                    Ty ty, Sym parent);
  // From one alternative of the kind (SymParam, ...), moved once into the
  // new record; in types/db.h.
  template <class Alt>
    requires(!std::is_same_v<std::remove_cvref_t<Alt>, SymKind>)
  static Sym create(Db& db, SymSpelling name, Alt&& kind, Visibility visibility, SymFlags flags, Ty ty,
                    Sym parent);
  const SymData& data(Db& db) const;
  // The name it is found by.
  SymName name(Db& db) const;
  // The name as declared.
  std::string_view name_text(Db& db) const;
  Ty ty(Db& db) const;
  Sym parent(Db& db) const;
  SymFlags flags(Db& db) const;
  Visibility visibility(Db& db) const;
  // For the creating query only.
  void set_ty(Db& db, Ty ty) const;

  std::span<const Sym> type_params(Db& db) const;
  std::size_t type_param_count(Db& db) const;
  void set_type_params(Db& db, std::vector<Sym> params) const;
  void set_attrs(Db& db, std::optional<std::vector<struct Attribute>> attrs) const;
  const std::optional<std::string>& doc(Db& db) const;

  Ty type_ty(Db& db) const;
  Ty unit_or_type_ty(Db& db) const;
  Ty namespace_or_type_ty(Db& db) const;
  ObjectDef type_object_def(Db& db) const;
  // The members this type symbol declares: those of the type it is the own
  // name of. An alias and a subrange name a type whose members another
  // symbol declares; they and symbols of other kinds declare none.
  const SymTable* declared_members(Db& db) const;
  Ty method_ty(Db& db) const;
  Sym next_overload(Db& db) const;
  bool is_overload(Db& db) const;
  bool is_class_member(Db& db) const;
  // The value of a Constant or ResourceString, the default of a Param; else null.
  const ConstValue* const_value(Db& db) const;
  ProcDef callable_signature(Db& db) const;
  Unit containing_unit(Db& db) const;
  // Writes the documentation id: kind prefix and qualified name (types/doc_keys.h).
  DocIdDisplay doc_id_prefix(Db& db) const;

  // The inherited member this member overrides or redeclares, or none.
  Sym overridden(Db& db) const;
  // The member of `object` or of its nearest ancestor matching `member`
  // (name, arity and, for overloads, parameter types), or none.
  static Sym find_override_chain(Db& db, ObjectDef object, Sym member);
  // The overload of `member` whose parameters match `params`, else `member`
  // itself; none when `member` is neither a method nor a property.
  static Sym overload_root(Db& db, ProcDef params, Sym member);
};

struct ObjectDef : IdBase<ObjectDef> {
  static constexpr std::string_view kKind = "ObjectDef";
  static ObjectDef create(Db& db, ObjectDefData data);
  const ObjectDefData& data(Db& db) const;
  ObjectKind kind(Db& db) const;
  Ty ancestor(Db& db) const;
  Ty helped_ty(Db& db) const;
  const SymTable& members(Db& db) const;
  Sym default_property(Db& db) const;
  bool is_anonymous_method(Db& db) const;
  // The signature of the "Invoke" member of a method-reference interface.
  ProcDef invoke_method(Db& db) const;
  // The ObjectDef of the ancestor (a generic instance resolved one step), or none.
  ObjectDef ancestor_object(Db& db) const;
  // The query ObjectDef_inherited_members.
  const std::vector<Sym>& inherited_members(Db& db) const;
};

struct EnumDef : IdBase<EnumDef> {
  static constexpr std::string_view kKind = "EnumDef";
  static EnumDef create(Db& db, EnumDefData data);
  const SymTable& members(Db& db) const;
  EnumScoping scoping(Db& db) const;
};

struct ProcDef : IdBase<ProcDef> {
  static constexpr std::string_view kKind = "ProcDef";
  static ProcDef create(Db& db, ProcDefData data);
  const ProcDefData& data(Db& db) const;
  Ty result_ty(Db& db) const;
  uint16_t flags(Db& db) const;
  uint32_t param_counts(Db& db) const;

  // Kinds, calling conventions, results and parameter types agree under the
  // two substitutions; modifiers, defaults and names are not compared.
  static bool signature_matches(Db& db, ProcDef a, TypeArgs args_a, ProcDef b, TypeArgs args_b);
  // A routine passed as the value of a procedural type: as signature_matches,
  // but a class method counts as the plain routine of its kind.
  static bool routine_fits(Db& db, ProcDef routine, TypeArgs routine_args, ProcDef want, TypeArgs want_args);
  // Kinds and parameter types agree (type identity, no substitution).
  static bool params_match(Db& db, ProcDef a, ProcDef b);
};

template <class Def>
struct WithArgs {
  Def def;
  TypeArgs args;
  friend bool operator==(const WithArgs&, const WithArgs&) = default;
};

struct GenericInstanceRef;

struct Ty : IdBase<Ty> {
  static constexpr std::string_view kKind = "Ty";
  static Ty create(Db& db, Sym sym, TyData data, Ty owner);
  // From one alternative of the data (TyProc, ...): it is moved once into
  // the new record instead of through a TyData of its own; in types/db.h.
  template <class Alt>
    requires(!std::is_same_v<std::remove_cvref_t<Alt>, TyData>)
  static Ty create(Db& db, Sym sym, Alt&& alt, Ty owner);
  const TyData& data(Db& db) const;
  Sym sym(Db& db) const;
  Ty owner(Db& db) const;
  bool is_untyped(Db& db) const;
  Unit unit(Db& db) const;
  WithArgs<ObjectDef> object_def(Db& db) const;
  ProcDef proc_def_id(Db& db) const;
  WithArgs<ProcDef> proc_def(Db& db) const;
  EnumDef ordinal_enum_def(Db& db) const;
  EnumDef enum_def(Db& db) const;
  TypeArgs type_args(Db& db) const;
  std::optional<GenericInstanceRef> generic_instance_ref(Db& db) const;
  WithArgs<ProcDef> call_signature(Db& db) const;
  // One resolution step: a generic instance becomes its concrete type; any
  // other type, and an instance that does not resolve, comes back unchanged.
  Ty resolve(Db& db) const;
  // The members of an enumeration (not a subrange), object, unit or namespace.
  const SymTable* member_table(Db& db) const;
  // The naming symbol; for an unnamed generic instance the Type symbol it refers to.
  Sym resolved_sym(Db& db) const;
  // Resolved until no generic instance is left; none when a step fails or
  // makes no progress (also around a cycle).
  Ty strip_generic_instances(Db& db) const;
  // The interfaces a class implements, each after the interfaces it derives
  // from; empty for other types and around a cycle.
  std::vector<Ty> implemented_interfaces(Db& db) const;
};

struct GenericInstanceRef {
  SymName name;
  TypeArgs args;
  friend bool operator==(const GenericInstanceRef&, const GenericInstanceRef&) = default;
};

struct GenericInstance : IdBase<GenericInstance> {
  static constexpr std::string_view kKind = "GenericInstance";
  // ty when args is none, else the concrete type of {ty, args}.
  static Ty resolve_ty(Db& db, Ty ty, TypeArgs args);
};

template <class T>
concept EntityId = std::is_base_of_v<IdBase<T>, T>;

}  // namespace types

template <types::EntityId T>
struct std::hash<T> {
  std::size_t operator()(T id) const noexcept { return std::hash<uint32_t>{}(id.value); }
};

// Debug form: the kind around the number, "Sym(5)".
template <types::EntityId T>
struct fmt::formatter<T> : fmt::formatter<std::string_view> {
  auto format(T id, format_context& ctx) const {
    return fmt::format_to(ctx.out(), "{}({})", T::kKind, id.value);
  }
};
