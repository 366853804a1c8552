// Frame-level skipping: declaration sections, routine bodies, main blocks and
// initialization sections are passed over by a keyword and begin/end depth
// count, so the unit frame parses whole real files. No recursion: the depth
// is a counter, and nesting beyond the bound is reported once.
#pragma once

#include "parser/parser.h"

namespace parser {

// Declarations up to the next section keyword, "end" or the main block. The
// first token passed over is reported as standing where the keyword that
// goes on after `site`'s declarations belongs.
void skip_declaration_sections(Parser& p, sema::KibitzSite site);
// Statements up to "finalization" or the "end" of the unit.
void skip_statements(Parser& p);
// A begin/asm block through its matching "end".
void skip_block(Parser& p);
// Tokens up to the first one, outside parentheses, brackets and bodies, that
// `stop` accepts (not consumed), or a section keyword or the end of the file.
// `after_equal`: the first token stands where a type follows "=".
void skip_until(Parser& p, bool (*stop)(const Parser&), bool after_equal);

// At "<": the first token after the balanced type-argument list, looked at
// without consuming anything.
TokenKind token_after_type_args(const Parser& p);

}  // namespace parser
