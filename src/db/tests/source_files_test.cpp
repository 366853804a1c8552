/*
 * Tests how the database turns path text into SourceFile values and where a file's text comes
 * from. source_file_for_path accepts a missing file and existing_source_file refuses it, but both
 * answer first from paths given to register_file_path. SourceFile_text prefers a text set by the
 * editor; a text read from disk stays as it was until refresh_disk starts a new revision. The
 * remaining cases cover unreadable files, code pages and log lines, with a ScratchDir holding each
 * test's files.
 */
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "db/database.h"
#include "db/tests/db_fixture.h"

namespace db {
namespace {

namespace fs = std::filesystem;
using testing::LogLines;
using testing::ScratchDir;

// Has the memo of `Q` for `key` changed after `before`?
template <class Q>
bool changed_after(Database& db, const typename Q::Key& key, quern::Revision before) {
  // The query's ingredient index and the key's id together name one memo, which is the form in
  // which dependencies are asked about.
  return db.maybe_changed_after(quern::DependencyIndex(Q::kIndex, Q::to_id(key)), before);
}

std::string path_of(Database& db, types::SourceFile f) { return db.SourceFile_data(f).str(); }

// The spellings differ in letter case, in . and .. steps and in being relative, yet each must
// yield the path as it was written to disk. The folder x is not created, so the step x/.. has to
// cancel out without x being there.
TEST(SourceFiles, OneFileForEverySpellingOfItsPath) {
  ScratchDir d("corvane_db_spell");
  fs::path main = d.write("Src/Main.pas", "unit Main;");
  Database db;
  const std::string spellings[] = {
      main.native(),
      (d.root / "SRC" / "main.PAS").native(),
      (d.root / "src" / "." / "x" / ".." / "MAIN.pas").native(),
      fs::relative(main, fs::current_path()).native(),
  };
  for (const std::string& s : spellings) {
    // Both lookups share one database with the earlier spellings, so they must also agree once the
    // file is already known.
    for (bool existing : {false, true}) {
      utils::Result<types::SourceFile> got = existing ? db.existing_source_file(s) : db.source_file_for_path(s);
      ASSERT_TRUE(got) << s << ": " << got.error().message;
      EXPECT_EQ(path_of(db, *got), main.native()) << s;
    }
  }
}

TEST(SourceFiles, MissingFilesAndBadPaths) {
  ScratchDir d("corvane_db_missing");
  Database db;
  fs::path later = d.root / "Later.pas";
  utils::Result<types::SourceFile> lenient = db.source_file_for_path(later.native());
  ASSERT_TRUE(lenient);
  EXPECT_EQ(path_of(db, *lenient), later.native());
  // The lenient lookup has just made a SourceFile for this path, and the strict one must still
  // fail: it depends on the disk, not on what the database already knows.
  utils::Result<types::SourceFile> strict = db.existing_source_file(later.native());
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error().message, "No such file or directory");
  // A spelling of a missing file is kept as written (made absolute).
  EXPECT_EQ(path_of(db, *db.source_file_for_path((d.root / "LATER.pas").native())), (d.root / "LATER.pas").native());

  // The length is given because the text holds a NUL: 2 characters before it, the NUL and 5 after
  // it make 8. Without the length the string would stop at "/a". The second entry is the empty
  // path.
  const std::string bad[] = {std::string("/a\0b.pas", 8), ""};
  for (const std::string& p : bad) {
    EXPECT_FALSE(db.source_file_for_path(p));
    EXPECT_FALSE(db.existing_source_file(p));
  }
  // An existing folder counts as an existing source file.
  EXPECT_TRUE(db.existing_source_file(d.root.native()));
}

TEST(SourceFiles, RegisteredPathsAnswerFirst) {
  ScratchDir d("corvane_db_registered");
  Database db;
  // Interning takes the path directly, without a lookup, so no such file has to exist.
  types::SourceFile doc = db.intern_SourceFile("/virtual/Unsaved.pas");
  // The registered text need not exist or be normalised: it is looked up as it stands.
  db.register_file_path("untitled:Unsaved.pas", doc);
  EXPECT_EQ(*db.source_file_for_path("untitled:Unsaved.pas"), doc);
  EXPECT_EQ(*db.existing_source_file("untitled:Unsaved.pas"), doc);
  // An entry is not replaced.
  db.register_file_path("untitled:Unsaved.pas", db.intern_SourceFile("/virtual/Other.pas"));
  EXPECT_EQ(*db.source_file_for_path("untitled:Unsaved.pas"), doc);
  DatabaseSnapshot snap = db.snapshot();
  EXPECT_EQ(*snap.source_file_for_path("untitled:Unsaved.pas"), doc);  // shared with snapshots
  db.clear_file_paths();
  // Clearing through the database also reaches the snapshot taken earlier. Without its entry the
  // text is treated as an ordinary path, and the strict lookup finds no file there.
  EXPECT_FALSE(snap.existing_source_file("untitled:Unsaved.pas"));
}

TEST(SourceFiles, EditorTextWinsOverTheDisk) {
  ScratchDir d("corvane_db_editor");
  fs::path file = d.write("A.pas", "unit A; { disk }");
  Database db;
  types::SourceFile f = *db.existing_source_file(file.native());
  // Reading first puts the disk text in the memo, so the write below has to replace a computed
  // text and not just fill an empty place.
  EXPECT_EQ(db.SourceFile_text(f), "unit A; { disk }");
  db.set_SourceFile_text(f, "unit A; { editor }");
  d.write("A.pas", "unit A; { disk, later }");
  db.refresh_disk();
  EXPECT_EQ(db.SourceFile_text(f), "unit A; { editor }");
}

// Follows three files: one that changes, one that stays the same and one that appears later. Each
// is read before the disk changes, so that there is an earlier result to keep or renew.
TEST(SourceFiles, TheDiskIsReadAgainAfterARefresh) {
  ScratchDir d("corvane_db_refresh");
  fs::path changing = d.write("Changing.pas", "unit Changing;");
  fs::path steady = d.write("Steady.pas", "unit Steady;");
  fs::path late = d.root / "Late.pas";
  Database db;
  types::SourceFile c = *db.existing_source_file(changing.native());
  types::SourceFile s = *db.existing_source_file(steady.native());
  types::SourceFile l = *db.source_file_for_path(late.native());
  EXPECT_EQ(db.SourceFile_line_map(c).line_count(), 1u);
  EXPECT_EQ(db.SourceFile_text(s), "unit Steady;");
  EXPECT_EQ(db.SourceFile_text(l), "");

  d.write("Changing.pas", "unit Changing;\nend.");
  d.write("Late.pas", "unit Late;");
  db.set_OpenFiles(OpenFilesData{});  // an unrelated write: the disk texts stay as read
  EXPECT_EQ(db.SourceFile_text(c), "unit Changing;");
  EXPECT_EQ(db.SourceFile_text(l), "");

  // Taken after the set_OpenFiles write, so that the difference of one below belongs to
  // refresh_disk alone.
  quern::Revision before = db.runtime().current_revision();
  db.refresh_disk();
  // Two files changed on disk, but the refresh makes a single new revision.
  EXPECT_EQ(db.runtime().current_revision().value, before.value + 1);
  // Singleton member 3 is DiskStamp, listed as 0x20003 in the ingredient table of schema_test.cpp.
  // The refresh must mark it as changed.
  EXPECT_TRUE(db.maybe_changed_after({quern::IngredientIndex::of(IngredientKind::Singleton, 3), quern::Id{1}}, before));
  EXPECT_EQ(db.SourceFile_text(c), "unit Changing;\nend.");
  EXPECT_EQ(db.SourceFile_line_map(c).line_count(), 2u);
  EXPECT_EQ(db.SourceFile_text(l), "unit Late;");
  EXPECT_TRUE(changed_after<queries::SourceFile_text>(db, c, before));
  // An unchanged text keeps its revision, so its readers stay valid.
  EXPECT_EQ(db.SourceFile_text(s), "unit Steady;");
  EXPECT_FALSE(changed_after<queries::SourceFile_text>(db, s, before));
}

// A failed read gives an empty text and an error line instead of a failure the caller must handle.
// The folder passes existing_source_file, so its failure shows only when its text is wanted.
TEST(SourceFiles, UnreadableFilesReadAsEmpty) {
  ScratchDir d("corvane_db_unreadable");
  Database db;
  LogLines log("tessit_db::database");
  types::SourceFile dir = *db.existing_source_file(d.root.native());
  types::SourceFile missing = *db.source_file_for_path((d.root / "gone.pas").native());
  // The two reads run in the order of the expected log lines, and the whole list is compared, so
  // swapping them would fail the test.
  EXPECT_EQ(db.SourceFile_text(dir), "");
  EXPECT_EQ(db.SourceFile_text(missing), "");
  std::vector<std::string> expected = {
      fmt::format("ERROR tessit_db::database: Failed to read file `{}` (SourceFile({}))", d.root.native(), dir.value),
      fmt::format("ERROR tessit_db::database: Failed to read file `{}` (SourceFile({}))",
                  (d.root / "gone.pas").native(), missing.value),
  };
  EXPECT_EQ(log.at("ERROR"), expected);
}

TEST(SourceFiles, UnmarkedTextsThatAreNotUtf8UseTheAnsiCodePage) {
  ScratchDir d("corvane_db_ansi");
  // The byte E9 opens a three-byte UTF-8 sequence, but a space follows, so the text is not valid
  // UTF-8. Code page 1252 reads the byte as C3 A9 in UTF-8, and 1251 as D0 B9.
  fs::path file = d.write("Latin.pas", "{ caf\xE9 }");
  // EF BB BF is the UTF-8 byte order mark. It settles the encoding whatever the code page, and it
  // is dropped from the resulting text.
  fs::path marked = d.write("Marked.pas", "\xEF\xBB\xBF{ caf\xC3\xA9 }");
  const struct {
    const char* code_page;
    std::string_view text;
  } rows[] = {
      {"1252", "{ caf\xC3\xA9 }"},
      {"1251", "{ caf\xD0\xB9 }"},
      {"65001", "{ caf\xEF\xBF\xBD }"},
      {"437", "{ caf\xEF\xBF\xBD }"},  // no encoding for it: replacement characters
  };
  // The variable belongs to the whole process, so it is removed after the loop to keep the last
  // row's code page from reaching later tests.
  for (const auto& row : rows) {
    ::setenv("CORVANE_ANSI_CODE_PAGE", row.code_page, 1);
    // A new database for each row keeps a text decoded under the previous code page from being
    // answered out of a memo.
    Database db;
    EXPECT_EQ(db.SourceFile_text(*db.existing_source_file(file.native())), row.text) << row.code_page;
    EXPECT_EQ(db.SourceFile_text(*db.existing_source_file(marked.native())), "{ caf\xC3\xA9 }") << row.code_page;
  }
  ::unsetenv("CORVANE_ANSI_CODE_PAGE");
}

TEST(SourceFiles, CreationIsLogged) {
  ScratchDir d("corvane_db_create");
  Database db;
  LogLines log("tessit_db::database");
  types::SourceFile f = *db.source_file_for_path((d.root / "New.pas").native());
  const std::string line =
      fmt::format("DEBUG tessit_db::database: Create SourceFile({}) '{}'", f.value, (d.root / "New.pas").native());
  // Comparing the whole list means that creation must log exactly one debug line.
  EXPECT_EQ(log.at("DEBUG"), std::vector<std::string>{line});
  // A registered path is answered from the map: nothing is made, nothing logged.
  db.register_file_path("New.pas", f);
  EXPECT_EQ(*db.source_file_for_path("New.pas"), f);
  EXPECT_EQ(log.at("DEBUG"), std::vector<std::string>{line});
}

}  // namespace
}  // namespace db
