// Positions of a unit's text: `SourcePos` (one 32-bit number naming a byte in
// the unit's own file or in any file it includes) and the file-level records
// (`FileOffset`, `FileSpan`) that a source map resolves it to.
#pragma once

#include <compare>
#include <cstdint>

namespace source {

// The database's id of one source file (0 means none).
struct SourceFile {
  std::uint32_t value = 0;
  friend auto operator<=>(const SourceFile&, const SourceFile&) = default;
};

// 0: no position. 1..0x80000000: the unit's own file at offset pos - 1 (text
// length + 1 names its end). 0x80000001 and above: include regions.
struct SourcePos {
  std::uint32_t value = 0;
  friend auto operator<=>(const SourcePos&, const SourcePos&) = default;
};

inline constexpr std::uint32_t kMainFileBase = 1;
inline constexpr std::uint32_t kMainFileLast = 0x80000000u;
inline constexpr std::uint32_t kFirstIncludeBase = 0x80000001u;

// The position of byte `offset` of a text lexed from `base` (1 for the unit's
// own file, a region's start for an included text).
constexpr SourcePos pos_at_offset(std::uint32_t base, std::uint32_t offset) noexcept {
  return SourcePos{base + offset};
}

// `end` is one past the last byte.
struct SourceRange {
  SourcePos start;
  SourcePos end;
  static constexpr SourceRange from_start_len(SourcePos start, std::uint32_t length) noexcept {
    return {start, SourcePos{start.value + length}};
  }
  friend bool operator==(const SourceRange&, const SourceRange&) = default;
};

// A byte offset in one file's decoded text.
struct FileOffset {
  SourceFile file;
  std::uint32_t offset = 0;
  friend bool operator==(const FileOffset&, const FileOffset&) = default;
};

// A byte span in one file.
struct FileSpan {
  SourceFile file;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  friend bool operator==(const FileSpan&, const FileSpan&) = default;
};

// The byte length of a file's decoded text.
struct FileExtent {
  std::uint64_t length = 0;
  SourceFile file;
  friend bool operator==(const FileExtent&, const FileExtent&) = default;
};

}  // namespace source
