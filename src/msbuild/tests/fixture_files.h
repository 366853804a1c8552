// Reads the on-disk fixtures of the msbuild tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "msbuild/file_systems.h"

namespace msbuild::testing {

// CORVANE_FIXTURES_DIR is a string macro that the build has to define.
inline std::string fixture_path(const std::string& relative) {
  return std::string(CORVANE_FIXTURES_DIR) + "/" + relative;
}

inline std::string read_fixture(const std::string& relative) {
  // Binary mode keeps line endings and byte order marks as they are on disk.
  std::ifstream in(fixture_path(relative), std::ios::binary);
  // Not fatal: a missing fixture fails the test but returns empty text.
  EXPECT_TRUE(in) << "missing fixture " << relative;
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

// Every file below fixtures/<folder>, mounted under `mount` in memory.
inline void mount_fixtures(MemoryFileSystem& files, const std::string& folder,
                           const std::string& mount) {
  std::filesystem::path root = fixture_path(folder);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // Folders need no entry of their own, as MemoryFileSystem derives them from its files.
    if (!entry.is_regular_file()) continue;
    // The generic form has forward slashes on every platform, as the mounted paths need.
    std::string relative = std::filesystem::relative(entry.path(), root).generic_string();
    files.add(mount + "/" + relative, read_fixture(folder + "/" + relative));
  }
}

}  // namespace msbuild::testing
