/*
 * Appended text gathers in a buffer inside the builder until a piece no longer fits; from then on
 * everything lives in the heap string.
 */
#include "runestr/format.h"

#include <cstring>

#include "utils/panic.h"

namespace runestr {

void Builder::push_back(char c) {
  if (!spilled_ && len_ < RuneStr::kInlineCapacity) {
    inline_[len_++] = c;
    return;
  }
  append(std::string_view(&c, 1));
}

void Builder::append(std::string_view text) {
  if (!spilled_) {
    if (len_ + text.size() <= RuneStr::kInlineCapacity) {
      if (!text.empty()) std::memcpy(inline_ + len_, text.data(), text.size());
      len_ += text.size();
      return;
    }
    // Doubling leaves room for later pieces: 20 held bytes plus 5 more reserve 50.
    heap_.reserve(2 * (len_ + text.size()));
    heap_.assign(inline_, len_);
    spilled_ = true;
  }
  heap_.append(text);
}

void detail::format_failed() {
  utils::panic("a formatting trait implementation returned an error");
}

}  // namespace runestr
