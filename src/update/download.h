// The installer of an update: fetched under a temporary name into the
// updates folder, checked for size and SHA-256, then moved to its own name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "update/http_client.h"
#include "utils/result.h"

namespace update {

inline constexpr std::string_view kDownloadTarget = "tessit_server::server::update";

// What the download needs of an update.
struct InstallerFacts {
  std::string download_url;
  std::string file_name;
  uint64_t file_size = 0;
  std::string checksum;  // hexadecimal, either case
};

// The download's time limit; the CA file comes from the settings.
HttpOptions download_options(std::string ca_file);

// `folder` joined with `file_name`, or nullopt for a name that could leave
// the folder: empty, ".", "..", absolute, or holding '/', '\', ':' or NUL.
std::optional<std::filesystem::path> installer_path(const std::filesystem::path& folder, std::string_view file_name);

// The installer path with its extension replaced by "~exe".
std::filesystem::path temporary_path(const std::filesystem::path& installer);

// Nothing when the file's size and SHA-256 match `update`.
std::optional<utils::Error> verify_update_file(const std::filesystem::path& path, const InstallerFacts& update);

// Fetches into the temporary path, verifies while streaming and renames.
std::optional<utils::Error> download_update_file(const std::filesystem::path& installer, const InstallerFacts& update,
                                                 const HttpOptions& options);

// The path of a verified installer already in `folder`, or of one fetched
// when `may_download`; nullopt otherwise. Failures are dropped.
std::optional<std::filesystem::path> ensure_update_file(const std::filesystem::path& folder,
                                                        const InstallerFacts& update, bool may_download,
                                                        const HttpOptions& options);

}  // namespace update
