// Type expressions: the dispatcher that reads every type written in source
// (named types, strings, enumerations, subranges, pointers, sets, arrays,
// files, procedural types, distinct types) and makes its type as it reads.
#pragma once

#include <cstdint>

#include "parser/parser.h"
#include "parser/type_names.h"
#include "sema/kibitz.h"
#include "types/ids.h"

namespace parser {

// Where a type is read: which forms are allowed and which symbol, if any, is
// being declared. It is also the payload of a completion stop at a type.
struct KibitzTypeSite {
  enum class Tag : std::uint8_t { TypeDecl, Type, OrdinalType, TypeArg, ParamType, TypeRef };
  Tag tag = Tag::Type;
  std::uint8_t context = 0;  // TypeDecl: the KibitzSite
  std::uint32_t word = 0;    // TypeDecl: the symbol; TypeRef: the TypeRefKind tag

  static KibitzTypeSite type_decl(sema::KibitzSite site, types::Sym sym) {
    return {Tag::TypeDecl, static_cast<std::uint8_t>(site), sym.value};
  }
  static KibitzTypeSite of(Tag tag) { return {tag, 0, 0}; }
  static KibitzTypeSite type_ref() { return {Tag::TypeRef, 0, 0}; }
  types::Sym declared() const { return tag == Tag::TypeDecl ? types::Sym{word} : types::Sym{}; }
  // Tag = the site's variant; payload: the context byte, then the word (little-endian).
  sema::CompletionContext completion() const;
  friend bool operator==(const KibitzTypeSite&, const KibitzTypeSite&) = default;
};

// «: Type» of a variable, field, constant, property or parameter.
types::Ty parse_type_annotation(Parser& p, KibitzTypeSite site);
// The annotation's type, after its ":".
types::Ty parse_annotated_type(Parser& p, KibitzTypeSite site);
// Any type form allowed at the site; the error type when none can be read.
types::Ty parse_type(Parser& p, KibitzTypeSite site);

// While it lives, the types read end before a value ("C: 0..31 = 5").
class TypeBeforeValue {
 public:
  explicit TypeBeforeValue(Parser& p, bool before_value = true) : p_(p), saved_(p.value_after_type) {
    p.value_after_type = before_value;
  }
  ~TypeBeforeValue() { p_.value_after_type = saved_; }
  TypeBeforeValue(const TypeBeforeValue&) = delete;
  TypeBeforeValue& operator=(const TypeBeforeValue&) = delete;

 private:
  Parser& p_;
  bool saved_;
};

}  // namespace parser
