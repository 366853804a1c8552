// LineMap: the line-start byte offsets of one decoded text (first entry 0; LF,
// CR LF and a lone CR each end a line), converting between byte offsets and
// zero-based line and byte column.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "source/positions.h"

namespace source {

struct LineColumn {
  std::uint32_t line = 0;
  std::uint32_t column = 0;  // bytes from the line's start
  friend bool operator==(const LineColumn&, const LineColumn&) = default;
};

struct LineColumnRange {
  SourceFile file;
  std::uint32_t start_line = 0;
  std::uint32_t start_column = 0;
  std::uint32_t end_line = 0;
  std::uint32_t end_column = 0;
  friend bool operator==(const LineColumnRange&, const LineColumnRange&) = default;
};

class LineMap {
 public:
  // The map of an empty text: one line.
  LineMap() : starts_{0} {}
  // One pass over the text; texts are below 4 GiB (positions are 32-bit).
  // `leading_mark`: the client's text began with a byte-order mark that the
  // text no longer holds.
  static LineMap from_text(std::string_view text, bool leading_mark = false);

  // The line's start plus `column`, or none when `line` is not below
  // line_count(). The column is not checked against the line's length.
  std::optional<std::uint32_t> offset_of(std::uint32_t line, std::uint32_t column) const noexcept;
  // An offset past the text's end gives the last line and a column past its end.
  LineColumn line_col_of(std::uint32_t offset) const noexcept;

  std::uint32_t line_count() const noexcept { return static_cast<std::uint32_t>(starts_.size()); }
  const std::vector<std::uint32_t>& line_starts() const noexcept { return starts_; }
  // Offsets and columns are those of the text; only the protocol's
  // columns of line 0 count the mark that stood before it.
  bool leading_mark() const noexcept { return leading_mark_; }

  friend bool operator==(const LineMap&, const LineMap&) = default;

 private:
  std::vector<std::uint32_t> starts_;
  bool leading_mark_ = false;
};

// Both ends of a span as lines and columns of the file's map.
LineColumnRange range_to_line_columns(const LineMap& map, FileSpan span) noexcept;

}  // namespace source
