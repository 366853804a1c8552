// The LSP numbers of the front end's symbol kinds, for symbols (outline,
// workspace symbols, hierarchies) and for completion items.
#pragma once

#include <cstdint>

namespace server::convert {

// entry_kind 0 is a symbol, classified by its kind code; 1, 2 and 3 are the
// outline's structural headings.
uint32_t to_lsp_symbol_kind(uint8_t entry_kind, uint8_t kind_code);

// kind_code is a symbol kind code, or 33 for a keyword item.
uint32_t to_completion_item_kind(uint8_t kind_code);

}  // namespace server::convert
