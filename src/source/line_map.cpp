/*
 * Builds the table of line-start offsets of a text and searches it to convert between offsets and
 * line and column. from_text walks from one line end to the next with find_line_end; the lookups
 * then use the table alone, which ascends from 0 as the binary search requires.
 */
#include "source/line_map.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace source {
namespace {

// The offset of the first CR or LF at or after `from`, or `n`.
std::size_t find_line_end(const char* p, std::size_t from, std::size_t n) noexcept {
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  // The bound keeps each unaligned load inside the text; the fewer than 16 bytes left go to the
  // byte loop below.
  for (; i + 16 <= n; i += 16) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, lf), _mm_cmpeq_epi8(chunk, cr)));
    // Bit k of the mask is byte i + k, so the lowest set bit marks the first line end of the
    // block.
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; i < n; ++i) {
    if (p[i] == '\n' || p[i] == '\r') return i;
  }
  return n;
}

}  // namespace

LineMap LineMap::from_text(std::string_view text, bool leading_mark) {
  LineMap map;
  map.leading_mark_ = leading_mark;
  map.starts_.reserve(256);
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  while ((i = find_line_end(p, i, n)) < n) {
    // CR LF must advance by 2 to count as one line end: "a\r\nb" records 3, not 2 and 3.
    i += (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n') ? 2 : 1;
    map.starts_.push_back(static_cast<std::uint32_t>(i));
  }
  return map;
}

std::optional<std::uint32_t> LineMap::offset_of(std::uint32_t line,
                                                std::uint32_t column) const noexcept {
  if (line >= starts_.size()) return std::nullopt;
  return starts_[line] + column;
}

LineColumn LineMap::line_col_of(std::uint32_t offset) const noexcept {
  // The last start not after the offset; starts_[0] == 0, so there is one.
  auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
  auto line = static_cast<std::uint32_t>(it - starts_.begin() - 1);
  return {line, offset - starts_[line]};
}

LineColumnRange range_to_line_columns(const LineMap& map, FileSpan span) noexcept {
  LineColumn start = map.line_col_of(span.offset);
  LineColumn end = map.line_col_of(span.offset + span.length);
  return {span.file, start.line, start.column, end.line, end.column};
}

}  // namespace source
