/*
 * Prints a version as four dotted numbers and reads two to four dotted decimal parts back into
 * one. Parsing splits the whole text first, then checks the count of parts and only then reads
 * them, so a wrong count is reported ahead of a bad digit.
 */
#include "server/version.h"

#include <optional>
#include <vector>

#include <fmt/format.h>

namespace server {

void format_four_part_version(const Version& v, std::string& out) {
  fmt::format_to(std::back_inserter(out), "{}.{}.{}.{}", v.major, v.minor, v.patch, v.build);
}

}  // namespace server

namespace cli {
namespace {

constexpr std::string_view kParseInteger = "Failed to parse integer";
constexpr std::string_view kInvalidFormat = "Invalid version format";

// Decimal digits only: no sign, no blank, no empty part.
std::optional<uint32_t> parse_part(std::string_view part) {
  if (part.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + uint64_t(c - '0');
    // Checked after each digit, so the 64-bit `value` can't wrap, however long the part is.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return uint32_t(value);
}

}  // namespace

utils::Result<server::Version> version_text(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (size_t start = 0;;) {
    size_t dot = text.find('.', start);
    // For "1." the last piece is empty, which parse_part refuses.
    pieces.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (pieces.size() < 2 || pieces.size() > 4) return utils::Error{std::string(kInvalidFormat)};
  uint32_t parts[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::optional<uint32_t> part = parse_part(pieces[i]);
    if (!part) return utils::Error{std::string(kParseInteger)};
    parts[i] = *part;
  }
  return server::Version{parts[0], parts[1], parts[2], parts[3]};
}

}  // namespace cli
