// The resolved cross-references of one documentation comment, keyed by
// documentation id, as the preparation writes them and the Markdown
// rendering reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace xmldoc {

// LSP positions and ranges (zero-based line and character).
struct DocPosition {
  std::uint32_t line = 0;
  std::uint32_t character = 0;
  friend bool operator==(const DocPosition&, const DocPosition&) = default;
};
struct DocRange {
  DocPosition start;
  DocPosition end;
  friend bool operator==(const DocRange&, const DocRange&) = default;
};
struct DocLocationLink {
  std::optional<DocRange> origin_selection_range;
  std::string target_uri;
  DocRange target_range;
  DocRange target_selection_range;
  friend bool operator==(const DocLocationLink&, const DocLocationLink&) = default;
};

struct ResolvedCref {
  std::string cref;  // normalised
  std::string documentation_id;
  std::string full_name;
  std::optional<DocLocationLink> location;
  friend bool operator==(const ResolvedCref&, const ResolvedCref&) = default;
};

using CrefLinks = std::unordered_map<std::string, ResolvedCref>;

// "|" becomes ".", "{" and "}" become "<" and ">".
std::string normalize_cref(std::string_view text);

}  // namespace xmldoc
