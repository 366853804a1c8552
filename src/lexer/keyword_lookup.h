// Inline keyword lookup for the lexer's word rule (internal to the module).
#pragma once

#include "lexer/keyword_table.h"
#include "lexer/word_table.h"

namespace lexer::detail {

inline constexpr std::array<KeywordEntry, kKeywordCount> kKeywordEntries = {{
#define CORVANE_KEYWORD(Name) {#Name, TokenKind::Name, DirectiveKind::Absolute},
#include "lexer/token_kinds.def"
#define CORVANE_DIRECTIVE(Name) {#Name, TokenKind::Directive, DirectiveKind::Name},
#include "lexer/directive_kinds.def"
}};

// The longest reserved or directive word ("Implementation", "Initialization",
// "ResourceString") has 14 letters.
inline constexpr std::size_t kLongestKeyword = 14;

// A word's shape: its length, its first three and its last folded bytes.
// No two keywords share one, so the shape alone picks the one keyword a word
// may be, and a single compare of the folded word decides.
// `last` is the folded last byte.
constexpr std::uint64_t keyword_shape(const FoldedWord<2>& k, std::uint8_t last) {
  return (k.w[0] & 0xFFFFFF) | (std::uint64_t(k.len) << 24) | (std::uint64_t(last) << 32);
}
constexpr std::uint64_t keyword_shape(const FoldedWord<2>& k) {
  const std::uint64_t last = k.len <= 8 ? k.w[0] >> (8 * (k.len - 1)) : k.w[1] >> (8 * (k.len - 9));
  return keyword_shape(k, static_cast<std::uint8_t>(last));
}

// The keywords in 2^kKeywordSlotBits one-byte slots, placed by a
// multiplicative hash of their shapes. A slot holds an index into `keys`,
// whose entry 0 matches no word. An entry is the keyword's folded text in two
// words; the top two bytes of the second, which a keyword of at most 14
// letters leaves 0, hold its token packed as the lexer hands it out (kind,
// then directive byte), so a match needs one entry and nothing else.
inline constexpr int kKeywordSlotBits = 11;
inline constexpr std::uint64_t kKeywordTextBits = (std::uint64_t(1) << 48) - 1;
struct KeywordSlots {
  std::array<std::array<std::uint64_t, 2>, kKeywordCount + 1> keys{};
  std::array<std::uint8_t, std::size_t(1) << kKeywordSlotBits> slots{};
  std::uint64_t seed = 0;

  static constexpr std::uint32_t slot(std::uint64_t shape, std::uint64_t seed) {
    return static_cast<std::uint32_t>((shape * seed) >> (64 - kKeywordSlotBits));
  }
  // The packed token of the keyword, or 0. `k` holds 1 to kLongestKeyword
  // bytes, none of them NUL, so its zero padding tells its length.
  constexpr std::uint16_t find(const FoldedWord<2>& k) const { return find_shaped(k, keyword_shape(k)); }
  // As find, with the shape given. Its last byte may be the word's as read
  // with bit 5 set: that folds a letter, and every keyword ends in one.
  constexpr std::uint16_t find_shaped(const FoldedWord<2>& k, std::uint64_t shape) const {
    const std::array<std::uint64_t, 2>& e = keys[slots[slot(shape, seed)]];
    if (e[0] != k.w[0] || (e[1] & kKeywordTextBits) != k.w[1]) return 0;
    return static_cast<std::uint16_t>(e[1] >> 48);
  }
};

// Two keywords of one shape could never be placed, which fails the constant
// evaluation.
constexpr KeywordSlots make_keyword_slots() {
  KeywordSlots t;
  std::array<FoldedWord<2>, kKeywordCount> folded{};
  for (std::size_t i = 0; i < kKeywordCount; ++i) {
    const KeywordEntry& e = kKeywordEntries[i];
    if (!fold_word<2>(e.text, folded[i])) throw "keyword too long for the table";
    const std::uint64_t token = std::uint64_t(e.kind) | std::uint64_t(e.directive) << 8;
    t.keys[i + 1] = {folded[i].w[0], folded[i].w[1] | token << 48};
  }
  t.keys[0] = {~std::uint64_t(0), ~std::uint64_t(0)};
  t.seed = place_keys(
      kKeywordCount, [&](std::size_t i, std::uint64_t seed) { return KeywordSlots::slot(keyword_shape(folded[i]), seed); },
      t.slots);
  return t;
}

inline constexpr KeywordSlots kKeywordSlots = make_keyword_slots();

// Per word length and first letter (low five bits), a bit per second byte
// (low five bits) that some keyword of that length has after that letter:
// most names are passed on this alone. The lengths go up to 15, the longest
// word that one 16-byte load measures.
inline constexpr auto kKeywordShapes = [] {
  std::array<std::array<std::uint32_t, 32>, 16> shapes{};
  for (const KeywordEntry& e : kKeywordEntries) {
    shapes[e.text.size()][e.text[0] & 0x1F] |= std::uint32_t(1) << (e.text[1] & 0x1F);
  }
  return shapes;
}();

// Whether a word of `len` bytes (2 to 15) starting with the
// letter `first` and the byte `second` may be a keyword.
constexpr bool may_be_keyword(char first, char second, std::size_t len) {
  return (kKeywordShapes[len][first & 0x1F] >> (second & 0x1F)) & 1;
}

}  // namespace lexer::detail
