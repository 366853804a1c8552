/*
 * Finds a bitmap resource as a file beside the module and reads its size and colour depth from the
 * headers, without decoding pixels. The file is loaded whole, so that the claimed dimensions can
 * be compared with the bytes present. Both the short core header and the longer info headers end
 * up in the same range checks.
 */
#include "host/resources.h"

#include <fstream>
#include <iterator>

namespace host {

namespace {

// Little-endian whatever the host's byte order. The caller must have checked that at + 3 lies
// inside bytes.
uint32_t read_u32(const std::string& bytes, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

uint16_t read_u16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                               static_cast<unsigned char>(bytes[at + 1]) << 8);
}

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;  // BITMAPCOREHEADER; larger ones begin as BITMAPINFOHEADER
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kRgb = 0, kBitFields = 3;

}  // namespace

// The slash stays with the folder. A module path without one gives a bare file name, relative to
// the working directory.
std::string bitmap_resource_path(std::string_view module_path, std::string_view name) {
  size_t slash = module_path.rfind('/');
  std::string folder(slash == std::string_view::npos ? std::string_view() : module_path.substr(0, slash + 1));
  return folder + std::string(name) + ".bmp";
}

ResourceBitmap load_bitmap_resource(std::string_view module_path, std::string_view name) {
  std::ifstream in(bitmap_resource_path(module_path, name), std::ios::binary);
  if (!in) throw EResNotFound(name);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 26 bytes cover every field read from a core header, the last one ending at offset 25.
  if (bytes.size() < kFileHeaderSize + kCoreHeaderSize || bytes.compare(0, 2, "BM") != 0) throw EInvalidGraphic();
  const uint32_t pixels_at = read_u32(bytes, 10);
  const uint32_t header_size = read_u32(bytes, kFileHeaderSize);
  ResourceBitmap bitmap;
  // 64 bits wide, so that negating the lowest 32-bit height cannot overflow.
  int64_t width = 0, height = 0;
  // A core header has no compression field, so its rows count as plain.
  uint32_t compression = kRgb;
  if (header_size == kCoreHeaderSize) {
    width = read_u16(bytes, 18);
    height = read_u16(bytes, 20);
    bitmap.bits_per_pixel = read_u16(bytes, 24);
  } else {
    // Sizes between 12 and 40 are refused, and the 54 bytes required here cover the reads up to
    // offset 33.
    if (header_size < kInfoHeaderSize || bytes.size() < kFileHeaderSize + kInfoHeaderSize) throw EInvalidGraphic();
    width = static_cast<int32_t>(read_u32(bytes, 18));
    height = static_cast<int32_t>(read_u32(bytes, 22));  // negative: top-down rows
    bitmap.bits_per_pixel = read_u16(bytes, 28);
    compression = read_u32(bytes, 30);
  }
  if (height < 0) height = -height;
  const uint16_t bpp = bitmap.bits_per_pixel;
  const bool known_depth = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
  if (width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF || !known_depth) throw EInvalidGraphic();
  // Compressed rows have no fixed size; plain ones must all be there.
  if (compression == kRgb || compression == kBitFields) {
    // Rows are padded to four bytes: 5 pixels of 4 bits are 20 bits, (20 + 31) / 32 * 4 = 4 bytes.
    const uint64_t stride = (static_cast<uint64_t>(width) * bpp + 31) / 32 * 4;
    // Pixels may not begin inside the headers. The sum is 64-bit and the dimensions are capped
    // above, so it cannot wrap.
    if (pixels_at < kFileHeaderSize + header_size || bytes.size() < pixels_at + stride * static_cast<uint64_t>(height))
      throw EInvalidGraphic();
  }
  bitmap.width = static_cast<int32_t>(width);
  bitmap.height = static_cast<int32_t>(height);
  return bitmap;
}

}  // namespace host
