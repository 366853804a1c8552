#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "parser/tests/test_support.h"
#include "types/unit.h"
#include "utils/fs.h"
#include "utils/panic.h"

namespace parser {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buf;
  buf << in.rdbuf();
  return std::move(buf).str();
}

const char* const kFixtures[] = {"Frame.pas", "Main.dpr", "Pack.dpk", "Members.pas"};

std::filesystem::path fixture(const char* name) { return std::filesystem::path(CORVANE_FIXTURES_DIR) / name; }

// The tokens of the tree from the main file, concatenated, give back its text.
std::string tree_text(const std::vector<syntax::TreeEntry>& tree, const std::string& text) {
  std::string out;
  for (const auto& e : tree) {
    if (e.is_token() && e.position().value < source::kFirstIncludeBase) {
      out += text.substr(e.position().value - 1, e.length());
    }
  }
  return out;
}

TEST(Frame, FixturesParseWithoutDiagnostics) {
  for (const char* name : kFixtures) {
    auto run = test::parse_text(name, read_file(fixture(name)));
    EXPECT_TRUE(run.messages.empty()) << name << ": " << (run.messages.empty() ? "" : run.messages[0]);
    EXPECT_TRUE(run.parsed.result) << name;
  }
}

TEST(Frame, TreeTokensTileTheText) {
  for (const char* name : kFixtures) {
    std::string text = read_file(fixture(name));
    auto run = test::parse_text(name, text, test::tree_cursor());
    ASSERT_TRUE(run.parsed.tree) << name;
    EXPECT_EQ(tree_text(*run.parsed.tree, text), text) << name;
  }
}

TEST(Frame, HeadingCarriesHintsDocumentationAndPlace) {
  testing::FrontEndDb db(test::default_options());
  std::string text = read_file(fixture("Frame.pas"));
  auto run = test::parse_text(db, "Frame.pas", text);
  ASSERT_TRUE(run.parsed.result);
  const types::UnitData& unit = db.Unit_data(run.parsed.unit);
  EXPECT_TRUE(db.Sym_data(unit.sym).flags.has(types::SymFlag::Deprecated));
  ASSERT_TRUE(unit.doc_comments.contains(unit.sym));
  EXPECT_EQ(unit.doc_comments.at(unit.sym).start, 1u);
  EXPECT_EQ(unit.doc_comments.at(unit.sym).length, std::string_view("/// The frame fixture.\n").size());
  // The heading's declaration runs from its documentation to one past the ";".
  const types::loc::DeclEntry* entry = unit.decl_map.find(unit.sym);
  ASSERT_NE(entry, nullptr);
  const types::loc::Span* decl = &unit.decl_map.get(entry->last);
  EXPECT_EQ(decl->start.value, 1u);
  EXPECT_EQ(decl->end.value - 1, text.find(';') + 1);
  EXPECT_EQ(decl->name_start.value - 1, text.find("Frame"));
  EXPECT_EQ(decl->name_len, 5u);
}

// Each prefix of each fixture parses to its end without a fatal stop or an unwinding.
TEST(FrameRobustness, TruncatedFixturesParse) {
  for (const char* name : kFixtures) {
    std::string text = read_file(fixture(name));
    for (std::size_t n = 0; n <= text.size(); ++n) {
      testing::FrontEndDb db(test::default_options());
      try {
        auto run = test::parse_text(db, name, text.substr(0, n), test::tree_cursor());
        ASSERT_TRUE(run.parsed.result && run.parsed.tree) << name << " cut at " << n;
        ASSERT_EQ(tree_text(*run.parsed.tree, text.substr(0, n)), text.substr(0, n)) << name << " cut at " << n;
      } catch (const utils::Panic& p) {
        FAIL() << name << " cut at " << n << ": " << p.message;
      }
    }
  }
}

// A code-insight cursor at any offset ends the run by unwinding, never by a fatal stop.
TEST(FrameRobustness, CursorAtEveryOffsetUnwinds) {
  for (const char* name : kFixtures) {
    std::string text = read_file(fixture(name));
    for (sema::KibitzMode mode : {sema::KibitzMode::Completion, sema::KibitzMode::Definition, sema::KibitzMode::Hover}) {
      for (std::uint32_t n = 0; n <= text.size(); ++n) {
        testing::FrontEndDb db(test::default_options());
        try {
          auto run = test::parse_text(db, name, text, test::cursor_at(n, mode));
          ASSERT_TRUE(run.parsed.kibitz) << name << " cursor at " << n;
          ASSERT_EQ(run.parsed.kibitz->mode, mode);
        } catch (const utils::Panic& p) {
          FAIL() << name << " cursor at " << n << ": " << p.message;
        }
      }
    }
  }
}

std::vector<std::filesystem::path> corpus_files() {
  return utils::fs::files_with_extensions(CORVANE_CORPUS_DIR, {".pas", ".dpr", ".dpk"});
}

TEST(FrameCorpusSlow, EveryFileParsesAtFrameLevel) {
  auto files = corpus_files();
  if (files.empty()) GTEST_SKIP() << "corpus not found at " << CORVANE_CORPUS_DIR;
  for (const auto& path : files) {
    testing::FrontEndDb db(test::default_options(), {path.parent_path()});
    auto file = db.add_file(path);
    ASSERT_TRUE(file) << path;
    std::string ext = path.extension().string();
    auto kind = runestr::eq_ignore_ascii_case(ext, ".dpr")   ? types::ModuleKind::Program
                : runestr::eq_ignore_ascii_case(ext, ".dpk") ? types::ModuleKind::Package
                                                             : types::ModuleKind::Unit;
    types::UnitInfo key = db.add_main(*file, kind);
    try {
      auto parsed = testing::parse_main(db, key, test::tree_cursor());
      ASSERT_TRUE(parsed.result && parsed.tree) << path;
      const std::string& text = db.SourceFile_text(*file);
      ASSERT_EQ(tree_text(*parsed.tree, text), text) << path;
    } catch (const utils::Panic& p) {
      FAIL() << path << ": " << p.message;
    }
  }
}

}  // namespace
}  // namespace parser
