/*
 * Pins the request's text and signature down to the byte. Timestamps, the payload and the whole
 * body are compared with fixed texts or a golden file, and the MAC with published vectors.
 * fixed_payload supplies the same values to the golden-file test and the signature test.
 */
#include "update/request.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace update {
namespace {

using namespace std::chrono;

std::string hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // Taking the bytes as unsigned char matters: a negative char would index before the table.
  for (unsigned char c : bytes) out += {kHex[c >> 4], kHex[c & 15]};
  return out;
}

UpdateCheckRequest fixed_payload() {
  // The name mixes quotes, a control character, two-byte UTF-8, a backslash and a line end to
  // exercise the JSON escaping.
  return UpdateCheckRequest{"RAD \"Studio\"\x01\xC3\xA9\\\n", "37.0", "U_00000001", "S_0000000z",
                            "2025-01-31T08:15:42.123456700Z"};
}

TEST(Timestamp, FractionDigitsFollowThePrecision) {
  const sys_time<nanoseconds> base = sys_days{2025y / January / 31} + 8h + 15min + 42s;
  struct Case {
    int64_t nanos;
    std::string_view text;
  };
  for (const Case& c : {Case{0, "2025-01-31T08:15:42Z"}, Case{5'000'000, "2025-01-31T08:15:42.005Z"},
                        Case{1'000, "2025-01-31T08:15:42.000001Z"}, Case{123'456'700, "2025-01-31T08:15:42.123456700Z"},
                        Case{999'999'999, "2025-01-31T08:15:42.999999999Z"}})
    EXPECT_EQ(format_timestamp(base + nanoseconds(c.nanos)), c.text) << c.nanos;
  EXPECT_EQ(format_timestamp(sys_time<nanoseconds>{}), "1970-01-01T00:00:00Z");
}

TEST(Request, BodyBytesEqualTheGoldenFile) {
  std::ifstream in(CORVANE_FIXTURES_DIR "/check_body.json", std::ios::binary);
  ASSERT_TRUE(in);
  std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The key starts with a zero byte, so its length has to come from size() and not from a NUL.
  const std::string key = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  UpdateCheckBody body{"corvane", "vantry", "win-x64", "1.1.0.2", "manual"};
  EXPECT_EQ(body_text(body, sign_request(fixed_payload(), key)), golden);
}

TEST(Request, PayloadWithoutClientInformation) {
  UpdateCheckRequest payload{"", std::nullopt, "S_00000000", "S_00000000", "2025-01-31T08:15:42Z"};
  EXPECT_EQ(payload_text(payload),
            R"({"name":"","version":null,"user_id":"S_00000000","device_id":"S_00000000","timestamp":"2025-01-31T08:15:42Z"})");
}

TEST(Request, ControlCharactersUseTheShortestEscape) {
  UpdateCheckRequest payload{std::string("\b\f\n\r\t\x1f\x7f/", 8), std::nullopt, "", "", ""};
  const std::string expected = "{\"name\":\"\\b\\f\\n\\r\\t\\u001f\x7f/\",";
  // Compares up to the comma after the first member, leaving the rest to other tests.
  EXPECT_EQ(payload_text(payload).substr(0, expected.size()), expected);
}

// RFC 4231 test cases 2 (short key) and 6 (a key longer than the block, hashed first).
TEST(Signature, HmacMatchesRfc4231) {
  EXPECT_EQ(hex(hmac_sha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(hex(hmac_sha256(std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First")),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(Signature, SignsThePayloadText) {
  auto signed_request = sign_request(fixed_payload(), "Jefe");
  EXPECT_EQ(signed_request.signature, base64_text(hmac_sha256("Jefe", payload_text(fixed_payload()))));
  // 32 bytes make ten full groups and one of two bytes: 11 times 4 characters, the last being '='.
  EXPECT_EQ(signed_request.signature.size(), 44u);
  EXPECT_EQ(signed_request.signature.back(), '=');
  EXPECT_EQ(base64_text("Jefe"), "SmVmZQ==");
}

}  // namespace
}  // namespace update
