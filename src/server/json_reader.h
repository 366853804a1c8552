// A strict JSON reader for incoming messages. It builds the same values as
// nlohmann's parser (numbers as unsigned, signed or floating point, a later
// duplicate member replacing an earlier one in its place) but copies strings
// in runs rather than byte by byte and finds object members through a hash
// once an object grows, so a message with a large text or many members reads
// in time proportional to its size.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace server::json {

using Json = nlohmann::ordered_json;

// Shape of a text, counted without parsing: the deepest nesting of arrays and
// objects and the number of values it holds (an upper bound). Counting stops
// once `depth_limit` is passed.
struct JsonShape {
  int depth = 0;
  size_t values = 0;
};
JsonShape scan_shape(std::string_view text, int depth_limit);

// Bytes the parsed form of a text of this shape may take at most.
size_t parsed_size_estimate(std::string_view text, const JsonShape& shape);

// The value of a whole text (surrounding whitespace allowed), or nothing when
// the text is not one valid JSON value in valid UTF-8. Nesting is bounded by
// the caller (see `scan_shape`): recursion follows the text's depth.
std::optional<Json> read_json(std::string_view text);

// `read_json` of a text the caller gives up: its first long string is decoded
// where it stands and the text's buffer becomes that string's value, so a
// message carrying a document is read without copying the document. The text
// is left unspecified.
std::optional<Json> read_json_in_place(std::string& text);

}  // namespace server::json
