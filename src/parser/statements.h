// Statements of routine bodies, main blocks and initialization and
// finalization sections: their tree nodes, the block, loop and with scopes
// they open, inline declarations, and the skim of statement blocks that a
// parse need not analyse.
#pragma once

#include "parser/parser.h"

namespace parser {

// One statement, possibly empty (then nothing is consumed).
void parse_statement(Parser& p);
// "begin statements end"; true when the block was skimmed, not read.
bool parse_compound_statement(Parser& p);
// The begin/end block of a program, library or package, which ends in "end.".
void parse_main_block(Parser& p);
// "asm ... end", read in assembler mode.
void parse_asm_block(Parser& p);
// Statements separated by `separator` up to `terminator`, or to the first
// statement that no separator follows.
void parse_statement_list(Parser& p, TokenKind separator, TokenKind terminator);
// The begin/asm block of a routine or main block, counted as skimmed or read.
void parse_body_block(Parser& p);

// Where a statement lacks its ";" (or what it needs before it), the next
// line may start the next statement: a statement keyword, a word that ends
// a statement ("end", "until", "except", "finally", "else"), the cursor, or
// a name followed by ":=", ".", "(", "[", "^", ";" or a word that ends a
// statement (with `labels`, ":" too). Peeks past a name.
bool starts_statement(Parser& p, bool labels);
// Whether nothing but blanks stands before `current` on its line.
bool begins_line(const Parser& p);
// Among statements, in normal lexing: whether `current` begins its line with
// a statement, so that the statement before it ends there.
bool starts_next_statement(Parser& p);
// Whether the raw tokens from `offset` of `lexer`'s text start a routine
// heading at declaration level ("procedure", "function", "constructor",
// "destructor", "operator", or "class" before one of them, followed by a
// name; never an anonymous method), a unit section ("initialization",
// "finalization", "implementation", "end.") or a section of declarations
// ("type", "resourcestring" or "threadvar" before a name).
bool heading_line_at(const lexer::Lexer& lexer, std::uint32_t offset);
// Whether `current` is a word that may start such a line (all but "end").
bool may_start_heading(const Parser& p);
// Among statements: whether every block still open ends at `current`, whose
// line starts a heading or a section (heading_line_at). The first such token
// is remembered and the statement being read is cut there, so that what the
// blocks lack is reported once.
bool ends_open_blocks(Parser& p);
// At an operand inside a statement, after an open bracket (`in_bracket`)
// or an operator that ends the line before: cuts the statement at `current`
// when it is a name that begins its line with a statement, which the
// statement would otherwise take as its operand. Arguments continued on the
// line are not cut, nor named arguments.
void cut_at_statement_line(Parser& p, bool in_bracket);
// Cuts the statement being read at `current` (logged: code that compiles has
// no such place).
void cut_statement(Parser& p);

}  // namespace parser
