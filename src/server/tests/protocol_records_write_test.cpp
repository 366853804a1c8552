/*
 * Encodes protocol records as JSON and compares the exact text, which pins both the order of
 * members and whether an unset one is written as null or left out. The written helper gives the
 * JSON text, or an "error: " string when encoding fails, so both outcomes are checked by the same
 * string comparison. Round trips decode that text and encode the result again, comparing texts
 * rather than records. The last test covers the diagnostic text of option records.
 */
#include <string>

#include <gtest/gtest.h>

#include "server/protocol_lsp.h"
#include "server/protocol_toolchain.h"
#include "server/protocol_update.h"
#include "server/protocol_workspace.h"

namespace server {
namespace {

// ---- writers ----

template <class T>
std::string written(const T& value) {
  // An encoding failure becomes text too, so a test that expected success shows the reason in its
  // mismatch.
  auto r = json::encode(value);
  return r ? r.value().dump() : "error: " + r.error().message;
}

// std::get throws when the parse gave no Url, so a mistyped literal ends its test at once.
Url url(std::string_view text) { return std::get<Url>(Url::parse(text)); }

// Leaves framework_type, main_source_document and active_configuration unset: the first test
// checks their absent forms, the round trip fills them in.
ProjectInfo sample_project() {
  ProjectInfo p;
  p.uri = url("file:///C:/P/App.dproj");
  p.name = "App";
  p.application_type = "Application";
  p.main_source = url("file:///C:/P/App.dpr");
  p.configurations = {"Debug", "Release"};
  p.platforms = {"Win32"};
  p.current_config = "Debug";
  p.current_platform = "Win32";
  return p;
}

TEST(ProtocolRecordWrite, MembersInOrderWithTheirAbsentForms) {
  ProjectInfo p = sample_project();
  // An unset framework_type is written as null, while the other two unset members leave no key at
  // all. Swapping one form for the other fails here.
  EXPECT_EQ(written(p),
            R"({"uri":"file:///C:/P/App.dproj","name":"App","applicationType":"Application","frameworkType":null,)"
            R"("mainSource":"file:///C:/P/App.dpr","configurations":["Debug","Release"],"platforms":["Win32"],)"
            R"("currentConfig":"Debug","currentPlatform":"Win32"})");

  BuildConfiguration bc{"Debug", "Win32", std::nullopt};
  EXPECT_EQ(written(bc), R"({"name":"Debug","platform":"Win32","properties":null})");
  bc.properties = std::map<std::string, std::string>{{"DCC_Define", "DEBUG"}};
  EXPECT_EQ(written(bc), R"({"name":"Debug","platform":"Win32","properties":{"DCC_Define":"DEBUG"}})");

  ProjectGroupInfo g{url("file:///C:/P/G.groupproj"), "G", {p}, {ProjectDependencyList{{p.uri}, {}}}};
  std::string group = written(WorkspaceItem{g});
  // Only the text before the projects member is compared. If that member were missing, find would
  // give npos and the whole text would be compared, which fails as well.
  EXPECT_EQ(group.substr(0, group.find("\"projects\"")),
            R"({"kind":"projectGroup","uri":"file:///C:/P/G.groupproj","name":"G",)");
  auto back = Json::parse(group);
  std::vector<std::string> keys;
  for (auto it = back.begin(); it != back.end(); ++it) keys.push_back(it.key());
  // Reading keys back shows the written order only because Json keeps it; sorted by name,
  // dependencies would come first.
  EXPECT_EQ(keys, (std::vector<std::string>{"kind", "uri", "name", "projects", "dependencies"}));
  // The kind tag comes from WorkspaceItem, so a project nested in a group has none, while the
  // single project below has one.
  EXPECT_FALSE(back["projects"][0].contains("kind"));
  EXPECT_EQ(back["dependencies"][0].dump(), R"({"project":{"uri":"file:///C:/P/App.dproj"},"dependencies":[]})");

  std::string single = written(WorkspaceItem{p});
  // 44 is the length of the expected prefix, which stops inside the url; change both together.
  EXPECT_EQ(single.substr(0, 44), R"({"kind":"project","uri":"file:///C:/P/App.dp)");

  LoadWorkspaceResponse r;
  EXPECT_EQ(written(r), R"({"workspace":{"projects":[]},"failures":null})");
  // An engaged but empty list is written as [], distinct from the null of an unset one.
  r.failures.emplace();
  r.workspace.active_project = ProjectIdentifier{p.uri};
  EXPECT_EQ(written(r),
            R"({"workspace":{"projects":[],"activeProject":{"uri":"file:///C:/P/App.dproj"}},"failures":[]})");
  r.failures->push_back({url("file:///C:/P/Bad.dproj"), "No PropertyGroup found"});
  EXPECT_EQ(Json::parse(written(r))["failures"].dump(),
            R"([{"uri":"file:///C:/P/Bad.dproj","error":"No PropertyGroup found"}])");

  MergedDocumentSymbol s;
  s.name = "TFoo";
  s.kind = 5;
  s.uri = url("file:///C:/P/U.pas");
  s.range = {{1, 2}, {3, 4}};
  s.selection_range = {{1, 2}, {1, 6}};
  EXPECT_EQ(written(s),
            R"({"name":"TFoo","kind":5,"uri":"file:///C:/P/U.pas","range":{"start":{"line":1,"character":2},)"
            R"("end":{"line":3,"character":4}},"selectionRange":{"start":{"line":1,"character":2},"end":{"line":1,"character":6}}})");
  s.detail = "class";
  // detail is set before this copy is taken, so the child carries it too.
  s.children.emplace().push_back(s);
  EXPECT_EQ(Json::parse(written(s))["children"][0]["detail"], "class");
}

TEST(ProtocolRecordWrite, ProjectInfoRoundTrips) {
  ProjectInfo p = sample_project();
  p.framework_type = "VCL";
  p.main_source_document = TextDocumentItem{p.main_source, "pascal", 3, "program App;"};
  p.active_configuration = BuildConfiguration{"Debug", "Win32", std::map<std::string, std::string>{{"K", "V"}}};
  std::string once = written(p);
  auto back = json::decode<ProjectInfo>(Json::parse(once));
  // Stops here on a failed decode, since the next line reads the value.
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(written(back.value()), once);
}

TEST(ProtocolRecordWrite, ToolchainsAndInitializeResult) {
  Toolchain t;
  t.id = "fpc-3";
  t.kind = ToolchainKind::Fpc;
  t.version = "3";
  EXPECT_EQ(written(t), R"({"id":"fpc-3","kind":"fpc","version":"3"})");
  // Set in another order than written: label still comes out before kind, so the record decides
  // the order.
  t.arch = ToolchainArch::Arm64;
  t.label = "FPC";
  t.app = url("file:///C:/fpc/fpc.exe");
  EXPECT_EQ(written(t), R"({"id":"fpc-3","label":"FPC","kind":"fpc","version":"3","arch":"arm64","app":"file:///C:/fpc/fpc.exe"})");
  EXPECT_EQ(written(std::vector<Toolchain>{}), "[]");

  InitializeResultEx r;
  r.capabilities.capabilities = Json::parse(R"({"textDocumentSync":1,"hoverProvider":true})");
  EXPECT_EQ(written(r), R"({"capabilities":{"textDocumentSync":1,"hoverProvider":true}})");
  // The provider flag is merged into the same object as the free-form capabilities, ahead of them,
  // rather than nested. While unset it leaves no key, and neither does server_info.
  r.capabilities.type_hierarchy_provider = true;
  r.server_info = ServerInfo{"Corvane", "1.1.0.2"};
  EXPECT_EQ(written(r),
            R"({"capabilities":{"typeHierarchyProvider":true,"textDocumentSync":1,"hoverProvider":true},)"
            R"("serverInfo":{"name":"Corvane","version":"1.1.0.2"}})");
}

TEST(ProtocolRecordWrite, UpdateRecords) {
  UpdateCheckResponse empty{"Corvane", "1.1.0.2", {}, {}, {}, {}};
  EXPECT_EQ(written(empty),
            R"({"appName":"Corvane","currentVersion":"1.1.0.2","minorUpdate":null,"majorUpdate":null,)"
            R"("releaseNotesHtmlPath":null,"verifiedInstallerPath":null})");

  // The file size is 2^64 - 1, the largest unsigned 64-bit value. A detour through double would
  // round it to 18446744073709551616, and a signed type could not hold it.
  UpdateInfo info{"1.2.0.0", "2026-01-02", std::nullopt, std::nullopt, url("https://dl.example/s.exe"),
                  "s.exe", 18446744073709551615ull, "ab"};
  std::string text = written(info);
  EXPECT_EQ(text,
            R"({"version":"1.2.0.0","releaseDate":"2026-01-02","releaseNotes":null,"releaseNotesUrl":null,)"
            R"("downloadUrl":"https://dl.example/s.exe","fileName":"s.exe","fileSize":18446744073709551615,"checksum":"ab"})");
  auto back = json::decode<UpdateInfo>(Json::parse(text));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(written(back.value()), text);
  // The first round trip had both release note members null; this one has them set, so decode
  // meets both forms.
  info.release_notes = MarkupContent{MarkupKind::Markdown, "# Notes"};
  info.release_notes_url = url("https://example.com/notes");
  text = written(info);
  back = json::decode<UpdateInfo>(Json::parse(text));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(written(back.value()), text);
  EXPECT_EQ(Json::parse(text)["releaseNotes"].dump(), R"({"kind":"markdown","value":"# Notes"})");

  UpdateCheckResponse bad = empty;
  // The byte 0xff occurs nowhere in valid UTF-8. One bad path makes the whole record fail to
  // encode.
  bad.verified_installer_path = json::FilePath{"C:\\U\\\xff.exe"};
  EXPECT_EQ(written(bad), "error: path contains invalid UTF-8 characters");
  // 0xc3 opens a two-byte sequence that ends here; with 0xa9 after it, as below, it is valid and
  // is written as raw bytes, not as an escape.
  EXPECT_EQ(written(UpdateDownloadResponse{json::FilePath{"\xc3"}}), "error: path contains invalid UTF-8 characters");
  EXPECT_EQ(written(UpdateDownloadResponse{json::FilePath{"C:\\U\\s\xc3\xa9.exe"}}),
            "{\"verifiedInstallerPath\":\"C:\\\\U\\\\s\xc3\xa9.exe\"}");
}

TEST(ProtocolRecordDiagnostic, RendersOptions) {
  EXPECT_EQ(format_diagnostic(InitializationOptions{}), "InitializationOptions { toolchain: None, env_vars: None }");
  InitializationOptions o;
  o.toolchain = ToolchainOptions{ToolchainKind::Delphi, "12", ToolchainArch::X64, "Beta"};
  // Given as Path, API_TOKEN, BDS, the names are expected in sorted order.
  o.env_vars = EnvVars{{"Path", "C:\\x"}, {"API_TOKEN", "s3cret"}, {"BDS", "C:\\bds"}};
  EXPECT_EQ(format_diagnostic(o),
            "InitializationOptions { toolchain: Some(ToolchainOptions { kind: Delphi, version: \"12\", "
            "arch: Some(X64), reg_key: Some(\"Beta\") }), env_vars: Some([\"API_TOKEN\", \"BDS\", \"Path\"]) }")
      << "names only, never values";
  // An empty set prints as Some([]), distinct from the None of an unset one.
  o.env_vars = EnvVars{};
  EXPECT_EQ(format_diagnostic(o), "InitializationOptions { toolchain: Some(ToolchainOptions { kind: Delphi, "
                                  "version: \"12\", arch: Some(X64), reg_key: Some(\"Beta\") }), env_vars: Some([]) }");
  EXPECT_EQ(format_diagnostic(UpdateCheckRequestParams{UpdateCheckMode::Manual, true, {"C:\\U"}}),
            "UpdateCheckRequestParams { mode: Manual, auto_download: true, updates_dir: \"C:\\\\U\" }");
}

}  // namespace
}  // namespace server
