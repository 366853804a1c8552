// Project files as the database sees them: the MSBuild evaluation's file
// access whose texts come from the database's source-file text query, so
// they are decoded, memoised and tracked like every source file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "msbuild/property_map.h"
#include "utils/result.h"

namespace db {

class QueryDb;

// "Failed to read `PATH`: REASON": a failed read names its file.
std::string read_failure_text(std::string_view path, std::string_view reason);

// The whole text of the file at `path` (found as `path_on_disk` finds it,
// interned in the disk's spelling); fails, naming the path, with the
// system's error when the path cannot be queried, "Failed to read directory
// as file: PATH" for a folder and "text is not UTF-8" for such a text.
utils::Result<std::string> read_project_text(QueryDb& db, std::string_view path);

// Holds the database for one evaluation. A path is found in any letter case.
class DatabaseProjectFiles final : public msbuild::ProjectFileSystem {
 public:
  explicit DatabaseProjectFiles(QueryDb& db) : db_(db) {}
  bool exists(const std::string& path) override;
  std::string join(const std::string& folder, std::string_view relative) override;
  std::optional<std::string> read_text(const std::string& path) override;

 private:
  QueryDb& db_;
};

}  // namespace db
