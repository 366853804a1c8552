/*
 * Reads project files through the database and offers them to the project reader as a file system.
 * A path is first matched to the one on disk, then checked, and its text is taken from the
 * database's source file record. read_project_text keeps the reason for a failure, while the
 * DatabaseProjectFiles methods reduce it to false or an empty result.
 */
#include "db/project_files.h"

#include <filesystem>
#include <system_error>

#include "db/database.h"
#include "msbuild/file_systems.h"
#include "utils/text_encoding.h"

namespace db {

namespace fs = std::filesystem;

std::string read_failure_text(std::string_view path, std::string_view reason) {
  std::string out = "Failed to read `";
  out += path;
  out += "`: ";
  out += reason;
  return out;
}

utils::Result<std::string> read_project_text(QueryDb& db, std::string_view path) {
  utils::Result<std::string> found = path_on_disk(path);
  if (!found) return utils::Error{read_failure_text(path, found.error().message)};
  std::error_code ec;
  fs::file_status status = fs::status(fs::path(*found), ec);
  // A missing file can come back as a status without an error code, so it is given one here and
  // fails like the others.
  if (!ec && !fs::exists(status)) ec = std::make_error_code(std::errc::no_such_file_or_directory);
  if (ec) return utils::Error{read_failure_text(path, ec.message())};
  if (fs::is_directory(status)) return utils::Error{"Failed to read directory as file: " + std::string(path)};
  // Interned under the path found on disk, not the one asked for.
  const std::string& text = db.SourceFile_text(db.intern_SourceFile(*found));
  if (!utils::text_encoding::is_valid_utf8(text)) return utils::Error{read_failure_text(path, "text is not UTF-8")};
  return text;
}

bool DatabaseProjectFiles::exists(const std::string& path) { return bool(path_on_disk(path)); }

std::string DatabaseProjectFiles::join(const std::string& folder, std::string_view relative) {
  return msbuild::join_host_path(folder, relative);
}

std::optional<std::string> DatabaseProjectFiles::read_text(const std::string& path) {
  utils::Result<std::string> text = read_project_text(db_, path);
  // The reason is dropped here; callers that need it use read_project_text.
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace db
