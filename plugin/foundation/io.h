#pragma once
// Listing one folder (no recursion) with file masks: "*" any run, "?" one
// character, letter case ignored; several masks separated by ";".
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvik {

enum class TFileEntryKind : uint8_t { Any = 0, Folders = 1, Files = 2 };

// True when the name fits the mask; "*.*" fits every name, as on Windows.
bool MatchesMask(std::string_view name, std::string_view mask);

class TFileNameMatcher {
public:
  explicit TFileNameMatcher(std::vector<std::string> masks) : masks_(std::move(masks)) {}
  // True when any mask fits.
  bool Matches(std::string_view name) const;

private:
  std::vector<std::string> masks_;
};

// Folders whose name starts with "." are skipped; a folder that cannot be
// read yields nothing.
class TDirectoryEnumerator {
public:
  TDirectoryEnumerator(std::string_view folder, std::string_view patterns, TFileEntryKind kind);
  bool MoveNext();
  // The folder with its delimiter plus the entry's name; empty unless enumerating.
  std::string GetCurrent() const;

private:
  bool Accept(const std::filesystem::directory_entry& entry) const;

  std::string folder_;
  std::optional<TFileNameMatcher> matcher_;
  TFileEntryKind kind_;
  std::filesystem::directory_iterator it_;
  std::string current_;
  uint8_t state_ = 0;  // 0 not started, 1 enumerating, 2 finished
};

// The files (not folders) of the folder that fit any of the patterns, in
// the order the system lists them.
std::vector<std::string> EnumerateFiles(std::string_view folder, std::string_view patterns);

}  // namespace halvik
