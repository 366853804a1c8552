/*
 * Loads two real registry files, a regedit export and a Wine hive. The first test checks chosen
 * keys and values of the export; the second feeds thousands of damaged copies of both files to
 * registry_fuzz::exercise.
 */
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../../../fuzz/registry/exercise.h"
#include "platform/registry_file.h"
#include "platform/utf16.h"

namespace platform {
namespace {

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const std::string kExport = std::string(CORVANE_FIXTURES_DIR) + "/bds_export.reg";
const std::string kWineUser = std::string(CORVANE_SOURCE_DIR) + "/src/env/tests/fixtures/wine/user.reg";

TEST(RegistryExport, LoadsTheUtf16Fixture) {
  Registry r;
  auto report = load_registry_file(r, kExport);
  ASSERT_TRUE(report) << report.error().message;
  EXPECT_THAT(report->problems, ::testing::ElementsAre());
  // Declared after the registry, so it is destroyed first and closes its handle while the registry
  // still exists.
  OwnedKey key;
  ASSERT_EQ(open_owned_key(r, kHkeyCurrentUser, "Software\\Embarcadero\\BDS\\23.0\\Library\\Win32", &key), kErrorSuccess);
  RegValue value;
  ASSERT_EQ(r.query_value(key.get(), "Browsing Path", &value), kErrorSuccess);
  EXPECT_EQ(value.type, RegType::MultiSz);
  // A MultiSz value holds its strings each with a NUL and one more NUL at the end: 6 + 1 + 1 + 1 +
  // 1 = 10 bytes here.
  EXPECT_EQ(utf16le_to_utf8(value.data), std::string("$(BDS)\0x\0\0", 10));
  ASSERT_EQ(r.query_value(key.get(), "Window State", &value), kErrorSuccess);
  EXPECT_EQ(value.data.size(), 24u);
  OwnedKey machine;
  EXPECT_EQ(open_owned_key(r, kHkeyLocalMachine, "Software\\Wow6432Node\\Embarcadero\\BDS\\23.0", &machine), kErrorSuccess);
}

// Random edits of real files: flipped bytes, cuts, duplicated and dropped
// spans. The loader must come back every time with a registry it can read.
TEST(RegistryMutationSlow, MutatedFixturesNeverCrash) {
  // The fixed seed gives the same edits in every run, so a failing round can be repeated.
  std::mt19937 rng(20261215);
  for (const std::string& path : {kExport, kWineUser}) {
    const std::string original = read_bytes(path);
    // read_bytes returns an empty string for a file it cannot open; without this check the rounds
    // would pass with nothing to edit.
    ASSERT_FALSE(original.empty()) << path;
    registry_fuzz::exercise(original);
    for (int round = 0; round < 4000; ++round) {
      std::string bytes = original;
      const int edits = 1 + int(rng() % 6);
      // A cut at position 0 empties the text, and the remainder by its size below would then
      // divide by zero.
      for (int e = 0; e < edits && !bytes.empty(); ++e) {
        const size_t at = rng() % bytes.size();
        // The span stops at the end of the text: with 100 bytes and at = 95 it is at most 5.
        const size_t span = std::min<size_t>(1 + rng() % 40, bytes.size() - at);
        switch (rng() % 5) {
          case 0: bytes[at] = char(rng()); break;
          case 1: bytes.resize(at); break;
          case 2: bytes.insert(at, bytes.substr(at, span)); break;
          case 3: bytes.erase(at, span); break;
          // Inserts a character that has a meaning in the file syntax. The literal has 12
          // characters, so index 12 picks its terminating NUL.
          case 4: bytes.insert(at, 1, "\\\"[]\n\r=:@-,("[rng() % 13]); break;
        }
      }
      registry_fuzz::exercise(bytes);
    }
  }
}

}  // namespace
}  // namespace platform
