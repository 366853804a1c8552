/*
 * Checks the path from a client's URI to the objects analysis works on: the URI becomes a source
 * file, the file is matched to a project, and file and project together give a unit. The tests
 * call these steps directly on a scratch project, without sending requests. They share the
 * server's `documents` map, which remembers files by the URI's text.
 */
#include "server/documents.h"

#include <gtest/gtest.h>

#include "project_fixture.h"
#include "server/server.h"
#include "types/unit.h"

namespace server {
namespace {

using testing::ScratchProject;

const std::vector<std::pair<std::string, std::string>> kDocumentUnits = {
    {"U1.pas", "unit U1;\ninterface\nimplementation\nend.\n"},
};

// Gives a marker text instead of failing when the result is a success, so a comparison with an
// expected message then shows a readable mismatch.
template <class T>
std::string failure_text(const RequestResult<T>& result) {
  const Failure* failure = std::get_if<Failure>(&result);
  return failure ? failure->text() : "(no failure)";
}

TEST(Documents, SourceFileOfAUriIsMadeOnceAndRemembered) {
  ScratchProject p("server_documents_uri", kDocumentUnits);
  const Url uri = p.uri("U1.pas");
  RequestResult<types::SourceFile> first = source_file_for_uri(p.server, uri);
  ASSERT_TRUE(std::holds_alternative<types::SourceFile>(first)) << failure_text(first);
  types::SourceFile file = std::get<types::SourceFile>(first);
  EXPECT_EQ(p.server.database->SourceFile_data(file).view(), (p.root / "U1.pas").native());
  // The map is keyed by the URI's text, so the lookup uses `href()` and not the path.
  EXPECT_EQ(p.server.documents.at(uri.href()), file);
  // The repeated call has to return the same file, and the size check after it shows that no
  // second entry was added.
  EXPECT_EQ(std::get<types::SourceFile>(source_file_for_uri(p.server, uri)), file);
  EXPECT_EQ(p.server.documents.size(), 1u);
  // A file on disk the server has not seen is accepted too.
  RequestResult<types::SourceFile> unseen = source_file_for_uri(p.server, p.uri("Missing.pas"));
  EXPECT_TRUE(std::holds_alternative<types::SourceFile>(unseen)) << failure_text(unseen);
}

// Neither an unsaved buffer's URI nor a web address has a path on disk. The message quotes the URI
// as the client wrote it, so the client can tell which document was meant.
TEST(Documents, UriThatNamesNoFileFailsWithItsText) {
  ScratchProject p("server_documents_bad_uri", kDocumentUnits);
  for (std::string_view text : {"untitled:Untitled-1", "https://example.com/U1.pas"}) {
    Url uri = std::get<Url>(Url::parse(text));
    EXPECT_EQ(failure_text(source_file_for_uri(p.server, uri)),
              "Failed to convert url to file path: `" + std::string(text) + "`");
  }
  // A failed conversion must leave no entry behind, or a later lookup could find a file for a URI
  // that has none.
  EXPECT_TRUE(p.server.documents.empty());
}

TEST(Documents, ProjectOfAFile) {
  ScratchProject p("server_documents_project", kDocumentUnits);
  types::SourceFile unit = std::get<types::SourceFile>(source_file_for_uri(p.server, p.uri("U1.pas")));
  // Stray.pas is not written to disk; a source file can be made for it all the same, which gives
  // the test a file outside the project.
  types::SourceFile stray = std::get<types::SourceFile>(source_file_for_uri(p.server, p.uri("Stray.pas")));
  // The group's project holds U1 although none is active.
  RequestResult<ProjectFile> found = project_for_file(p.server, unit);
  ASSERT_TRUE(std::holds_alternative<ProjectFile>(found)) << failure_text(found);
  EXPECT_EQ(std::get<ProjectFile>(found).project, p.project);
  // This has to run before `active_project` is set below, since the same file then finds a
  // project.
  EXPECT_EQ(failure_text(project_for_file(p.server, stray)), "No active project.");
  // An active project analyses a file that no project holds.
  p.server.active_project = p.project;
  RequestResult<ProjectFile> fallback = project_for_file(p.server, stray);
  ASSERT_TRUE(std::holds_alternative<ProjectFile>(fallback)) << failure_text(fallback);
  EXPECT_EQ(std::get<ProjectFile>(fallback).project, p.project);
  // The fallback changes the project only; the file handed back is still the one asked about.
  EXPECT_EQ(std::get<ProjectFile>(fallback).file, stray);
}

TEST(Documents, UnitOfAFile) {
  ScratchProject p("server_documents_unit", kDocumentUnits);
  // Same unit name and same text as the U1.pas listed in the project, so only the path can tell
  // the two apart.
  p.write("Other/U1.pas", "unit U1;\ninterface\nimplementation\nend.\n");
  db::Database& db = *p.server.database;
  auto file = [&](const char* relative) {
    return std::get<types::SourceFile>(source_file_for_uri(p.server, p.uri(relative)));
  };
  types::UnitInfo main = resolve_file_unit(p.project, file("App.dpr"), db);
  EXPECT_EQ(db.UnitInfo_data(main).name.view(), "App");
  EXPECT_EQ(db.UnitInfo_data(main).file.file, file("App.dpr"));

  types::UnitInfo u1 = resolve_file_unit(p.project, file("U1.pas"), db);
  EXPECT_EQ(db.UnitInfo_data(u1).file.file, file("U1.pas"));
  EXPECT_EQ(db.UnitInfo_data(u1).name.view(), "U1");

  // Another file of the same name is a unit of its own.
  types::UnitInfo other = resolve_file_unit(p.project, file("Other/U1.pas"), db);
  // The unit name alone does not identify a unit. If it did, a request in Other/U1.pas would be
  // answered from the project's U1.pas.
  EXPECT_NE(other, u1);
  EXPECT_EQ(db.UnitInfo_data(other).file.file, file("Other/U1.pas"));
  // The second file still joins the package of the first, although its unit is separate.
  EXPECT_EQ(db.UnitInfo_data(other).package, db.UnitInfo_data(u1).package);
}

}  // namespace
}  // namespace server
