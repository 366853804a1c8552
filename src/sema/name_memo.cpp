#include "sema/name_memo.h"

namespace sema {

types::SymName NameMemo::enter(types::Db& db, std::string_view text, Entry& e) {
  e.id = db.intern_SymName(text);
  e.text.assign(text);
  return e.id;
}

}  // namespace sema
