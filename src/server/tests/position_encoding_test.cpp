#include "server/position_encoding.h"

#include <gtest/gtest.h>

namespace server {
namespace {

using E = PositionEncoding;

TEST(PositionEncoding, NegotiatesUtf8OnlyWhenListedExactly) {
  struct Case {
    const char* capabilities;
    PositionEncoding expected;
  } cases[] = {
      {R"({"general":{"positionEncodings":["utf-16","utf-8"]}})", E::Utf8},
      {R"({"general":{"positionEncodings":["utf-8"]}})", E::Utf8},
      {R"({"general":{"positionEncodings":["UTF-8"]}})", E::Utf16},
      {R"({"general":{"positionEncodings":["utf-32","utf-16"]}})", E::Utf16},
      {R"({"general":{"positionEncodings":[]}})", E::Utf16},
      {R"({"general":{}})", E::Utf16},
      {R"({})", E::Utf16},
      {R"({"general":{"positionEncodings":"utf-8"}})", E::Utf16},
      {R"({"general":{"positionEncodings":[8,"utf-8"]}})", E::Utf8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(negotiate_position_encoding(Json::parse(c.capabilities)), c.expected) << c.capabilities;
}

TEST(PositionEncoding, ColumnsCountCodeUnitsOfTheEncoding) {
  // "aé€🙂b": a(1 byte) é(2) €(3) 🙂(4, a surrogate pair) b(1).
  const std::string line = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x99\x82" "b";
  struct Case {
    uint32_t utf16, bytes;
  } cases[] = {{0, 0}, {1, 1}, {2, 3}, {3, 6}, {5, 10}, {6, 11}};
  for (const Case& c : cases) {
    EXPECT_EQ(byte_column(line, c.utf16, E::Utf16), c.bytes) << c.utf16;
    EXPECT_EQ(protocol_column(line, c.bytes, E::Utf16), c.utf16) << c.bytes;
    EXPECT_EQ(byte_column(line, c.bytes, E::Utf8), c.bytes);
    EXPECT_EQ(protocol_column(line, c.bytes, E::Utf8), c.bytes);
  }
  // Inside the surrogate pair: the character's end; past the end: the line's length.
  EXPECT_EQ(byte_column(line, 4, E::Utf16), 10u);
  EXPECT_EQ(byte_column(line, 99, E::Utf16), 11u);
  EXPECT_EQ(byte_column(line, 99, E::Utf8), 11u);
  EXPECT_EQ(protocol_column(line, 99, E::Utf16), 6u);
  // A broken sequence at the end counts what is there.
  EXPECT_EQ(byte_column("\xE2\x82", 1, E::Utf16), 2u);
}

TEST(PositionEncoding, PositionsAndOffsetsPerLine) {
  const std::string text = "x := '\xC3\xA9';\r\n\xF0\x9F\x99\x82y\rz\n";
  auto map = source::LineMap::from_text(text);
  EXPECT_EQ(line_text(text, map, 0), "x := '\xC3\xA9';");
  EXPECT_EQ(line_text(text, map, 1), "\xF0\x9F\x99\x82y");
  EXPECT_EQ(line_text(text, map, 2), "z");
  EXPECT_EQ(line_text(text, map, 3), "");

  uint32_t y = uint32_t(text.find('y'));
  EXPECT_EQ(offset_of_position(text, map, {1, 2}, E::Utf16), y);
  EXPECT_EQ(offset_of_position(text, map, {1, 4}, E::Utf8), y);
  EXPECT_EQ(position_of_offset(text, map, y, E::Utf16), (Position{1, 2}));
  EXPECT_EQ(position_of_offset(text, map, y, E::Utf8), (Position{1, 4}));
  // A column past the line's end stops before the line break.
  EXPECT_EQ(offset_of_position(text, map, {0, 50}, E::Utf16), text.find('\r'));
  uint32_t quote = uint32_t(text.rfind('\''));
  EXPECT_EQ(position_of_offset(text, map, quote, E::Utf16), (Position{0, 7}));
  EXPECT_EQ(position_of_offset(text, map, quote, E::Utf8), (Position{0, 8}));
  EXPECT_EQ(offset_of_position(text, map, {4, 0}, E::Utf16), std::nullopt);
  EXPECT_EQ(offset_of_position(text, map, {3, 0}, E::Utf16), text.size());
}

// A map whose client's text began with a byte-order mark: the text holds
// no mark, and the client's columns of line 0 count it (3 in UTF-8, 1 in
// UTF-16) before the text's first byte, both ways; other lines keep theirs.
TEST(PositionEncoding, ALeadingMarkCountsOnLineZeroOnly) {
  const std::string text = "\xC3\xA9x\nab";
  const auto map = source::LineMap::from_text(text, true);
  const uint32_t x = 2, b = uint32_t(text.find('b'));
  struct Case {
    PositionEncoding encoding;
    Position position;
    uint32_t offset;
  } cases[] = {
      {E::Utf8, {0, 3}, 0}, {E::Utf8, {0, 5}, x}, {E::Utf8, {1, 1}, b},
      {E::Utf16, {0, 1}, 0}, {E::Utf16, {0, 2}, x}, {E::Utf16, {1, 1}, b},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << position_encoding_name(c.encoding) << " " << c.position.line << ":"
                                    << c.position.character);
    EXPECT_EQ(offset_of_position(text, map, c.position, c.encoding), c.offset);
    EXPECT_EQ(position_of_offset(text, map, c.offset, c.encoding), c.position);
  }
  // A position inside the mark, or before it, is the text's start.
  EXPECT_EQ(offset_of_position(text, map, {0, 0}, E::Utf16), 0u);
  EXPECT_EQ(offset_of_position(text, map, {0, 2}, E::Utf8), 0u);
  // Without the mark, the same text counts from its first byte.
  EXPECT_EQ(position_of_offset(text, source::LineMap::from_text(text), x, E::Utf8), (Position{0, 2}));
}

}  // namespace
}  // namespace server
