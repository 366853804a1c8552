// The position encoding negotiated at initialize, and the one place where
// protocol columns are converted: the server counts UTF-8 bytes inside, a
// client that got "utf-16" counts UTF-16 code units. Every body that reads a
// position or writes a range goes through these functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "server/protocol_lsp.h"
#include "source/line_map.h"

namespace server {

enum class PositionEncoding : uint8_t { Utf8 = 0, Utf16 = 1 };

// "utf-8" / "utf-16".
std::string_view position_encoding_name(PositionEncoding encoding);

// Utf8 when "general"."positionEncodings" of the client capabilities holds
// exactly "utf-8"; Utf16 otherwise (no "general", no list, other entries).
PositionEncoding negotiate_position_encoding(const Json& client_capabilities);

// The byte column in `line` (its text without the line break) of a
// protocol column; a column past the line's end gives the line's length, one
// inside a character gives that character's end.
uint32_t byte_column(std::string_view line, uint32_t character, PositionEncoding encoding);
// The protocol column of a byte column; past the end counts to the end.
uint32_t protocol_column(std::string_view line, uint32_t byte_col, PositionEncoding encoding);

// The text of line `line` of `text` without its line break.
std::string_view line_text(std::string_view text, const source::LineMap& map, uint32_t line);

// The positions below are the client's: on line 0 of a map with a leading
// mark (a byte-order mark the client's text began with, not in the text)
// the client counts the mark's characters before the text's first byte.

// The byte offset of a protocol position, or none when the line is past the
// text's last line; a position inside the mark is the text's start.
std::optional<uint32_t> offset_of_position(std::string_view text, const source::LineMap& map, Position position,
                                           PositionEncoding encoding);
// The protocol position of a byte offset.
Position position_of_offset(std::string_view text, const source::LineMap& map, uint32_t offset,
                            PositionEncoding encoding);
// A line and byte column pair as a protocol position.
Position protocol_position(std::string_view text, const source::LineMap& map, uint32_t line, uint32_t byte_col,
                           PositionEncoding encoding);

}  // namespace server
