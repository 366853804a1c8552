/*
 * Gives each included text its own range of positions and finds the file and offset behind such a
 * position. add_file appends regions at next_base_, which only grows, so regions do not overlap
 * and resolve_in_regions can return the first one that matches.
 */
#include "source/source_map.h"

#include <fmt/format.h>

#include "utils/panic.h"

namespace source {

utils::Result<SourcePos> SourceMap::add_file(SourceFile file, std::uint64_t length,
                                             SourcePos directive_pos,
                                             std::uint32_t directive_length) {
  constexpr std::uint64_t kLastPos = 0xFFFFFFFFu;
  // Testing length alone first keeps the 64-bit sum from wrapping for huge lengths.
  if (length > kLastPos || next_base_ + length > kLastPos) {
    return utils::Error{fmt::format(
        "include file of {} bytes does not fit: the unit's included texts would exceed {} bytes",
        length, 0x7FFFFFFFu)};
  }
  SourcePos start{static_cast<std::uint32_t>(next_base_)};
  SourcePos end{static_cast<std::uint32_t>(next_base_ + length)};
  regions_.push_back(IncludeRegion{directive_pos, directive_length, FileExtent{length, file}, start, end});
  // The extra 1 gives the text's end its own position: 10 bytes from 0x80000001 end at 0x8000000B,
  // and the next region starts at 0x8000000C.
  next_base_ += length + 1;
  return start;
}

FileOffset SourceMap::resolve_in_regions(SourcePos pos) const {
  for (const IncludeRegion& r : regions_) {
    if (r.start.value <= pos.value && pos.value <= r.end.value) {
      return {r.extent.file, pos.value - r.start.value};
    }
  }
  utils::panic("source position outside every text of the source map");
}

std::pair<SourcePos, std::uint32_t> SourceMap::main_file_span(SourceRange range) const {
  FileOffset start = resolve(range.start);
  FileOffset end = resolve(range.end);
  std::uint32_t length = end.offset - start.offset;
  return {start.file == end.file ? range.start : SourcePos{}, length};
}

}  // namespace source
