// Formatting straight into RuneStr: a builder that stays inline while the text
// is short, and format_into / format that render displayable values with fmt.
#pragma once

#include <iterator>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "runestr/rune_str.h"

namespace runestr {

// Collects text: inline up to RuneStr::kInlineCapacity bytes, then on the heap.
class Builder {
 public:
  using value_type = char;
  void push_back(char c);
  void append(std::string_view text);
  std::size_t size() const noexcept { return spilled_ ? heap_.size() : len_; }
  std::string_view view() const noexcept {
    return spilled_ ? std::string_view(heap_) : std::string_view(inline_, len_);
  }
  RuneStr finish() const { return RuneStr(view()); }

 private:
  char inline_[RuneStr::kInlineCapacity];
  std::size_t len_ = 0;
  bool spilled_ = false;
  std::string heap_;
};

namespace detail {
// fmt's error while rendering stops the program.
[[noreturn]] void format_failed();
}  // namespace detail

// Renders fmt's format string into a RuneStr.
template <typename... Args>
RuneStr format(fmt::format_string<Args...> pattern, Args&&... args) {
  Builder out;
  try {
    fmt::format_to(std::back_inserter(out), pattern, std::forward<Args>(args)...);
  } catch (const fmt::format_error&) {
    detail::format_failed();
  }
  return out.finish();
}

// The display form of a value as a RuneStr (any type fmt can format: owned
// strings, RuneStr, string slices, display records with a fmt::formatter).
template <typename T>
RuneStr format_into(const T& value) {
  return format("{}", value);
}
inline RuneStr format_into(const RuneStr& value) { return value; }

}  // namespace runestr
