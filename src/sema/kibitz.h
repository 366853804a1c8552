// Code insight: the modes of a cursor run, what may stand at the cursor
// (`CompletionContext`), the record the parse fills on its way there
// (`KibitzContext`) and the unwinding that ends such a run (`KibitzStop`).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "lexer/token_kind.h"
#include "runestr/rune_str.h"
#include "source/positions.h"
#include "types/ids.h"
#include "types/scope.h"

namespace sema {

enum class KibitzMode : std::uint8_t {
  Hover, Definition, TypeDefinition, Implementation, TypeHierarchy, Completion, Signature, None,
};

enum class TokenClass : std::uint8_t {
  MainFile, ProgramOrLibrary, PackageBody, HintDirective, WarningCode, WarningLevel,
  PrivateOrProtected, ParamModifier, ProcedureDirective, ClassFamily, ClassMember, ClassMethod,
  ProcedureOrFunction, PropertySpecifier, BinOp,
};

// What kind of expression is read at the cursor.
enum class ExprKind : std::uint8_t { Normal, Constant, Conditional };

// Where a declaration is read: the object-body kinds 0 to 6, then the rest.
enum class KibitzSite : std::uint8_t { ProgramBlock = 7, Interface = 8, Implementation = 9, LocalDecl = 11 };

// A uses clause's kind; also the label stored with its items.
enum class UsesKind : std::uint8_t { InterfaceUses, ImplementationUses, Uses, Contains };

enum class CompletionTag : std::uint8_t {
  // 0 to 5: a type site, whose own tag is the first payload byte.
  None = 6, Token = 7, TokenClass = 8, UnitName = 9, Decl = 10, Member = 12, Argument = 13,
  Expr = 14, Statement = 15, TypeParamConstraint = 16, UnitRef = 17, PackageRef = 18, Label = 19,
  StringLiteral = 20, DocComment = 21, CompilerDirective = 22, ConditionalSymbol = 23,
};

// One tag byte and up to 11 payload bytes.
struct CompletionContext {
  std::uint8_t tag = static_cast<std::uint8_t>(CompletionTag::None);
  std::array<std::uint8_t, 11> payload{};

  static CompletionContext of(CompletionTag tag, std::uint8_t b0 = 0, std::uint8_t b1 = 0) {
    CompletionContext c;
    c.tag = static_cast<std::uint8_t>(tag);
    c.payload[0] = b0;
    c.payload[1] = b1;
    return c;
  }
  static CompletionContext token(lexer::TokenKind kind, std::uint8_t payload = 0) {
    return of(CompletionTag::Token, static_cast<std::uint8_t>(kind), payload);
  }
  static CompletionContext token_class(TokenClass cls) {
    return of(CompletionTag::TokenClass, static_cast<std::uint8_t>(cls));
  }
  static CompletionContext expr(ExprKind kind) {
    return of(CompletionTag::Expr, static_cast<std::uint8_t>(kind));
  }
  static CompletionContext unit_ref(UsesKind kind) {
    return of(CompletionTag::UnitRef, static_cast<std::uint8_t>(kind));
  }
  CompletionTag completion_tag() const { return static_cast<CompletionTag>(tag); }
  friend bool operator==(const CompletionContext&, const CompletionContext&) = default;
};

// What stands before the "." of a Member context read in an expression (the
// context's second payload byte; its first is 0 there): a value, a type's
// name, or a type's name after "@", whose methods' addresses may be taken.
enum class MemberQualifier : std::uint8_t { Value, Type, TypeAddress };

// A uses-clause entry (or any name record) as the parser hands it over.
struct UsesEntry {
  runestr::RuneStr name;
  source::SourceRange range;
  bool kibitz = false;  // the code-insight cursor lies in it
  friend bool operator==(const UsesEntry&, const UsesEntry&) = default;
};

// An expected-type filter: a tag and its payload (a type, or a set of type
// kinds as bits).
struct TypeFilter {
  enum class Tag : std::uint32_t { Any = 0, Type = 1, Assignable = 2, Forms = 3 };
  Tag tag = Tag::Any;
  std::uint32_t payload = 0;

  static TypeFilter type(types::Ty ty) { return {Tag::Type, ty.value}; }
  static TypeFilter assignable(types::Ty ty) { return {Tag::Assignable, ty.value}; }
  static TypeFilter forms(std::uint32_t kind_bits) { return {Tag::Forms, kind_bits}; }
  friend bool operator==(const TypeFilter&, const TypeFilter&) = default;
};

struct KibitzContext {
  std::optional<UsesEntry> main_used_unit;
  runestr::RuneStr qualified_ident_prefix;
  types::Ty declaring_type;
  types::Sym sym;
  types::Ty expr_ty;
  types::Ty container;
  std::optional<lexer::Token> keyword;
  bool in_method_impl = false;
  CompletionContext completion_kind;
  TypeFilter valid_type;
  friend bool operator==(const KibitzContext&, const KibitzContext&) = default;
};

// The unwinding that ends a code-insight parse; carries the run's mode. Not
// an std::exception, so ordinary handlers cannot swallow it.
struct KibitzStop {
  KibitzMode mode;
};

// What a code-insight parse hands back.
struct KibitzResult {
  KibitzMode mode = KibitzMode::None;
  types::Unit unit;
  std::vector<types::Scope> scopes;
  std::uint32_t current_scope = 0;  // 1-based index of the innermost scope
  KibitzContext context;
};

}  // namespace sema
