#include "sema/name_memo.h"

namespace sema {

// The entry now keeps `text`: ids of the text it kept before are dropped.
void NameMemo::keep_text(Entry& e, std::string_view text) {
  if (e.text.equals(text)) return;
  e.text.assign(text);
  e.spelling = {};
  e.name = {};
}

types::SymSpelling NameMemo::enter_spelling(types::Db& db, std::string_view text, Entry& e) {
  keep_text(e, text);
  return e.spelling = db.intern_SymSpelling(text);
}

types::SymName NameMemo::enter_name(types::Db& db, std::string_view text, Entry& e) {
  keep_text(e, text);
  return e.name = db.intern_SymName(text);
}

}  // namespace sema
