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
// Cuts the statement being read at `current` (logged: code that compiles has
// no such place).
void cut_statement(Parser& p);

}  // namespace parser
