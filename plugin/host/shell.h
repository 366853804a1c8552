#pragma once
// The Windows shell's stand-in: every call is recorded, in order, so tests
// assert what the shell would have been asked. Shell items exist for paths
// that exist; the system image list hands out one icon index per file
// extension (ignoring case), allocated on first request.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class Shell {
public:
  // ShellExecute with a verb on a file, folder or address.
  void Execute(std::string_view verb, std::string_view target);
  // The same with parameters and a working folder; ShellExecute's result:
  // above 32 on success, 2 (file not found) for a refused target.
  int Execute(std::string_view verb, std::string_view target, std::string_view parameters,
              std::string_view directory);
  void refuse_target(std::string target) { refused_targets_.push_back(std::move(target)); }
  // ILCreateFromPath: false (a nil item) when the path does not exist.
  bool CreateItem(std::string_view path);
  void FreeItem(std::string_view path);
  // SHOpenFolderAndSelectItems; succeeds unless told otherwise.
  bool OpenFolderAndSelect(std::string_view path);
  void set_open_folder_result(bool ok) { open_folder_ok_ = ok; }

  // The system image list's handle for large or small icons (never 0).
  uintptr_t SystemImageList(bool small);
  // SHGetFileInfo for a file with the extension: its system icon index, or
  // -1 when the extension is refused.
  int SystemIconIndex(std::string_view extension);
  void refuse_extension(std::string extension);

  const std::vector<std::string>& calls() const { return calls_; }
  void clear() { calls_.clear(); }

private:
  std::vector<std::string> calls_;
  bool open_folder_ok_ = true;
  std::map<std::string, int> icons_;  // folded extension -> index
  std::vector<std::string> refused_;  // folded
  std::vector<std::string> refused_targets_;
};

// The process's shell.
Shell& shell();

}  // namespace host
