/*
 * Decodes JSON texts into the protocol's records and checks the exact outcome: either success or
 * the full failure message. Most checks are rows of one table, where a row names a record, the
 * readers() map finds the decoder for that name, and read_text turns its result into a string to
 * compare. The tests after the table look at what the table cannot show, namely the decoded
 * values, the treatment of repeated members, and optional members that are absent or null.
 */
#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "server/protocol_lsp.h"
#include "server/protocol_toolchain.h"
#include "server/protocol_update.h"
#include "server/protocol_workspace.h"

namespace server {
namespace {

// "ok" or the reader's failure text.
template <class T>
std::string read_text(const Json& v) {
  auto r = json::decode<T>(v);
  return r ? "ok" : r.error().message;
}

using Reader = std::function<std::string(const Json&)>;

// Maps a record's name, as written in kReadCases, to its decoder. The record types have nothing in
// common, so each is wrapped in a function that returns just text. The table is a static local,
// built on the first call and returned by reference; the find() and end() of two separate calls
// therefore belong to the same map and may be compared. A record needs an entry here before a row
// can use it.
const std::map<std::string, Reader>& readers() {
  static const std::map<std::string, Reader> table = {
      {"ProjectIdentifier", read_text<ProjectIdentifier>},
      {"ProjectGroupIdentifier", read_text<ProjectGroupIdentifier>},
      {"BuildConfiguration", read_text<BuildConfiguration>},
      {"ProjectInfo", read_text<ProjectInfo>},
      {"ProjectDependencyList", read_text<ProjectDependencyList>},
      {"ProjectGroupInfo", read_text<ProjectGroupInfo>},
      {"LoadWorkspaceParams", read_text<LoadWorkspaceParams>},
      {"DidOpenProjectGroupParams", read_text<DidOpenProjectGroupParams>},
      {"DidCloseProjectGroupParams", read_text<DidCloseProjectGroupParams>},
      {"DidChangeProjectGroupParams", read_text<DidChangeProjectGroupParams>},
      {"DidChangeActiveProjectParams", read_text<DidChangeActiveProjectParams>},
      {"DidChangeProjectConfigurationParams", read_text<DidChangeProjectConfigurationParams>},
      {"ToolchainOptions", read_text<ToolchainOptions>},
      {"InitializationOptions", read_text<InitializationOptions>},
      {"Toolchain", read_text<Toolchain>},
      {"DidChangeToolchainParams", read_text<DidChangeToolchainParams>},
      {"UpdateCheckRequestParams", read_text<UpdateCheckRequestParams>},
      {"UpdateInfo", read_text<UpdateInfo>},
      {"UpdateDownloadParams", read_text<UpdateDownloadParams>},
      {"InitializeParams", read_text<InitializeParams>},
      {"TextDocumentItem", read_text<TextDocumentItem>},
      {"SetTraceParams", read_text<SetTraceParams>},
  };
  return table;
}

// One row of the table. Failures are compared as full texts, so a row also fixes which of several
// problems is reported: for ProjectInfo, {"name":3} fails on the 3 and not on the absent uri,
// because the members that are present are read before absent ones are reported.
struct ReadCase {
  // Must be a key of readers(); the test stops at the first row whose name is not found.
  const char* record;
  // May be any JSON value, not just an object. Rows pass arrays, a plain string and null to see
  // what a record reader says about them.
  const char* input;     // JSON text
  const char* expected;  // "ok" or the failure text
};

// The smallest valid project: 8 of the record's 11 members, without frameworkType,
// mainSourceDocument and activeConfiguration, which may be absent. KeepsValues decodes the same
// text again. The pieces are raw strings that the compiler joins into one.
constexpr const char* kProject =
    R"({"uri":"file:///C:/P/App.dproj","name":"App","applicationType":"Application",)"
    R"("mainSource":"file:///C:/P/App.dpr","configurations":["Debug"],"platforms":["Win32"],)"
    R"("currentConfig":"Debug","currentPlatform":"Win32"})";

// Some rules worth knowing before changing a row. In the array form the elements stand in a fixed
// order, and optional ones must still be present as null: ["Debug","Win32"] is too short for
// BuildConfiguration, while the same with a null added is accepted. ProjectDependencyList is an
// exception, as its dependencies may be left out, yet a null there is refused.
// UpdateDownloadParams and ClientCapabilities take no array at all. A mode of 256 fails because it
// does not fit a u8; 2 and 255 fit, and fail the later check for 0 or 1.
const ReadCase kReadCases[] = {
    // members by exact name, unknown ones skipped
    {"ProjectIdentifier", R"({"uri":"file:///a","name":"x"})", "ok"},
    {"ProjectIdentifier", R"({"Uri":"file:///a"})", "missing field `uri`"},
    {"ProjectIdentifier", R"({"uri":"Unit1.pas"})",
     "invalid value: string \"Unit1.pas\", expected relative URL without a base"},
    {"ProjectIdentifier", R"({"uri":"http://"})", "invalid value: string \"http://\", expected empty host"},
    {"ProjectIdentifier", R"({"uri":5})", "invalid type: integer `5`, expected a string representing an URL"},
    {"ProjectIdentifier", R"({"uri":-5})", "invalid type: integer `-5`, expected a string representing an URL"},
    {"ProjectIdentifier", R"({"uri":1.0})",
     "invalid type: floating point `1.0`, expected a string representing an URL"},
    {"ProjectIdentifier", R"({"uri":2.5e-1})",
     "invalid type: floating point `0.25`, expected a string representing an URL"},
    {"ProjectIdentifier", R"({"uri":true})",
     "invalid type: boolean `true`, expected a string representing an URL"},
    {"ProjectIdentifier", R"({"uri":{}})", "invalid type: map, expected a string representing an URL"},
    {"ProjectIdentifier", R"({"uri":[]})", "invalid type: sequence, expected a string representing an URL"},
    {"ProjectIdentifier", R"({"uri":"a\"b\\c\n\u0001"})",
     R"(invalid value: string "a\"b\\c\n\u{1}", expected relative URL without a base)"},
    // the array form
    {"ProjectIdentifier", R"(["file:///a"])", "ok"},
    {"ProjectIdentifier", "[]", "invalid length 0, expected struct ProjectIdentifier with 1 element"},
    {"ProjectIdentifier", R"(["file:///a","file:///b"])", "invalid length 2, expected fewer elements in array"},
    {"ProjectIdentifier", R"("file:///a")",
     "invalid type: string \"file:///a\", expected struct ProjectIdentifier"},
    {"BuildConfiguration", R"(["Debug","Win32"])", "invalid length 2, expected struct BuildConfiguration with 3 elements"},
    {"BuildConfiguration", R"(["Debug","Win32",null])", "ok"},
    {"BuildConfiguration", R"({"name":"Debug","platform":"Win32","properties":{"A":1}})",
     "invalid type: integer `1`, expected a string"},
    {"BuildConfiguration", R"({"name":"Debug","platform":"Win32","properties":[]})",
     "invalid type: sequence, expected a map"},
    // absent and null
    {"LoadWorkspaceParams", "{}", "ok"},
    {"LoadWorkspaceParams", R"({"uris":null})", "ok"},
    {"LoadWorkspaceParams", "null", "invalid type: null, expected struct LoadWorkspaceParams"},
    {"LoadWorkspaceParams", R"({"uris":"file:///a"})", "invalid type: string \"file:///a\", expected a sequence"},
    {"LoadWorkspaceParams", R"({"uris":["file:///a","b.dproj"]})",
     "invalid value: string \"b.dproj\", expected relative URL without a base"},
    {"ProjectDependencyList", R"({"project":{"uri":"file:///a"}})", "ok"},
    {"ProjectDependencyList", R"([{"uri":"file:///a"}])", "ok"},
    {"ProjectDependencyList", "[]", "invalid length 0, expected struct ProjectDependencyList with 2 elements"},
    {"ProjectDependencyList", R"({"project":{"uri":"file:///a"},"dependencies":null})",
     "invalid type: null, expected a sequence"},
    {"ProjectGroupInfo", R"({"uri":"file:///g.groupproj","name":"G","projects":[]})", "missing field `dependencies`"},
    {"ProjectInfo", R"({"applicationType":"x"})", "missing field `uri`"},
    {"ProjectInfo", R"({"name":3})", "invalid type: integer `3`, expected a string"},
    {"ProjectInfo", kProject, "ok"},
    {"ProjectInfo", "[1,2,3,4,5,6,7,8,9,10,11,12]", "invalid type: integer `1`, expected a string representing an URL"},
    {"ProjectInfo", "[]", "invalid length 0, expected struct ProjectInfo with 11 elements"},
    // failures deep inside surface unchanged
    {"DidOpenProjectGroupParams",
     R"({"projectGroup":{"uri":"file:///g","name":"G","projects":[{"name":"A"}],"dependencies":[]}})",
     "missing field `uri`"},
    {"DidOpenProjectGroupParams",
     R"({"projectGroup":{"uri":"file:///g","name":"G","projects":[],"dependencies":[]},"active_project":5})", "ok"},
    {"DidOpenProjectGroupParams", "{}", "missing field `projectGroup`"},
    {"DidCloseProjectGroupParams", R"({"projectGroup":{"uri":"file:///g"}})", "ok"},
    {"DidCloseProjectGroupParams", "[]", "invalid length 0, expected struct DidCloseProjectGroupParams with 1 element"},
    {"DidChangeProjectGroupParams", R"({"added":null,"removed":[{"uri":"file:///a"}]})", "ok"},
    {"DidChangeProjectGroupParams", "[null]",
     "invalid length 1, expected struct DidChangeProjectGroupParams with 2 elements"},
    {"DidChangeActiveProjectParams", R"({"project":null})", "invalid type: null, expected struct ProjectIdentifier"},
    {"DidChangeProjectConfigurationParams", R"({"project":{"uri":"file:///a"}})", "missing field `configuration`"},
    {"DidChangeProjectConfigurationParams",
     R"({"project":{"uri":"file:///a"},"configuration":{"name":"Release","platform":"Win64"}})", "ok"},
    // enumerations
    {"ToolchainOptions", R"({"kind":"delphi","version":"12","arch":"x65"})",
     "unknown variant `x65`, expected one of `x86`, `x64`, `arm64`"},
    {"ToolchainOptions", R"({"kind":"Delphi","version":"12"})", "unknown variant `Delphi`, expected `delphi` or `fpc`"},
    {"ToolchainOptions", R"({"kind":{"fpc":null},"version":"12"})", "ok"},
    {"ToolchainOptions", R"({"kind":{"fpc":null,"delphi":null},"version":"12"})",
     "invalid value: map, expected map with a single key"},
    {"ToolchainOptions", R"({"kind":{},"version":"12"})", "invalid value: map, expected map with a single key"},
    {"ToolchainOptions", R"({"kind":{"gcc":null},"version":"12"})", "unknown variant `gcc`, expected `delphi` or `fpc`"},
    {"ToolchainOptions", R"({"kind":1,"version":"12"})", "invalid type: integer `1`, expected string or map"},
    {"ToolchainOptions", R"({"kind":null,"version":"12"})", "invalid type: null, expected string or map"},
    {"ToolchainOptions", R"({"version":"12"})", "missing field `kind`"},
    {"ToolchainOptions", R"({"kind":"fpc"})", "missing field `version`"},
    {"ToolchainOptions", R"(["delphi","12",null])", "invalid length 3, expected struct ToolchainOptions with 4 elements"},
    // initialization options
    {"InitializationOptions", "{}", "ok"},
    {"InitializationOptions", R"({"toolchain":null,"envVars":null})", "ok"},
    {"InitializationOptions", R"({"envVars":{"A":"1","B":2}})", "invalid type: integer `2`, expected a string"},
    {"InitializationOptions", R"({"envVars":[]})", "invalid type: sequence, expected a map"},
    {"InitializationOptions", "[null]", "invalid length 1, expected struct InitializationOptions with 2 elements"},
    // toolchains
    {"Toolchain", R"(["delphi-12-x64",null,"delphi","12","x64",null,null,null,null])", "ok"},
    {"Toolchain", R"(["delphi-12-x64",null,"delphi","12","x64",null,null,null])",
     "invalid length 8, expected struct Toolchain with 9 elements"},
    {"Toolchain", R"({"id":"t","kind":"delphi","version":"12","app":"bds.exe"})",
     "invalid value: string \"bds.exe\", expected relative URL without a base"},
    {"Toolchain", R"({"kind":"delphi","version":"12"})", "missing field `id`"},
    {"Toolchain", R"({"id":"t","version":"12"})", "missing field `kind`"},
    {"DidChangeToolchainParams", "{}", "missing field `toolchain`"},
    {"DidChangeToolchainParams", R"({"toolchain":{"id":"t","kind":"fpc","version":"3"}})", "ok"},
    // update messages
    {"UpdateCheckRequestParams", R"({"mode":1,"autoDownload":true,"updatesDir":"C:\\U","x":1})", "ok"},
    {"UpdateCheckRequestParams", R"({"mode":"manual","autoDownload":true,"updatesDir":"C:\\U"})",
     "invalid type: string \"manual\", expected u8"},
    {"UpdateCheckRequestParams", R"({"mode":2,"autoDownload":true,"updatesDir":"C:\\U"})",
     "invalid value: 2, expected 0 or 1"},
    {"UpdateCheckRequestParams", R"({"mode":255,"autoDownload":true,"updatesDir":"C:\\U"})",
     "invalid value: 255, expected 0 or 1"},
    {"UpdateCheckRequestParams", R"({"mode":256,"autoDownload":true,"updatesDir":"C:\\U"})",
     "invalid value: integer `256`, expected u8"},
    {"UpdateCheckRequestParams", R"({"mode":-1,"autoDownload":true,"updatesDir":"C:\\U"})",
     "invalid value: integer `-1`, expected u8"},
    {"UpdateCheckRequestParams", R"({"mode":1.5,"autoDownload":true,"updatesDir":"C:\\U"})",
     "invalid type: floating point `1.5`, expected u8"},
    {"UpdateCheckRequestParams", R"({"mode":0,"autoDownload":true})", "missing field `updatesDir`"},
    {"UpdateCheckRequestParams", R"({})", "missing field `mode`"},
    {"UpdateCheckRequestParams", R"({"mode":0,"autoDownload":"yes","updatesDir":"d"})",
     "invalid type: string \"yes\", expected a boolean"},
    {"UpdateCheckRequestParams", R"([1,false,"d"])", "ok"},
    {"UpdateCheckRequestParams", R"([1,false])", "invalid length 2, expected struct UpdateCheckRequestParams with 3 elements"},
    {"UpdateInfo",
     R"({"version":"1.2.0.0","releaseDate":"2026-01-02","downloadUrl":"https://x/s.exe","fileName":"s.exe","fileSize":1,"checksum":"ab"})",
     "ok"},
    {"UpdateInfo",
     R"({"version":"1","releaseDate":"d","releaseNotes":null,"releaseNotesUrl":null,"downloadUrl":"setup.exe","fileName":"s","fileSize":1,"checksum":"c"})",
     "invalid value: string \"setup.exe\", expected relative URL without a base"},
    {"UpdateInfo",
     R"({"version":"1","releaseDate":"d","downloadUrl":"https://x/","fileName":"s","fileSize":-1,"checksum":"c"})",
     "invalid value: integer `-1`, expected u64"},
    {"UpdateInfo",
     R"({"version":"1","releaseDate":"d","releaseNotes":{"kind":"html","value":"v"},"downloadUrl":"https://x/","fileName":"s","fileSize":1,"checksum":"c"})",
     "unknown variant `html`, expected `plaintext` or `markdown`"},
    {"UpdateInfo",
     R"({"version":"1","releaseDate":"d","releaseNotes":{"kind":"markdown"},"downloadUrl":"https://x/","fileName":"s","fileSize":1,"checksum":"c"})",
     "missing field `value`"},
    {"UpdateInfo", R"(["1","d",null,null,"https://x/","s",1,"c"])", "ok"},
    {"UpdateInfo", R"(["1","d",null,null,"https://x/","s",1])", "invalid length 7, expected struct UpdateInfo with 8 elements"},
    {"UpdateDownloadParams", "[]", "invalid type: sequence, expected struct UpdateDownloadParams"},
    {"UpdateDownloadParams", "{}", "missing field `updatesDir`"},
    {"UpdateDownloadParams", R"({"updatesDir":"d"})", "missing field `update`"},
    {"UpdateDownloadParams", R"({"update":{},"updatesDir":"d"})", "missing field `version`"},
    // LSP records
    {"InitializeParams", R"({"capabilities":{}})", "ok"},
    {"InitializeParams",
     R"({"processId":null,"rootPath":null,"rootUri":null,"initializationOptions":null,"capabilities":{},"trace":null,"workspaceFolders":null,"clientInfo":null,"locale":null,"workDoneToken":null})",
     "ok"},
    {"InitializeParams", R"({"processId":7})", "missing field `capabilities`"},
    {"InitializeParams", R"({"capabilities":[]})", "invalid type: sequence, expected struct ClientCapabilities"},
    {"InitializeParams", R"({"capabilities":{},"trace":"loud"})",
     "unknown variant `loud`, expected one of `off`, `messages`, `verbose`"},
    {"InitializeParams", R"({"capabilities":{},"clientInfo":{"name":"IDE","version":null}})", "ok"},
    {"InitializeParams", R"({"capabilities":{},"workDoneToken":true})",
     "invalid type: boolean `true`, expected an integer or a string"},
    {"TextDocumentItem", R"({"uri":"file:///a.pas","languageId":"pascal","version":4102444800,"text":""})", "ok"},
    {"TextDocumentItem", R"({"uri":"file:///a.pas","languageId":"pascal","version":1.5,"text":""})",
     "invalid type: floating point `1.5`, expected i64"},
    {"TextDocumentItem", R"({"uri":"file:///a.pas","languageId":"pascal","text":""})", "missing field `version`"},
    {"SetTraceParams", R"({"value":"verbose"})", "ok"},
};

// Runs every row of kReadCases. The row's record and input are printed on a mismatch, which is
// what finds the row, since the table has no names for its cases.
TEST(ProtocolRecordRead, FailureTexts) {
  for (const ReadCase& c : kReadCases) {
    auto reader = readers().find(c.record);
    // Has to stop the test, because the next line would otherwise dereference end(). It catches a
    // misspelled record name in the table.
    ASSERT_NE(reader, readers().end()) << c.record;
    // Goes on after a mismatch, so one run lists all the rows that differ. The input has to be
    // valid JSON: it is parsed here, before the reader sees it.
    EXPECT_EQ(reader->second(Json::parse(c.input)), c.expected) << c.record << " " << c.input;
  }
}

// Looks at the decoded values, which read_text throws away. It covers the object form, the array
// form, and members whose names are nearly right.
TEST(ProtocolRecordRead, KeepsValues) {
  auto p = json::decode<ProjectInfo>(Json::parse(kProject));
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_EQ(p.value().uri.href(), "file:///C:/P/App.dproj");
  EXPECT_EQ(p.value().application_type, "Application");
  EXPECT_EQ(p.value().main_source.href(), "file:///C:/P/App.dpr");
  // The text has no frameworkType, and an absent optional member decodes to an empty optional, not
  // to an empty string.
  EXPECT_FALSE(p.value().framework_type);
  EXPECT_EQ(p.value().current_platform, "Win32");

  // An enumeration value may be written as a map with a single key, so {"fpc":null} means the same
  // as "fpc".
  auto kind = json::decode<ToolchainOptions>(Json::parse(R"({"kind":{"fpc":null},"version":"3","reg_key":"X"})"));
  ASSERT_TRUE(kind);
  EXPECT_EQ(kind.value().kind, ToolchainKind::Fpc);
  // The member is called regKey on the wire. Under the name reg_key it is an unknown member, which
  // is skipped without an error, so the value is lost silently.
  EXPECT_FALSE(kind.value().reg_key) << "a snake_case name is no alias";

  // The same rule where it is easier to miss: active_project holds a valid project here, but the
  // name that is read is activeProject. The record decodes and the group opens without an active
  // project.
  auto open = json::decode<DidOpenProjectGroupParams>(Json::parse(
      R"({"projectGroup":{"uri":"file:///g","name":"G","projects":[],"dependencies":[]},"active_project":{"uri":"file:///a"}})"));
  ASSERT_TRUE(open);
  EXPECT_FALSE(open.value().active_project);

  // The nine elements stand for id, label, kind, version, arch, regKey, app, rootDir and rsvars,
  // in this order. Moving a member within the record would change what such an array means.
  auto tc = json::decode<Toolchain>(Json::parse(R"(["delphi-12-x64",null,"delphi","12","x64",null,null,null,null])"));
  ASSERT_TRUE(tc);
  EXPECT_EQ(tc.value().id, "delphi-12-x64");
  EXPECT_EQ(tc.value().arch, ToolchainArch::X64);
  // The five nulls of the array; the expression is false only if all five optionals are empty.
  EXPECT_FALSE(tc.value().label || tc.value().reg_key || tc.value().app || tc.value().root_dir || tc.value().rsvars);

  auto item = json::decode<TextDocumentItem>(
      Json::parse(R"({"uri":"file:///a.pas","languageId":"pascal","version":4102444800,"text":"x"})"));
  ASSERT_TRUE(item);
  // 4102444800 is larger than 2147483647, the limit of a signed 32-bit integer, so the value
  // survives only if the version is kept in 64 bits.
  EXPECT_EQ(item.value().version, 4102444800);
}

// Variable names are compared without regard to letter case, as Windows does, although JSON treats
// Path and PATH as two different members.
TEST(ProtocolRecordRead, EnvVarNamesFoldCase) {
  auto o = json::decode<InitializationOptions>(Json::parse(R"({"envVars":{"Path":"a","PATH":"b","Other":"c"}})"));
  ASSERT_TRUE(o) << o.error().message;
  ASSERT_TRUE(o.value().env_vars);
  const EnvVars& vars = *o.value().env_vars;
  // Three members go in and two variables come out, because Path and PATH become one entry.
  ASSERT_EQ(vars.size(), 2u);
  auto it = vars.find("path");
  ASSERT_NE(it, vars.end());
  // The merged entry keeps the spelling that came first and the value that came last: "Path" with
  // "b". The lookup above uses a third spelling, "path", to show that the map itself ignores case.
  EXPECT_EQ(it->first, "Path");
  EXPECT_EQ(it->second, "b");
}

TEST(ProtocolRecordRead, RepeatedMemberOfAMessageKeepsTheLastValue) {
  // The repetition is gone before the reader runs: the parser keeps one `uris` member, and the
  // later value replaces the earlier one. A message that repeats a member is therefore accepted.
  auto p = json::decode<LoadWorkspaceParams>(Json::parse(R"({"uris":["file:///a"],"uris":["file:///b"]})"));
  ASSERT_TRUE(p);
  ASSERT_TRUE(p.value().uris);
  ASSERT_EQ(p.value().uris->size(), 1u);
  EXPECT_EQ((*p.value().uris)[0].href(), "file:///b");
}

// The counterpart to the test above: a tree that really holds two members of the same name reaches
// the reader, and the reader refuses it instead of choosing one.
TEST(ProtocolRecordRead, DuplicateMemberOfABuiltTree) {
  Json v = Json::object();
  // Appends to the object's storage directly. Assigning through v["uri"] would find the first
  // member and overwrite it, so the tree would never hold two.
  auto& members = v.get_ref<Json::object_t&>();
  members.push_back({"uri", "file:///a"});
  members.push_back({"uri", "file:///b"});
  EXPECT_EQ(read_text<ProjectIdentifier>(v), "duplicate field `uri`");
}

// The token may be a number or a string, as LSP allows for progress tokens. An absent token and a
// null one both decode to an empty optional.
TEST(ProtocolRecordRead, UpdateDownloadTokenIsNumberOrString) {
  // Holds the required members alone; releaseNotes and releaseNotesUrl are optional and left out.
  // It is pasted into the larger texts below as a nested object.
  const char* update = R"({"version":"1","releaseDate":"d","downloadUrl":"https://x/","fileName":"s","fileSize":1,"checksum":"c"})";
  // These are pieces of JSON text, not values: the string token carries its own quotes, and null
  // stands without them.
  for (const char* token : {"7", "\"t-1\"", "null"}) {
    std::string text = std::string(R"({"update":)") + update + R"(,"updatesDir":"d","workDoneToken":)" + token + "}";
    auto p = json::decode<UpdateDownloadParams>(Json::parse(text));
    ASSERT_TRUE(p) << token << ": " << p.error().message;
    EXPECT_EQ(p.value().work_done_token.has_value(), std::string(token) != "null");
  }
  // The same message with no workDoneToken at all, since the loop covers only tokens that are
  // written out.
  auto p = json::decode<UpdateDownloadParams>(Json::parse(std::string(R"({"update":)") + update + R"(,"updatesDir":"d"})"));
  ASSERT_TRUE(p);
  EXPECT_FALSE(p.value().work_done_token);
}

}  // namespace
}  // namespace server
