#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "parser/tests/test_support.h"
#include "utils/log.h"
#include "utils/panic.h"

namespace parser {
namespace {

namespace fs = std::filesystem;

struct Repository {
  std::vector<fs::path> main_files;
  std::vector<fs::path> folders;  // every folder with include files
};

std::vector<Repository> corpus_repositories() {
  std::vector<Repository> out;
  fs::path root(CORVANE_CORPUS_DIR);
  std::error_code ec;
  if (root.empty() || !fs::is_directory(root, ec)) return out;
  std::vector<fs::path> tops;
  for (const auto& e : fs::directory_iterator(root, ec)) {
    if (e.is_directory(ec)) tops.push_back(e.path());
  }
  std::sort(tops.begin(), tops.end());
  for (const fs::path& top : tops) {
    Repository r;
    std::set<fs::path> folders;
    for (auto it = fs::recursive_directory_iterator(top, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (ec) break;
      if (!it->is_regular_file(ec)) continue;
      std::string ext = it->path().extension().string();
      bool main = false;
      for (const char* e : {".pas", ".dpr", ".dpk"}) main = main || runestr::eq_ignore_ascii_case(ext, e);
      if (main) r.main_files.push_back(it->path());
      if (runestr::eq_ignore_ascii_case(ext, ".inc")) folders.insert(it->path().parent_path());
    }
    std::sort(r.main_files.begin(), r.main_files.end());
    r.folders.assign(folders.begin(), folders.end());
    out.push_back(std::move(r));
  }
  return out;
}

types::ModuleKind kind_of(const fs::path& path) {
  std::string ext = path.extension().string();
  if (runestr::eq_ignore_ascii_case(ext, ".dpr")) return types::ModuleKind::Program;
  if (runestr::eq_ignore_ascii_case(ext, ".dpk")) return types::ModuleKind::Package;
  return types::ModuleKind::Unit;
}

struct FileRun {
  testing::ParsedFile parsed;
  std::vector<std::string> messages;
};

FileRun parse_corpus_file(const Repository& r, const fs::path& path, ParseCursor cursor) {
  std::vector<fs::path> dirs{path.parent_path()};
  for (const fs::path& f : r.folders) {
    if (f != path.parent_path()) dirs.push_back(f);
  }
  testing::FrontEndDb db(test::default_options(), dirs);
  std::optional<source::SourceFile> file = db.add_file(path);
  EXPECT_TRUE(file) << path;
  FileRun out;
  if (!file) return out;
  testing::DiagnosticList list;
  db.observer = &list;
  types::UnitInfo key = db.add_main(*file, kind_of(path));
  out.parsed = testing::parse_main(db, key, cursor, &list);
  out.messages = list.messages();
  return out;
}

// The method implementations that found no declaration, and the statements
// cut short where the next line starts one, from the parser's log.
class UnmatchedSink final : public utils::log::Sink {
 public:
  bool enabled(utils::log::Level, std::string_view target) const override {
    return target == "tessit_parser::routines" || target == "tessit_parser::statements";
  }
  void write(const utils::log::Event& e) override {
    constexpr std::string_view kPrefix = "no declaration for method implementation ";
    if (e.target == "tessit_parser::statements") cuts.push_back(e.message);
    else if (e.message.starts_with(kPrefix)) names.push_back(e.message.substr(kPrefix.size()));
  }
  std::vector<std::string> names;
  std::vector<std::string> cuts;
};

// Every main file of the corpus parses with the Delphi 12 / Win32 defines
// and the repository's include folders: a full parse that types every body,
// a tree parse that reads every body with the same diagnostics, and a
// skimming tree parse over the same tokens whose diagnostics are among
// them (the statements of the blocks it skims are not read). The files with
// any diagnostic are counted, with the first file and text of each message.
// Code that compiles has no statement that the next line cuts short: the
// recovery from a missing ";" never fires on it.
TEST(CorpusDiagnosticsSlow, EveryFileParsesWithItsIncludes) {
  std::vector<Repository> repos = corpus_repositories();
  if (repos.empty()) GTEST_SKIP() << "corpus not found at " << CORVANE_CORPUS_DIR;
  std::size_t files = 0;
  std::size_t with_diagnostics = 0;
  std::map<std::string, std::pair<std::size_t, std::string>> by_code;  // code -> count, first example
  UnmatchedSink unmatched;
  std::map<std::string, std::vector<std::string>> unmatched_by_repo;  // repository -> file: method
  for (const Repository& r : repos) {
    for (const fs::path& path : r.main_files) {
      ++files;
      ParseCursor plain = test::tree_cursor();
      plain.postfix = 1;
      ParseCursor skimming = plain;
      skimming.skim = 1;
      ParseCursor typing;
      typing.postfix = 1;
      try {
        FileRun typed = parse_corpus_file(r, path, typing);
        unmatched.names.clear();
        unmatched.cuts.clear();
        utils::log::set_sink(&unmatched, utils::log::Level::Debug);
        FileRun read = parse_corpus_file(r, path, plain);
        utils::log::set_sink(nullptr, utils::log::Level::Error);
        std::string top = fs::relative(path, CORVANE_CORPUS_DIR).begin()->string();
        for (const std::string& name : unmatched.names) {
          unmatched_by_repo[top].push_back(path.filename().string() + ": " + name);
        }
        for (const std::string& cut : unmatched.cuts) ADD_FAILURE() << path << ": " << cut;
        FileRun skimmed = parse_corpus_file(r, path, skimming);
        ASSERT_TRUE(typed.parsed.result) << path;
        ASSERT_TRUE(read.parsed.result && read.parsed.tree) << path;
        ASSERT_TRUE(skimmed.parsed.result && skimmed.parsed.tree) << path;
        EXPECT_EQ(typed.messages, read.messages) << path;
        EXPECT_TRUE(test::contained_in(skimmed.messages, read.messages)) << path;
        EXPECT_EQ(test::token_spans(*skimmed.parsed.tree), test::token_spans(*read.parsed.tree)) << path;
        if (read.messages.empty()) continue;
        ++with_diagnostics;
        for (const std::string& m : read.messages) {
          auto& entry = by_code[m.substr(0, m.find(' '))];
          if (entry.first++ == 0) entry.second = path.filename().string() + ": " + m;
        }
      } catch (const utils::Panic& p) {
        utils::log::set_sink(nullptr, utils::log::Level::Error);
        ADD_FAILURE() << path << ": " << p.message;
      }
    }
  }
  std::cout << with_diagnostics << " of " << files << " files with diagnostics\n";
  for (const auto& [code, entry] : by_code) {
    std::cout << "  " << code << " x" << entry.first << ", first: " << entry.second << "\n";
  }
  for (const auto& [repo, names] : unmatched_by_repo) {
    std::cout << "  " << repo << ": " << names.size() << " method implementations without a declaration\n";
    for (std::size_t i = 0; i < names.size() && i < 8; ++i) std::cout << "    " << names[i] << "\n";
  }
  EXPECT_GT(files, 0u);
}

}  // namespace
}  // namespace parser
