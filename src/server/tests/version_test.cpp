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
      {"+7.4294967295", {7, 4294967295u, 0, 0}},
  };
  for (const Case& c : cases) {
    auto got = cli::version_text(c.text);
    ASSERT_TRUE(got.ok()) << c.text;
    EXPECT_EQ(*got, c.version) << c.text;
  }
}

TEST(VersionText, RefusesBadTexts) {
  struct Case {
    const char* text;
    const char* message_part;
  } cases[] = {
      {"1", "wrong number of parts"},       {"1.2.3.4.5", "wrong number of parts"},
      {"1.x.0", "invalid digit"},           {"1..2", "empty"},
      {"", "empty"},                        {"1.4294967296", "too large"},
      {"1.-2", "invalid digit"},            {"1.2 ", "invalid digit"},
  };
  for (const Case& c : cases) {
    auto got = cli::version_text(c.text);
    ASSERT_FALSE(got.ok()) << c.text;
    EXPECT_NE(got.error().message.find(c.message_part), std::string::npos) << got.error().message;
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
