#include "server/position_encoding.h"

#include <algorithm>

#include "utils/text_encoding.h"

namespace server {
namespace {

// Length in bytes of the UTF-8 sequence that starts with `lead`; a stray
// continuation byte or an invalid lead counts as one byte.
uint32_t sequence_length(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  return 1;
}

// UTF-16 code units of the character of that sequence length.
uint32_t utf16_units(uint32_t bytes) { return bytes == 4 ? 2 : 1; }

// The protocol characters before line 0's text: those of the byte-order
// mark the client's text began with, when the map says it did.
uint32_t mark_columns(const source::LineMap& map, uint32_t line, PositionEncoding encoding) {
  // The mark gives 3 columns in UTF-8 and 1 in UTF-16, where its three bytes form one code unit.
  if (line != 0 || !map.leading_mark()) return 0;
  const std::string_view mark = utils::text_encoding::kByteOrderMark;
  return protocol_column(mark, uint32_t(mark.size()), encoding);
}

}  // namespace

std::string_view position_encoding_name(PositionEncoding encoding) {
  return encoding == PositionEncoding::Utf8 ? "utf-8" : "utf-16";
}

PositionEncoding negotiate_position_encoding(const Json& client_capabilities) {
  if (!client_capabilities.is_object()) return PositionEncoding::Utf16;
  auto general = client_capabilities.find("general");
  if (general == client_capabilities.end() || !general->is_object()) return PositionEncoding::Utf16;
  auto encodings = general->find("positionEncodings");
  if (encodings == general->end() || !encodings->is_array()) return PositionEncoding::Utf16;
  // The order of the client's list is not weighed: "utf-8" wins wherever it stands, and entries
  // that are not strings are skipped.
  for (const Json& entry : *encodings)
    if (entry.is_string() && entry.get_ref<const std::string&>() == "utf-8") return PositionEncoding::Utf8;
  return PositionEncoding::Utf16;
}

uint32_t byte_column(std::string_view line, uint32_t character, PositionEncoding encoding) {
  uint32_t size = uint32_t(line.size());
  if (encoding == PositionEncoding::Utf8) return std::min(character, size);
  uint32_t bytes = 0, units = 0;
  while (bytes < size && units < character) {
    // The length is cut to what remains, so a sequence broken off at the line's end cannot run
    // past it. For characters of 1, 2 and 4 bytes, UTF-16 column 3 falls inside the last one:
    // bytes go 1, 3, 7 and units 1, 2, 4, so the result is 7.
    uint32_t len = std::min(sequence_length(static_cast<unsigned char>(line[bytes])), size - bytes);
    units += utf16_units(len);
    bytes += len;
  }
  return bytes;
}

uint32_t protocol_column(std::string_view line, uint32_t byte_col, PositionEncoding encoding) {
  uint32_t end = std::min(byte_col, uint32_t(line.size()));
  if (encoding == PositionEncoding::Utf8) return end;
  uint32_t bytes = 0, units = 0;
  // A byte column inside a character counts that character whole: with the same 1, 2 and 4 byte
  // characters, byte 4 gives 4 units.
  while (bytes < end) {
    uint32_t len = std::min(sequence_length(static_cast<unsigned char>(line[bytes])), uint32_t(line.size()) - bytes);
    units += utf16_units(len);
    bytes += len;
  }
  return units;
}

std::string_view line_text(std::string_view text, const source::LineMap& map, uint32_t line) {
  const auto& starts = map.line_starts();
  if (line >= starts.size()) return {};
  size_t begin = std::min<size_t>(starts[line], text.size());
  size_t end = line + 1 < starts.size() ? std::min<size_t>(starts[line + 1], text.size()) : text.size();
  std::string_view content = text.substr(begin, end - begin);
  // The line feed must go first for a carriage return before it to be seen; a lone carriage return
  // at the end is removed too.
  if (!content.empty() && content.back() == '\n') content.remove_suffix(1);
  if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
  return content;
}

std::optional<uint32_t> offset_of_position(std::string_view text, const source::LineMap& map, Position position,
                                           PositionEncoding encoding) {
  if (position.line >= map.line_count()) return std::nullopt;
  std::string_view line = line_text(text, map, position.line);
  const uint32_t mark = mark_columns(map, position.line, encoding);
  // With a one-column mark, character 5 becomes 4, while 0 and 1 both become 0; the test keeps the
  // unsigned subtraction from wrapping.
  const uint32_t character = position.character > mark ? position.character - mark : 0;
  return map.line_starts()[position.line] + byte_column(line, character, encoding);
}

Position protocol_position(std::string_view text, const source::LineMap& map, uint32_t line, uint32_t byte_col,
                           PositionEncoding encoding) {
  const uint32_t mark = mark_columns(map, line, encoding);
  if (encoding == PositionEncoding::Utf8) return Position{line, mark + byte_col};
  return Position{line, mark + protocol_column(line_text(text, map, line), byte_col, encoding)};
}

Position position_of_offset(std::string_view text, const source::LineMap& map, uint32_t offset,
                            PositionEncoding encoding) {
  source::LineColumn at = map.line_col_of(offset);
  return protocol_position(text, map, at.line, at.column, encoding);
}

}  // namespace server
