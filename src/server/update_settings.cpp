/*
 * Replaces the built-in defaults with whatever values the lookup finds.
 */
#include "server/update_settings.h"

#include "update/signed_update.h"

namespace server {

utils::Result<UpdateSettings> read_update_settings(const EnvLookup& lookup) {
  UpdateSettings settings;
  if (auto url = lookup(kUpdateUrlVariable)) settings.service_url = std::move(*url);
  if (auto ca = lookup(kUpdateCaFileVariable)) settings.ca_file = std::move(*ca);
  if (auto key = lookup(kVerifyingKeyVariable)) {
    // Decoded here only to test it, so a bad key fails at once; the text is what gets stored.
    if (auto decoded = update::decode_verifying_key(*key); !decoded) return decoded.error();
    settings.verifying_key = std::move(*key);
  }
  return settings;
}

}  // namespace server
