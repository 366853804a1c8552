#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "source/line_map.h"
#include "utils/text_encoding.h"

namespace source {
namespace {

namespace fs = std::filesystem;

bool is_pascal_file(const fs::path& p) {
  std::string ext = p.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".pas" || ext == ".inc" || ext == ".dpr" || ext == ".dpk";
}

// Every Pascal file of the corpus decodes to valid UTF-8, and its line map
// agrees with the text: each start follows a line end, and every line end
// is followed by a start.
TEST(LineMapCorpus, RealSourcesDecodeAndMap) {
  fs::path root = CORVANE_CORPUS_DIR;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) GTEST_SKIP() << "corpus not found at " << root;
  auto decoder = utils::text_encoding::LegacyDecoder::for_code_page(1252);
  std::size_t files = 0;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || !is_pascal_file(it->path())) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text = utils::text_encoding::decode_source_text(std::move(bytes), decoder);
    ASSERT_TRUE(utils::text_encoding::is_valid_utf8(text)) << it->path();
    LineMap map = LineMap::from_text(text);
    const auto& starts = map.line_starts();
    std::size_t line_ends = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
        ++line_ends;
        ASSERT_LT(line_ends, starts.size()) << it->path();
        ASSERT_EQ(starts[line_ends], i + 1) << it->path();
      }
    }
    ASSERT_EQ(line_ends + 1, starts.size()) << it->path();
    ++files;
  }
  EXPECT_GT(files, 0u) << "no Pascal files under " << root;
}

}  // namespace
}  // namespace source
