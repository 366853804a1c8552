// Reading back what a test wrote to a file.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace halvik::testing {

// The bytes of the file at `path`; empty when it cannot be read.
inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace halvik::testing
