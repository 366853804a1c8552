// NameMemo: the names an analysis interned last, in front of the database's
// interner, so that a name written in every heading (a parameter `A`, its
// type `Integer`) costs a compare instead of an intern. SymName ids hold for
// the database's life, so an entry never goes stale.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "types/db.h"
#include "types/ids.h"
#include "utils/ascii.h"

namespace sema {

class NameMemo {
 public:
  static constexpr std::size_t kEntries = 64;
  static constexpr std::size_t kMaxLength = 24;  // longer names are interned directly

  // db.intern_SymName(text), byte-exact as the interner is.
  types::SymName intern(types::Db& db, std::string_view text) {
    if (text.empty() || text.size() > kMaxLength) return db.intern_SymName(text);
    Entry& e = entries_[slot(text)];
    if (e.length == text.size() && same_bytes(e, text)) return e.id;
    return enter(db, text, e);
  }

 private:
  struct Entry {
    std::array<char, kMaxLength> bytes{};  // zero past `length`
    std::uint32_t length = 0;              // 0: empty
    types::SymName id;
  };
  // Length and the first and last bytes: cheap, and apart for the names of one heading.
  static std::size_t slot(std::string_view text) {
    std::size_t h = text.size() * 37u + static_cast<unsigned char>(text.front()) * 11u +
                    static_cast<unsigned char>(text.back());
    return h & (kEntries - 1);
  }
  // Word by word, reading `text` only inside its bytes; the lengths are equal.
  static bool same_bytes(const Entry& e, std::string_view text) {
    const std::size_t whole = text.size() & ~std::size_t(7);
    for (std::size_t i = 0; i < whole; i += 8)
      if (utils::ascii::load8(e.bytes.data() + i) != utils::ascii::load8(text.data() + i)) return false;
    const std::size_t n = text.size() - whole;
    return n == 0 || utils::ascii::load8(e.bytes.data() + whole) == utils::ascii::tail_word(text, n);
  }
  types::SymName enter(types::Db& db, std::string_view text, Entry& e);

  std::array<Entry, kEntries> entries_{};
};

}  // namespace sema
