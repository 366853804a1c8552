/*
 * Checks how the files of a folder become a map from unit names to file names, and how a package's
 * option paths become its list of search folders. Most tests fill a scratch folder, list it
 * directly and compare the map's two parallel vectors, in which one index gives a unit's name and
 * its file. The tests that go through a Database also pin down when the disk is read: a change
 * there shows only after refresh_disk.
 */
#include "db/unit_map.h"

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "db/database.h"
#include "db/tests/db_fixture.h"

namespace db {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// Keeps the map's order, so a comparison with the result checks the sorting as well as the
// content.
std::vector<std::string> names_of(const DirectoryUnitMap& map) {
  std::vector<std::string> out;
  for (const runestr::RuneStr& n : map.names) out.push_back(n.str());
  return out;
}
std::vector<std::string> files_of(const DirectoryUnitMap& map) {
  std::vector<std::string> out;
  for (const runestr::RuneStr& n : map.file_names) out.push_back(n.str());
  return out;
}

TEST(DirectoryUnitMap, PasFilesByStem) {
  ScratchDir d("corvane_unit_map");
  // Only A.pas, b.PAS and Foo.Bar.pas count: the extension matches in either letter case and only
  // the last dot ends the stem. "pas" has no extension and ".pas" no stem.
  for (const char* name : {"A.pas", "b.PAS", "C.txt", "Foo.Bar.pas", "pas", ".pas", "E.pass", "F.p"})
    d.write(name, "");
  // A folder is no unit, whatever its name. For the links below the target decides: Linked.pas
  // leads to a file and is listed, LinkedDir.pas leads to this folder and Dangling.pas to nothing,
  // so both are left out.
  fs::create_directories(d.root / "D.pas");
  d.write("sub/Inner.pas", "");
  d.write(std::string("Bad\xFF.pas"), "");  // a stem that is not UTF-8
  fs::create_symlink(d.root / "A.pas", d.root / "Linked.pas");
  fs::create_symlink(d.root / "D.pas", d.root / "LinkedDir.pas");
  fs::create_symlink(d.root / "gone.pas", d.root / "Dangling.pas");
  DirectoryUnitMap map = list_directory_unit_map(d.root);
  // Sorted by bytes: upper-case letters before lower-case ones.
  EXPECT_EQ(names_of(map), (std::vector<std::string>{"A", "Foo.Bar", "Linked", "b"}));
  EXPECT_EQ(files_of(map), (std::vector<std::string>{"A.pas", "Foo.Bar.pas", "Linked.pas", "b.PAS"}));
}

TEST(DirectoryUnitMap, NoListingGivesAnEmptyMap) {
  ScratchDir d("corvane_unit_map_none");
  fs::path file = d.write("Plain.pas", "");
  EXPECT_TRUE(list_directory_unit_map(file).names.empty());
  EXPECT_TRUE(list_directory_unit_map(d.root / "missing").names.empty());
}

TEST(DirectoryUnitMap, AnUnreadableFolderGivesAnEmptyMap) {
  ScratchDir d("corvane_unit_map_locked");
  fs::path locked = d.root / "locked";
  d.write("locked/Hidden.pas", "");
  ::chmod(locked.c_str(), 0);
  // Some users, root for one, can read a folder of mode 0, so the mode alone does not prove the
  // listing fails. The mode is put back on this path too, before the skip returns.
  if (::access(locked.c_str(), R_OK) == 0) {
    ::chmod(locked.c_str(), 0700);
    GTEST_SKIP() << "this user reads folders without permission; no unreadable folder to list";
  }
  // EXPECT rather than ASSERT: a failure must not return before the mode is restored.
  EXPECT_TRUE(list_directory_unit_map(locked).names.empty());
  ::chmod(locked.c_str(), 0700);
}

TEST(DirectoryUnitMap, OneNamePerStem) {
  ScratchDir d("corvane_unit_map_stems");
  // These are five separate files only where the file system tells letter case apart. Bar has no
  // plain ".pas", so Bar.PAS wins over Bar.Pas, 'A' being a smaller byte than 'a'.
  for (const char* name : {"Foo.PAS", "Foo.pas", "Foo.Pas", "Bar.Pas", "Bar.PAS"}) d.write(name, "");
  DirectoryUnitMap map = list_directory_unit_map(d.root);
  EXPECT_EQ(names_of(map), (std::vector<std::string>{"Bar", "Foo"}));
  // ".pas" as written when it is there, else the smallest spelling by bytes.
  EXPECT_EQ(files_of(map), (std::vector<std::string>{"Bar.PAS", "Foo.pas"}));
}

TEST(DirectoryUnitMap, FindsExactSpellingFirstThenFolded) {
  ScratchDir d("corvane_unit_map_find");
  // By bytes '_' sorts after "Zed" but before "foo", while in lower case it comes before every
  // letter. The order of the names is therefore not their order with case ignored, which a folded
  // lookup must allow for.
  for (const char* name : {"System.SysUtils.pas", "foo.pas", "Foo.pas", "Zed.pas", "_under.pas"}) d.write(name, "");
  DirectoryUnitMap map = list_directory_unit_map(d.root);
  struct Case {
    std::string_view name;
    std::optional<std::string_view> found;
  };
  const Case cases[] = {
      {"System.SysUtils", "System.SysUtils"},
      {"system.sysutils", "System.SysUtils"},
      {"SYSTEM.SYSUTILS", "System.SysUtils"},
      {"foo", "foo"},  // exact
      {"Foo", "Foo"},  // exact
      {"FOO", "Foo"},  // folded: the smallest by bytes
      {"fOO", "Foo"},
      {"zed", "Zed"},
      {"_UNDER", "_under"},
      {"SysUtils", std::nullopt},
      {"", std::nullopt},
      {"Ze", std::nullopt},
      {"Zedd", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<std::size_t> at = map.find(c.name);
    // Stops here on a mismatch, since the check below reads c.found whenever something was found.
    ASSERT_EQ(at.has_value(), c.found.has_value()) << c.name;
    if (at) {
      EXPECT_EQ(map.names[*at].view(), *c.found) << c.name;
    }
  }
  EXPECT_EQ(DirectoryUnitMap{}.find("A"), std::nullopt);
}

TEST(DirectoryUnitMap, TheQueryListsOnceUntilARefresh) {
  ScratchDir d("corvane_unit_map_query");
  d.write("A.pas", "");
  Database db;
  types::DirPath dir = db.intern_DirPath(d.root.native());
  EXPECT_EQ(names_of(db.fetch<queries::directory_unit_map>(dir)), std::vector<std::string>{"A"});
  d.write("B.pas", "");
  // Changes an input other than the disk: the listing made before B.pas was written must still
  // stand.
  db.set_OpenFiles(OpenFilesData{});
  EXPECT_EQ(names_of(db.fetch<queries::directory_unit_map>(dir)), std::vector<std::string>{"A"});
  db.refresh_disk();
  EXPECT_EQ(names_of(db.fetch<queries::directory_unit_map>(dir)), (std::vector<std::string>{"A", "B"}));
}

TEST(SearchPaths, ExistingDirectoriesInSearchOrder) {
  ScratchDir d("corvane_search_paths");
  for (const char* dir : {"Units", "Lib", "Browse"}) fs::create_directories(d.root / dir);
  d.write("file.pas", "");
  options::CompilerOptions options(options::DelphiVersion::Delphi12, options::Platform::Win32);
  // Of these four, the empty and the missing path drop out. The other two both come back as Units,
  // spelt as on disk with the ".." resolved.
  options.unit_search_paths = {d.root / "units", "", d.root / "missing", d.root / "Lib" / ".." / "Units"};
  options.library_paths = {d.root / "Lib", d.root / "Units"};
  options.browsing_paths = {d.root / "BROWSE", d.root / "file.pas"};
  Database db;
  db.set_EnvOptions({});
  // A package without a main source: only its options' folders are searched.
  types::Package package = db.fetch<queries::new_error_package>(db.intern_SymKey("Paths"));
  db.set<queries::package_options>(package, options);
  const SearchPaths& got = db.fetch<queries::package_unit_search_paths>(package);
  std::vector<std::pair<std::string, bool>> dirs;
  for (auto [dir, library] : got.dirs) dirs.emplace_back(db.DirPath_data(dir).str(), library);
  const std::string units = (d.root / "Units").native();
  // The flag is false for unit_search_paths and true for library and browsing paths. Repeats stay,
  // each at its own place in the search, so Units appears three times.
  EXPECT_EQ(dirs, (std::vector<std::pair<std::string, bool>>{{units, false},
                                                              {units, false},
                                                              {(d.root / "Lib").native(), true},
                                                              {units, true},
                                                              {(d.root / "Browse").native(), true},
                                                              {(d.root / "file.pas").native(), true}}));
  // One DirPath per directory, however it was spelt.
  EXPECT_EQ(got.dirs[0].first, got.dirs[1].first);
  // The library flag belongs to the entry, not to the DirPath, so both kinds of entry share one.
  EXPECT_EQ(got.dirs[0].first, got.dirs[3].first);

  // A folder made later is seen after a refresh.
  fs::create_directories(d.root / "missing");
  EXPECT_EQ(db.fetch<queries::package_unit_search_paths>(package).dirs.size(), 6u);
  db.refresh_disk();
  // The seventh entry is "missing" from unit_search_paths, which now exists.
  EXPECT_EQ(db.fetch<queries::package_unit_search_paths>(package).dirs.size(), 7u);
}

}  // namespace
}  // namespace db
