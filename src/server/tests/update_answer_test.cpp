/*
 * Checks the path of an update answer from the service's JSON to an installer on disk. The answer
 * is parsed into canonical values, a signed message is rebuilt from those values and verified, the
 * offer is compared with the running product, and the download handler finds or fetches the file.
 * Two small builders supply the JSON, and tests vary it by adding members or replacing text at a
 * known place. The download tests work in a temporary directory, while the others need neither
 * files nor a network.
 */
#include "server/update_answer.h"

#include <atomic>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sodium.h>

#include "server/server.h"
#include "server/update_handlers.h"
#include "update/request.h"

namespace server {
namespace {

// 64 hex digits, so 32 bytes, in upper case to make the reader's conversion to lower case visible.
constexpr std::string_view kChecksum = "A0A1A2A3A4A5A6A7A8A9AAABACADAEAFA0A1A2A3A4A5A6A7A8A9AAABACADAEAF";

// An answer whose minor update has the members given in `minor` (a JSON object's inside).
std::string answer(std::string_view minor, std::string_view top = "") {
  // The text in top lands directly before minor_update, so it has to bring its own trailing comma.
  return std::string(R"({"app_id":"corvane","channel":"vantry","current_version":"1.1","status":"available",)") +
         std::string(top) + R"("minor_update":{)" + std::string(minor) + "}}";
}

// The version, URL and checksum are deliberately not in canonical form. The text in extra follows
// the checksum and so must start with a comma. The signature has to stay the first member, because
// one case below cuts it off by length.
std::string update_members(std::string_view extra = "") {
  return std::string(R"("signature":"c2ln","app_id":"corvane","version":"2.1","release_date":"2026-03-01",)") +
         R"("platform":"win-x64","download_url":"HTTPS://Example.com/a/../Setup.exe","file_name":"Setup.exe",)" +
         R"("file_size":1234,"checksum":")" + std::string(kChecksum) + "\"" + std::string(extra);
}

TEST(UpdateAnswer, ReadsTheCanonicalForms) {
  // Unknown members, at the top level and nested inside the update, must be skipped without an
  // error.
  auto read = read_update_response(answer(update_members(R"(,"extra":[1,{"x":2}])"), R"("unknown":1,)"));
  ASSERT_TRUE(read) << read.error().message;
  // Missing version parts read as zero: "1.1" becomes 1.1.0.0.
  EXPECT_EQ(read->current_version, (Version{1, 1, 0, 0}));
  EXPECT_FALSE(read->major_update);
  ASSERT_TRUE(read->minor_update);
  EXPECT_EQ(update::signed_message(update_facts(*read->minor_update)),
            R"({"app_id":"corvane","version":"2.1.0.0","release_date":"2026-03-01","platform":"win-x64",)"
            R"("download_url":"https://example.com/Setup.exe","file_name":"Setup.exe","file_size":1234,)"
            R"("checksum":")" + std::string("a0a1a2a3a4a5a6a7a8a9aaabacadaeafa0a1a2a3a4a5a6a7a8a9aaabacadaeaf") + "\"}");
  UpdateInfo info = update_info(*read->minor_update);
  EXPECT_EQ(info.version, "2.1.0.0");
  EXPECT_EQ(info.checksum, "a0a1a2a3a4a5a6a7a8a9aaabacadaeafa0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
  EXPECT_EQ(info.download_url.href(), "https://example.com/Setup.exe");
  EXPECT_FALSE(info.release_notes);
}

TEST(UpdateAnswer, OptionalMembersGiveTheSameSignedBytes) {
  // A failed read is reported here and then gives an empty string, so the comparisons below never
  // dereference a missing answer.
  auto message = [](std::string_view extra) {
    auto read = read_update_response(answer(update_members(extra)));
    EXPECT_TRUE(read) << extra << ": " << (read ? "" : read.error().message);
    return read ? update::signed_message(update_facts(*read->minor_update)) : std::string();
  };
  // An optional member set to null signs the same bytes as one that is absent.
  EXPECT_EQ(message(R"(,"release_notes":null,"release_notes_url":null,"mandatory":null,"compatibility":null)"),
            message(""));
  // An empty compatibility object is not the same as an absent one: it stays in the signed text as
  // {}. Inside it a null delphi and unknown members are dropped, so both sides here reduce to {}.
  EXPECT_EQ(message(R"(,"compatibility":{})"), message(R"(,"compatibility":{"delphi":null,"other":1})"));
  EXPECT_NE(message(R"(,"compatibility":{})").find(R"("compatibility":{},"platform")"), std::string::npos);
  // The list keeps the order it was sent in; sorting it would change the signed bytes.
  EXPECT_NE(message(R"(,"compatibility":{"delphi":["b","a"]})").find(R"("compatibility":{"delphi":["b","a"]})"),
            std::string::npos);
}

TEST(UpdateAnswer, InvalidAnswers) {
  struct Case {
    const char* what;
    std::string body;
    std::string text;  // empty: any failure
  };
  // Most bodies are a valid answer with one thing spoiled. The replace lengths match the text they
  // cut out: 19 characters are the signature member with its comma, 5 are "2.1" with its quotes,
  // and 25 are the URL up to the file name, which leaves a bare "Setup.exe" without a scheme. 62
  // hex digits make 31 bytes, and 2026-02-30 is well formed but no calendar day. Changing
  // update_members() means checking these numbers again.
  const Case cases[] = {
      {"top-level member twice", answer(update_members(), R"("status":"up-to-date",)"), "duplicate field `status`"},
      {"update member twice", answer(update_members(R"(,"file_name":"x")")), "duplicate field `file_name`"},
      {"missing status", R"({"app_id":"corvane","channel":"vantry","current_version":"1.1"})", "missing field `status`"},
      {"missing signature", answer(update_members().substr(19)), "missing field `signature`"},
      {"missing file_size",
       answer(R"("signature":"c2ln","app_id":"corvane","version":"2.1","release_date":"2026-03-01",)"
              R"("platform":"win-x64","download_url":"https://e.com/S.exe","file_name":"S.exe","checksum":")" + std::string(kChecksum) + "\""),
       "missing field `file_size`"},
      {"unknown channel", R"({"app_id":"corvane","channel":"beta","current_version":"1.1","status":"up-to-date"})", ""},
      {"unknown platform", answer(update_members(R"(,"platform":"linux")").replace(0, 0, "")), ""},
      {"version with five parts", answer(update_members()).replace(answer(update_members()).find("\"2.1\""), 5,
                                                                   "\"1.2.3.4.5\""),
       "Invalid version format"},
      {"version part not a number", R"({"app_id":"c","channel":"vantry","current_version":"1.x","status":"up-to-date"})",
       "Failed to parse integer"},
      {"checksum of 31 bytes", answer(update_members()).replace(answer(update_members()).find(kChecksum), 64,
                                                                std::string(62, 'a')),
       "invalid length of SHA-256 hash"},
      {"date out of range", answer(update_members()).replace(answer(update_members()).find("2026-03-01"), 10,
                                                             "2026-02-30"),
       ""},
      {"relative download URL", answer(update_members()).replace(answer(update_members()).find("HTTPS://Example.com/a/../"),
                                                                 25, ""),
       ""},
      {"negative size", answer(update_members()).replace(answer(update_members()).find("1234"), 4, "-1"), ""},
      {"not JSON", "{", ""},
  };
  for (const Case& c : cases) {
    auto read = read_update_response(c.body);
    // Has to stop the test, since the message below is read from an error that exists only after a
    // failed read.
    ASSERT_FALSE(read) << c.what;
    // The expected text only has to occur somewhere in the message, so the parser may add details
    // such as a position.
    if (!c.text.empty()) {
      EXPECT_NE(read.error().message.find(c.text), std::string::npos) << c.what << ": " << read.error().message;
    }
  }
  // A null minor update and an absent major one both read as "no update", even when the status
  // says available.
  auto none = read_update_response(R"({"app_id":"c","channel":"stable","current_version":"1.1","status":"available",)"
                                   R"("minor_update":null})");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->minor_update || none->major_update);
}

TEST(UpdateAnswer, SignatureOverTheReadValues) {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  // A fresh key pair for each run, so no private key has to be kept with the tests.
  crypto_sign_keypair(pk, sk);
  update::VerifyingKey key;
  std::copy(std::begin(pk), std::end(pk), key.bytes.begin());
  // The service signs the canonical text: four-part version, serialised URL, lower-case checksum.
  std::string canonical =
      R"({"app_id":"corvane","version":"2.1.0.0","release_date":"2026-03-01","platform":"win-x64",)"
      R"("download_url":"https://example.com/Setup.exe","file_name":"Setup.exe","file_size":1234,)"
      R"("checksum":"a0a1a2a3a4a5a6a7a8a9aaabacadaeafa0a1a2a3a4a5a6a7a8a9aaabacadaeaf"})";
  std::string sig(crypto_sign_BYTES, '\0');
  // The signature buffer already has its fixed size, so the length output is not asked for and
  // null is passed.
  crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(canonical.data()), canonical.size(), sk);
  std::string members = update_members();
  // Puts the real signature in place of the four-character placeholder. The other members keep
  // their non-canonical spelling, so verification can succeed only if the message is rebuilt from
  // the parsed values.
  members.replace(members.find("c2ln"), 4, update::base64_text(sig));
  auto read = read_update_response(answer(members));
  ASSERT_TRUE(read);
  // The verifier returns something that tests true on failure, so false here means the signature
  // was accepted.
  EXPECT_FALSE(update::verify_signed_update(read->minor_update->signature, update_facts(*read->minor_update), key));
  // The first match is the end of the download URL, not the file_name member. One changed URL is
  // therefore enough to make the signature fail.
  auto changed = read_update_response(answer(members).replace(answer(members).find("Setup.exe\","), 9, "Other.exe"));
  ASSERT_TRUE(changed);
  EXPECT_TRUE(update::verify_signed_update(changed->minor_update->signature, update_facts(*changed->minor_update), key));
}

TEST(UpdateStatus, NumberAndReasonPhrase) {
  EXPECT_EQ(update::status_text(503), "503 Service Unavailable");
  EXPECT_EQ(update::status_text(404), "404 Not Found");
  // A code without a known reason phrase still gives its number, followed by a fixed placeholder.
  EXPECT_EQ(update::status_text(599), "599 <unknown status code>");
}

TEST(UpdateSettings, EnvironmentOrBuiltInValues) {
  // Static so that the lambda below can use it without a capture.
  static std::string kOtherKey;
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pk, sk);
  kOtherKey = update::base64_text(std::string(std::begin(pk), std::end(pk)));
  // The settings are read through a lookup function, so the test can play an empty environment
  // without touching the real one.
  auto none = read_update_settings([](std::string_view) { return std::nullopt; });
  ASSERT_TRUE(none);
  EXPECT_EQ(none->service_url, kDefaultUpdateUrl);
  EXPECT_TRUE(none->ca_file.empty());
  // Guards the built-in key as well: it must decode to a usable verifying key.
  EXPECT_TRUE(update::decode_verifying_key(none->verifying_key));

  auto set = read_update_settings([](std::string_view name) -> std::optional<std::string> {
    if (name == kUpdateUrlVariable) return "https://127.0.0.1:8443";
    if (name == kUpdateCaFileVariable) return "/tmp/ca.pem";
    if (name == kVerifyingKeyVariable) return std::string(kOtherKey);
    return std::nullopt;
  });
  ASSERT_TRUE(set);
  EXPECT_EQ(set->service_url, "https://127.0.0.1:8443");
  EXPECT_EQ(set->ca_file, "/tmp/ca.pem");
  EXPECT_EQ(set->verifying_key, kOtherKey);
  // A verifying key that is set but malformed fails the whole read; it does not fall back to the
  // built-in one.
  EXPECT_FALSE(read_update_settings([](std::string_view name) -> std::optional<std::string> {
    if (name == kVerifyingKeyVariable) return "short";
    return std::nullopt;
  }));
}

TEST(UpdateOffer, OnlyANewerVersionOfThisProductForThisPlatform) {
  ServerConfig config;
  config.app_id = "corvane";
  config.version = Version{1, 1, 0, 2};
  struct Case {
    std::string_view app_id;
    ServicePlatform platform;
    Version version;
    std::optional<std::string_view> reason;  // nullopt: an update
  };
  const Case cases[] = {
      {"corvane", ServicePlatform::WinX64, {1, 1, 0, 3}, std::nullopt},
      {"corvane", ServicePlatform::WinX64, {1, 2, 0, 0}, std::nullopt},
      {"corvane", ServicePlatform::WinX64, {2, 0, 0, 0}, std::nullopt},
      {"corvane", ServicePlatform::WinX64, {1, 1, 0, 2}, "it is not newer than 1.1.0.2"},
      {"corvane", ServicePlatform::WinX64, {1, 1, 0, 1}, "it is not newer than 1.1.0.2"},
      {"corvane", ServicePlatform::WinX64, {1, 0, 9, 9}, "it is not newer than 1.1.0.2"},
      {"corvane", ServicePlatform::WinX64, {0, 9, 0, 0}, "it is not newer than 1.1.0.2"},
      {"Corvane", ServicePlatform::WinX64, {2, 0, 0, 0}, "it is for the product `Corvane`"},
      {"othervane", ServicePlatform::WinX64, {2, 0, 0, 0}, "it is for the product `othervane`"},
      {"corvane", ServicePlatform::WinArm64, {2, 0, 0, 0}, "it is for the platform win-arm64"},
  };
  for (const Case& c : cases) {
    SignedUpdate u;
    u.app_id = std::string(c.app_id);
    u.platform = c.platform;
    u.version = c.version;
    auto reason = not_an_update(u, config);
    std::string label = std::string(c.app_id) + " " + std::to_string(c.version.major) + "." +
                        std::to_string(c.version.minor) + "." + std::to_string(c.version.patch) + "." +
                        std::to_string(c.version.build);
    if (c.reason)
      EXPECT_EQ(reason, std::optional<std::string>(std::string(*c.reason))) << label;
    else
      EXPECT_EQ(reason, std::nullopt) << label;
  }
}

// Gives each test an empty directory. The process id in its name keeps parallel runs apart, and
// SetUp also clears what an interrupted run with the same id may have left.
class UpdateDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("corvane-update-handler-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Describes an installer whose whole content is the five characters "bytes": size and checksum
  // both match that text, so a test can create a valid file by writing it. The URL points at port
  // 1 of the local machine, so an attempted download never leaves it.
  UpdateDownloadParams params(std::string file_name, std::filesystem::path folder) {
    UpdateDownloadParams p;
    p.update.version = "1.2.0.0";
    p.update.release_date = "2026-03-01";
    p.update.download_url = std::get<Url>(Url::parse("https://127.0.0.1:1/Setup.exe"));
    p.update.file_name = std::move(file_name);
    p.update.file_size = 5;
    unsigned char d[32];
    crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>("bytes"), 5);
    std::array<uint8_t, 32> digest;
    std::copy(std::begin(d), std::end(d), digest.begin());
    p.update.checksum = update::hex_text(digest);
    p.updates_dir = json::FilePath{folder.string()};
    return p;
  }

  std::filesystem::path dir_;
};

// The outcome, after running the work left for later (here, on this thread).
RequestResult<UpdateDownloadResponse> settled(DeferrableResult<UpdateDownloadResponse> r) {
  // The handler either answers at once, fails at once, or hands back work to run later. That work
  // runs here to its end, with a stop flag that stays false, so callers see one final outcome in
  // each case.
  if (auto* later = std::get_if<AnswerLater<UpdateDownloadResponse>>(&r)) {
    std::atomic<bool> stop{false};
    return later->work(stop);
  }
  if (auto* f = std::get_if<Failure>(&r)) return std::move(*f);
  return std::get<UpdateDownloadResponse>(std::move(r));
}

std::string failure_text(DeferrableResult<UpdateDownloadResponse> r) {
  auto outcome = settled(std::move(r));
  auto* f = std::get_if<Failure>(&outcome);
  // The marker text makes an unexpected success show up as a plain mismatch in the comparison.
  return f ? f->text() : std::string("(succeeded)");
}

TEST_F(UpdateDownloadTest, PresentInstallerAndRefusedNames) {
  Server server(ServerConfig{});
  // The temporary stream is closed at the end of this statement, so the content is on disk before
  // the handler looks for it.
  std::ofstream(dir_ / "Setup.exe", std::ios::binary) << "bytes";
  auto present = handle_update_download(server, params("Setup.exe", dir_));
  // The response must be held directly, not as deferred work: a file that already has the right
  // size and checksum is answered without a download. The result is moved into failure_text only
  // when the check fails.
  ASSERT_TRUE(std::holds_alternative<UpdateDownloadResponse>(present)) << failure_text(std::move(present));
  EXPECT_EQ(std::get<UpdateDownloadResponse>(present).verified_installer_path.text, (dir_ / "Setup.exe").string());

  // Names that climb up, are empty, are absolute, or hold a backslash or a colon are all refused
  // with the same text. The updates folder is "sub", so "../evil" would land in dir_ itself, which
  // is where the check after the loop looks.
  for (std::string name : {"../evil", "", "..", "/tmp/evil", "a\\b", "c:d"}) {
    EXPECT_EQ(failure_text(handle_update_download(server, params(name, dir_ / "sub"))), "Failed to save update file")
        << name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "evil"));

  // Setup.exe is a regular file, so no directory can be created beneath it.
  const auto below_file = dir_ / "Setup.exe" / "sub";
  EXPECT_EQ(failure_text(handle_update_download(server, params("Setup.exe", below_file))),
            "Failed to create updates directory `" + below_file.string() + "`");
  // This name is acceptable but the file is absent, so the handler goes on to the download, which
  // fails. Nothing may be left under the final name afterwards.
  EXPECT_EQ(failure_text(handle_update_download(server, params("Other.exe", dir_))), "Failed to download update");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Other.exe"));
}

}  // namespace
}  // namespace server
