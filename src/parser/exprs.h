// Expressions: precedence climbing over the binary operators' binding
// powers, prefix operators, primaries and their postfix chains (calls,
// indexes, members, dereferences). Each step calls the analyser's typing
// hook, so an expression leaves the parser typed; a tree-building parse
// types only constant and directive expressions.
#pragma once

#include <cstdint>

#include "parser/names.h"
#include "parser/parser.h"
#include "sema/expr.h"
#include "types/ops.h"

namespace parser {

struct ExprResult {
  sema::expr::Operand operand;
  // The first tree entry of the expression's node; kNoTree without a tree.
  std::uint32_t start = Checkpoint::kNoTree;
};

// One expression whose binary operators all bind tighter than `power`; 0
// reads a whole expression.
ExprResult parse_expression(Parser& p, std::uint8_t power);
// A whole expression in a constant declaration or typed constant, finished.
sema::expr::Operand parse_constant_expression(Parser& p);
// A constant expression inside a type (a bound, a length, a label), typed as
// written: its operand keeps the type of its value. Its binary operators
// bind tighter than `power`, as parse_expression's do.
sema::expr::Operand parse_constant_operand(Parser& p, std::uint8_t power = 0);
// The {$IF}/{$ELSEIF} condition: true exactly for the Boolean constant True.
bool parse_conditional_expression(Parser& p);

types::ops::BinaryOp current_binary_operator(Parser& p);
// The binary operators after `left`, the postfix steps after `operand` and
// the call suffix, applied to the operand where it lies.
void extend_binary_tail(Parser& p, ExprResult& left, std::uint8_t power);
void extend_postfix_chain(Parser& p, ExprResult& operand);
void extend_call_suffix(Parser& p, ExprResult& callee);
// A name that carried the cursor: its final operand is the cursor's target;
// once there is one, every mode but Hover ends the parse.
void stop_at_cursor_target(Parser& p, const sema::expr::Operand& operand);

}  // namespace parser
