// Type names: a dotted name whose parts may carry type arguments in angle
// brackets, resolved step by step as it is read, with the forward references
// of pointer and class-reference types and the code-insight stops on names.
#pragma once

#include <cstdint>

#include "parser/names.h"
#include "parser/parser.h"
#include "types/ids.h"

namespace parser {

// Which body an ancestor belongs to.
enum class BaseTypeKind : std::uint8_t { Class, Object, Interface, ClassHelper };

// What kind of type a name is expected to denote.
struct TypeRefKind {
  enum class Tag : std::uint8_t {
    Unspecified, Pointer, ClassRef, BaseType, Class, Interface, Attribute, TypeConstraint, Exception, Record,
  };
  Tag tag = Tag::Unspecified;
  BaseTypeKind base = BaseTypeKind::Class;  // BaseType
  types::Sym sym;                           // Pointer, ClassRef: the type being declared

  static TypeRefKind unspecified() { return {}; }
  static TypeRefKind pointer(types::Sym s) { return {Tag::Pointer, BaseTypeKind::Class, s}; }
  static TypeRefKind class_ref(types::Sym s) { return {Tag::ClassRef, BaseTypeKind::Class, s}; }
  static TypeRefKind base_type(BaseTypeKind k) { return {Tag::BaseType, k, {}}; }
  static TypeRefKind of(Tag t) { return {t, BaseTypeKind::Class, {}}; }
  // The variant byte, the base-kind byte and the symbol in the upper 32 bits.
  std::uint64_t packed() const {
    return static_cast<std::uint64_t>(tag) | (static_cast<std::uint64_t>(base) << 8) |
           (static_cast<std::uint64_t>(sym.value) << 32);
  }
  friend bool operator==(const TypeRefKind&, const TypeRefKind&) = default;
};

// A named type: "string", "file" or a type name.
types::Ty parse_type_reference(Parser& p, TypeRefKind kind);
// A dotted, possibly generic name. `node`, when given, is the open node of
// the whole type, which the name then takes over and closes.
types::Ty parse_type_name(Parser& p, TypeRefKind kind, Checkpoint* node = nullptr);
// «<T1, T2, ...>» at "<". The lexer reads ">" as a token of its own while a
// list is open; the mode in force before the outermost list comes back after it.
types::TypeArgs parse_type_args(Parser& p);

}  // namespace parser
