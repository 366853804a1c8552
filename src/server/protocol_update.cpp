/*
 * Reads the update params whose JSON needs checks by hand, and renders the check params for the
 * log. The download reader walks the object's members once, then reports missing ones and decodes
 * the token last. Both readers stop at the first failure, returning false with the reason in
 * `err`.
 */
#include "server/protocol_update.h"

#include <fmt/format.h>

namespace server {

std::string format_diagnostic(const UpdateCheckRequestParams& p) {
  return fmt::format("UpdateCheckRequestParams {{ mode: {}, auto_download: {}, updates_dir: {} }}",
                     p.mode == UpdateCheckMode::Manual ? "Manual" : "Auto", p.auto_download,
                     json::quoted_text(p.updates_dir.text));
}

}  // namespace server

namespace server::json {

bool Codec<UpdateCheckMode>::read(const Json& v, UpdateCheckMode& out, std::string& err) {
  uint8_t n = 0;
  if (!Codec<uint8_t>::read(v, n, err)) return false;
  // Checked before the cast, so the enum only receives one of its two enumerators; 2 is refused
  // with a message naming 0 and 1.
  if (n > 1) return err = invalid_value(std::to_string(n), "0 or 1"), false;
  out = UpdateCheckMode(n);
  return true;
}

bool Codec<UpdateDownloadParams>::read(const Json& v, UpdateDownloadParams& out, std::string& err) {
  if (!v.is_object()) return err = invalid_type(v, expecting()), false;
  // Separate flags are needed because a default UpdateInfo or path looks no different from a
  // member that never came.
  bool have_update = false, have_dir = false;
  const Json* token = nullptr;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (it.key() == "update") {
      if (have_update) return err = duplicate_field("update"), false;
      if (!Codec<UpdateInfo>::read(it.value(), out.update, err)) return false;
      have_update = true;
    } else if (it.key() == "updatesDir") {
      if (have_dir) return err = duplicate_field("updatesDir"), false;
      if (!Codec<FilePath>::read(it.value(), out.updates_dir, err)) return false;
      have_dir = true;
    } else if (it.key() == "workDoneToken") {
      // Only remembered here, so a missing required member is reported ahead of a bad token.
      token = &it.value();
    }
  }
  // With both members missing, as in {}, the error names updatesDir.
  if (!have_dir) return err = missing_field("updatesDir"), false;
  if (!have_update) return err = missing_field("update"), false;
  // Drops a token left from earlier use of `out`; an absent or null token then stays empty.
  out.work_done_token.reset();
  if (token && !token->is_null()) {
    // emplace creates the token that the codec fills, so after a failure the optional is engaged
    // but not meaningful.
    if (!Codec<ProgressToken>::read(*token, out.work_done_token.emplace(), err)) return false;
  }
  return true;
}

}  // namespace server::json
