// The update check's request: the client payload, its HMAC-SHA256
// signature and the JSON body sent to "/v1/updates/check".
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace update {

// Members in wire order: name, version, user_id, device_id, timestamp.
struct UpdateCheckRequest {
  std::string name;                    // "" when the client sent none
  std::optional<std::string> version;  // null when absent
  std::string user_id;
  std::string device_id;
  std::string timestamp;
};

struct SignedUpdateCheckRequest {
  UpdateCheckRequest payload;
  std::string signature;  // 44 base64 characters
};

// The fixed members ahead of "client_info", in wire order.
struct UpdateCheckBody {
  std::string app_id;
  std::string channel;  // "stable" or "vantry"
  std::string platform = "win-x64";
  std::string current_version;
  std::string mode;  // "auto" or "manual"
};

// RFC 3339 in UTC with "T" and "Z"; the fraction has 3, 6 or 9 digits, or
// is left out for whole seconds.
std::string format_timestamp(std::chrono::sys_time<std::chrono::nanoseconds> time);

// The compact JSON text of the payload: the bytes that are signed.
std::string payload_text(const UpdateCheckRequest& payload);

// The 32-byte HMAC-SHA256 of `message` under `key`.
std::string hmac_sha256(std::string_view key, std::string_view message);

// Standard base64 with padding.
std::string base64_text(std::string_view bytes);

// Signs the payload text with `key`.
SignedUpdateCheckRequest sign_request(UpdateCheckRequest payload, std::string_view key);

// The compact JSON body: the body's members, then "client_info".
std::string body_text(const UpdateCheckBody& body, const SignedUpdateCheckRequest& client_info);

}  // namespace update
