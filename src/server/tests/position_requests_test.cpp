/*
 * Sends position requests such as definition and containing declaration through the server's
 * router to a scratch project on disk, and compares whole JSON answers or exact error texts. A
 * test builds its project, registers handlers for the capabilities it needs, sets the position
 * encoding where columns matter, then sends its requests to the same server one after another.
 * Because they share one database, finished requests are also checked for a cursor left behind in
 * it. The last two tests go below the protocol and call the identifier scanner and the symbol
 * reference encoder directly on the fixture's database.
 */
#include "server/position_requests.h"

#include <gtest/gtest.h>

#include "db/database.h"
#include "project_fixture.h"
#include "server/convert.h"
#include "server/document_sync.h"
#include "server/main_loop.h"

namespace server {
namespace {

using testing::ScratchProject;

// Line numbers below are zero-based.
const std::vector<std::pair<std::string, std::string>> kPositionUnits = {
    {"Shapes.pas",
     "unit Shapes;\n"         // 0
     "interface\n"            // 1
     "type\n"                 // 2
     "  {ü} TFoo = record\n"  // 3: a two-byte letter before the name
     "    X: Integer;\n"      // 4
     "  end;\n"               // 5
     "  TA = class\n"         // 6
     "    procedure Foo;\n"   // 7
     "  end;\n"               // 8
     "implementation\n"       // 9
     "procedure TA.Foo;\n"    // 10
     "begin\n"                // 11
     "end;\n"                 // 12
     "end.\n"},
    {"Client.pas",
     "unit Client;\n"      // 0
     "interface\n"         // 1
     "uses Shapes;\n"      // 2
     "var\n"               // 3
     "  {é} V: TFoo;\n"    // 4
     "  { a comment }\n"   // 5
     "implementation\n"    // 6
     "end.\n"},
};

// Bundles a server, its project and a router so that a test can ask in one line. The scratch
// directory is named after the string below plus the process id and is wiped when p is built, so
// two Requests alive in one process would delete each other's files.
struct Requests {
  ScratchProject p{"server_position_requests", kPositionUnits};
  Router<Server> router;
  int64_t next_id = 1;

  Requests() {
    // The containingDeclaration request is answered as well, although no capability for it is
    // listed here.
    Json caps = Json::object({{"definitionProvider", true}, {"typeDefinitionProvider", true}});
    register_handlers(router, caps);
  }
  // Returns the response whether it holds a result or an error; the caller checks which. Line and
  // character are passed on as given, so the unit of the column is whatever position_encoding the
  // test has set on the server.
  Response ask(std::string_view method, const std::string& uri, uint32_t line, uint32_t character) {
    Json params = {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}};
    Response r = routing::dispatch_request(router, p.server, Request{RequestId{next_id++}, std::string(method), params}).value();
    // Checked after failed requests as well as answered ones, because the next ask uses the same
    // database and would still find a cursor that an early error return had left in place.
    EXPECT_FALSE(p.server.database->kibitz()) << "the cursor is cleared after " << method;
    return r;
  }
  std::string uri(const char* file) { return p.uri(file).href(); }
};

Json link(const std::string& uri, std::array<uint32_t, 4> range, std::array<uint32_t, 4> name) {
  auto r = [](std::array<uint32_t, 4> v) {
    return Json{{"start", {{"line", v[0]}, {"character", v[1]}}}, {"end", {{"line", v[2]}, {"character", v[3]}}}};
  };
  return Json{{"targetUri", uri}, {"targetRange", r(range)}, {"targetSelectionRange", r(name)}};
}

// Columns here are bytes. In "  {ü} TFoo" the letter ü takes bytes 3 and 4, so TFoo starts at 7
// and ends at 11, which is where the expected {3, 7, 3, 11} comes from.
TEST(PositionRequests, AnswerWithLocationLinksInUtf8) {
  Requests t;
  t.p.server.position_encoding = PositionEncoding::Utf8;
  const std::string shapes = t.uri("Shapes.pas"), client = t.uri("Client.pas");
  // `expected` is the complete result. A position with nothing to show must give an empty array,
  // not an error and not a null result.
  struct Case {
    const char* what;
    const char* method;
    std::string uri;
    uint32_t line, character;
    Json expected;
  };
  const Case cases[] = {
      {"a uses-clause name: the unit", "textDocument/definition", client, 2, 6,
       Json::array({link(shapes, {0, 0, 0, 12}, {0, 5, 0, 11})})},
      {"a type name: the type, columns in bytes", "textDocument/definition", client, 4, 11,
       Json::array({link(shapes, {3, 7, 5, 6}, {3, 7, 3, 11})})},
      {"the implementation heading: the declaration in the class", "textDocument/definition", shapes, 10, 14,
       Json::array({link(shapes, {7, 4, 7, 18}, {7, 14, 7, 17})})},
      {"type definition of a variable: its type", "textDocument/typeDefinition", client, 4, 7,
       Json::array({link(shapes, {3, 7, 5, 6}, {3, 7, 3, 11})})},
      {"containing declaration of a method name: the class", "halvik/textDocument/containingDeclaration", shapes,
       7, 15, Json::array({link(shapes, {6, 2, 8, 6}, {6, 2, 6, 4})})},
      {"containing declaration of the class name: the unit", "halvik/textDocument/containingDeclaration", shapes,
       6, 3, Json::array({link(shapes, {0, 0, 0, 12}, {0, 5, 0, 11})})},
      {"a comment: nothing", "textDocument/definition", client, 5, 6, Json::array()},
      {"a line past the end: nothing", "textDocument/definition", client, 100000, 0, Json::array()},
      {"a line past the end, containing: nothing", "halvik/textDocument/containingDeclaration", client, 100000, 0,
       Json::array()},
      {"a character past the line's end: clamped to it", "textDocument/definition", client, 2, 100000,
       Json::array()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Response r = t.ask(c.method, c.uri, c.line, c.character);
    // The text after << is evaluated only when the check fails, so r.error is set whenever its
    // message is read. The check has to be an ASSERT, since the next line dereferences the result.
    ASSERT_FALSE(r.error) << r.error->message;
    EXPECT_EQ(*r.result, c.expected);
  }
}

// The same files as in the byte test, with columns counted in UTF-16 code units. The letters é and
// ü are two bytes but one code unit each, so what follows them on a line moves one column to the
// left.
TEST(PositionRequests, Utf16ColumnsAreConvertedBothWays) {
  Requests t;
  t.p.server.position_encoding = PositionEncoding::Utf16;
  // "  {é} V: TFoo;": TFoo starts at byte 10, code unit 9.
  Response r = t.ask("textDocument/definition", t.uri("Client.pas"), 4, 10);
  // The request column 10 is the F of TFoo, which is byte 11. On the way back TFoo in Shapes.pas
  // moves from byte 7 to code unit 6, while the end {5, 6} stays the same because "  end;" is
  // plain ASCII.
  ASSERT_FALSE(r.error) << r.error->message;
  EXPECT_EQ(*r.result, Json::array({link(t.uri("Shapes.pas"), {3, 6, 5, 6}, {3, 6, 3, 10})}));
}

// Covers the two steps that come before any lookup at the position: turning the URL into a path,
// and finding the active project.
TEST(PositionRequests, FailuresOfTheFirstSteps) {
  Requests t;
  // The project is still in place at this point, so the error can only come from the URL, which
  // has no file path. The code -32603 is JSON-RPC's internal error.
  Response untitled = t.ask("textDocument/definition", "untitled:Untitled-1", 0, 0);
  ASSERT_TRUE(untitled.error);
  EXPECT_EQ(untitled.error->code, -32603);
  EXPECT_EQ(untitled.error->message, "Failed to convert url to file path: `untitled:Untitled-1`");

  // An empty group leaves the server without a project. Client.pas is still on the disk and its
  // URL converts, so the requests get as far as the project step and fail there.
  t.p.server.database->set_ProjectGroup(db::ProjectGroupData{});
  for (const char* method : {"textDocument/definition", "halvik/textDocument/containingDeclaration"}) {
    Response none = t.ask(method, t.uri("Client.pas"), 2, 6);
    ASSERT_TRUE(none.error) << method;
    EXPECT_EQ(none.error->message, "No active project.");
  }
}

// A request on a file that is not on the disk, or on a folder, fails with an
// error that names the path, unless the client gave the file's text; every
// request that names a document checks it.
TEST(PositionRequests, FilesThatAreNotThereAreRefused) {
  // Does not use Requests, because more capabilities are needed to have the handlers for hover,
  // completion and the other methods registered.
  ScratchProject p("server_missing_files", kPositionUnits);
  Router<Server> router;
  register_handlers(router, Json::object({{"definitionProvider", true},
                                          {"typeDefinitionProvider", true},
                                          {"hoverProvider", true},
                                          {"implementationProvider", true},
                                          {"documentSymbolProvider", true},
                                          {"completionProvider", Json::object()}}));
  p.server.position_encoding = PositionEncoding::Utf8;
  // A folder whose name ends in .pas exists on the disk, so a test for existence alone would let
  // it through; the error has to tell a folder from a file.
  std::filesystem::create_directories(p.root / "Folder.pas");
  const std::string missing = (p.root / "Missing.pas").string(), folder = (p.root / "Folder.pas").string();
  int64_t id = 1;
  // One params object serves all the methods. The document symbol requests have no use for a
  // position, and the Shapes.pas case shows that they accept the additional member.
  auto ask = [&](std::string_view method, const std::filesystem::path& file) {
    Json params = {{"textDocument", {{"uri", p.uri(file).href()}}}, {"position", {{"line", 0}, {"character", 0}}}};
    return routing::dispatch_request(router, p.server, Request{RequestId{id++}, std::string(method), params}).value();
  };
  const char* methods[] = {"textDocument/definition", "textDocument/typeDefinition", "textDocument/hover",
                           "textDocument/implementation", "textDocument/completion",
                           "textDocument/prepareTypeHierarchy", "halvik/textDocument/containingDeclaration",
                           "textDocument/documentSymbol", "halvik/textDocument/mergedDocumentSymbol"};
  struct Case {
    std::filesystem::path file;
    std::string error;  // "" for an answer
  };
  // Shapes.pas is the counterpart to the two failures: it shows that each method is registered and
  // answers for a real file, so the errors are due to the path and not to the method.
  const Case cases[] = {
      {"Missing.pas", "File not found: `" + missing + "`"},
      {"Folder.pas", "Not a file but a folder: `" + folder + "`"},
      {"Shapes.pas", ""},
  };
  for (const char* method : methods) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(method) + " " + c.file.string());
      Response r = ask(method, c.file);
      if (c.error.empty()) {
        EXPECT_FALSE(r.error) << r.error->message;
        continue;
      }
      ASSERT_TRUE(r.error);
      EXPECT_EQ(r.error->code, -32603);
      EXPECT_EQ(r.error->message, c.error);
      // The refusal must not leave a cursor set, or the next method in the loop would start with
      // it.
      EXPECT_FALSE(p.server.database->kibitz());
    }
  }
  // A document the client opened is its text, on the disk or not; once it is
  // closed, the disk decides again.
  p.server.active_project = p.project;
  const Url unsaved = p.uri("Missing.pas");
  // Missing.pas is still not on the disk; only the client's text exists. The handler is called
  // directly here, not through the router.
  handle_did_open(p.server, DidOpenTextDocumentParams{{unsaved, "pascal", 1, "unit Missing;\ninterface\nimplementation\nend.\n"}});
  Response open = ask("textDocument/documentSymbol", "Missing.pas");
  EXPECT_FALSE(open.error) << open.error->message;
  // Closing drops the client's text. Nothing was ever written to the disk, so the request that has
  // just been answered must fail again with the same error as in the loop above.
  handle_did_close(p.server, DidCloseTextDocumentParams{{unsaved}});
  Response closed = ask("textDocument/documentSymbol", "Missing.pas");
  ASSERT_TRUE(closed.error);
  EXPECT_EQ(closed.error->message, "File not found: `" + missing + "`");
}

// Definition from one unit into types that another unit declares under
// $IF CompilerVersion: the other unit's plain parse takes the compiler's
// branch for the toolchain's version.
TEST(PositionRequests, DefinitionReachesTheBranchOfTheToolchainsVersion) {
  const std::vector<std::pair<std::string, std::string>> units = {
      {"Feature.pas",
       "unit Feature;\n"                                                              // 0
       "interface\n"                                                                  // 1
       "{$IF CompilerVersion >= 24}\n"                                                // 2
       "type TNew = class end;\n"                                                     // 3
       "{$ELSE}\n"                                                                    // 4
       "type TOld = class end;\n"                                                     // 5
       "{$IFEND}\n"                                                                   // 6
       "implementation\n"
       "end.\n"},
      {"User.pas",
       "unit User;\n"           // 0
       "interface\n"            // 1
       "uses Feature;\n"        // 2
       "var A: TNew; B: TOld;\n"  // 3
       "implementation\n"
       "end.\n"},
  };
  // `a` and `b` are the names that a definition request on TNew and on TOld must reach, as JSON
  // arrays; an empty array means that the name is not declared for that version.
  struct Case {
    options::DelphiVersion version;
    Json a, b;
  };
  const std::string feature = "Feature.pas";
  // CompilerVersion is 36 for Delphi 12 and 18.5 for Delphi 2007. So 36 >= 24 keeps the branch
  // with TNew, while 18.5 falls to the $ELSE branch with TOld.
  const Case cases[] = {
      {options::DelphiVersion::Delphi12, Json::array({"TNew"}), Json::array()},
      {options::DelphiVersion::Delphi2007, Json::array(), Json::array({"TOld"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(options::DelphiVersion::name(c.version));
    // Each version gets a new server and database, so no parse made for the first version can
    // answer for the second. The directory name is the same both times, which works because the
    // earlier project is destroyed at the end of its round.
    ScratchProject p("server_if_branches", units);
    Router<Server> router;
    register_handlers(router, Json::object({{"definitionProvider", true}}));
    p.server.position_encoding = PositionEncoding::Utf8;
    // Reads the whole options record, changes the version and writes it back, so the platform that
    // the fixture has already copied into the build configuration still agrees with the options.
    db::EnvOptionsData env = p.server.database->EnvOptions();
    env.version = c.version;
    p.server.database->set_EnvOptions(env);
    // The declared name each definition lands on, read from the target's text.
    auto target_names = [&](uint32_t character) {
      Json params = {{"textDocument", {{"uri", p.uri("User.pas").href()}}},
                     {"position", {{"line", 3}, {"character", character}}}};
      Response r =
          routing::dispatch_request(router, p.server, Request{RequestId{1}, "textDocument/definition", params}).value();
      EXPECT_FALSE(r.error);
      Json out = Json::array();
      if (!r.result) return out;
      for (const Json& link : *r.result) {
        EXPECT_EQ(link["targetUri"], p.uri(feature).href());
        const uint32_t line = link["targetSelectionRange"]["start"]["line"];
        const uint32_t from = link["targetSelectionRange"]["start"]["character"];
        const uint32_t to = link["targetSelectionRange"]["end"]["character"];
        std::string text = units[0].second;
        for (uint32_t i = 0; i < line; ++i) text = text.substr(text.find('\n') + 1);
        out.push_back(text.substr(from, to - from));
      }
      return out;
    };
    // In "var A: TNew; B: TOld;" column 8 is the N of TNew and column 17 the O of TOld. Both are
    // asked for each version, so a parse that kept both branches would fail too.
    EXPECT_EQ(target_names(8), c.a);   // on TNew
    EXPECT_EQ(target_names(17), c.b);  // on TOld
  }
}

// Checks both scan directions from the same byte offset. Offsets count bytes: ö and ß take two
// each, so Größe fills bytes 14 to 20 and ends at 21.
TEST(IdentifierBounds, ScanIdentifierBytes) {
  ScratchProject p("server_identifier_bounds", {});
  db::Database& db = *p.server.database;
  types::SourceFile file = db.intern_SourceFile(p.write("X.pas", "x := Foo.Bar; Größe goto $1F; %10 $G %2").native());
  struct Case {
    // Mind the order: the expected end comes before the expected start. A result equal to `offset`
    // means that the scan did not move.
    uint32_t offset, end, start;
  };
  const Case cases[] = {
      {6, 8, 5},     // inside Foo: its end; back to its start
      {2, 2, 2},     // on a space or an operator: unchanged
      {9, 12, 9},    // right after ".": the start stays
      {15, 21, 14},  // non-ASCII letters are identifier bytes
      {21, 21, 14},  // right after the name
      {27, 30, 27},  // on the "$" of a hexadecimal label: its end
      {28, 30, 28},  // inside it
      {32, 35, 32},  // on the "%" of a binary label
      {36, 36, 36},  // "$" before no hexadecimal digit: unchanged
      {39, 39, 39},  // "%" before no binary digit
  };
  // The two directions are independent. From 21, right after Größe, the end scan stays on the
  // space while the start scan goes back to 14; from 28, inside $1F, the end moves to 30 but the
  // start does not step over the "$".
  for (const Case& c : cases) {
    EXPECT_EQ(identifier_end(db, file, c.offset).offset, c.end) << c.offset;
    EXPECT_EQ(identifier_start(db, file, c.offset).offset, c.start) << c.offset;
  }
}

// A symbol reference is written as project:unit|key. The project name here contains both
// separators and the percent sign itself, so it can be read back only if all three are escaped.
TEST(SymbolRefs, EscapedNamesRoundTrip) {
  ScratchProject p("server_symbol_refs", kPositionUnits);
  db::Database& db = *p.server.database;
  // A client-chosen project name with the separators in it; its package is
  // named after the main source.
  db::BuildConfiguration build{runestr::RuneStr("Debug"), {}, db.EnvOptions().platform};
  // A colon and a pipe are legal in file names on POSIX systems, which the fixture needs anyway
  // for getpid. Shapes.pas already lies next to this program, written by the fixture.
  types::SourceFile main = db.intern_SourceFile(
      p.write("a:b|c%d.dpr", "program Odd;\nuses Shapes in 'Shapes.pas';\nbegin\nend.\n").native());
  types::Project odd = db.new_Project(db::ProjectData{main, runestr::RuneStr("a:b|c%d"), {build}});
  // Replaces the group that held App, so from here on App is no longer a known project name.
  db.set_ProjectGroup(db::ProjectGroupData{{odd}});
  // Lookup by name ignores letter case.
  EXPECT_EQ(project_by_name(db, "A:B|C%D"), odd);
  EXPECT_FALSE(project_by_name(db, "App"));
  types::Package package = db.fetch<db::queries::Project_package>(odd);
  types::UnitInfo unit = db.package_resolve_unit(db.intern_UnitRef({runestr::RuneStr("Shapes"), package}));
  types::SymKey key = types::SymKey::create(db, "Shapes.TA.Foo");
  const std::string text = convert::encode_symbol_ref(unit, key, db);
  // ":" becomes %3A, "|" becomes %7C and "%" becomes %25. Without the last one, a project name
  // that happened to contain %3A would be read back with a colon in it.
  EXPECT_EQ(text, "a%3Ab%7Cc%25d:Shapes|Shapes.TA.Foo");
  std::optional<convert::SymbolRef> back = convert::decode_symbol_ref(db, text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->unit, unit);
  EXPECT_EQ(back->key, key);
  // In turn: no separator at all, no "|" before a key, and a well-formed text whose project does
  // not exist.
  for (std::string_view bad : {"no separators", "App:Shapes", "Nobody:Shapes|K"})
    EXPECT_FALSE(convert::decode_symbol_ref(db, bad)) << bad;
  // __global needs no project of that name in the group: it stands for a package of its own, found
  // here in lower case although its stored name is in upper case. The key K is not looked up in
  // the unit when decoding.
  std::optional<convert::SymbolRef> global = convert::decode_symbol_ref(db, "__global:Shapes|K");
  ASSERT_TRUE(global);
  EXPECT_EQ(db.Package_data(db.UnitInfo_data(global->unit).package).name.view(), "__GLOBAL");
}

}  // namespace
}  // namespace server
