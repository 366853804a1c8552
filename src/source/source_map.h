// SourceMap: per unit, turns a SourcePos back into a file and byte offset. The
// unit's own file needs no entry; each entered include file gets a region of
// positions from 0x80000001 upward.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "source/positions.h"
#include "utils/result.h"

namespace source {

struct IncludeRegion {
  SourcePos directive_pos;          // of the include directive, in the including text
  std::uint32_t directive_length = 0;
  FileExtent extent;                // of the included text
  SourcePos start;                  // inclusive range start..=end,
  SourcePos end;                    // end = start + extent.length (the text's end)
  friend bool operator==(const IncludeRegion&, const IncludeRegion&) = default;
};

class SourceMap {
 public:
  // A map of the unit's own file, whose decoded text is `length` bytes long.
  SourceMap(SourceFile main_file, std::uint64_t length) : main_{length, main_file} {}

  // Adds the region of an included text of `length` bytes and returns its
  // start, the base for lexing that text. Refused, leaving the map unchanged,
  // when the region would end past 0xFFFFFFFF.
  utils::Result<SourcePos> add_file(SourceFile file, std::uint64_t length, SourcePos directive_pos,
                                    std::uint32_t directive_length);

  // Stops the program for a position that no text of the map holds (0, or
  // beyond the last region): an internal invariant is broken.
  // Positions of the unit's own file resolve inline; regions are walked.
  FileOffset resolve(SourcePos pos) const {
    if (pos.value - kMainFileBase < kMainFileLast) return {main_.file, pos.value - kMainFileBase};
    return resolve_in_regions(pos);
  }
  FileSpan resolve_pos_len(SourcePos pos, std::uint32_t length) const {
    FileOffset at = resolve(pos);
    return {at.file, at.offset, length};
  }
  FileSpan resolve_span(std::pair<SourcePos, std::uint32_t> span) const {
    return resolve_pos_len(span.first, span.second);
  }
  // The range's start and byte length when both ends lie in the same file;
  // position 0 (length still computed) otherwise.
  std::pair<SourcePos, std::uint32_t> main_file_span(SourceRange range) const;

  SourceFile main_file() const noexcept { return main_.file; }
  const FileExtent& main() const noexcept { return main_; }
  const std::vector<IncludeRegion>& regions() const noexcept { return regions_; }
  std::uint64_t next_base() const noexcept { return next_base_; }

  friend bool operator==(const SourceMap&, const SourceMap&) = default;

 private:
  FileOffset resolve_in_regions(SourcePos pos) const;

  std::vector<IncludeRegion> regions_;
  FileExtent main_;
  // 64-bit so that a region ending at 0xFFFFFFFF does not wrap it to 0.
  std::uint64_t next_base_ = kFirstIncludeBase;
};

}  // namespace source
