/*
 * Serves the two update requests: one asks the update service for newer versions, the other
 * fetches an installer for a record the client sends. A check posts a signed request, decodes the
 * answer, verifies each update's signature, drops updates that do not suit this server, and only
 * then touches the updates folder. Downloads are returned as deferred closures that own what they
 * need and receive a stop flag when run; the rest, including the service request, happens inside
 * the handler. The decoded verifying key is kept on the server between checks.
 */
#include "server/update_handlers.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <system_error>

#include "server/server.h"
#include "server/update_answer.h"
#include "update/download.h"
#include "update/http_client.h"
#include "update/identifiers.h"
#include "update/release_notes.h"
#include "update/request.h"
#include "utils/log.h"
#include "utils/panic.h"

namespace server {
namespace {

// Bounds the request to the service only; installer downloads take their options from
// `update::download_options`.
constexpr std::chrono::seconds kCheckTimeLimit{5};

Failure check_failure(std::string text) {
  CORVANE_LOG_FIELDS(Error, kUpdateTarget, "Failed to check for updates.", {utils::log::field("e", text)});
  return Failure(std::move(text));
}

// Trailing slashes are removed so that a base ending in "/api", "/api/" or "/api//" gives the same
// address.
std::string service_address(std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base) + std::string(kUpdateCheckPath);
}

// Writes the page, or the bare text when the update has no notes; a failure is logged.
void write_release_notes(const std::filesystem::path& path, const std::optional<std::string>& notes) {
  auto page = update::render_release_notes_page(notes);
  // The view points into `page`, which therefore has to live until the write is done.
  std::string_view content = page ? std::string_view(*page) : update::kNoReleaseNotes;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  bool ok = file != nullptr && std::fwrite(content.data(), 1, content.size(), file) == content.size();
  // Saved at once because `fclose` may change `errno`. Buffered bytes may be written only on
  // closing, so a failed close counts as a failed write, but it does not replace an earlier error.
  int error = errno;
  if (file != nullptr && std::fclose(file) != 0 && ok) ok = false, error = errno;
  if (!ok)
    CORVANE_LOG_FIELDS(Error, kUpdateTarget, "Failed to write release notes to `" + path.string() + "`.",
                       {utils::log::field("e", std::error_code(error, std::generic_category()).message())});
}

std::string version_text(const Version& version) {
  std::string text;
  format_four_part_version(version, text);
  return text;
}

// Drops the update in `slot` when it is none for this server, with a log line.
void drop_unless_an_update(std::optional<SignedUpdate>& slot, std::string_view which, const ServerConfig& config) {
  if (!slot) return;
  if (auto reason = not_an_update(*slot, config)) {
    CORVANE_LOG(Warn, kUpdateTarget, "Ignored the {} update {}: {}", which, version_text(slot->version), *reason);
    slot.reset();
  }
}

}  // namespace

std::optional<std::string> not_an_update(const SignedUpdate& update, const ServerConfig& config) {
  if (update.app_id != config.app_id) return "it is for the product `" + update.app_id + "`";
  if (update.platform != kServerPlatform)
    return "it is for the platform " + std::string(json::wire_text(update.platform));
  if (update.version <= config.version) return "it is not newer than " + version_text(config.version);
  return std::nullopt;
}

const update::VerifyingKey& update_verifying_key_init(Server& server) {
  // Decoded on first use and reused afterwards. The returned reference points into `server`, so it
  // must not be kept beyond that member's life. A key that does not decode panics, as no answer
  // from the service could then be verified.
  if (!server.update_verifying_key) {
    auto key = update::decode_verifying_key(server.config.update.verifying_key);
    if (!key) utils::panic("the built-in update verifying key does not decode");
    server.update_verifying_key = *key;
  }
  return *server.update_verifying_key;
}

DeferrableResult<UpdateCheckResponse> handle_update_check(Server& server, UpdateCheckRequestParams params) {
  CORVANE_LOG(Debug, kUpdateTarget, "Check for updates {}", format_diagnostic(params));
  const ServerConfig& config = server.config;
  update::HttpOptions http;
  http.time_limit = kCheckTimeLimit;
  http.ca_file = config.update.ca_file;
  const std::string current_version = version_text(config.version);

  update::UpdateCheckRequest payload;
  if (server.client_info) {
    payload.name = server.client_info->name;
    payload.version = server.client_info->version;
  }
  auto device = update::device_id(update::read_device_facts(config.update.device));
  // When no id can be derived from the device, a random one stands in. It is not stored here, so
  // the next check draws another; the user id follows from whichever id was used.
  const update::DeviceId device_id = device ? *device : update::random_device_id();
  payload.device_id = update::device_id_text(device_id);
  payload.user_id = update::user_id_text(update::user_id_from_device(device_id));
  payload.timestamp = update::format_timestamp(std::chrono::system_clock::now());
  // The payload must be complete by now: it is moved away here, and a field set afterwards would
  // not be part of what was signed.
  auto signed_payload = update::sign_request(std::move(payload), config.update_signing_key);

  update::UpdateCheckBody body;
  body.app_id = config.app_id;
  body.channel = config.channel == UpdateChannel::Vantry ? "vantry" : "stable";
  body.platform = std::string(json::wire_text(kServerPlatform));
  body.current_version = current_version;
  body.mode = params.mode == UpdateCheckMode::Manual ? "manual" : "auto";

  auto answer = update::http_post_json(service_address(config.update.service_url),
                                       update::body_text(body, signed_payload), http);
  if (!answer) {
    const auto& failure = answer.error();
    // A setup failure is returned without the error log line that `check_failure` writes for the
    // other kinds.
    switch (failure.kind) {
      case update::HttpFailureKind::Setup: return Failure(failure.description);
      case update::HttpFailureKind::TimedOut:
        return check_failure("Update check timed out after " + std::to_string(kCheckTimeLimit.count()) + " seconds");
      case update::HttpFailureKind::Connect: return check_failure("Failed to connect to update server");
      case update::HttpFailureKind::NotHttps:
      case update::HttpFailureKind::Stopped:
      case update::HttpFailureKind::Other: return check_failure("Failed to check for updates: " + failure.description);
    }
  }
  // Any 2xx status goes on to decoding; for the others the body is ignored and only the status is
  // reported.
  if (answer->status < 200 || answer->status > 299) {
    std::string status = update::status_text(answer->status);
    CORVANE_LOG(Debug, kUpdateTarget, "Server response status: {}", status);
    return Failure("Update check failed with status: " + status);
  }
  auto response = read_update_response(answer->body);
  if (!response)
    return Failure("Failed to parse update response: error decoding response body: " + response.error().message);

  const update::VerifyingKey& key = update_verifying_key_init(server);
  // The minor update first; the first failure ends the check before anything is written.
  for (auto [slot, text] : {std::pair{&response->minor_update, "Failed to verify minor update signature"},
                              std::pair{&response->major_update, "Failed to verify major update signature"}}) {
    // `slot` points to an optional, so `*slot` tests whether the update is there and `**slot` is
    // the update itself.
    if (!*slot) continue;
    if (auto failed = update::verify_signed_update((*slot)->signature, update_facts(**slot), key))
      return Failure(text, Failure(failed->message));
  }
  // Signed is not enough: an older version, or one for another product or
  // platform, would replace this server with something else.
  drop_unless_an_update(response->minor_update, "minor", config);
  drop_unless_an_update(response->major_update, "major", config);

  const std::filesystem::path folder(params.updates_dir.text);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // A folder that cannot be made does not fail the check: the client still learns of the updates,
  // but gets no release notes page or installer path.
  const bool have_folder = !ec && std::filesystem::is_directory(folder, ec);

  UpdateCheckResponse result;
  result.app_name = config.product_name + (config.channel == UpdateChannel::Vantry ? " - Vantry" : "");
  result.current_version = current_version;
  if (response->minor_update) result.minor_update = update_info(*response->minor_update);
  if (response->major_update) result.major_update = update_info(*response->major_update);

  // The minor update wins when both remain: the page and the installer are then the minor one's,
  // although the answer lists both.
  const SignedUpdate* chosen = response->minor_update ? &*response->minor_update
                               : response->major_update ? &*response->major_update
                                                        : nullptr;
  if (!have_folder || !chosen) return result;
  const std::filesystem::path page = folder / update::kReleaseNotesFileName;
  write_release_notes(page, chosen->release_notes);
  result.release_notes_html_path = json::FilePath{page.string()};

  // This has to follow the same preference as `chosen`, or the page and the installer would belong
  // to different updates. `chosen` is not null here, so the record picked is present.
  const UpdateInfo& info = response->minor_update ? *result.minor_update : *result.major_update;
  const update::InstallerFacts facts = installer_facts(info);
  update::HttpOptions download = update::download_options(config.update.ca_file);
  // When this call yields a path, the answer goes out at once in either mode and no work is
  // deferred.
  if (auto present = update::ensure_update_file(folder, facts, false, download)) {
    result.verified_installer_path = json::FilePath{present->string()};
    return result;
  }
  // Only an automatic check that allows downloading goes further; otherwise the client gets the
  // update's details and can send a download request itself.
  if (params.mode != UpdateCheckMode::Auto || !params.auto_download) return result;
  // The answer waits for the download; the loop does not.
  return AnswerLater<UpdateCheckResponse>{
      [result = std::move(result), folder, facts, download](const std::atomic<bool>& stop) mutable
      -> RequestResult<UpdateCheckResponse> {
        // The flag is known only when the closure runs, so its address is filled in here, on the
        // closure's own copy of the options.
        download.stop = &stop;
        // A download that fails is not an error for the check: the result goes out without an
        // installer path. Moving `result` out afterwards means the closure can give its answer
        // only once.
        if (auto installer = update::ensure_update_file(folder, facts, true, download))
          result.verified_installer_path = json::FilePath{installer->string()};
        return std::move(result);
      }};
}

DeferrableResult<UpdateDownloadResponse> handle_update_download(Server& server, UpdateDownloadParams params) {
  const std::filesystem::path folder(params.updates_dir.text);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Unlike in the check, the folder is indispensable here, so failing to create it fails the
  // request.
  if (ec)
    return Failure("Failed to create updates directory `" + folder.string() + "`", Failure(ec.message()));
  const update::InstallerFacts facts = installer_facts(params.update);
  auto installer = update::installer_path(folder, facts.file_name);
  if (!installer) return Failure("Failed to save update file");
  // `verify_update_file` returns a value when the file does not match, so the negation means a
  // matching installer is already there and can be answered without deferring.
  if (!update::verify_update_file(*installer, facts)) return UpdateDownloadResponse{json::FilePath{installer->string()}};
  // The closure captures its own path, facts and options, so it does not use `server` or `params`
  // after this handler has returned.
  return AnswerLater<UpdateDownloadResponse>{
      [installer = *installer, facts, download = update::download_options(server.config.update.ca_file)](
          const std::atomic<bool>& stop) mutable -> RequestResult<UpdateDownloadResponse> {
        // A download queued before this one may have fetched the same installer.
        if (update::verify_update_file(installer, facts)) {
          download.stop = &stop;
          // A value here is the failure; without one, control falls through to the answer with the
          // installer's path.
          if (auto failed = update::download_update_file(installer, facts, download)) {
            CORVANE_LOG(Debug, kUpdateTarget, "{}", failed->message);
            return Failure(failed->message);
          }
        }
        return UpdateDownloadResponse{json::FilePath{installer.string()}};
      }};
}

}  // namespace server
