/*
 * Checks how the open files and the cursor decide a unit's parse mode, and how many revisions each
 * change costs. The tests set these inputs, read modes through mode_of, change an input and read
 * again. Through mode_changed_after they ask the query engine about a revision saved earlier,
 * which shows whether readers of a mode would see a change. The last tests cover snapshots and
 * debug text.
 */
#include <functional>

#include <gtest/gtest.h>

#include "db/database.h"
#include "db/tests/db_fixture.h"
#include "utils/panic_testing.h"

namespace db {
namespace {

using Normal = ParseMode::Normal;

struct Units {
  types::SourceFile a_file, b_file;
  types::UnitInfo a, b;
};

Units two_units(Database& db) {
  Units u;
  u.a_file = db.intern_SourceFile("/p/A.pas");
  u.b_file = db.intern_SourceFile("/p/B.pas");
  u.a = db.intern_UnitInfo({{types::UnitFileKind::Source, types::ModuleKind::Unit, u.a_file}, "A", {}, 0});
  u.b = db.intern_UnitInfo({{types::UnitFileKind::Source, types::ModuleKind::Unit, u.b_file}, "B", {}, 0});
  return u;
}

const ParseMode& mode_of(QueryDb& db, types::UnitInfo unit) { return db.fetch<queries::unit_parse_mode>(unit); }

bool mode_changed_after(Database& db, types::UnitInfo unit, quern::Revision before) {
  return db.maybe_changed_after(
      quern::DependencyIndex(queries::unit_parse_mode::kIndex, queries::unit_parse_mode::to_id(unit)), before);
}

// Only build_tree varies in these tests; the other two flags are expected to be true whether the
// file is open or not.
ParseMode normal(bool build_tree) { return ParseMode{Normal{build_tree, true, true}}; }
ParseMode at_cursor(KibitzMode mode, source::FileOffset pos) { return ParseMode{ParseMode::Kibitz{mode, pos}}; }

TEST(ParseMode, FollowsTheOpenFiles) {
  Database db;
  Units u = two_units(db);
  db.set_OpenFiles(OpenFilesData{});
  EXPECT_EQ(mode_of(db, u.a), normal(false));
  EXPECT_EQ(mode_of(db, u.b), normal(false));
  // Only B's file is listed, so A must keep its mode while B starts to build a tree.
  db.set_OpenFiles(OpenFilesData{{u.b_file}});
  EXPECT_EQ(mode_of(db, u.a), normal(false));
  EXPECT_EQ(mode_of(db, u.b), normal(true));
}

TEST(ParseMode, OnlySourceUnitsHaveOne) {
  Database db;
  db.set_OpenFiles(OpenFilesData{});
  for (types::UnitFileKind kind : {types::UnitFileKind::Compiled, types::UnitFileKind::NoSource}) {
    types::UnitInfo info = db.intern_UnitInfo({{kind, types::ModuleKind::Unit, {}}, "X", {}, 0});
    EXPECT_PANIC(mode_of(db, info), "Expect source unit kind.");
  }
}

TEST(Cursor, SetAndClearMakeTwoRevisionsAndTouchOneUnit) {
  Database db;
  Units u = two_units(db);
  db.set_OpenFiles(OpenFilesData{{u.a_file, u.b_file}});
  EXPECT_EQ(mode_of(db, u.a), normal(true));
  EXPECT_EQ(mode_of(db, u.b), normal(true));
  // Saved after both modes were read, so the later checks measure changes against results that
  // already exist.
  const quern::Revision before = db.runtime().current_revision();

  Kibitz cursor{u.a, {u.a_file, 42}, KibitzMode::Definition};
  db.set_kibitz(cursor);
  EXPECT_EQ(db.kibitz(), cursor);
  EXPECT_EQ(db.runtime().current_revision().value, before.value + 1);
  EXPECT_EQ(mode_of(db, u.a), at_cursor(KibitzMode::Definition, {u.a_file, 42}));
  EXPECT_EQ(mode_of(db, u.b), normal(true));
  // The revision went up by one, yet B's mode must count as unchanged since before the cursor was
  // set.
  EXPECT_FALSE(mode_changed_after(db, u.b, before));

  const quern::Revision with_cursor = db.runtime().current_revision();
  db.set_kibitz(std::nullopt);
  EXPECT_EQ(db.kibitz(), std::nullopt);
  // Setting and clearing cost one revision each: from revision 5, the cursor gives 6 and clearing
  // it gives 7.
  EXPECT_EQ(db.runtime().current_revision().value, before.value + 2);
  // The file is still open: the unit builds its tree again, and whatever read
  // the cursor's mode sees the change.
  EXPECT_EQ(mode_of(db, u.a), normal(true));
  EXPECT_TRUE(mode_changed_after(db, u.a, with_cursor));
  // B is compared with the oldest saved revision, so this covers the set and the clear together.
  EXPECT_FALSE(mode_changed_after(db, u.b, before));

  // Its mode is computed again, not frozen: closing the file reaches it.
  db.set_OpenFiles(OpenFilesData{{u.b_file}});
  EXPECT_EQ(mode_of(db, u.a), normal(false));
}

TEST(Cursor, MovingToAnotherUnitGivesTheFirstItsModeBack) {
  Database db;
  Units u = two_units(db);
  db.set_OpenFiles(OpenFilesData{});
  db.set_kibitz(Kibitz{u.a, {u.a_file, 1}, KibitzMode::Hover});
  const quern::Revision before = db.runtime().current_revision();
  db.set_kibitz(Kibitz{u.b, {u.b_file, 7}, KibitzMode::Signature});
  // A move costs two revisions, as many as a clear and a set.
  EXPECT_EQ(db.runtime().current_revision().value, before.value + 2);
  // No file is open here, so A returns to a mode without a tree.
  EXPECT_EQ(mode_of(db, u.a), normal(false));
  EXPECT_EQ(mode_of(db, u.b), at_cursor(KibitzMode::Signature, {u.b_file, 7}));
}

TEST(Cursor, ClearingNoCursorWritesNothing) {
  Database db;
  // Compared for equality at the end: neither of the two calls may start a revision.
  const quern::Revision before = db.runtime().current_revision();
  db.set_kibitz(std::nullopt);
  db.set_kibitz(Kibitz{types::UnitInfo::from_value(3), {}, kNoKibitzMode});  // mode 7 is no cursor
  EXPECT_EQ(db.runtime().current_revision(), before);
  EXPECT_EQ(db.kibitz(), std::nullopt);
}

TEST(Cursor, SnapshotsCarryTheCursor) {
  Database db;
  Units u = two_units(db);
  Kibitz cursor{u.b, {u.b_file, 3}, KibitzMode::Completion};
  db.set_kibitz(cursor);
  {
    // The braces end this snapshot before the cursor is cleared; a snapshot taken afterwards must
    // see none.
    DatabaseSnapshot snap = db.snapshot();
    EXPECT_EQ(snap.kibitz(), cursor);
    EXPECT_EQ(mode_of(snap, u.b), at_cursor(KibitzMode::Completion, {u.b_file, 3}));
  }
  db.set_kibitz(std::nullopt);
  EXPECT_EQ(db.snapshot().kibitz(), std::nullopt);
}

TEST(Cursor, DebugText) {
  EXPECT_EQ(kibitz_debug(std::nullopt), "None");
  // The ids are made from bare numbers, with no database, and the text prints those numbers.
  const Kibitz cursor{types::UnitInfo::from_value(3), {source::SourceFile{2}, 10}, KibitzMode::TypeDefinition};
  EXPECT_EQ(kibitz_debug(cursor),
            "Some(Kibitz { mode: TypeDefinition, unit: UnitInfo(3), "
            "pos: FileOffset { file: SourceFile(2), offset: 10 } })");
  // Value 7 prints as None, while 9, which has no name, falls back to its number.
  const std::pair<uint8_t, const char*> names[] = {{0, "Hover"},          {1, "Definition"},    {2, "TypeDefinition"},
                                                   {3, "Implementation"}, {4, "TypeHierarchy"}, {5, "Completion"},
                                                   {6, "Signature"},      {7, "None"},          {9, "KibitzMode(9)"}};
  for (auto [value, name] : names) EXPECT_EQ(kibitz_mode_name(KibitzMode(value)), name);

  Database db;
  // The capture is in place before the call. Clearing an absent cursor still logs its line, though
  // it starts no revision.
  testing::LogLines log("tessit_db::database");
  db.set_kibitz(std::nullopt);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"DEBUG tessit_db::database: set_kibitz None"});
}

}  // namespace
}  // namespace db
