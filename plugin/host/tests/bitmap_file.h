#pragma once
// The bytes of a Windows bitmap file with a 40-byte info header, for tests
// of the resource stand-in and its users.
#include <cstdint>
#include <string>

namespace testing_bitmap {

// pixel_bytes of -1 gives every row.
inline std::string bitmap_file(int32_t width, int32_t height, uint16_t bpp, int64_t pixel_bytes = -1) {
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  const uint32_t stride = (static_cast<uint32_t>(width < 0 ? -width : width) * bpp + 31) / 32 * 4;
  const uint32_t rows = static_cast<uint32_t>(height < 0 ? -height : height);
  const size_t pixels = pixel_bytes < 0 ? size_t{stride} * rows : static_cast<size_t>(pixel_bytes);
  std::string file = "BM" + u32(static_cast<uint32_t>(54 + pixels)) + u32(0) + u32(54);
  file += u32(40) + u32(static_cast<uint32_t>(width)) + u32(static_cast<uint32_t>(height)) + u16(1) + u16(bpp) +
          u32(0) + u32(0) + u32(0) + u32(0) + u32(0) + u32(0);
  return file + std::string(pixels, '\x7f');
}

}  // namespace testing_bitmap
