// Two ProjectFileSystem implementations: the host disk (the probe and tools),
// where a file named in any letter case is found as on Windows, and an
// in-memory tree (tests, fuzzing, benchmarks). Both take project paths the
// Windows way: '\' in a relative text is a separator.
#pragma once

#include <map>
#include <string>

#include "msbuild/property_map.h"

namespace msbuild {

// The folder joined with the text ('\' turned into '/'), lexically normalised;
// an absolute text (leading separator or drive) replaces the folder and an
// empty one names the folder itself.
std::string join_host_path(std::string_view folder, std::string_view relative);

class DiskFileSystem final : public ProjectFileSystem {
 public:
  bool exists(const std::string& path) override;
  std::string join(const std::string& folder, std::string_view relative) override;
  std::optional<std::string> read_text(const std::string& path) override;
};

// Files by their normalised path; a folder exists when a file lies below it.
class MemoryFileSystem final : public ProjectFileSystem {
 public:
  void add(const std::string& path, std::string text);

  bool exists(const std::string& path) override;
  std::string join(const std::string& folder, std::string_view relative) override;
  std::optional<std::string> read_text(const std::string& path) override;

  int reads = 0;   // read_text calls, for tests that count file access
  int probes = 0;  // exists calls

 private:
  std::map<std::string, std::string> files_;
};

}  // namespace msbuild
