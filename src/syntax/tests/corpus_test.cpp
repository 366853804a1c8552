// Real Delphi code from the shared corpus: every file lexes into tokens that
// tile it, and every closed string literal that the lexer finds has a value.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "lexer/lexer.h"
#include "syntax/string_literal.h"

namespace syntax {
namespace {

namespace fs = std::filesystem;

// Only the ASCII letters A to Z are lowered, by adding 32, so "UNIT1.PAS" counts as Pascal like
// "unit1.pas".
bool is_pascal(const fs::path& p) {
  std::string ext = p.extension().string();
  for (char& c : ext) c = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
  return ext == ".pas" || ext == ".inc" || ext == ".dpr" || ext == ".dpk";
}

TEST(LexerCorpus, FilesTileAndStringsDecode) {
  fs::path root = CORVANE_CORPUS_DIR;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) GTEST_SKIP() << "corpus absent: " << root;
  std::size_t files = 0;
  std::size_t strings = 0;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (ec) break;
    if (!it->is_regular_file(ec) || !is_pascal(it->path())) continue;
    // Binary mode keeps CR LF pairs as they are, so the token offsets and text.size() count the
    // same bytes on every platform.
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream buf;
    buf << in.rdbuf();
    std::string text = std::move(buf).str();
    ++files;
    lexer::Lexer lex(text);
    std::uint32_t covered = 0;
    // Each token must start where the one before stopped and must not be empty, so a gap, an
    // overlap or a stuck lexer fails at once. The size check after the loop catches a lexer that
    // stops before the end of the text.
    for (;;) {
      std::uint32_t start = lex.position().cursor;
      auto t = lexer::next_raw_token(lex, lexer::LexMode::Normal);
      if (!t) break;
      std::uint32_t stop = lex.position().cursor;
      ASSERT_EQ(start, covered) << it->path();
      ASSERT_GT(stop, start) << it->path();
      covered = stop;
      if (t->kind == lexer::TokenKind::StringLiteral && t->payload == 0x80) {
        // Include files still take part in the tiling check, as covered is already updated here;
        // only decoding and the string count are skipped.
        if (it->path().extension() == ".inc") continue;  // some are not Pascal at all
        ++strings;
        std::string_view lit = std::string_view(text).substr(start, stop - start);
        EXPECT_TRUE(decode_string_literal(lit).has_value()) << it->path() << ": " << lit;
      }
    }
    ASSERT_EQ(covered, text.size()) << it->path();
  }
  if (files == 0) GTEST_SKIP() << "no Pascal files in the corpus: " << root;
  EXPECT_GT(strings, 0u);
}

}  // namespace
}  // namespace syntax
