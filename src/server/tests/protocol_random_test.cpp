// Random JSON values, most of them near-misses of valid params, through every
// record reader and the URL parser.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../fuzz/protocol/exercise.h"

namespace server {
namespace {

// Well-formed starting points for the mutations. Each must decode as at least one record, which
// the first test checks, so a seed has to follow when a record gains a required member.
const char* const kSeeds[] = {
    R"j({"uri":"file:///C:/P/App.dproj","name":"App","applicationType":"Application","frameworkType":null,
        "mainSource":"file:///C:/P/App.dpr","mainSourceDocument":{"uri":"file:///C:/P/App.dpr","languageId":"pascal",
        "version":1,"text":"program App;"},"configurations":["Debug"],"platforms":["Win32"],"currentConfig":"Debug",
        "currentPlatform":"Win32","activeConfiguration":{"name":"Debug","platform":"Win32","properties":{"A":"1"}}})j",
    R"j({"projectGroup":{"uri":"file:///C:/P/G.groupproj","name":"G","projects":[],"dependencies":[
        {"project":{"uri":"file:///C:/P/A.dproj"},"dependencies":[{"uri":"file:///C:/P/B.dproj"}]}]},
        "activeProject":{"uri":"file:///C:/P/A.dproj"}})j",
    R"j({"toolchain":{"id":"delphi-12-x64","label":"Delphi 12 (x64)","kind":"delphi","version":"12","arch":"x64",
        "regKey":"K","app":"file:///C:/S/bds.exe","rootDir":"file:///C:/S","rsvars":"file:///C:/S/bin64/rsvars64.bat"}})j",
    R"j({"toolchain":{"kind":{"fpc":null},"version":"3","arch":"arm64","regKey":"X"},"envVars":{"Path":"a","PATH":"b"}})j",
    R"j({"mode":1,"autoDownload":true,"updatesDir":"C:\\U"})j",
    R"j({"update":{"version":"1.2.0.0","releaseDate":"2026-01-02","releaseNotes":{"kind":"markdown","value":"x"},
        "releaseNotesUrl":"https://e.com/n","downloadUrl":"https://e.com/s.exe","fileName":"s.exe","fileSize":10,
        "checksum":"ab"},"updatesDir":"C:\\U","workDoneToken":"t"})j",
    R"j({"processId":1,"rootUri":"file:///C:/P","capabilities":{"general":{"positionEncodings":["utf-8"]}},
        "trace":"verbose","clientInfo":{"name":"IDE","version":"29"},"workspaceFolders":[{"uri":"file:///C:/P","name":"P"}]})j",
    R"j({"uris":["file:///C:/P/G.groupproj","file://srv/s/A.dproj"]})j",
    R"j({"project":{"uri":"file:///C:/P/A.dproj"},"configuration":{"name":"Release","platform":"Win64"}})j",
    R"j({"added":[],"removed":[{"uri":"file:///C:/P/A.dproj"}]})j",
};

// Values that are right in one place and wrong in another: usable and broken URLs, names of
// enumeration values, and text that needs escaping. They are all valid UTF-8, because they are
// written out as JSON; raw bytes are left to the URL test.
const char* const kStrings[] = {
    "",        "file:///C:/a b.pas", "Unit1.pas", "http://", "x86",      "fpc",        "delphi",
    "markdown", "https://e.com/s.exe", "file://srv/s/x", "a\"b\\c\n", "\xC3\xA9", "http://[::1", "off",
    "C:\\U",   "file:///C:/%00",      "mailto:x", "12",      "file:C|/x", "http://1.2.3.999/",
};

// Changes a JSON tree at random places. The generator is seeded by the caller, so with the same
// standard library a run repeats exactly.
class Mutator {
 public:
  explicit Mutator(uint32_t seed) : rng_(seed) {}

  // The numbers aim at the limits of integer members: -1 to 2, the largest uint64, which no int64
  // can hold, and negative values down to -8589934588, beyond 32 bits.
  Json random_scalar() {
    switch (pick(9)) {
      case 0: return nullptr;
      case 1: return pick(2) == 0;
      case 2: return int64_t(pick(4)) - 1;
      case 3: return uint64_t(18446744073709551615ull);
      case 4: return -int64_t(pick(1u << 31)) * 4;
      case 5: return 1.5;
      case 6: return Json::array();
      case 7: return Json::object();
      default: return kStrings[pick(std::size(kStrings))];
    }
  }

  // Walks down to a random member three times out of four, as long as the value is a non-empty
  // container and depth is below 6; otherwise it changes the value it has reached. In an object,
  // one step in five drops or renames the chosen member instead of going into it.
  void mutate(Json& v, int depth = 0) {
    if ((v.is_object() || v.is_array()) && !v.empty() && pick(4) != 0 && depth < 6) {
      size_t i = pick(v.size());
      auto it = v.begin();
      std::advance(it, i);
      if (v.is_object() && pick(5) == 0) {
        // Key and value are copied first, because erase invalidates the iterator. The seeds have
        // no empty keys, so key[0] below is a real character: "uri" becomes "Uri".
        std::string key = it.key();
        Json value = *it;
        v.erase(key);
        if (pick(2) == 0) {
          key[0] = char(key[0] ^ 0x20);  // the name in another letter case
          v[key] = value;
        }
        return;
      }
      mutate(*it, depth + 1);
      return;
    }
    switch (pick(4)) {
      case 0:
        if (v.is_object()) {  // the array form of the same record
          Json a = Json::array();
          for (auto& m : v) a.push_back(m);
          // Half of the time the last element is dropped, which gives an array one too short for
          // the object's members.
          if (pick(2) == 0 && !a.empty()) a.erase(a.size() - 1);
          v = a;
          return;
        }
        [[fallthrough]];
      case 1: v = Json::array({v}); return;
      default: v = random_scalar(); return;
    }
  }

  // Gives 0 to n - 1. n must be at least 1, since 0 - 1 would wrap to the largest size_t; mutate
  // therefore checks for an empty container before it picks from one.
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

 private:
  std::mt19937 rng_;
};

TEST(ProtocolRandomInput, EveryReaderFailsWithATextOrRoundTrips) {
  Mutator m(20261215);
  size_t decoded = 0;
  for (int round = 0; round < 4000; ++round) {
    Json v = Json::parse(kSeeds[round % std::size(kSeeds)]);
    // One to three mutations per round; n is drawn once, in the loop's initializer, and not again
    // at each step.
    for (size_t k = 0, n = 1 + m.pick(3); k < n; ++k) m.mutate(v);
    std::string text = v.dump();
    auto outcome = fuzzing::exercise(text);
    // Prints the mutated text, so a failure can be repeated without replaying the random sequence.
    ASSERT_EQ(outcome.violations, 0u) << text << "\n" << outcome.first_violation;
    decoded += outcome.decoded;
  }
  // The seeds decode as their records, and many near-misses still do.
  for (const char* seed : kSeeds) EXPECT_GE(fuzzing::exercise(seed).decoded, 1u) << seed;
  // Guards the test itself: if the mutations broke nearly everything, the round trip of decoded
  // values would hardly be exercised.
  EXPECT_GT(decoded, 2000u);
}

TEST(ProtocolRandomInput, ArbitraryBytesAsUrls) {
  Mutator m(7);
  // Includes control characters and bytes that need not form valid UTF-8 once they are shuffled.
  const std::string alphabet = "aZ09:/\\?#@[]%.|-+ \t\x01\x7f\xC3\xA9\xFF";
  for (int round = 0; round < 20000; ++round) {
    // Half of the texts start with file:, a quarter with http:, and a quarter have no scheme in
    // front. Up to 23 random bytes follow.
    std::string text = m.pick(2) ? "file:" : (m.pick(2) ? "http:" : "");
    for (size_t k = 0, n = m.pick(24); k < n; ++k) text += alphabet[m.pick(alphabet.size())];
    auto outcome = fuzzing::exercise(text);
    ASSERT_EQ(outcome.violations, 0u) << text << "\n" << outcome.first_violation;
  }
}

}  // namespace
}  // namespace server
