/*
 * Reads a file whole and in binary mode, so line endings arrive as stored; a failed open and a
 * read error end in the same message and an empty result.
 */
#include "probe_io.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace pasprobe {

std::optional<std::string> read_file_bytes(std::string_view path) {
  std::ifstream in{std::string(path), std::ios::binary};
  if (in) {
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.bad()) return bytes;
  }
  std::fprintf(stderr, "pasprobe: cannot read %.*s\n", int(path.size()), path.data());
  return std::nullopt;
}

}  // namespace pasprobe
