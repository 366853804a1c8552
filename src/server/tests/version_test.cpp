#include "server/version.h"

#include <gtest/gtest.h>

namespace {

TEST(VersionText, ParsesTwoToFourParts) {
  struct Case {
    const char* text;
    server::Version version;
  } cases[] = {
      {"1.1.0.2", {1, 1, 0, 2}},
      {"2.5", {2, 5, 0, 0}},
      {"1.2.3", {1, 2, 3, 0}},
      {"7.4294967295", {7, 4294967295u, 0, 0}},
      {"007.010", {7, 10, 0, 0}},
  };
  for (const Case& c : cases) {
    auto got = cli::version_text(c.text);
    ASSERT_TRUE(got.ok()) << c.text;
    EXPECT_EQ(*got, c.version) << c.text;
  }
}

TEST(VersionText, RefusesBadTextsWithTheTwoKinds) {
  constexpr const char* kParse = "Failed to parse integer";
  constexpr const char* kFormat = "Invalid version format";
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"1", kFormat},           {"1.2.3.4.5", kFormat},  {"", kFormat},
      {"1.x.0", kParse},        {"1..2", kParse},        {"1.4294967296", kParse},
      {"1.-2", kParse},         {"1.2 ", kParse},        {"+7.1", kParse},
      {"7.+1", kParse},         {"1.2.", kParse},        {"x.y.z.w.v", kFormat},
  };
  for (const Case& c : cases) {
    auto got = cli::version_text(c.text);
    ASSERT_FALSE(got.ok()) << c.text;
    EXPECT_EQ(got.error().message, c.message) << c.text;
  }
}

TEST(FormatFourPartVersion, AlwaysWritesFourNumbers) {
  std::string out = "v";
  server::format_four_part_version({2, 5, 0, 0}, out);
  EXPECT_EQ(out, "v2.5.0.0");
  out.clear();
  server::format_four_part_version(cli::version_text("1.1.0.2").value(), out);
  EXPECT_EQ(out, "1.1.0.2");
}

}  // namespace
