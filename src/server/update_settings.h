// Where update checks and downloads go and which keys they use: settings
// from the environment, each defaulting to the built-in value.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "update/identifiers.h"
#include "utils/result.h"

namespace server {

// The update service's base address; requests go to "/v1/updates/check" below it.
inline constexpr std::string_view kUpdateUrlVariable = "CORVANE_UPDATE_URL";
// A PEM file of the authorities trusted for the service and the downloads.
inline constexpr std::string_view kUpdateCaFileVariable = "CORVANE_UPDATE_CA_FILE";
// The Ed25519 public key that the service's updates are signed for (base64).
inline constexpr std::string_view kVerifyingKeyVariable = "CORVANE_UPDATE_VERIFYING_KEY";

inline constexpr std::string_view kDefaultUpdateUrl = "https://updates.corvane.dev";
inline constexpr std::string_view kDefaultVerifyingKey = "WBwhWETIVKriEmdpTqcf2jIlwuOHvy7ReYVxGfHOSHc=";

struct UpdateSettings {
  std::string service_url{kDefaultUpdateUrl};
  std::string ca_file;  // empty: the system's authorities
  std::string verifying_key{kDefaultVerifyingKey};
  update::DeviceSources device;
};

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The settings from `lookup`; a verifying key that does not decode fails.
utils::Result<UpdateSettings> read_update_settings(const EnvLookup& lookup);

}  // namespace server
