/*
 * Turns machine facts or an identity text into short printable ids. Device facts are read from the
 * machine id file and the SMBIOS table, hashed with a salt by SHA-256 and cut to 6 bytes, of which
 * 47 bits are printed as base62. The top bits of the id bytes record the origin and select the
 * prefix when the text is made, so the functions that build ids and those that print them must
 * agree on these bits.
 */
#include "update/identifiers.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <sodium.h>

#include "update/sodium_ready.h"
#include "utils/ascii.h"
#include "utils/log.h"

namespace update {
namespace {

constexpr std::string_view kBase62 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// Both placeholders are hashed in place of a missing fact, so changing their text changes the ids
// of the devices concerned.
constexpr std::string_view kMissingMachineId = "MISSING_MACHINE_ID";
constexpr std::string_view kMissingHardwareId = "MISSING_HARDWARE_ID";
constexpr std::string_view kNoSystemInformation = "Failed to get BIOS system information";

// 18 bytes each, as 24 base64 characters.
constexpr std::string_view kDeviceSaltText = "Y29ydmFuZS1kZXZpY2Utc2Fs";
constexpr std::string_view kUserSaltText = "Y29ydmFuZS11c2VyLXNhbHQh";

std::string decode_salt(std::string_view text) {
  std::string bytes(text.size(), '\0');
  size_t length = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), nullptr,
                    &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
  bytes.resize(length);
  return bytes;
}

// Reads the six bytes with the highest first and drops the top bit, which marks the origin and is
// not part of the number: 80 00 00 00 01 00 gives 256.
uint64_t value47(const uint8_t* six) {
  uint64_t v = six[0] & 0x7F;
  for (int i = 1; i < 6; ++i) v = (v << 8) | six[i];
  return v;
}

// An empty b adds nothing to the hash, so user ids cover just the salt and one text. Clearing the
// top bit is what makes a derived device id print as "S_".
std::array<uint8_t, 6> hashed_six(std::string_view salt, std::string_view a, std::string_view b = {}) {
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  for (std::string_view part : {salt, a, b})
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(part.data()), part.size());
  std::array<uint8_t, crypto_hash_sha256_BYTES> digest;
  crypto_hash_sha256_final(&state, digest.data());
  std::array<uint8_t, 6> six;
  std::copy_n(digest.begin(), 6, six.begin());
  six[0] &= 0x7F;
  return six;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

void append_hex(std::string& out, uint64_t value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

// The first three fields are stored with the lowest byte first and are turned round for printing:
// 33 22 11 00 becomes "00112233". The last eight bytes are printed in stored order.
std::string uuid_text(const uint8_t* u) {
  auto le = [&](int at, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | u[at + i];
    return v;
  };
  std::string out;
  append_hex(out, le(0, 4), 8);
  out += '-';
  append_hex(out, le(4, 2), 4);
  out += '-';
  append_hex(out, le(6, 2), 4);
  out += '-';
  for (int i = 8; i < 10; ++i) append_hex(out, u[i], 2);
  out += '-';
  for (int i = 10; i < 16; ++i) append_hex(out, u[i], 2);
  return out;
}

}  // namespace

// The static string is decoded on first use and lives until the program ends, so the returned view
// stays valid for callers.
std::string_view device_salt() {
  static const std::string salt = decode_salt(kDeviceSaltText);
  return salt;
}

std::string_view user_salt() {
  static const std::string salt = decode_salt(kUserSaltText);
  return salt;
}

// Fills digits from the right and stops at zero, leaving the "0" padding: 256 is 4 * 62 + 8 and
// gives "00000048". Eight digits suffice for 47 bits because 62^8 is above 2^47; higher digits of
// a larger value would be dropped.
std::string base62_text(uint64_t value) {
  std::string out(8, '0');
  for (size_t i = out.size(); i-- > 0 && value != 0; value /= 62) out[i] = kBase62[value % 62];
  return out;
}

std::string device_id_text(const DeviceId& id) {
  return std::string((id.bytes[0] & 0x80) ? "G_" : "S_") + base62_text(value47(id.bytes.data()));
}

std::string user_id_text(const UserId& id) {
  // Without the 0x80 mark, bytes 2 to 7 are a device id, and the text equals that device's own,
  // prefix included.
  if (id.bytes[0] == 0x80) return "U_" + base62_text(value47(id.bytes.data() + 2));
  DeviceId device;
  std::copy_n(id.bytes.begin() + 2, 6, device.bytes.begin());
  return device_id_text(device);
}

utils::Result<std::string> read_machine_id(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return utils::Error{"cannot open " + file.string()};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return utils::Error{"cannot read " + file.string()};
  size_t begin = 0, end = text.size();
  while (begin < end && is_space(text[begin])) ++begin;
  while (end > begin && is_space(text[end - 1])) --end;
  // A file holding nothing but white space counts as a failure, so it is not hashed as an empty
  // id.
  if (begin == end) return utils::Error{file.string() + " is empty"};
  return text.substr(begin, end - begin);
}

utils::Result<std::string> hardware_id_from_smbios(std::span<const uint8_t> table) {
  size_t at = 0;
  while (at + 4 <= table.size()) {
    const uint8_t type = table[at];
    const size_t length = table[at + 1];
    if (type == 127 || length < 4 || at + length > table.size()) break;
    // The string area follows the formatted area and ends with two NULs.
    size_t strings = at + length, end = strings;
    while (end + 1 < table.size() && !(table[end] == 0 && table[end + 1] == 0)) ++end;
    // A structure whose strings have no closing pair of NULs ends the walk, since the next start
    // cannot be found.
    if (end + 1 >= table.size()) break;
    // The UUID takes bytes 8 to 23, so a shorter structure has no room for one and is passed over.
    if (type == 1 && length >= 24) {
      const uint8_t* uuid = table.data() + at + 8;
      bool zeros = true, ones = true;
      for (int i = 0; i < 16; ++i) {
        zeros = zeros && uuid[i] == 0x00;
        ones = ones && uuid[i] == 0xFF;
      }
      // In SMBIOS, all zeros or all 0xFF stand for a UUID that is not set; many machines could
      // share those values.
      if (!zeros && !ones) return uuid_text(uuid);
      // The serial number: string number table[at + 7], counted from 1; none gives "".
      std::string serial;
      const uint8_t wanted = table[at + 7];
      size_t p = strings;
      // For strings "A" and "BC" and wanted 2, the first round moves p past "A" and its NUL, and
      // the second copies "BC". A number beyond the last string leaves serial empty.
      for (uint8_t n = 1; wanted != 0 && p < end; ++n) {
        size_t q = p;
        while (q < end && table[q] != 0) ++q;
        if (n == wanted) {
          serial.assign(reinterpret_cast<const char*>(table.data() + p), q - p);
          break;
        }
        p = q + 1;
      }
      return serial;
    }
    // Skips both NULs: with at 0, length 27 and the single string "AB", end is 29 and the next
    // structure starts at 31.
    at = end + 2;
  }
  return utils::Error{std::string(kNoSystemInformation)};
}

DeviceFacts read_device_facts(const DeviceSources& sources) {
  DeviceFacts facts;
  if (auto id = read_machine_id(sources.machine_id_file))
    facts.machine_id = std::move(id).value();
  else
    CORVANE_LOG(Warn, kDeviceIdTarget, "Failed to get machine id. {}", id.error().message);

  std::ifstream in(sources.smbios_table, std::ios::binary);
  std::string bytes;
  if (in) bytes.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened does not set badbit, so the check for empty bytes is what catches
  // it.
  auto hardware = in.bad() || bytes.empty()
                      ? utils::Result<std::string>(utils::Error{std::string(kNoSystemInformation)})
                      : hardware_id_from_smbios(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  if (hardware)
    facts.hardware_id = std::move(hardware).value();
  else
    CORVANE_LOG(Warn, kDeviceIdTarget, "Failed to get hardware id. {}", hardware.error().message);
  return facts;
}

utils::Result<DeviceId> device_id(const DeviceFacts& facts) {
  if (!facts.machine_id && !facts.hardware_id) return utils::Error{"Failed to generate device id."};
  DeviceId id;
  id.bytes = hashed_six(device_salt(), facts.machine_id ? *facts.machine_id : kMissingMachineId,
                        facts.hardware_id ? *facts.hardware_id : kMissingHardwareId);
  return id;
}

DeviceId random_device_id() {
  // libsodium has to be initialised before its random generator is used.
  ensure_sodium();
  DeviceId id;
  randombytes_buf(id.bytes.data(), id.bytes.size());
  id.bytes[0] |= 0x80;
  return id;
}

// Case folding comes before hashing, so "Ann" and "ann" share an id.
UserId user_id(std::string_view identity) {
  const std::string folded = utils::ascii::to_lower(identity);
  UserId id;
  id.bytes[0] = 0x80;
  auto six = hashed_six(user_salt(), folded);
  std::copy(six.begin(), six.end(), id.bytes.begin() + 2);
  return id;
}

// The first two bytes stay zero, which is how user_id_text recognises the device kind.
UserId user_id_from_device(const DeviceId& device) {
  UserId id;
  std::copy(device.bytes.begin(), device.bytes.end(), id.bytes.begin() + 2);
  return id;
}

}  // namespace update
