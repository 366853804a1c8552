// Symbols: the record behind a `Sym`, its kind union with payloads, the flag
// set and the small enumerations. Symbols are created by the query that
// declares them; only that query completes them (type, flags, payloads).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "runestr/rune_str.h"
#include "types/const_value.h"
#include "types/ids.h"

namespace types {

enum class RoutineKind : uint8_t {
  Procedure, Function, Constructor, Destructor, ClassProcedure, ClassFunction,
  ClassConstructor, ClassDestructor, ClassOperator,
};

enum class ParamModifier : uint8_t { None, Const, Var, Out };

enum class Visibility : uint8_t {
  StrictPrivate, Private, StrictProtected, Protected, Public, Published, Automated,
};

enum class SymFlag : uint8_t {
  Interface, Overload, Override, Deprecated, Experimental, Platform, Library, Builtin,
  Special, EnumAlias, Synthetic, Section, Implicit,
  // A constant declared with a value of a type of its own (a cast, a typed
  // operand): it is of that type, not of its value's.
  TypedValue,
};

// A set of SymFlag bits (bit number = flag value).
struct SymFlags {
  uint16_t bits = 0;
  static constexpr uint8_t bit(SymFlag f) { return static_cast<uint8_t>(f); }
  constexpr SymFlags() = default;
  constexpr SymFlags(std::initializer_list<SymFlag> flags) {
    for (SymFlag f : flags) bits |= uint16_t(1u << bit(f));
  }
  constexpr bool has(SymFlag f) const { return (bits >> bit(f)) & 1u; }
  constexpr void add(SymFlag f) { bits |= uint16_t(1u << bit(f)); }
  friend constexpr bool operator==(SymFlags, SymFlags) = default;
};

// Kind payloads; the variant index is the SymKind number.
struct SymVar { friend bool operator==(const SymVar&, const SymVar&) = default; };
struct SymConstant { ConstValue value; friend bool operator==(const SymConstant&, const SymConstant&) = default; };
struct SymTypedConstant { friend bool operator==(const SymTypedConstant&, const SymTypedConstant&) = default; };
struct SymField { bool is_class = false; friend bool operator==(const SymField&, const SymField&) = default; };
struct SymMethod {
  RoutineKind kind = RoutineKind::Procedure;
  Sym next_overload;
  friend bool operator==(const SymMethod&, const SymMethod&) = default;
};
struct SymProperty {
  bool is_class = false;
  Sym next_overload;
  friend bool operator==(const SymProperty&, const SymProperty&) = default;
};
struct SymType { friend bool operator==(const SymType&, const SymType&) = default; };
struct SymParam {
  ParamModifier modifier = ParamModifier::None;
  std::optional<ConstValue> default_value;
  friend bool operator==(const SymParam&, const SymParam&) = default;
};
struct SymTypeParam { uint32_t ordinal = 0; friend bool operator==(const SymTypeParam&, const SymTypeParam&) = default; };
struct SymThreadVar { friend bool operator==(const SymThreadVar&, const SymThreadVar&) = default; };
struct SymResourceString { ConstValue value; friend bool operator==(const SymResourceString&, const SymResourceString&) = default; };
struct SymLabel { friend bool operator==(const SymLabel&, const SymLabel&) = default; };
struct SymUnit { friend bool operator==(const SymUnit&, const SymUnit&) = default; };
struct SymNamespace { friend bool operator==(const SymNamespace&, const SymNamespace&) = default; };
struct SymError { friend bool operator==(const SymError&, const SymError&) = default; };

enum class SymKindTag : uint8_t {
  Var, Constant, TypedConstant, Field, Method, Property, Type, Param, TypeParam,
  ThreadVar, ResourceString, Label, Unit, Namespace, Error,
};

struct SymKind {
  std::variant<SymVar, SymConstant, SymTypedConstant, SymField, SymMethod, SymProperty, SymType,
               SymParam, SymTypeParam, SymThreadVar, SymResourceString, SymLabel, SymUnit,
               SymNamespace, SymError>
      v;

  SymKindTag tag() const { return static_cast<SymKindTag>(v.index()); }
  bool is_unit() const { return tag() == SymKindTag::Unit; }
  bool is_type() const { return tag() == SymKindTag::Type; }
  bool is_method() const { return tag() == SymKindTag::Method; }
  bool is_property() const { return tag() == SymKindTag::Property; }
  bool is_constructor() const;
  // Names that may be followed by "." in a qualified name.
  bool is_type_or_namespace() const;
  friend bool operator==(const SymKind&, const SymKind&) = default;
};

struct SymData {
  SymKind kind;
  SymSpelling name;  // as declared; its SymName is name.name(db)
  Ty ty;
  Sym parent;
  SymFlags flags;
  Visibility visibility = Visibility::Public;
  friend bool operator==(const SymData&, const SymData&) = default;
};

// One attribute written before a declaration.
struct AttrArg {
  ConstValue value;
  Ty ty;
  friend bool operator==(const AttrArg&, const AttrArg&) = default;
};
struct Attribute {
  Ty ty;
  std::vector<AttrArg> args;
  friend bool operator==(const Attribute&, const Attribute&) = default;
};
using SymAttrs = std::optional<std::vector<Attribute>>;
using SymTypeParams = std::optional<std::vector<Sym>>;
using SymDoc = std::optional<std::string>;

namespace sym {

constexpr bool is_constructor_kind(RoutineKind k) { return k == RoutineKind::Constructor; }

// ClassConstructor 0, ClassDestructor 1, ClassOperator 2, every other kind 3.
constexpr uint8_t routine_kind_group(RoutineKind k) {
  switch (k) {
    case RoutineKind::ClassConstructor: return 0;
    case RoutineKind::ClassDestructor: return 1;
    case RoutineKind::ClassOperator: return 2;
    default: return 3;
  }
}

// Stored name of a routine declared with a special kind: "Create@" for class
// constructors and destructors, the operator's member name for class
// operators; none (keep the declared name) for an unknown operator name.
std::optional<runestr::RuneStr> special_member_name(uint8_t group, std::string_view name);

// Documentation text from the raw comment bytes: every line must start with
// "///" after leading white space; none (and a logged error) otherwise.
std::optional<std::string> doc_comment_text(std::string_view raw);

// Body of the query Sym_doc: the symbol's documentation comment, read through
// its unit's source map; absent when any piece is missing.
std::optional<std::string> doc_query(Db& db, Sym sym);

}  // namespace sym

}  // namespace types
