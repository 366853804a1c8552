// The values of typed constants and initialised variables: a plain
// expression, "()", a list of values or a list of named fields, told apart
// by the tokens alone (the declared type is not consulted). Plain
// expressions inside are read as constant expressions.
#pragma once

#include "parser/parser.h"

namespace parser {

// True when the value read is a plain expression (also a parenthesised one
// that operators continue); false for an empty, array or record value.
// `type` is the declared type: a code-insight run resolves the field names
// of record values in it.
bool parse_typed_constant_value(Parser& p, types::Ty type = {});

}  // namespace parser
