// Routine headings: section-level procedures, functions, constructors,
// destructors and class operators (declarations, forward and external ones,
// implementations with their bodies, qualified method implementations),
// method headings in object bodies, method resolution clauses, and the
// heading tail that procedural types and anonymous methods share.
#pragma once

#include <cstdint>
#include <optional>

#include "parser/names.h"
#include "parser/parser.h"
#include "sema/decl.h"
#include "sema/kibitz.h"
#include "types/sym.h"

namespace parser {

enum class HeadingKind : std::uint8_t { Routine, Method, ProceduralType, MethodReference, AnonymousMethod };

// Bits of RoutineHeading::heading_flags.
namespace heading_flag {
inline constexpr std::uint8_t NoBody = 1;                   // "forward" or "external"
inline constexpr std::uint8_t DirectiveAfterSemicolon = 2;  // the last ";" may be left out
inline constexpr std::uint8_t Imported = 4;                 // "external": the heading is the routine's implementation
}  // namespace heading_flag

// The kind a heading keyword (after "class" when `after_class`) gives; none
// for any other token. Inline: asked at every heading.
[[gnu::always_inline]] inline std::optional<types::RoutineKind> routine_kind_at(const Parser& p, bool after_class) {
  using types::RoutineKind;
  switch (p.current.kind) {
    case TokenKind::Procedure: return after_class ? RoutineKind::ClassProcedure : RoutineKind::Procedure;
    case TokenKind::Function: return after_class ? RoutineKind::ClassFunction : RoutineKind::Function;
    case TokenKind::Constructor: return after_class ? RoutineKind::ClassConstructor : RoutineKind::Constructor;
    case TokenKind::Destructor: return after_class ? RoutineKind::ClassDestructor : RoutineKind::Destructor;
    default:
      if (after_class && at_directive(p, lexer::DirectiveKind::Operator)) return RoutineKind::ClassOperator;
      return std::nullopt;
  }
}

// Parameters, result type and directives.
sema::decl::RoutineHeading parse_heading_tail(Parser& p, HeadingKind kind, sema::KibitzSite site,
                                              types::RoutineKind routine);
// ": type".
types::Ty parse_return_type(Parser& p);

// The routine branch of the declaration sections, at "class", "procedure",
// "function", "constructor" or "destructor".
void parse_routine_declaration(Parser& p, sema::KibitzSite site);
// Local declarations and the block of the routine whose procedural type is given.
void parse_routine_body(Parser& p, types::Ty routine);

// A method heading in an object body of kind `site` (0 to 6), at its
// keyword; `class_pos` is the position of a preceding "class", or 0.
void parse_method_declaration(Parser& p, sema::KibitzSite site, Checkpoint& node, source::SourcePos class_pos);
// "IFoo.Bar = Baz;" after its interface name.
void parse_method_resolution_clause(Parser& p, const IdentView& interface, Checkpoint& node);
// At the end of an object body: the implementing method of a clause of the
// body whose name carries the cursor, now that every member is declared.
void resolve_clause_at_cursor(Parser& p);

// Clauses whose constant values are read and not kept.
void parse_external_clause(Parser& p);
void parse_dispid_clause(Parser& p);
void parse_index_clause(Parser& p);
void parse_name_clause(Parser& p);
void parse_dependency_clause(Parser& p);
void parse_message_value(Parser& p);

}  // namespace parser
