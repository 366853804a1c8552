/*
 * Gives tests a folder of their own and a way to change an environment variable for a while. Both
 * helpers undo their work when destroyed.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed afterwards.
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace corvane::testing {

class TempFolder {
public:
  TempFolder() {
    // Together with the process id, the counter keeps folders apart within a run and between runs
    // at the same time.
    static std::atomic<int> n{0};
    path_ = std::filesystem::temp_directory_path() /
            ("corvane-features-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    // An ended process with the same id may have left a folder behind.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  static void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // Empty for a missing file.
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

private:
  std::filesystem::path path_;
};

// Sets an environment variable until destroyed, then puts back what it was.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = ::getenv(name);
    had_ = old != nullptr;
    // Copied before setenv, which may invalidate the old pointer.
    old_ = old ? old : "";
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  // Not copied: the caller's string must outlive this object.
  const char* name_;
  std::string old_;
  bool had_ = false;
};

}  // namespace corvane::testing
