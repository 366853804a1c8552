/*
 * Checks wildcard matching on plain strings and directory listing on a small tree built anew for
 * each listing test. The fixture's list function also checks the enumerator's protocol on each
 * call, before and after the entries it returns.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/io.h"

namespace halvik {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

TEST(FileMasks, StarQuestionAndCase) {
  struct Case {
    const char* name;
    const char* mask;
    bool fits;
  } cases[] = {
      {"Unit1.pas", "*.pas", true},  {"Unit1.PAS", "*.pas", true},   {"Unit1.pas", "*.inc", false},
      {"Unit1.pas", "Unit?.pas", true}, {"Unit12.pas", "Unit?.pas", false}, {"a.pas.bak", "*.pas", false},
      {"README", "*.*", true},        {"x", "*", true},               {"", "*", true},
      {"abcabd", "*abd", true},       {"abc", "a*b*c*", true},       {"ab", "a*b*c", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.fits) << c.name << " " << c.mask;
  TFileNameMatcher matcher({"*.pas", "*.inc"});
  EXPECT_TRUE(matcher.Matches("a.INC"));
  EXPECT_FALSE(matcher.Matches("a.dfm"));
}

// The tree holds a folder named like a source file, a hidden folder and a file one level down, so
// that a mix-up of kinds or a recursive listing changes the results.
class DirectoryEnumeratorTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("corvane-io-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "sub.pas");
    fs::create_directories(dir_ / ".hidden");
    fs::create_directories(dir_ / "Inner");
    for (const char* name : {"a.pas", "b.INC", "c.dfm", "d.rc", "Inner/deep.pas"}) std::ofstream(dir_ / name) << "x";
  }
  void TearDown() override { fs::remove_all(dir_); }

  Names list(const std::string& patterns, TFileEntryKind kind) {
    Names names;
    TDirectoryEnumerator enumerator(dir_.string(), patterns, kind);
    // GetCurrent must be empty before the first MoveNext and again after the last, and a further
    // MoveNext must stay false.
    EXPECT_EQ(enumerator.GetCurrent(), "");
    while (enumerator.MoveNext()) names.push_back(fs::path(enumerator.GetCurrent()).filename().string());
    EXPECT_EQ(enumerator.GetCurrent(), "");
    EXPECT_FALSE(enumerator.MoveNext());
    // Directory order is not defined, so names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(DirectoryEnumeratorTest, KindsAndMasksSelectEntriesOfOneFolder) {
  EXPECT_EQ(list("", TFileEntryKind::Files), (Names{"a.pas", "b.INC", "c.dfm", "d.rc"}));
  EXPECT_EQ(list("*.pas", TFileEntryKind::Files), (Names{"a.pas"}));
  EXPECT_EQ(list("*.pas;*.inc;*.rc;*.ridl", TFileEntryKind::Files), (Names{"a.pas", "b.INC", "d.rc"}));
  // Empty parts between semicolons must be ignored; taken as "everything", they would let c.dfm
  // in.
  EXPECT_EQ(list("*.pas;;*.inc;", TFileEntryKind::Files), (Names{"a.pas", "b.INC"}));
  // The hidden folder is not listed.
  EXPECT_EQ(list("", TFileEntryKind::Folders), (Names{"Inner", "sub.pas"}));
  EXPECT_EQ(list("*.pas", TFileEntryKind::Any), (Names{"a.pas", "sub.pas"}));
}

TEST_F(DirectoryEnumeratorTest, CurrentIsTheFolderWithItsDelimiterAndTheName) {
  auto files = EnumerateFiles(dir_.string(), "*.pas");
  EXPECT_EQ(files, (Names{(dir_ / "a.pas").string()}));
  // A delimiter already at the end of the folder must not be doubled.
  EXPECT_EQ(EnumerateFiles(dir_.string() + "/", "*.pas"), files);
  // A missing folder, or a file given as the folder, yields an empty list and no exception.
  EXPECT_TRUE(EnumerateFiles((dir_ / "missing").string(), "*.pas").empty());
  EXPECT_TRUE(EnumerateFiles((dir_ / "a.pas").string(), "").empty());
}

}  // namespace
}  // namespace halvik
