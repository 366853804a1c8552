/*
 * Tests how installers are named, verified and fetched, without needing a server. The fixture
 * writes a small file and returns facts that match it; the tests then alter copies of those facts
 * one member at a time and look at the error text or at what is left on disk. Addresses point at a
 * loopback port that refuses connections or use a scheme that is turned down, so an attempted
 * fetch fails.
 */
#include "update/download.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sodium.h>

#include "update/signed_update.h"

namespace update {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder named after the process and the test, so that parallel runs do not
// share files.
class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("corvane-download-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id may have left behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes `content` as `name` and describes it.
  InstallerFacts installer(const std::string& name, const std::string& content) {
    // The unnamed stream is destroyed at the end of the statement, which closes the file before a
    // test reads it. Binary mode keeps the size on disk equal to content.size().
    std::ofstream(dir_ / name, std::ios::binary) << content;
    std::array<uint8_t, 32> digest;
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(content.data()), content.size());
    return InstallerFacts{"https://127.0.0.1:1/never", name, content.size(), hex_text(digest)};
  }

  fs::path dir_;
};

TEST(InstallerPath, RefusesNamesThatLeaveTheFolder) {
  EXPECT_EQ(*installer_path("/u", "Setup.exe"), fs::path("/u/Setup.exe"));
  EXPECT_EQ(*installer_path("/u", ".hidden"), fs::path("/u/.hidden"));
  // Backslashes and drive prefixes are refused even where the file system treats them as ordinary
  // characters. The last name needs its explicit length, or it would end at the NUL and become
  // plain "a".
  for (std::string_view bad : {std::string_view(""), std::string_view("."), std::string_view(".."),
                               std::string_view("../evil"), std::string_view("/etc/passwd"), std::string_view("a/b"),
                               std::string_view("a\\b"), std::string_view("C:evil"), std::string_view("a\0b", 3)})
    EXPECT_FALSE(installer_path("/u", bad)) << bad;
}

TEST(TemporaryPath, ReplacesTheExtension) {
  EXPECT_EQ(temporary_path("/u/Setup.exe"), fs::path("/u/Setup.~exe"));
  EXPECT_EQ(temporary_path("/u/Setup"), fs::path("/u/Setup.~exe"));
  // Just the last extension is replaced.
  EXPECT_EQ(temporary_path("/u/a.b.msi"), fs::path("/u/a.b.~exe"));
}

TEST_F(DownloadTest, VerifyChecksSizeThenChecksum) {
  InstallerFacts good = installer("Setup.exe", "installer bytes");
  EXPECT_FALSE(verify_update_file(dir_ / "Setup.exe", good));
  InstallerFacts upper = good;
  // Upper-case digits must describe the same digest.
  for (char& c : upper.checksum) c = char(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(verify_update_file(dir_ / "Setup.exe", upper));

  struct Case {
    const char* what;
    void (*edit)(InstallerFacts&);
    std::string text;
  };
  // The text "installer bytes" is 15 bytes long. An odd digit count or a non-digit fails while
  // decoding, but 62 digits decode to 31 valid bytes and so are reported as a mismatch.
  const Case cases[] = {
      {"size", [](InstallerFacts& f) { f.file_size = 99; }, "Download file size mismatch: expected 99, got 15"},
      {"63 digits", [](InstallerFacts& f) { f.checksum.pop_back(); },
       "Failed to decode checksum `" + good.checksum.substr(0, 63) + "`"},
      {"not hex", [](InstallerFacts& f) { f.checksum[0] = 'g'; },
       "Failed to decode checksum `g" + good.checksum.substr(1) + "`"},
      {"62 digits", [](InstallerFacts& f) { f.checksum.resize(62); }, "Downloaded file checksum mismatch"},
      {"other digest", [](InstallerFacts& f) { f.checksum.assign(64, '0'); }, "Downloaded file checksum mismatch"},
  };
  for (const Case& c : cases) {
    InstallerFacts f = good;
    c.edit(f);
    auto failed = verify_update_file(dir_ / "Setup.exe", f);
    ASSERT_TRUE(failed) << c.what;
    EXPECT_EQ(failed->message, c.text) << c.what;
  }
  auto missing = verify_update_file(dir_ / "Missing.exe", good);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->message, "Failed to read metadata of file `" + (dir_ / "Missing.exe").string() + "`");
}

TEST_F(DownloadTest, EnsureReportsAPresentInstallerWithoutFetching) {
  InstallerFacts good = installer("Setup.exe", "installer bytes");
  HttpOptions options = download_options("");
  EXPECT_EQ(ensure_update_file(dir_, good, false, options), dir_ / "Setup.exe");
  // Passing true gives the same path: the address in these facts cannot deliver anything, so the
  // file already present must have been enough.
  EXPECT_EQ(ensure_update_file(dir_, good, true, options), dir_ / "Setup.exe");

  InstallerFacts absent = good;
  absent.file_name = "Absent.exe";
  EXPECT_FALSE(ensure_update_file(dir_, absent, false, options));
  InstallerFacts evil = good;
  // Seen from "sub", this name leads back to the valid installer, so the refusal has to come from
  // the name itself. It must also come before the folder is created, as the last check shows.
  evil.file_name = "../Setup.exe";
  EXPECT_FALSE(ensure_update_file(dir_ / "sub", evil, true, options));
  EXPECT_FALSE(fs::exists(dir_ / "sub"));
}

TEST_F(DownloadTest, FailedFetchLeavesNoInstaller) {
  // Port 1 on the loopback address: nobody listens, the connection is refused.
  InstallerFacts facts{"https://127.0.0.1:1/Setup.exe", "Setup.exe", 10, std::string(64, '0')};
  auto failed = download_update_file(dir_ / "Setup.exe", facts, download_options(""));
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message, "Failed to download update");
  EXPECT_FALSE(fs::exists(dir_ / "Setup.exe"));

  // A refused scheme adds its reason to the message, while the failed connection above gives the
  // bare text.
  for (std::string url : {"http://127.0.0.1:1/Setup.exe", "file:///etc/hostname"}) {
    facts.download_url = url;
    failed = download_update_file(dir_ / "Setup.exe", facts, download_options(""));
    ASSERT_TRUE(failed) << url;
    EXPECT_EQ(failed->message, "Failed to download update: only https addresses are allowed") << url;
  }
  EXPECT_FALSE(fs::exists(dir_ / "Setup.exe"));
}

}  // namespace
}  // namespace update
