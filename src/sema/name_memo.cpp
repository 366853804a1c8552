#include "sema/name_memo.h"

#include <algorithm>

namespace sema {

types::SymName NameMemo::enter(types::Db& db, std::string_view text, Entry& e) {
  e.id = db.intern_SymName(text);
  e.bytes.fill(0);
  std::copy(text.begin(), text.end(), e.bytes.begin());
  e.length = static_cast<std::uint32_t>(text.size());
  return e.id;
}

}  // namespace sema
