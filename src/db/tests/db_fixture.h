// Helpers of the database tests: a scratch folder and a log collector.
#pragma once

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "utils/log.h"

namespace db::testing {

// A fresh folder under the temporary directory, removed at the end.
struct ScratchDir {
  std::filesystem::path root;
  explicit ScratchDir(std::string_view name)
      : root(std::filesystem::temp_directory_path() / (std::string(name) + "_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
  }
  ~ScratchDir() { std::filesystem::remove_all(root); }
  std::filesystem::path write(const std::filesystem::path& relative, std::string_view bytes) const {
    std::filesystem::path path = root / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

// "LEVEL target: message" of every event of one target while it lives.
class LogLines final : public utils::log::Sink {
 public:
  explicit LogLines(std::string_view target) : target_(target) { utils::log::set_sink(this, utils::log::Level::Trace); }
  ~LogLines() override { utils::log::set_sink(nullptr, utils::log::Level::Trace); }
  bool enabled(utils::log::Level, std::string_view target) const override { return target == target_; }
  void write(const utils::log::Event& e) override {
    std::lock_guard lock(mutex_);
    lines_.push_back(fmt::format("{} {}: {}", utils::log::level_name(e.level), e.target, e.message));
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // The lines of one level.
  std::vector<std::string> at(std::string_view level) {
    std::vector<std::string> out;
    for (const std::string& l : lines())
      if (l.starts_with(level) && l.size() > level.size() && l[level.size()] == ' ') out.push_back(l);
    return out;
  }

 private:
  std::string target_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace db::testing
