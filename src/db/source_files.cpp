// Source files by path, their disk texts and the disk stamp.
#include <filesystem>
#include <system_error>

#include "db/file_paths.h"
#include "db/ingredients.h"
#include "platform/ansi_code_page.h"
#include "platform/path_services.h"
#include "utils/log.h"
#include "utils/text_encoding.h"

namespace db {

namespace {

constexpr std::string_view kDatabaseTarget = "tessit_db::database";

types::SourceFile create(QueryDb& db, const std::filesystem::path& path) {
  types::SourceFile file = db.intern_SourceFile(path.native());
  CORVANE_LOG(Debug, kDatabaseTarget, "Create SourceFile({}) '{}'", file.value, path.native());
  return file;
}

// The file's metadata (links followed) must be readable.
utils::Result<bool> check_metadata(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::file_status status = std::filesystem::status(path, ec);
  // A missing file can come back as a status without an error code, so one is supplied here;
  // otherwise it would pass as readable.
  if (!ec && !std::filesystem::exists(status)) ec = std::make_error_code(std::errc::no_such_file_or_directory);
  if (ec) return utils::Error{ec.message()};
  return true;
}

}  // namespace

// Gives 0 until the first refresh; refresh_disk starts at 1, so the first refresh already changes
// the answer.
uint64_t QueryDb::disk_stamp() {
  const DiskStampData* stamp = read_singleton(t().DiskStamp);
  return stamp ? stamp->generation : 0;
}

void Database::refresh_disk() {
  auto [tables, runtime] = storage_.get_mut();
  uint64_t next = tables.DiskStamp.is_set() ? tables.DiskStamp.box()->value.generation + 1 : 1;
  tables.DiskStamp.set(runtime, DiskStampData{next});
}

utils::Result<types::SourceFile> QueryDb::source_file_for_path(std::string_view path) {
  // A spelling that is already known is answered without touching the disk.
  if (std::optional<types::SourceFile> known = file_paths_->find(path)) return *known;
  utils::Result<std::filesystem::path> full = platform::full_path_name(path);
  if (!full) return full.error();
  utils::Result<std::filesystem::path> on_disk = platform::long_path_name(*full);
  // When the disk's own spelling cannot be had, the full path is used instead, so a file that does
  // not exist can still get an id. existing_source_file returns an error in that case.
  return create(*this, on_disk ? *on_disk : *full);
}

// Makes the path absolute first and then asks for the spelling the disk uses; a failure of either
// step is returned to the caller.
utils::Result<std::string> path_on_disk(std::string_view path) {
  utils::Result<std::filesystem::path> full = platform::full_path_name(path);
  if (!full) return full.error();
  utils::Result<std::filesystem::path> on_disk = platform::long_path_name(*full);
  if (!on_disk) return on_disk.error();
  return on_disk->native();
}

utils::Result<types::SourceFile> QueryDb::existing_source_file(std::string_view path) {
  if (std::optional<types::SourceFile> known = file_paths_->find(path)) return *known;
  // The disk's spelling exists by construction; its metadata must be readable too.
  utils::Result<std::string> on_disk = path_on_disk(path);
  if (!on_disk) return on_disk.error();
  // The check must precede create(), so that a path whose metadata cannot be read is not interned
  // here.
  if (utils::Result<bool> meta = check_metadata(*on_disk); !meta) return meta.error();
  return create(*this, *on_disk);
}

// A failed read is logged and gives an empty text, which the caller cannot tell from an empty
// file.
std::string QueryDb::read_source_text(types::SourceFile file) {
  const runestr::RuneStr& path = SourceFile_data(file);
  utils::Result<std::string> bytes = platform::read_whole_file(std::filesystem::path(path.view()));
  if (!bytes) {
    CORVANE_LOG(Error, kDatabaseTarget, "Failed to read file `{}` (SourceFile({}))", path.view(), file.value);
    return std::string();
  }
  return utils::text_encoding::decode_source_text(std::move(*bytes), platform::ansi_decoder());
}

}  // namespace db
