// NameMemo: the names an analysis interned last, in front of the database's
// interners, so that a name written in every heading (a parameter `A`, its
// type `Integer`) costs a compare instead of an intern. Ids hold for the
// database's life, so an entry never goes stale.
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

  // db.intern_SymSpelling(text), byte-exact as the interner is.
  types::SymSpelling spelling(types::Db& db, std::string_view text) {
    if (text.empty() || text.size() > kMaxLength) return db.intern_SymSpelling(text);
    Entry& e = entries_[slot(text)];
    if (e.text.equals(text) && e.spelling) return e.spelling;
    return enter_spelling(db, text, e);
  }
  // db.intern_SymName(text): kept by the text as written.
  types::SymName name(types::Db& db, std::string_view text) {
    if (text.empty() || text.size() > kMaxLength) return db.intern_SymName(text);
    Entry& e = entries_[slot(text)];
    if (e.text.equals(text) && e.name) return e.name;
    return enter_name(db, text, e);
  }

 private:
  struct Entry {
    utils::ascii::PackedText<kMaxLength / 8> text;  // length 0: empty
    types::SymSpelling spelling;                    // 0 until asked for
    types::SymName name;                            // 0 until asked for
  };
  // Length and the first and last bytes: cheap, and apart for the names of one heading.
  static std::size_t slot(std::string_view text) {
    std::size_t h = text.size() * 37u + static_cast<unsigned char>(text.front()) * 11u +
                    static_cast<unsigned char>(text.back());
    return h & (kEntries - 1);
  }
  static void keep_text(Entry& e, std::string_view text);
  types::SymSpelling enter_spelling(types::Db& db, std::string_view text, Entry& e);
  types::SymName enter_name(types::Db& db, std::string_view text, Entry& e);

  std::array<Entry, kEntries> entries_{};
};

}  // namespace sema
