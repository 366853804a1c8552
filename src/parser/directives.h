// Compiler directives as the token pump meets them: the conditional stack,
// defined symbols, the option state and its stack, include files and user
// messages.
#pragma once

#include <cstdint>
#include <string_view>

#include "lexer/compiler_directive.h"
#include "parser/parser.h"

namespace parser {

// Executes the directive token `t` in place (lexer, include and tree state
// are restored or switched as the directive says).
void run_directive(Parser& p, const ParserToken& t);
// At the end of an include file's text: returns to the includer.
void end_include(Parser& p);

namespace conditional_stack {
enum class Op : std::uint8_t { Push = 0, ElseIf = 1, Else = 2, EndIf = 3, IfEnd = 4 };
// Applies one operation to the frames; returns the new `active`.
bool apply_directive(std::vector<ConditionalFrame>& frames, bool active, Op op, bool value);
}  // namespace conditional_stack

bool is_defined(const Parser& p, std::string_view name);
enum class IfOpt : std::uint8_t { False, True, CannotEvaluate };
// Reads the rest of an IFOPT body from the lexer.
IfOpt eval_ifopt(Parser& p);
void push_options(Parser& p);
void pop_options(Parser& p);
void set_align_or_enum_size(Parser& p, lexer::CompilerDirectiveKind kind, lexer::OnOff arg);
// The option field a switch directive sets; null for one that sets none.
bool options::CompilerOptions::*switch_field(lexer::CompilerDirectiveKind kind);

// The option fields that directives change: every switch, a bit each, and
// the alignment and enumeration size.
struct OptionFields {
  std::uint64_t switches = 0;
  std::uint8_t align = 8;
  std::uint8_t min_enum_size = 1;
};
OptionFields option_fields(const options::CompilerOptions& o);
void restore_option_fields(options::CompilerOptions& o, const OptionFields& f);

}  // namespace parser
