// The device and user identifiers of an update check: short hashed texts
// ("S_", "G_", "U_" and 8 base62 digits) that name neither the machine nor
// the user. Nothing is stored; every check computes them anew.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "utils/result.h"

namespace update {

inline constexpr std::string_view kDeviceIdTarget = "update::device_id";

// Top bit of the first byte: 0 derived from the machine, 1 random.
struct DeviceId {
  std::array<uint8_t, 6> bytes{};
};

// 0x80 0x00 + 6 hashed bytes, or 0x00 0x00 + the DeviceId's 6 bytes.
struct UserId {
  std::array<uint8_t, 8> bytes{};
};

// The two facts a device is known by; nullopt: could not be read.
struct DeviceFacts {
  std::optional<std::string> machine_id;
  std::optional<std::string> hardware_id;
};

// Where the facts are read from.
struct DeviceSources {
  std::filesystem::path machine_id_file = "/etc/machine-id";
  std::filesystem::path smbios_table = "/sys/firmware/dmi/tables/DMI";
};

// `value` (below 2^47) in base62 digits 0-9A-Za-z, left-padded with "0" to 8.
std::string base62_text(uint64_t value);

std::string device_id_text(const DeviceId& id);
std::string user_id_text(const UserId& id);

// The machine id file's text with white space trimmed at both ends.
utils::Result<std::string> read_machine_id(const std::filesystem::path& file);

// The hardware id from a raw SMBIOS structure table: the UUID of the first
// System Information structure that carries one, else its serial number.
utils::Result<std::string> hardware_id_from_smbios(std::span<const uint8_t> table);

// Reads both facts; each one missing is logged at warn level.
DeviceFacts read_device_facts(const DeviceSources& sources);

// SHA-256 of the device salt, the machine id (or its placeholder) and the
// hardware id (or its placeholder); fails when both facts are missing.
utils::Result<DeviceId> device_id(const DeviceFacts& facts);

// 6 random bytes with the top bit set.
DeviceId random_device_id();

// The hashed kind from an identity text (ASCII case folded).
UserId user_id(std::string_view identity);
// The device kind.
UserId user_id_from_device(const DeviceId& device);

// The salts' bytes.
std::string_view device_salt();
std::string_view user_salt();

}  // namespace update
