#include "sema/name_memo.h"

#include <cstring>

namespace sema {

types::SymName NameMemo::enter(types::Db& db, std::string_view text, Entry& e) {
  e.id = db.intern_SymName(text);
  // Word by word as same_bytes reads them, the last one zero-padded: the
  // calls that filled and copied the bytes cost more than the words.
  static_assert(kMaxLength % 8 == 0);
  std::array<std::uint64_t, kMaxLength / 8> words{};
  const std::size_t whole = text.size() & ~std::size_t(7);
  for (std::size_t i = 0; i < whole; i += 8) words[i / 8] = utils::ascii::load8(text.data() + i);
  if (whole < kMaxLength) words[whole / 8] = utils::ascii::tail_word(text, text.size() - whole);
  std::memcpy(e.bytes.data(), words.data(), kMaxLength);
  e.length = static_cast<std::uint32_t>(text.size());
  return e.id;
}

}  // namespace sema
