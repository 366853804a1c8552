#pragma once
// A module's resources as Linux ships them: each bitmap resource is a
// Windows bitmap file beside the module, named after the resource with
// ".bmp" ("Corvane_24x24" beside "/opt/R/x/libcorvane.so" is
// "/opt/R/x/Corvane_24x24.bmp").
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace host {

// No resource of that name.
class EResNotFound : public std::runtime_error {
public:
  explicit EResNotFound(std::string_view name) : std::runtime_error("Resource " + std::string(name) + " not found") {}
};

// The resource is no bitmap the runtime can read.
class EInvalidGraphic : public std::runtime_error {
public:
  EInvalidGraphic() : std::runtime_error("Bitmap image is not valid") {}
};

struct ResourceBitmap {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bits_per_pixel = 0;
};

// The file beside the module.
std::string bitmap_resource_path(std::string_view module_path, std::string_view name);
// Reads the header of the bitmap resource and checks that its pixels are
// all there; raises EResNotFound or EInvalidGraphic.
ResourceBitmap load_bitmap_resource(std::string_view module_path, std::string_view name);

}  // namespace host
