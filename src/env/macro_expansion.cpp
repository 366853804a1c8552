#include "env/macro_expansion.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "utils/ascii.h"

namespace env {

namespace {

// A word character in the Unicode sense: alphabetic, a mark, a decimal
// digit, connector punctuation or a joiner.
bool is_word(UChar32 c) {
  if (c < 0x80) {
    return utils::ascii::is_letter(char(c)) || utils::ascii::is_digit(char(c)) || c == '_';
  }
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_hasBinaryProperty(c, UCHAR_JOIN_CONTROL)) {
    return true;
  }
  int32_t mask = U_GET_GC_MASK(c);
  return (mask & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

// The end of the name that starts at `from`, or `from` when none does.
size_t name_end(std::string_view text, size_t from) {
  int32_t i = int32_t(from), n = int32_t(text.size());
  while (i < n) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, n, c);
    if (c < 0 || !(c == '.' || c == '-' || is_word(c))) return size_t(start);
  }
  return size_t(i);
}

}  // namespace

std::string_view expand_macros(std::string_view text, const VariableMap& variables,
                               std::string& storage) {
  size_t copied = 0;  // text[0, copied) is in storage
  bool built = false;
  for (size_t open = text.find("$("); open != std::string_view::npos;
       open = text.find("$(", open + 1)) {
    size_t end = name_end(text, open + 2);
    if (end == open + 2 || end >= text.size() || text[end] != ')') continue;
    if (!built) {
      storage.clear();
      storage.reserve(text.size());
      built = true;
    }
    storage.append(text.substr(copied, open - copied));
    auto it = variables.find(text.substr(open + 2, end - open - 2));
    if (it != variables.end()) storage.append(it->second);
    copied = end + 1;
    open = end;  // matches do not overlap
  }
  if (!built) return text;
  storage.append(text.substr(copied));
  return storage;
}

std::string expand_macros(std::string_view text, const VariableMap& variables) {
  std::string storage;
  return std::string(expand_macros(text, variables, storage));
}

}  // namespace env
