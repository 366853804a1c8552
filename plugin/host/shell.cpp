/*
 * Answers shell requests from memory and logs each one as a line of text before returning. Results
 * come from what a test has set up, except that items are checked against the real file system.
 * Clearing the log leaves icon indices and refusals in place.
 */
#include "host/shell.h"

#include <algorithm>
#include <filesystem>
#include "host/ascii.h"

namespace host {

void Shell::Execute(std::string_view verb, std::string_view target) {
  calls_.push_back("ShellExecute " + std::string(verb) + " " + std::string(target));
}

int Shell::Execute(std::string_view verb, std::string_view target, std::string_view parameters,
                   std::string_view directory) {
  calls_.push_back("ShellExecute " + std::string(verb) + " " + std::string(target) + " [" + std::string(parameters) +
                   "] in '" + std::string(directory) + "'");
  // Targets match exactly, case included, unlike extensions.
  for (const std::string& refused : refused_targets_)
    if (refused == target) return 2;
  return 42;
}

bool Shell::CreateItem(std::string_view path) {
  std::error_code ec;
  // With the error code, a path that cannot be examined counts as missing instead of throwing.
  bool exists = !path.empty() && std::filesystem::exists(std::filesystem::path(path), ec);
  calls_.push_back("ILCreateFromPath " + std::string(path) + (exists ? "" : " -> nil"));
  return exists;
}

void Shell::FreeItem(std::string_view path) { calls_.push_back("ILFree " + std::string(path)); }

bool Shell::OpenFolderAndSelect(std::string_view path) {
  calls_.push_back("SHOpenFolderAndSelectItems " + std::string(path) + (open_folder_ok_ ? "" : " -> failed"));
  return open_folder_ok_;
}

uintptr_t Shell::SystemImageList(bool small) {
  calls_.push_back(small ? "SHGetFileInfo system image list small" : "SHGetFileInfo system image list");
  return small ? 2 : 1;
}

int Shell::SystemIconIndex(std::string_view extension) {
  calls_.push_back("SHGetFileInfo " + std::string(extension));
  std::string key = FoldedText(extension);
  // Checked before allocation, so a refused extension uses up no index.
  if (std::find(refused_.begin(), refused_.end(), key) != refused_.end()) return -1;
  // The size is taken before the insertion: the first extension gets 0, the next 1, and a known
  // one keeps its number.
  auto [it, added] = icons_.try_emplace(key, static_cast<int>(icons_.size()));
  return it->second;
}

void Shell::refuse_extension(std::string extension) { refused_.push_back(FoldedText(extension)); }

Shell& shell() {
  static Shell instance;
  return instance;
}

}  // namespace host
