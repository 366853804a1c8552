/*
 * Writes small bitmap files into a temporary folder beside a made-up module path, then checks how
 * a resource name turns into a file path and what loading returns or throws. A missing file and an
 * unreadable one must raise different exception types.
 */
#include "host/resources.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "bitmap_file.h"

namespace host {
namespace {

using testing_bitmap::bitmap_file;

class Resources : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of one another's folder.
    folder_ = std::filesystem::temp_directory_path() / ("corvane-resources-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_ / "x");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  void ship(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // test loads it.
    std::ofstream(folder_ / "x" / (name + ".bmp"), std::ios::binary) << bytes;
  }
  std::string module() const { return (folder_ / "x" / "libcorvane.so").string(); }
  std::filesystem::path folder_;
};

TEST_F(Resources, ABitmapResourceIsTheFileBesideTheModule) {
  EXPECT_EQ(bitmap_resource_path("/opt/R/x/libcorvane.so", "Corvane_24x24"), "/opt/R/x/Corvane_24x24.bmp");
  EXPECT_EQ(bitmap_resource_path("libcorvane.so", "A"), "A.bmp");
  ship("Corvane_24x24", bitmap_file(24, 24, 32));
  // A negative height marks rows stored top first; the loader reports it as 48.
  ship("TopDown", bitmap_file(48, -48, 24));
  ResourceBitmap small = load_bitmap_resource(module(), "Corvane_24x24");
  EXPECT_EQ(small.width, 24);
  EXPECT_EQ(small.height, 24);
  EXPECT_EQ(small.bits_per_pixel, 32);
  EXPECT_EQ(load_bitmap_resource(module(), "TopDown").height, 48);
}

TEST_F(Resources, AMissingOrUnreadableBitmapRaises) {
  try {
    load_bitmap_resource(module(), "Corvane_48x48");
    ADD_FAILURE() << "loaded";
  } catch (const EResNotFound& e) {
    EXPECT_STREQ(e.what(), "Resource Corvane_48x48 not found");
  }
  // Short asks for 2303 pixel bytes, one fewer than 24 * 24 * 4.
  const std::pair<std::string, std::string> bad[] = {
      {"Text", "not a bitmap at all, but long enough for a header"},
      {"Short", bitmap_file(24, 24, 32, 24 * 24 * 4 - 1)},
      {"NoWidth", bitmap_file(0, 24, 32)},
      {"OddDepth", bitmap_file(24, 24, 7)},
      {"Empty", ""},
  };
  for (const auto& [name, bytes] : bad) {
    ship(name, bytes);
    EXPECT_THROW(load_bitmap_resource(module(), name), EInvalidGraphic) << name;
  }
}

}  // namespace
}  // namespace host
