// A scratch project for the server's tests: a program App whose units lie
// next to it, stored as the group's only project of a fresh server.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "db/database.h"
#include "server/server.h"
#include "server/uri_path.h"

namespace server::testing {

struct ScratchProject {
  std::filesystem::path root;
  Server server;
  types::Project project;

  // `units`: file name and text of each unit; the program uses them all.
  explicit ScratchProject(std::string_view name, const std::vector<std::pair<std::string, std::string>>& units)
      : root(std::filesystem::temp_directory_path() / (std::string(name) + "_" + std::to_string(::getpid()))),
        server(config()) {
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    std::string uses;
    for (const auto& [file, text] : units) {
      write(file, text);
      std::string unit = std::filesystem::path(file).stem().string();
      uses += (uses.empty() ? "" : ", ") + unit + " in '" + file + "'";
    }
    std::string program = "program App;\n";
    if (!uses.empty()) program += "uses " + uses + ";\n";
    program += "begin\nend.\n";
    db::Database& db = *server.database;
    types::SourceFile main = db.intern_SourceFile(write("App.dpr", program).native());
    db::BuildConfiguration build{runestr::RuneStr("Debug"), {}, db.EnvOptions().platform};
    project = db.new_Project(db::ProjectData{main, runestr::RuneStr("App"), {build}});
    db.set_ProjectGroup(db::ProjectGroupData{{project}});
  }
  ~ScratchProject() { std::filesystem::remove_all(root); }

  std::filesystem::path write(const std::filesystem::path& relative, std::string_view bytes) const {
    std::filesystem::path path = root / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  Url uri(const std::filesystem::path& relative) const { return *file_uri_from_path((root / relative).native()); }

  static ServerConfig config() {
    ServerConfig config;
    config.trace = std::make_shared<trace::TraceCell>();
    return config;
  }
};

}  // namespace server::testing
