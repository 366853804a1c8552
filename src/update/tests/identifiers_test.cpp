/*
 * Tests how device and user ids are derived from a machine id, a hardware id and a user name.
 * Firmware tables are assembled in memory by structure, system_information and table, and machine
 * ids come from temporary files, so results do not depend on the computer running the tests.
 * expected_text repeats the hashing steps on its own and shares just base62_text with the code
 * under test, which is why that function is first checked against fixed values.
 */
#include "update/identifiers.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include <gtest/gtest.h>
#include <sodium.h>

namespace update {
namespace {

// One SMBIOS structure: type, formatted area after the 4-byte header, strings.
std::vector<uint8_t> structure(uint8_t type, std::vector<uint8_t> body, std::vector<std::string> strings = {}) {
  // The length byte counts the 4-byte header and the formatted area but not the strings, so a body
  // may hold at most 251 bytes.
  std::vector<uint8_t> out = {type, uint8_t(4 + body.size()), 0x01, 0x00};
  out.insert(out.end(), body.begin(), body.end());
  for (const auto& s : strings) {
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
  }
  // A structure ends with two NULs. With strings, the last one's terminator is the first of the
  // two; without strings, both have to be written here.
  if (strings.empty()) out.push_back(0);
  out.push_back(0);
  return out;
}

// A System Information body: 4 string numbers (serial = 2), then the UUID.
std::vector<uint8_t> system_information(std::vector<uint8_t> uuid, size_t extra = 2) {
  // With the header, these four bytes put the UUID at offset 8 of the structure.
  std::vector<uint8_t> body = {1, 0, 0, 2};
  body.insert(body.end(), uuid.begin(), uuid.end());
  body.resize(body.size() + extra, 0);
  return body;
}

std::vector<uint8_t> table(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Each byte equals its index, so the printed UUID shows which groups are byte-swapped.
std::vector<uint8_t> counting_uuid() {
  std::vector<uint8_t> u(16);
  for (int i = 0; i < 16; ++i) u[i] = uint8_t(i);
  return u;
}

std::string expected_text(std::string_view salt, std::string_view a, std::string_view b) {
  std::string all = std::string(salt) + std::string(a) + std::string(b);
  unsigned char d[32];
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(all.data()), all.size());
  // Clearing the top bit of six big-endian bytes leaves a 47-bit number. Its maximum, 2^47 - 1,
  // still fits in eight base-62 digits.
  uint64_t v = d[0] & 0x7F;
  for (int i = 1; i < 6; ++i) v = (v << 8) | d[i];
  return base62_text(v);
}

std::filesystem::path write_temp(const std::string& name, const std::string& content) {
  auto path = std::filesystem::temp_directory_path() / ("corvane-ids-" + std::to_string(::getpid()) + "-" + name);
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

TEST(Base62, PadsAndUsesTheDigitOrder) {
  struct Case {
    uint64_t value;
    std::string_view text;
  };
  // Digits run 0-9, A-Z, a-z. 123456789 splits into 8, 22, 0, 46 and 33, which are '8', 'M', '0',
  // 'k' and 'X', padded on the left to eight. The last value is the largest an id can hold.
  for (const Case& c : {Case{0, "00000000"}, Case{61, "0000000z"}, Case{62, "00000010"},
                        Case{123456789, "0008M0kX"}, Case{(uint64_t(1) << 47) - 1, "dxlGgaI3"}})
    EXPECT_EQ(base62_text(c.value), c.text) << c.value;
}

TEST(Smbios, HardwareIdFromCraftedTables) {
  std::vector<uint8_t> zeros(16, 0x00), ones(16, 0xFF);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string expected;  // "" with ok = false: fails
    bool ok;
  };
  // A UUID of all 00 or all FF counts as unset and the serial number, string 2, takes its place;
  // if that string is missing the result is empty but still a success. A type-1 structure too
  // short for a UUID is passed over and the walk goes on, whereas type 127 ends it even if a good
  // structure follows.
  const std::vector<Case> cases = {
      {"UUID 00..0F, mixed-endian text", table({structure(1, system_information(counting_uuid()), {"Maker", "SER1"})}),
       "03020100-0504-0706-0809-0A0B0C0D0E0F", true},
      {"all-zero UUID: serial number", table({structure(1, system_information(zeros), {"Maker", "SER-0"})}), "SER-0",
       true},
      {"all-FF UUID: serial number", table({structure(1, system_information(ones), {"Maker", "SER-F"})}), "SER-F",
       true},
      {"short type-1 area skipped",
       table({structure(1, {1, 0, 0, 2, 9, 9, 9, 9}, {"x", "SHORT"}),
              structure(1, system_information(counting_uuid()), {"Maker"})}),
       "03020100-0504-0706-0809-0A0B0C0D0E0F", true},
      {"other types skipped, no strings", table({structure(0, {1, 2, 3}), structure(1, system_information(ones), {})}),
       "", true},
      {"end of table stops the walk",
       table({structure(127, {}), structure(1, system_information(counting_uuid()))}), "", false},
      {"no System Information", table({structure(0, {1, 2}), structure(2, {})}), "", false},
      {"truncated structure", [] {
         auto t = structure(1, system_information(counting_uuid()), {"Maker"});
         // The header still claims 26 bytes, so the structure runs past the end of the table.
         t.resize(20);
         return t;
       }(),
       "", false},
      {"empty table", {}, "", false},
  };
  for (const Case& c : cases) {
    auto id = hardware_id_from_smbios(c.bytes);
    ASSERT_EQ(bool(id), c.ok) << c.what;
    if (c.ok)
      EXPECT_EQ(*id, c.expected) << c.what;
    else
      EXPECT_EQ(id.error().message, "Failed to get BIOS system information") << c.what;
  }
}

// Tables cut at every length and with random bytes stay inside their bounds.
TEST(Smbios, DamagedTablesFailCleanly) {
  auto whole = table({structure(0, {1, 2, 3}, {"BIOS"}), structure(1, system_information(counting_uuid()), {"M"})});
  // Stops one short of the full size: even a table lacking just its final NUL must fail.
  for (size_t n = 0; n < whole.size(); ++n) {
    auto id = hardware_id_from_smbios(std::span(whole.data(), n));
    EXPECT_FALSE(id) << n;
  }
  uint32_t seed = 12345;
  for (int round = 0; round < 500; ++round) {
    std::vector<uint8_t> bytes(size_t(round % 97));
    // A fixed seed makes each run produce the same tables. The top byte is taken because the low
    // bits of such a generator repeat after short periods.
    for (auto& b : bytes) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    // Purely random types would seldom be 1, and the UUID code would hardly be reached.
    if (!bytes.empty()) bytes[0] = uint8_t(round % 3);  // types 0, 1 and 2
    auto id = hardware_id_from_smbios(bytes);
    // Random bytes may happen to form a valid table, so success is allowed and just the error text
    // is checked.
    if (!id) {
      EXPECT_EQ(id.error().message, "Failed to get BIOS system information");
    }
  }
}

TEST(DeviceId, HashesSaltMachineIdAndHardwareId) {
  // The spaces and the line end around the id must be trimmed before it is hashed.
  auto machine_file = write_temp("machine", "  abc  \n");
  auto machine = read_machine_id(machine_file);
  ASSERT_TRUE(machine);
  EXPECT_EQ(*machine, "abc");
  auto hardware = hardware_id_from_smbios(table({structure(1, system_information(counting_uuid()), {"M"})}));
  ASSERT_TRUE(hardware);

  auto id = device_id(DeviceFacts{*machine, *hardware});
  ASSERT_TRUE(id);
  // Salt, machine id and hardware id are joined without separators. A user id made from a device
  // id keeps the same text, prefix included.
  EXPECT_EQ(device_id_text(*id), "S_" + expected_text(device_salt(), "abc", "03020100-0504-0706-0809-0A0B0C0D0E0F"));
  EXPECT_EQ(user_id_text(user_id_from_device(*id)), device_id_text(*id));

  // One missing fact is replaced by a fixed word in the hash, so an id can still be made; the next
  // test shows that missing both is an error.
  auto no_machine = device_id(DeviceFacts{std::nullopt, *hardware});
  ASSERT_TRUE(no_machine);
  EXPECT_EQ(device_id_text(*no_machine),
            "S_" + expected_text(device_salt(), "MISSING_MACHINE_ID", "03020100-0504-0706-0809-0A0B0C0D0E0F"));
  auto no_hardware = device_id(DeviceFacts{"abc", std::nullopt});
  ASSERT_TRUE(no_hardware);
  EXPECT_EQ(device_id_text(*no_hardware), "S_" + expected_text(device_salt(), "abc", "MISSING_HARDWARE_ID"));
  std::filesystem::remove(machine_file);
}

TEST(DeviceId, NeitherFactFailsAndRandomIdsDiffer) {
  auto none = device_id(DeviceFacts{});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "Failed to generate device id.");

  std::set<std::string> texts;
  for (int i = 0; i < 8; ++i) {
    DeviceId random = random_device_id();
    std::string text = device_id_text(random);
    EXPECT_EQ(text.substr(0, 2), "G_");
    EXPECT_EQ(text.size(), 10u);
    EXPECT_EQ(user_id_text(user_id_from_device(random)), text);
    texts.insert(text);
  }
  // Asks just that the ids are not constant, which leaves room for a chance repeat.
  EXPECT_GT(texts.size(), 1u);
}

TEST(DeviceId, UnreadableSourcesAreMissingFacts) {
  // A file holding nothing but white space counts as having no machine id.
  auto empty = write_temp("blank", " \n\t");
  DeviceFacts facts = read_device_facts(DeviceSources{"/nonexistent/machine-id", "/nonexistent/DMI"});
  EXPECT_FALSE(facts.machine_id);
  EXPECT_FALSE(facts.hardware_id);
  EXPECT_FALSE(read_machine_id(empty));
  std::filesystem::remove(empty);
}

TEST(UserId, FoldsAsciiCaseOnly) {
  std::string upper = user_id_text(user_id("UsEr"));
  EXPECT_EQ(upper, user_id_text(user_id("user")));
  EXPECT_EQ(upper, "U_" + expected_text(user_salt(), "user", ""));
  EXPECT_EQ(upper.size(), 10u);
  // The two letters differ in case but lie outside ASCII, so their bytes are hashed unchanged and
  // the ids differ.
  EXPECT_NE(user_id_text(user_id("\xC3\x89")), user_id_text(user_id("\xC3\xA9")));  // É, é
}

}  // namespace
}  // namespace update
