#include "server/version.h"

#include <vector>

#include <fmt/format.h>

namespace server {

void format_four_part_version(const Version& v, std::string& out) {
  fmt::format_to(std::back_inserter(out), "{}.{}.{}.{}", v.major, v.minor, v.patch, v.build);
}

}  // namespace server

namespace cli {
namespace {

utils::Result<uint32_t> parse_part(std::string_view part) {
  std::string_view digits = part;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return utils::Error{fmt::format("invalid version number '{}': empty", part)};
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return utils::Error{fmt::format("invalid version number '{}': invalid digit", part)};
    value = value * 10 + uint64_t(c - '0');
    if (value > UINT32_MAX) return utils::Error{fmt::format("invalid version number '{}': too large", part)};
  }
  return uint32_t(value);
}

}  // namespace

utils::Result<server::Version> version_text(std::string_view text) {
  std::vector<uint32_t> parts;
  size_t start = 0;
  while (true) {
    size_t dot = text.find('.', start);
    auto part = parse_part(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (!part) return part.error();
    parts.push_back(*part);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() < 2 || parts.size() > 4)
    return utils::Error{fmt::format("wrong number of parts in version '{}': {}", text, parts.size())};
  parts.resize(4, 0);
  return server::Version{parts[0], parts[1], parts[2], parts[3]};
}

}  // namespace cli
