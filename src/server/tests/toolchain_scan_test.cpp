#include <map>
#include <tuple>

#include <gtest/gtest.h>

#include "server/protocol_toolchain.h"

namespace server {
namespace {

// A registry as a table: (version, arch, key name) -> values.
using Key = std::tuple<std::string, ToolchainArch, std::string>;

ToolchainLookup registry(std::map<Key, ToolchainPaths> values, std::vector<Key>* asked = nullptr) {
  return [values = std::move(values), asked](std::string_view version, ToolchainArch arch,
                                             const std::optional<std::string>& reg_key)
             -> std::optional<ToolchainPaths> {
    Key k{std::string(version), arch, reg_key.value_or("")};
    if (asked) asked->push_back(k);
    auto it = values.find(k);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

const char* kRoot12 = "C:\\Program Files (x86)\\Embarcadero\\Studio\\23.0";

TEST(ToolchainScan, CandidatesIdsLabelsAndUris) {
  std::vector<Key> asked;
  auto lookup = registry(
      {
          {{"12", ToolchainArch::X86, ""}, {std::string(kRoot12) + "\\bin\\bds.exe", std::string(kRoot12) + "\\"}},
          {{"12", ToolchainArch::X64, ""}, {std::string(kRoot12) + "\\bin64\\bds.exe", std::string(kRoot12)}},
          {{"2006", ToolchainArch::X86, ""}, {"C:\\BDS\\4.0\\bin\\bds.exe", "C:\\BDS\\4.0"}},
          {{"11", ToolchainArch::X86, "Beta"}, {"C:\\S\\22.0\\bin\\bds.exe", std::nullopt}},
      },
      &asked);
  const ToolchainInstall installs[] = {{"12", std::nullopt}, {"2006", std::nullopt}, {"11", "Beta"}};
  std::vector<Toolchain> found = compose_toolchain_scan(installs, lookup);

  EXPECT_EQ(asked, (std::vector<Key>{{"12", ToolchainArch::X86, ""},
                                     {"12", ToolchainArch::X64, ""},
                                     {"11", ToolchainArch::X86, "Beta"}}));
  ASSERT_EQ(found.size(), 3u);
  const struct {
    const char* id;
    const char* label;
    ToolchainArch arch;
  } expected[] = {
      {"delphi-12-x86", "Delphi 12", ToolchainArch::X86},
      {"delphi-12-x64", "Delphi 12 (x64)", ToolchainArch::X64},
      {"delphi-11-x86-beta", "Delphi 11 - Beta", ToolchainArch::X86},
  };
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].id, expected[i].id);
    EXPECT_EQ(found[i].label, std::optional<std::string>(expected[i].label));
    EXPECT_EQ(found[i].arch, expected[i].arch);
    EXPECT_EQ(found[i].kind, ToolchainKind::Delphi);
  }
  EXPECT_EQ(found[2].reg_key, std::optional<std::string>("Beta"));
  EXPECT_EQ(found[2].version, "11");

  auto text = [](const std::optional<Url>& u) { return u ? u->href() : std::string("absent"); };
  const std::string root_uri = "file:///C:/Program%20Files%20(x86)/Embarcadero/Studio/23.0";
  EXPECT_EQ(text(found[0].app), root_uri + "/bin/bds.exe");
  // A trailing separator adds no empty segment.
  EXPECT_EQ(text(found[0].root_dir), root_uri);
  EXPECT_EQ(text(found[0].rsvars), root_uri + "/bin/rsvars.bat");
  EXPECT_EQ(text(found[1].app), root_uri + "/bin64/bds.exe");
  EXPECT_EQ(text(found[1].root_dir), root_uri);
  EXPECT_EQ(text(found[1].rsvars), root_uri + "/bin64/rsvars64.bat");
  // Without "RootDir" neither rootDir nor rsvars.
  EXPECT_EQ(text(found[2].root_dir), "absent");
  EXPECT_EQ(text(found[2].rsvars), "absent");

  auto encoded = json::encode(found);
  ASSERT_TRUE(encoded);
  EXPECT_EQ(encoded.value()[2].dump(),
            R"({"id":"delphi-11-x86-beta","label":"Delphi 11 - Beta","kind":"delphi","version":"11","arch":"x86",)"
            R"("regKey":"Beta","app":"file:///C:/S/22.0/bin/bds.exe"})");
}

TEST(ToolchainScan, SkipsOldVersionsAndMissingValues) {
  const ToolchainInstall installs[] = {{"7", std::nullopt},   {"2005", std::nullopt}, {"2007", std::nullopt},
                                       {"13", std::nullopt},  {"XE7", "Custom"},       {"10.4", std::nullopt}};
  std::vector<Key> asked;
  auto lookup = registry({{{"13", ToolchainArch::X86, ""}, {"C:\\S\\37.0\\bin\\bds.exe", "C:\\S\\37.0"}},
                          {{"XE7", ToolchainArch::X86, "Custom"}, {"C:\\S\\15.0\\bin\\bds.exe", "C:\\S\\15.0"}}},
                         &asked);
  std::vector<Toolchain> found = compose_toolchain_scan(installs, lookup);
  EXPECT_EQ(asked, (std::vector<Key>{{"2007", ToolchainArch::X86, ""},
                                     {"13", ToolchainArch::X86, ""},
                                     {"13", ToolchainArch::X64, ""},
                                     {"XE7", ToolchainArch::X86, "Custom"},
                                     {"10.4", ToolchainArch::X86, ""}}));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].id, "delphi-13-x86");
  EXPECT_EQ(found[1].id, "delphi-xe7-x86-custom");
  EXPECT_EQ(found[1].label, std::optional<std::string>("Delphi XE7 - Custom"));

  EXPECT_TRUE(compose_toolchain_scan({}, lookup).empty());
  auto encoded = json::encode(compose_toolchain_scan({}, lookup));
  ASSERT_TRUE(encoded);
  EXPECT_EQ(encoded.value().dump(), "[]");
}

}  // namespace
}  // namespace server
