// Types: the record behind a `Ty` (a small tagged `TyData`, the naming symbol
// and the owner type), the three definition records that hold the bulk of
// structured types, and the `TyKind` classification.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runestr/rune_str.h"
#include "types/ids.h"
#include "types/sym.h"
#include "types/sym_table.h"

namespace types {

enum class OrdRepr : uint8_t { Int8, Int16, Int32, Int64, UInt8, UInt16, UInt32, UInt64 };
enum class OrdClass : uint8_t { Bool, Char, WChar, Int, Enum };
enum class RealKind : uint8_t { Single, Double, Extended, Currency, Real48, Comp };
enum class StringKind : uint8_t { Short, Ansi, Wide, Unicode };
enum class ObjectKind : uint8_t {
  Class, Object, Record, Interface, DispInterface, ClassHelper, RecordHelper,
};
enum class EnumScoping : uint8_t { Anonymous, Named, Scoped };
enum class CallingConvention : uint8_t { Register, Cdecl, Pascal, Stdcall, Safecall };

namespace ord_repr {
// Stops with "Invalid OrdRepr id" for 8 and above.
OrdRepr from_u32(uint32_t value);
constexpr uint8_t size(OrdRepr r) {
  constexpr uint8_t kSizes[] = {1, 2, 4, 8, 1, 2, 4, 8};
  return kSizes[static_cast<uint8_t>(r)];
}
constexpr bool is_unsigned(OrdRepr r) { return static_cast<uint8_t>(r) >= 4; }
}  // namespace ord_repr

namespace real_kind {
// Bytes of a real kind's own format (Extended's 10 whatever the target), which
// orders the kinds by range and precision.
constexpr uint8_t format_size(RealKind k) {
  switch (k) {
    case RealKind::Single: return 4;
    case RealKind::Real48: return 6;
    case RealKind::Extended: return 10;
    default: return 8;
  }
}
}  // namespace real_kind

namespace object_kind {
constexpr bool is_helper(ObjectKind k) {
  return k == ObjectKind::ClassHelper || k == ObjectKind::RecordHelper;
}
constexpr bool is_interface(ObjectKind k) {
  return k == ObjectKind::Interface || k == ObjectKind::DispInterface;
}
// The base-type kind of the first heritage entry: Class 0, Object 1,
// Interface 2, ClassHelper 3, none (4) for the rest.
constexpr uint8_t base_type_kind(ObjectKind k) {
  switch (k) {
    case ObjectKind::Class: return 0;
    case ObjectKind::Object: return 1;
    case ObjectKind::Interface: return 2;
    case ObjectKind::ClassHelper: return 3;
    default: return 4;
  }
}
}  // namespace object_kind

// TyData variants; the variant index is the type's tag.
struct TyOrdinal {
  OrdRepr repr = OrdRepr::Int32;
  int64_t low = 0;
  int64_t high = 0;
  OrdClass cls = OrdClass::Int;
  // Bool: which boolean type; Enum: 1 for the enumeration itself, 0 for a subrange.
  uint8_t sub = 0;
  EnumDef enum_def;
  friend bool operator==(const TyOrdinal&, const TyOrdinal&) = default;
};
struct TyReal { RealKind kind = RealKind::Double; friend bool operator==(const TyReal&, const TyReal&) = default; };
struct TySet { Ty element; friend bool operator==(const TySet&, const TySet&) = default; };
struct TyArray {
  Ty index;  // 0: dynamic array
  Ty element;
  friend bool operator==(const TyArray&, const TyArray&) = default;
};
struct TyString {
  StringKind kind = StringKind::Unicode;
  uint8_t max_length = 0;   // short strings; 0 = none given
  uint16_t code_page = 0;   // ansi strings; 0 = none given
  friend bool operator==(const TyString&, const TyString&) = default;
};
struct TyObject { TypeArgs args; ObjectDef def; friend bool operator==(const TyObject&, const TyObject&) = default; };
struct TyClassRef { Ty instance; friend bool operator==(const TyClassRef&, const TyClassRef&) = default; };
struct TyPointer { Ty target; friend bool operator==(const TyPointer&, const TyPointer&) = default; };
struct TyProc { TypeArgs args; ProcDef def; friend bool operator==(const TyProc&, const TyProc&) = default; };
struct TyFile { Ty element; friend bool operator==(const TyFile&, const TyFile&) = default; };
struct TyText { friend bool operator==(const TyText&, const TyText&) = default; };
struct TyVariant { friend bool operator==(const TyVariant&, const TyVariant&) = default; };
// The constraints of one generic parameter group: the named constraint
// types in source order and where each constraint keyword last stood (0: absent).
struct TypeConstraints {
  std::vector<Ty> constraint_types;
  uint32_t class_pos = 0;
  uint32_t constructor_pos = 0;
  uint32_t record_pos = 0;
  uint32_t interface_pos = 0;
  uint32_t unmanaged_pos = 0;
  uint32_t nonnull_pos = 0;
  friend bool operator==(const TypeConstraints&, const TypeConstraints&) = default;
};
struct TyGenParam {
  uint8_t index = 0;
  // Shared by the parameters of one group and by distinct copies; null: none.
  std::shared_ptr<const TypeConstraints> constraints = nullptr;
  friend bool operator==(const TyGenParam&, const TyGenParam&) = default;
};
struct TyGenericInstance {
  std::optional<std::vector<Ty>> refs;  // absent in every instance the analysis makes
  SymName name;
  TypeArgs args;
  friend bool operator==(const TyGenericInstance&, const TyGenericInstance&) = default;
};
struct TyUntyped { friend bool operator==(const TyUntyped&, const TyUntyped&) = default; };
struct TyError { friend bool operator==(const TyError&, const TyError&) = default; };
struct TyUnit { Unit unit; friend bool operator==(const TyUnit&, const TyUnit&) = default; };
struct TyNamespace {
  SymTable members;
  UnitInfo unit;  // the unit whose full name ends at this segment, else 0
  friend bool operator==(const TyNamespace&, const TyNamespace&) = default;
};

enum class TyTag : uint8_t {
  Ordinal, Real, Set, Array, String, Object, ClassRef, Pointer, Proc, File, Text, Variant,
  GenParam, GenericInstance, Untyped, Error, Unit, Namespace,
};

struct TyData {
  std::variant<TyOrdinal, TyReal, TySet, TyArray, TyString, TyObject, TyClassRef, TyPointer,
               TyProc, TyFile, TyText, TyVariant, TyGenParam, TyGenericInstance, TyUntyped,
               TyError, TyUnit, TyNamespace>
      v;
  TyTag tag() const { return static_cast<TyTag>(v.index()); }
  template <class T>
  const T* get() const { return std::get_if<T>(&v); }
  template <class T>
  T* get() { return std::get_if<T>(&v); }
  // Args of Object and Proc data, else none.
  TypeArgs type_args() const;
  friend bool operator==(const TyData&, const TyData&) = default;
};

struct TyRecord {
  TyData data;
  Sym sym;   // the naming symbol; 0 for an anonymous type
  Ty owner;  // the unit type or the enclosing object type
  friend bool operator==(const TyRecord&, const TyRecord&) = default;
};

// Guid: an interface that declares its identifier, which its name stands for
// where a TGUID is expected.
enum class ObjectFlag : uint8_t { Abstract, Sealed, Reference, Guid };

struct MethodResolution {
  runestr::RuneStr interface_method;
  runestr::RuneStr implementing_method;
  Ty interface;
  friend bool operator==(const MethodResolution&, const MethodResolution&) = default;
};

struct ObjectDefData {
  ObjectKind kind = ObjectKind::Class;
  uint8_t flags = 0;  // ObjectFlag bits
  Ty ancestor;
  std::vector<Ty> interfaces;
  SymTable members;
  std::vector<MethodResolution> method_resolutions;
  Ty helped_ty;
  Sym default_property;
  uint8_t outer_arg_count = 0;

  bool has_flag(ObjectFlag f) const { return (flags >> static_cast<uint8_t>(f)) & 1u; }
  friend bool operator==(const ObjectDefData&, const ObjectDefData&) = default;
};

struct EnumDefData {
  SymTable members;
  EnumScoping scoping = EnumScoping::Anonymous;
  friend bool operator==(const EnumDefData&, const EnumDefData&) = default;
};

enum class RoutineFlag : uint8_t {
  OfObject = 0, Overload = 1, Virtual = 2, Dynamic = 3, VarArgs = 4, Abstract = 5, Final = 6,
  Override = 7, Indexed = 8, NoReturn = 10,
};

struct ParamCounts {
  uint8_t first = 0;  // always 0
  uint8_t required = 0;
  uint8_t total = 0;
  // The three bytes as one value, first byte lowest.
  constexpr uint32_t packed() const { return first | (uint32_t(required) << 8) | (uint32_t(total) << 16); }
  friend bool operator==(const ParamCounts&, const ParamCounts&) = default;
};

struct ProcDefData {
  std::vector<Sym> params;
  Ty result;
  uint16_t flags = 0;  // RoutineFlag bits
  ParamCounts counts;
  CallingConvention calling_convention = CallingConvention::Register;
  RoutineKind routine_kind = RoutineKind::Procedure;
  uint8_t outer_arg_count = 0;

  bool has_flag(RoutineFlag f) const { return (flags >> static_cast<uint8_t>(f)) & 1u; }
  friend bool operator==(const ProcDefData&, const ProcDefData&) = default;
};

struct GenericInstanceData {
  Ty generic;
  TypeArgs args;
  friend bool operator==(const GenericInstanceData&, const GenericInstanceData&) = default;
};

enum class TyKind : uint8_t {
  Void, Bool, Char, WChar, Enum, Int, Pointer, DynArray, Instance, ClassRef, Procedure, Long,
  Real, Set, String, LString, WString, UString, Interface, Array, Record, Object, Variant, File,
  Text, Helper, GenParam, GenInst,
};
inline constexpr uint8_t kTyKindCount = 28;
std::string_view ty_kind_name(TyKind k);

// A set of TyKind values; debug form "EnumSet(Bool | Int)".
struct TyKindSet {
  uint32_t bits = 0;
  constexpr TyKindSet() = default;
  constexpr TyKindSet(std::initializer_list<TyKind> kinds) {
    for (TyKind k : kinds) bits |= 1u << static_cast<uint8_t>(k);
  }
  constexpr bool contains(TyKind k) const { return (bits >> static_cast<uint8_t>(k)) & 1u; }
  constexpr void insert(TyKind k) { bits |= 1u << static_cast<uint8_t>(k); }
  std::string debug() const;
  friend constexpr bool operator==(TyKindSet, TyKindSet) = default;
};

enum class SpecialType : uint8_t {
  TGuid, TMethod, TVarRec, TVarData, TObject, IInterface, IDispatch, TClassHelperBase,
  TCustomAttribute,
};
inline constexpr uint8_t kSpecialTypeCount = 9;
using SpecialTypes = std::array<Ty, kSpecialTypeCount>;  // 0 where System declared none

// The System unit's builtin types, by slot.
inline constexpr std::size_t kBuiltinTypeCount = 43;
struct Builtins {
  std::array<Ty, kBuiltinTypeCount> types{};
  friend bool operator==(const Builtins&, const Builtins&) = default;
};

namespace ty {

// Any number outside 0..8 gives "TGuid".
std::string_view special_type_name(uint8_t number);

// The character type of a string kind: the AnsiChar slot (25) of the
// builtins for short and ansi strings, the WideChar slot (26) for the others.
Ty string_char_type(const Builtins& builtins, StringKind kind);

// The index type of open arrays (the query open_index_type).
Ty open_index_ty(Db& db, OrdRepr repr);

// Whether an array with this index is an open array: an Int ordinal with
// bounds 0 and -1, the open index type of either width.
bool is_open_index(Db& db, Ty index);

// The boolean types by index: Boolean, ByteBool, WordBool, LongBool.
TyData boolean_ty_data(uint8_t index);

// The Type symbol a generic-instance type refers to, found in the units used
// by the unit it was written in (later uses entries first), or none.
Sym resolve_generic_instance(Db& db, Ty instance, SymName name, TypeArgs args);

// Body of the query GenericInstance_resolve: the concrete type of
// {generic, args}, substituting the arguments into arrays, pointers, the type
// arguments of object and procedural types and generic parameters.
Ty generic_instance_resolve_query(Db& db, GenericInstance instance);

// The classification of a type; generic instances are classified as what they resolve to.
TyKind ty_kind(Db& db, Ty ty);

// How a constant of the type reads as an integer: an integer type's size
// and signedness (of what it resolves to); size 0 for any other type.
IntKind int_kind(Db& db, Ty ty);

}  // namespace ty

}  // namespace types
