/*
 * Pins the mapping from the front end's one-byte kind codes to the numbers of LSP's SymbolKind and
 * CompletionItemKind. The table covers codes 0 to 33, the loop after it the remaining byte values,
 * and the last test the entry kinds that override the code.
 */
#include "server/protocol_kinds.h"

#include <gtest/gtest.h>

namespace server::convert {
namespace {

// {kind code, LSP SymbolKind, LSP CompletionItemKind} for every code the front end uses.
struct KindRow {
  uint8_t code;
  uint32_t symbol;
  uint32_t completion;
};

constexpr KindRow kRows[] = {
    {0, 6, 2},   {1, 6, 2},   {2, 9, 4},   {3, 6, 2},   {4, 6, 2},   {5, 6, 2},   {6, 9, 4},
    {7, 6, 2},   {8, 25, 24}, {9, 2, 9},   {10, 3, 9},  {11, 5, 7},  {12, 23, 22}, {13, 5, 7},
    {14, 11, 8}, {15, 11, 8}, {16, 5, 7},  {17, 5, 7},  {18, 10, 13}, {19, 24, 23}, {20, 23, 22},
    {21, 13, 6}, {22, 14, 21}, {23, 14, 21}, {24, 12, 3}, {25, 22, 20}, {26, 8, 5},  {27, 6, 2},
    {28, 7, 10}, {29, 24, 23}, {30, 3, 9},  {31, 26, 25}, {32, 13, 6}, {33, 6, 14},
};

TEST(ProtocolKinds, SymbolAndCompletionKindOfEveryCode) {
  for (const KindRow& r : kRows) {
    EXPECT_EQ(to_lsp_symbol_kind(0, r.code), r.symbol) << int(r.code);
    EXPECT_EQ(to_completion_item_kind(r.code), r.completion) << int(r.code);
  }
  // Codes without a row fall back to Method, which is 6 as a symbol and 2 as a completion item.
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never reach 256.
  for (int code = 34; code < 256; ++code) {
    EXPECT_EQ(to_lsp_symbol_kind(0, uint8_t(code)), 6u) << code;
    EXPECT_EQ(to_completion_item_kind(uint8_t(code)), 2u) << code;
  }
}

// A nonzero entry kind alone decides the symbol: 1 gives Namespace (3), 2 gives Package (4) and 3
// gives Module (2), even for code 255, which has no row.
TEST(ProtocolKinds, HeadingsIgnoreTheKindCode) {
  const struct {
    uint8_t entry_kind;
    uint32_t symbol;
  } headings[] = {{1, 3}, {2, 4}, {3, 2}};
  for (const auto& h : headings)
    for (uint8_t code : {uint8_t(0), uint8_t(11), uint8_t(33), uint8_t(255)})
      EXPECT_EQ(to_lsp_symbol_kind(h.entry_kind, code), h.symbol) << int(h.entry_kind) << " " << int(code);
}

}  // namespace
}  // namespace server::convert
