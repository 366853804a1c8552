// Counting what a fake wrote into its log of lines.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace ambrel::testing {

// How often `line` stands in `lines`, whole.
inline long count_lines(const std::vector<std::string>& lines, const std::string& line) {
  return std::count(lines.begin(), lines.end(), line);
}

}  // namespace ambrel::testing
