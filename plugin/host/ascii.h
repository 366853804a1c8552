// ASCII case folding for the names the IDE and Windows compare without regard
// to case (INI keys, registry paths, extensions, command ids, header names).
#pragma once

#include <string>
#include <string_view>

namespace host {

constexpr char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

inline std::string FoldedText(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = FoldAscii(c);
  return out;
}

inline bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

inline bool StartsTextAscii(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

// Negative, zero or positive as `a` sorts before, with or after `b`.
inline int CompareTextAscii(std::string_view a, std::string_view b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return FoldAscii(a[i]) < FoldAscii(b[i]) ? -1 : 1;
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

}  // namespace host
