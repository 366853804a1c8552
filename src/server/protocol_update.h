// Records of the update requests "halvik/update/check" and
// "halvik/update/download" and of their results.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/json_record.h"
#include "server/protocol_lsp.h"
#include "server/url.h"

namespace server {

// Travels as a JSON number.
enum class UpdateCheckMode : uint8_t { Auto = 0, Manual = 1 };

struct UpdateCheckRequestParams {
  UpdateCheckMode mode = UpdateCheckMode::Auto;
  bool auto_download = false;
  // A file path, not a URI, in contrast to the Url members of the update records.
  json::FilePath updates_dir;
};

// Travels both ways: the check response offers it, and the client hands it back inside the
// download params. Its mapping therefore has to read what it writes.
struct UpdateInfo {
  std::string version;
  // Held as text; neither this record nor its mapping parses it as a date.
  std::string release_date;
  std::optional<MarkupContent> release_notes;
  std::optional<Url> release_notes_url;
  Url download_url;
  std::string file_name;
  // 64 bits wide, so files of 4 GiB and more keep their exact size.
  uint64_t file_size = 0;
  std::string checksum;
};

// The minor and major updates are independent optionals: either, both or neither may be set, and
// neither means that no update is offered.
struct UpdateCheckResponse {
  std::string app_name;
  std::string current_version;
  std::optional<UpdateInfo> minor_update;
  std::optional<UpdateInfo> major_update;
  std::optional<json::FilePath> release_notes_html_path;
  // Optional here because a check can end without an installer on disk, while the download
  // response requires the path.
  std::optional<json::FilePath> verified_installer_path;
};

// Has no json_record overload; the Codec at the end of the header reads it member by member.
struct UpdateDownloadParams {
  UpdateInfo update;
  json::FilePath updates_dir;
  std::optional<ProgressToken> work_done_token;
};

// The path is not optional, so a failed download cannot be expressed in this record; the handler's
// RequestResult carries a Failure instead.
struct UpdateDownloadResponse {
  json::FilePath verified_installer_path;
};

// The log form: UpdateCheckRequestParams { mode: Manual, auto_download: true, updates_dir: "..." }.
std::string format_diagnostic(const UpdateCheckRequestParams& params);

constexpr auto json_record(const UpdateCheckRequestParams*) {
  using R = UpdateCheckRequestParams;
  return json::record("struct UpdateCheckRequestParams", json::field("mode", &R::mode),
                      json::field("autoDownload", &R::auto_download), json::field("updatesDir", &R::updates_dir));
}
// Both optional members are marked null_when_absent, which asks for an explicit null in place of a
// left-out member. The optional members of UpdateCheckResponse are marked likewise, so a new one
// should follow suit if clients are to see one form.
constexpr auto json_record(const UpdateInfo*) {
  using R = UpdateInfo;
  return json::record("struct UpdateInfo", json::field("version", &R::version),
                      json::field("releaseDate", &R::release_date),
                      json::field("releaseNotes", &R::release_notes).null_when_absent(),
                      json::field("releaseNotesUrl", &R::release_notes_url).null_when_absent(),
                      json::field("downloadUrl", &R::download_url), json::field("fileName", &R::file_name),
                      json::field("fileSize", &R::file_size), json::field("checksum", &R::checksum));
}
constexpr auto json_record(const UpdateCheckResponse*) {
  using R = UpdateCheckResponse;
  return json::record("struct UpdateCheckResponse", json::field("appName", &R::app_name),
                      json::field("currentVersion", &R::current_version),
                      json::field("minorUpdate", &R::minor_update).null_when_absent(),
                      json::field("majorUpdate", &R::major_update).null_when_absent(),
                      json::field("releaseNotesHtmlPath", &R::release_notes_html_path).null_when_absent(),
                      json::field("verifiedInstallerPath", &R::verified_installer_path).null_when_absent());
}
constexpr auto json_record(const UpdateDownloadResponse*) {
  return json::record("struct UpdateDownloadResponse",
                      json::field("verifiedInstallerPath", &UpdateDownloadResponse::verified_installer_path));
}

}  // namespace server

namespace server::json {

// 0 and 1; any other 8-bit number names the two accepted values.
template <>
struct Codec<UpdateCheckMode> {
  // Names the wire type rather than the enum, since the value is first read as an 8-bit number.
  static std::string_view expecting() { return "u8"; }
  // Leaves `out` as it was when the number is refused.
  static bool read(const Json& v, UpdateCheckMode& out, std::string& err);
  static bool write(UpdateCheckMode v, Json& out, std::string&) {
    // The cast sends the enumerator's own value, Manual as 1, so renumbering the enum would change
    // the protocol.
    out = uint8_t(v);
    return true;
  }
};

// Read from an object only; members other than "update" and "updatesDir"
// belong to the work-done progress part, which takes "workDoneToken".
template <>
struct Codec<UpdateDownloadParams> {
  // There is a read but no write, as this record only arrives from the client.
  static std::string_view expecting() { return "struct UpdateDownloadParams"; }
  // Both `update` and `updatesDir` are required, while an absent or null token gives nullopt.
  // After a failure `out` may be partly filled and should not be used.
  static bool read(const Json& v, UpdateDownloadParams& out, std::string& err);
};

}  // namespace server::json
