// An update offered by the update service and its Ed25519 signature: the
// canonical message the service signs, rebuilt from the values read, and
// the check against the verifying key.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.h"

namespace update {

// The signed members as read, in the forms the signature covers.
struct UpdateFacts {
  std::string app_id;
  std::string version;       // four-part text
  std::string release_date;  // YYYY-MM-DD
  std::optional<std::string> release_notes;
  std::optional<std::string> release_notes_url;  // serialised URL
  // Outer: "compatibility" present; inner: its "delphi" set present.
  std::optional<std::optional<std::vector<std::string>>> compatibility;
  std::optional<bool> mandatory;
  std::string platform;      // "win-x64" or "win-arm64"
  std::string download_url;  // serialised URL
  std::string file_name;
  uint64_t file_size = 0;
  std::array<uint8_t, 32> checksum{};
};

struct VerifyingKey {
  std::array<uint8_t, 32> bytes{};
};

// 32 bytes as 64 lower-case hexadecimal digits.
std::string hex_text(const std::array<uint8_t, 32>& bytes);

// Decodes hexadecimal digits of either case; fails on an odd count or a
// character that is not a digit.
utils::Result<std::vector<uint8_t>> decode_hex(std::string_view text);

// The compact JSON text the signature covers.
std::string signed_message(const UpdateFacts& update);

// A 32-byte Ed25519 public key from standard padded base64.
utils::Result<VerifyingKey> decode_verifying_key(std::string_view base64);

// Nothing on success: the signature (88 base64 characters, canonical
// padding) verifies over `signed_message(update)`.
std::optional<utils::Error> verify_signed_update(std::string_view signature, const UpdateFacts& update,
                                                 const VerifyingKey& key);

}  // namespace update
