#include "server/workspace.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "db/database.h"
#include "server/document_sync.h"
#include "server/documents.h"
#include "server/server.h"
#include "server/uri_path.h"
#include "utils/log.h"
#include "warning_log.h"

namespace server {
namespace {

namespace fs = std::filesystem;
using options::Platform;
using workspace::ProjectFileKind;

Url parse_url(std::string_view text) { return std::get<Url>(Url::parse(text)); }


// A copy of the end-to-end fixture group (two projects, a package, an
// include folder, a .props import) in a scratch folder, and a server.
struct Workspace {
  fs::path root;
  Server server;

  Workspace() : root(fs::temp_directory_path() / ("corvane_workspace_" + std::to_string(::getpid()))), server(config()) {
    fs::remove_all(root);
    fs::copy(fs::path(CORVANE_SOURCE_DIR) / "tests/lsp/fixtures/group", root, fs::copy_options::recursive);
    db::EnvOptionsData env = server.database->EnvOptions();
    env.env_vars.clear();
    server.database->set_EnvOptions(std::move(env));
  }
  ~Workspace() { fs::remove_all(root); }

  static ServerConfig config() {
    ServerConfig config;
    config.trace = std::make_shared<trace::TraceCell>();
    return config;
  }
  void write(const fs::path& relative, std::string_view bytes) const {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative, std::ios::binary) << bytes;
  }
  Url uri(const fs::path& relative) const { return *file_uri_from_path((root / relative).native()); }
  types::SourceFile file(const fs::path& relative) {
    return std::get<types::SourceFile>(source_file_for_uri(server, uri(relative)));
  }
  RequestResult<LoadWorkspaceResponse> load(std::vector<Url> uris) {
    return workspace::handle_load_workspace(server, LoadWorkspaceParams{std::move(uris)});
  }
  LoadWorkspaceResponse load_ok(const fs::path& relative) {
    RequestResult<LoadWorkspaceResponse> r = load({uri(relative)});
    if (auto* f = std::get_if<Failure>(&r)) {
      ADD_FAILURE() << f->text();
      return {};
    }
    return std::get<LoadWorkspaceResponse>(std::move(r));
  }
  const db::ProjectData& project(size_t i) {
    return server.database->Project_data(server.database->ProjectGroup().projects.at(i));
  }
  std::string defines(size_t i) {
    return std::string(project(i).configurations.at(0).properties.get("DCC_Define").value_or("<none>"));
  }
  std::string text(const fs::path& relative) { return server.database->SourceFile_text(file(relative)); }
  std::vector<types::SourceFile> open_files() { return server.database->OpenFiles().files; }
  uint64_t revision() { return server.database->runtime().current_revision().value; }
};

TEST(Workspace, ProjectFileKindsFrameworksAndPlatforms) {
  struct Kind {
    const char* path;
    ProjectFileKind kind;
  } kinds[] = {{"/w/All.groupproj", ProjectFileKind::ProjectGroup}, {"/w/P.DPROJ", ProjectFileKind::Project},
               {"C:\\w\\a.DProj", ProjectFileKind::Project},       {"/w/App.dpr", ProjectFileKind::Unsupported},
               {"/w.dproj/App", ProjectFileKind::Unsupported},     {"/w/dproj", ProjectFileKind::Unsupported}};
  for (const Kind& k : kinds) EXPECT_EQ(workspace::project_file_kind(k.path), k.kind) << k.path;

  struct Framework {
    const char* text;
    std::optional<db::FrameworkType> type;
  } frameworks[] = {{"FMX", db::FrameworkType::FMX},  {"fMx", db::FrameworkType::FMX},
                    {"VCL", db::FrameworkType::VCL},  {"none", db::FrameworkType::None},
                    {"DotNet", db::FrameworkType::DotNet}, {"fmi", db::FrameworkType::FMI},
                    {"Console", std::nullopt},        {"", std::nullopt}};
  for (const Framework& f : frameworks) EXPECT_EQ(workspace::parse_framework_type(f.text), f.type) << f.text;

  struct Named {
    const char* text;
    Platform platform;
  } platforms[] = {{"Win64", Platform::Win64},           {"win64x", Platform::Win64x},
                   {"OSXARM64", Platform::OSXArm64},     {"iOSSimARM64", Platform::iOSSimulatorArm64},
                   {"Android", Platform::Android32},     {"Android64", Platform::Android64},
                   {"Linux64", Platform::Linux64},       {"iOSDevice", Platform::iOSDevice32},
                   {"iOSSimulator", Platform::iOSSimulator32}, {"WinARM64EC", Platform::Win32},
                   {"Linux32", Platform::Win32}};
  for (const Named& p : platforms) EXPECT_EQ(workspace::project_platform(p.text), p.platform) << p.text;
}

TEST(Workspace, ContentChangesApplyInOrder) {
  auto at = [](uint32_t line, uint32_t character) { return Position{line, character}; };
  struct Case {
    const char* text;
    std::vector<TextDocumentContentChangeEvent> changes;
    PositionEncoding encoding;
    const char* expected;
  } cases[] = {
      // A line inserted, then a word replaced on the shifted line.
      {"unit A;\nbegin\nend.\n",
       {{Range{at(1, 0), at(1, 0)}, std::nullopt, "uses B;\n"}, {Range{at(2, 0), at(2, 5)}, std::nullopt, "BEGIN"}},
       PositionEncoding::Utf8,
       "unit A;\nuses B;\nBEGIN\nend.\n"},
      // UTF-16 columns count the two-byte letter once; UTF-8 counts its bytes.
      {"x := 'é';\n", {{Range{at(0, 7), at(0, 8)}, std::nullopt, "!"}}, PositionEncoding::Utf16, "x := 'é!;\n"},
      {"x := 'é';\n", {{Range{at(0, 6), at(0, 8)}, std::nullopt, "e"}}, PositionEncoding::Utf8, "x := 'e';\n"},
      // CR LF and CR end lines too.
      {"a\r\nb\rc", {{Range{at(2, 0), at(2, 1)}, std::nullopt, "C"}}, PositionEncoding::Utf8, "a\r\nb\rC"},
      // Past the end: clamped; a reversed range inserts at its start.
      {"ab", {{Range{at(0, 9), at(7, 0)}, std::nullopt, "!"}}, PositionEncoding::Utf8, "ab!"},
      {"abcd", {{Range{at(0, 3), at(0, 1)}, std::nullopt, "-"}}, PositionEncoding::Utf8, "abc-d"},
      // A whole-text change resets; later ranged ones apply to it.
      {"old", {{Range{at(0, 0), at(0, 3)}, std::nullopt, "lost"}, {std::nullopt, std::nullopt, "new"},
               {Range{at(0, 3), at(0, 3)}, std::nullopt, "er"}},
       PositionEncoding::Utf8, "newer"},
  };
  for (Case& c : cases) {
    std::string text = c.text;
    apply_content_changes(text, c.changes, c.encoding);
    EXPECT_EQ(text, c.expected) << c.text;
  }
}

TEST(Workspace, LoadsTheGroupWithEvaluatedConfigurations) {
  Workspace w;
  LoadWorkspaceResponse r = w.load_ok("All.groupproj");
  ASSERT_EQ(r.workspace.projects.size(), 1u);
  const auto& group = std::get<ProjectGroupInfo>(r.workspace.projects[0].item);
  EXPECT_EQ(group.name, "All");
  EXPECT_EQ(group.uri, w.uri("All.groupproj"));
  ASSERT_EQ(group.projects.size(), 2u);
  EXPECT_EQ(group.projects[0].name, "App");
  EXPECT_EQ(group.projects[0].main_source, w.uri("App/App.dpr"));
  EXPECT_EQ(group.projects[1].main_source, w.uri("Lib/Lib.dpk"));
  EXPECT_EQ(group.projects[1].platforms, (std::vector<std::string>{"Win32", "Win64", "WinARM64EC"}));
  ASSERT_TRUE(r.workspace.active_project);
  EXPECT_EQ(r.workspace.active_project->uri, w.uri("App/App.dproj"));
  EXPECT_FALSE(r.failures);

  ASSERT_EQ(w.server.database->ProjectGroup().projects.size(), 2u);
  EXPECT_EQ(w.server.active_project, w.server.database->ProjectGroup().projects[0]);
  const db::ProjectData& app = w.project(0);
  EXPECT_EQ(app.project_file, w.file("App/App.dproj"));
  EXPECT_EQ(app.main_source, w.file("App/App.dpr"));
  EXPECT_EQ(app.framework_type, db::FrameworkType::VCL);
  EXPECT_EQ(app.configurations.at(0).name.view(), "Debug");
  EXPECT_EQ(app.configurations.at(0).platform, Platform::Win32);
  // The import runs after the project's own groups.
  EXPECT_EQ(w.defines(0), "SHARED;DEBUG;APP;");
  EXPECT_EQ(w.project(1).configurations.at(0).platform, Platform::Win64);
  EXPECT_EQ(w.defines(1), "LIB;");
}

TEST(Workspace, LoadFailuresAnswerTheirTexts) {
  Workspace w;
  w.write("Latin.dproj", "<Project><PropertyGroup><MainSource>Caf\xe9.dpr</MainSource></PropertyGroup></Project>");
  w.write("Broken.dproj", "<Project>\n  <PropertyGroup>\n");
  w.write("Bare.dproj", "<Project/>");
  w.write("Broken.groupproj", "<Project><ItemGroup>");
  fs::create_directories(w.root / "Folder.dproj");
  const std::string root = w.root.native();
  const std::string too_long = root + "/" + std::string(5000, 'a') + ".dproj";
  // Each text names the file it is about.
  struct Case {
    std::vector<Url> uris;
    std::string failure;
  } cases[] = {
      {{}, "Single project file is required."},
      {{w.uri("App/App.dproj"), w.uri("Lib/Lib.dproj")}, "Single project file is required."},
      {{w.uri("App/App.dpr")}, "Unsupported project file type. '" + root + "/App/App.dpr'"},
      {{w.uri("Latin.dproj")},
       "Failed to read `" + root + "/Latin.dproj`: invalid utf-8 sequence of 1 bytes from index 39"},
      {{w.uri("Folder.dproj")}, "Failed to read directory as file: " + root + "/Folder.dproj"},
      {{parse_url("untitled:Untitled-1.dproj")},
       "Failed to convert uri to file path. `untitled:Untitled-1.dproj`"},
      {{w.uri("App/Typo.dproj")}, "Failed to read `" + root + "/App/Typo.dproj`: No such file or directory"},
      {{w.uri("Typo.groupproj")}, "Failed to read `" + root + "/Typo.groupproj`: No such file or directory"},
      {{w.uri("Broken.dproj")},
       "Failed to parse `" + root + "/Broken.dproj`: XML error: no element found at line 3, column 1"},
      {{w.uri("Bare.dproj")}, "Failed to parse `" + root + "/Bare.dproj`: No PropertyGroup found"},
      {{*file_uri_from_path(too_long)}, "Invalid file path `" + too_long + "`: File name too long"},
      {{w.uri("Broken.groupproj")},
       "Failed to parse `" + root + "/Broken.groupproj`: XML error: no element found at line 1, column 21"},
  };
  w.load_ok("App/App.dproj");
  const types::Project loaded = w.server.active_project;
  for (const Case& c : cases) {
    testing::WarningLog log;
    w.server.documents.emplace("file:///stale", types::SourceFile{});
    RequestResult<LoadWorkspaceResponse> r = w.load(c.uris);
    ASSERT_TRUE(std::holds_alternative<Failure>(r)) << c.failure;
    EXPECT_EQ(std::get<Failure>(r).text(), c.failure);
    EXPECT_EQ(w.server.documents.count("file:///stale"), 0u) << "the document map is emptied first";
    EXPECT_EQ(w.server.active_project, loaded) << c.failure;
    if (c.failure.find("invalid utf-8") != std::string::npos) {
      EXPECT_EQ(log.warnings,
                std::vector<std::string>{"Failed to convert text to utf8: invalid utf-8 sequence of 1 bytes from index 39"});
    }
  }
}

TEST(Workspace, SingleProjectsAndRenamedOutput) {
  Workspace w;
  LoadWorkspaceResponse r = w.load_ok("Single/Renamed.dproj");
  ASSERT_EQ(r.workspace.projects.size(), 1u);
  const auto& project = std::get<ProjectInfo>(r.workspace.projects[0].item);
  EXPECT_EQ(project.name, "Other");
  EXPECT_EQ(r.workspace.active_project->uri, w.uri("Single/Renamed.dproj"));
  ASSERT_EQ(w.server.database->ProjectGroup().projects.size(), 1u);
  EXPECT_EQ(w.server.active_project, w.server.database->ProjectGroup().projects[0]);
  EXPECT_EQ(w.project(0).name.view(), "Renamed") << "the input keeps the name read";
  EXPECT_EQ(w.project(0).framework_type, db::FrameworkType::FMX);
  EXPECT_EQ(w.project(0).configurations.at(0).platform, Platform::Android32);

  fs::copy_file(w.root / "Lib/Lib.dproj", w.root / "Lib/UPPER.DPROJ");
  LoadWorkspaceResponse upper = w.load_ok("Lib/UPPER.DPROJ");
  EXPECT_EQ(std::get<ProjectInfo>(upper.workspace.projects.at(0).item).name, "Lib");
}

TEST(Workspace, GroupMembersThatFailAreListed) {
  Workspace w;
  w.write("Bad.groupproj", R"(<Project><ItemGroup>
      <Projects Include="Missing\Missing.dproj"/>
      <Projects Include="App\App.dproj"/>
      <Projects Include="App\App.dpr"/>
      <Projects Include="Include"/>
      <Projects Include="Broken\Broken.dproj"/>
      <Projects Include="NoMain\NoMain.dproj"/>
      <Projects Include="Lib\Lib.dproj"/>
    </ItemGroup></Project>)");
  w.write("Broken/Broken.dproj", "<Project>");
  w.write("NoMain/NoMain.dproj", "<Project><PropertyGroup><MainSource>NoMain.dpr</MainSource></PropertyGroup></Project>");
  LoadWorkspaceResponse r = w.load_ok("Bad.groupproj");
  const auto& group = std::get<ProjectGroupInfo>(r.workspace.projects.at(0).item);
  // A member without its main source stays in the load, with a failure that names that file.
  ASSERT_EQ(group.projects.size(), 3u);
  EXPECT_EQ(group.projects[1].name, "NoMain");
  EXPECT_EQ(r.workspace.active_project->uri, w.uri("App/App.dproj"));
  ASSERT_TRUE(r.failures);
  std::vector<std::pair<std::string, std::string>> failures;
  for (const ProjectLoadFailure& f : *r.failures) failures.emplace_back(f.uri.href(), f.error);
  const std::string root = w.root.native();
  EXPECT_EQ(failures, (std::vector<std::pair<std::string, std::string>>{
                          {w.uri("Missing/Missing.dproj").href(),
                           "Failed to read `" + root + "/Missing/Missing.dproj`: No such file or directory"},
                          {w.uri("App/App.dpr").href(), "Unsupported project file type. '" + root + "/App/App.dpr'"},
                          {w.uri("Include").href(), "Unsupported project file type. '" + root + "/Include'"},
                          {w.uri("Broken/Broken.dproj").href(),
                           "Failed to parse `" + root + "/Broken/Broken.dproj`: XML error: no element found at line 1, column 10"},
                          {w.uri("NoMain/NoMain.dpr").href(),
                           "Failed to read `" + root + "/NoMain/NoMain.dpr`, the main source of `" + root +
                               "/NoMain/NoMain.dproj`: No such file or directory"},
                      }));
  EXPECT_EQ(w.server.database->ProjectGroup().projects.size(), 3u);

  w.write("Empty.groupproj", "<Project><ItemGroup/></Project>");
  LoadWorkspaceResponse empty = w.load_ok("Empty.groupproj");
  EXPECT_TRUE(std::get<ProjectGroupInfo>(empty.workspace.projects.at(0).item).projects.empty());
  EXPECT_FALSE(empty.workspace.active_project);
  EXPECT_TRUE(w.server.database->ProjectGroup().projects.empty());
  EXPECT_TRUE(w.server.active_project.is_none());
}

TEST(Workspace, AProjectWithoutItsMainSourceLoadsWithAFailure) {
  Workspace w;
  fs::remove(w.root / "App/App.dpr");
  LoadWorkspaceResponse r = w.load_ok("App/App.dproj");
  ASSERT_EQ(r.workspace.projects.size(), 1u);
  EXPECT_EQ(std::get<ProjectInfo>(r.workspace.projects[0].item).main_source, w.uri("App/App.dpr"));
  EXPECT_EQ(r.workspace.active_project->uri, w.uri("App/App.dproj"));
  ASSERT_TRUE(r.failures);
  ASSERT_EQ(r.failures->size(), 1u);
  const std::string root = w.root.native();
  EXPECT_EQ(r.failures->at(0).uri, w.uri("App/App.dpr"));
  EXPECT_EQ(r.failures->at(0).error, "Failed to read `" + root + "/App/App.dpr`, the main source of `" + root +
                                         "/App/App.dproj`: No such file or directory");
  ASSERT_EQ(w.server.database->ProjectGroup().projects.size(), 1u);
  EXPECT_EQ(w.server.active_project, w.server.database->ProjectGroup().projects[0]);
  EXPECT_EQ(w.defines(0), "SHARED;DEBUG;APP;") << "the rest of the load stands";

  // A main source found in another letter case is there, as on Windows.
  w.write("App/APP.DPR", "program App; begin end.");
  EXPECT_FALSE(w.load_ok("App/App.dproj").failures);
}

// Paths in project and group files name the disk's files in any letter case,
// as on Windows, and the answer names them as the disk spells them.
TEST(Workspace, ProjectPathsResolveInAnyLetterCase) {
  Workspace w;
  const char* dproj = "<Project><PropertyGroup><MainSource>{}</MainSource>"
                      "<DCC_UnitSearchPath>{}</DCC_UnitSearchPath></PropertyGroup></Project>";
  auto project = [&](std::string_view main, std::string_view search) {
    std::string text = dproj;
    text.replace(text.find("{}"), 2, main);
    text.replace(text.find("{}"), 2, search);
    return text;
  };
  w.write("d29/JvCore.dproj", project("JVCORE.dpk", "..\\RUN"));
  w.write("d29/JvCore.dpk", "package JvCore; end.");
  w.write("d29/JvApp.dproj", project("..\\D29\\jvapp.DPR", "..\\Run\\"));
  w.write("d29/JvApp.dpr", "program JvApp; begin end.");
  w.write("d29/Plain.dproj", project("Plain.dpr", "..\\run"));
  w.write("d29/Plain.dpr", "program Plain; begin end.");
  w.write("run/JvUtils.pas", "unit JvUtils; interface implementation end.");
  struct Member {
    const char* what;
    const char* reference;    // as the group file writes it
    const char* project_file;  // as the disk spells it
    const char* main_source;
  } members[] = {
      {"the folder in another case, the main source's file too", "D29\\JvCore.dproj", "d29/JvCore.dproj",
       "d29/JvCore.dpk"},
      {"the file in another case, the main source's folder too", "d29\\JVAPP.DPROJ", "d29/JvApp.dproj",
       "d29/JvApp.dpr"},
      {"both in another case", "D29\\plain.DPROJ", "d29/Plain.dproj", "d29/Plain.dpr"},
      {"as on disk", "d29\\Plain.dproj", "d29/Plain.dproj", "d29/Plain.dpr"},
  };
  std::string group = "<Project><ItemGroup>";
  for (const Member& m : members) group += std::string("<Projects Include=\"") + m.reference + "\"/>";
  w.write("Packages.groupproj", group + "</ItemGroup></Project>");

  LoadWorkspaceResponse r = w.load_ok("PACKAGES.groupproj");
  EXPECT_FALSE(r.failures) << r.failures->front().error;
  const auto& loaded = std::get<ProjectGroupInfo>(r.workspace.projects.at(0).item);
  EXPECT_EQ(loaded.uri, w.uri("Packages.groupproj"));
  EXPECT_EQ(loaded.name, "Packages");
  ASSERT_EQ(loaded.projects.size(), std::size(members));
  const std::vector<types::Project>& ids = w.server.database->ProjectGroup().projects;
  ASSERT_EQ(ids.size(), std::size(members));
  db::Database& db = *w.server.database;
  const std::string run = (w.root / "run").native();
  for (size_t i = 0; i < std::size(members); ++i) {
    const Member& m = members[i];
    EXPECT_EQ(loaded.projects[i].uri, w.uri(m.project_file)) << m.what;
    EXPECT_EQ(loaded.projects[i].main_source, w.uri(m.main_source)) << m.what;
    EXPECT_EQ(db.Project_data(ids[i]).project_file, w.file(m.project_file)) << m.what;
    EXPECT_EQ(db.Project_data(ids[i]).main_source, w.file(m.main_source)) << m.what;
    // The search path names the folder "run" in three spellings.
    const types::Package package = db.fetch<db::queries::Project_package>(ids[i]);
    std::vector<std::string> dirs;
    for (const auto& [dir, library] : db.fetch<db::queries::package_unit_search_paths>(package).dirs)
      if (!library) dirs.push_back(db.DirPath_data(dir).str());
    EXPECT_EQ(dirs, (std::vector<std::string>{(w.root / "d29").native(), run})) << m.what;
  }
  EXPECT_EQ(r.workspace.active_project->uri, w.uri("d29/JvCore.dproj"));

  // A project loaded by itself the same.
  LoadWorkspaceResponse single = w.load_ok("D29/jvapp.dproj");
  EXPECT_FALSE(single.failures);
  const auto& app = std::get<ProjectInfo>(single.workspace.projects.at(0).item);
  EXPECT_EQ(app.uri, w.uri("d29/JvApp.dproj"));
  EXPECT_EQ(app.main_source, w.uri("d29/JvApp.dpr"));
  EXPECT_EQ(single.workspace.active_project->uri, w.uri("d29/JvApp.dproj"));
  EXPECT_EQ(w.server.active_project, w.server.database->ProjectGroup().projects.at(0));
}

TEST(Workspace, EveryLoadSeesTheDisk) {
  Workspace w;
  w.load_ok("App/App.dproj");
  EXPECT_EQ(w.defines(0), "SHARED;DEBUG;APP;");
  // The project file and its import both change.
  std::string dproj(std::istreambuf_iterator<char>(std::ifstream(w.root / "App/App.dproj").rdbuf()), {});
  dproj.replace(dproj.find("DEBUG;"), 6, "TRACE;");
  w.write("App/App.dproj", dproj);
  w.write("Common.props", R"(<Project><PropertyGroup><DCC_Define>EDITED;$(DCC_Define)</DCC_Define></PropertyGroup></Project>)");
  w.load_ok("App/App.dproj");
  EXPECT_EQ(w.defines(0), "EDITED;TRACE;APP;");
}

TEST(Workspace, DocumentsFollowOpenChangeAndClose) {
  Workspace w;
  const std::string disk = w.text("App/Main.pas");
  // Before any project: the text is taken, the file is not open.
  handle_did_open(w.server, DidOpenTextDocumentParams{{w.uri("App/Main.pas"), "pascal", 1, "unit Main; end."}});
  EXPECT_EQ(w.text("App/Main.pas"), "unit Main; end.");
  EXPECT_TRUE(w.open_files().empty());

  w.load_ok("All.groupproj");
  w.server.position_encoding = PositionEncoding::Utf8;
  handle_did_open(w.server, DidOpenTextDocumentParams{{w.uri("App/Main.pas"), "pascal", 1, disk}});
  handle_did_open(w.server, DidOpenTextDocumentParams{{w.uri("App/Main.pas"), "pascal", 2, disk}});
  EXPECT_EQ(w.open_files(), std::vector<types::SourceFile>{w.file("App/Main.pas")}) << "one entry";
  handle_did_change(w.server, DidChangeTextDocumentParams{
                                  {w.uri("App/Main.pas"), 3},
                                  {{Range{{2, 0}, {2, 0}}, std::nullopt, "{ added }\n"}}});
  EXPECT_EQ(w.text("App/Main.pas"), disk.substr(0, disk.find("interface")) + "{ added }\n" +
                                        disk.substr(disk.find("interface")));
  handle_did_change(w.server, DidChangeTextDocumentParams{{w.uri("App/Main.pas"), 4}, {}});
  EXPECT_NE(w.text("App/Main.pas"), disk) << "no change, nothing written";
  handle_did_close(w.server, DidCloseTextDocumentParams{{w.uri("App/Main.pas")}});
  EXPECT_EQ(w.text("App/Main.pas"), disk);
  EXPECT_TRUE(w.open_files().empty());

  // A change for a document never opened sets its text; a file in no project
  // is marked open while a project is active.
  handle_did_change(w.server, DidChangeTextDocumentParams{{w.uri("Lib/LibUnit.pas"), 1}, {{std::nullopt, std::nullopt, "x"}}});
  EXPECT_EQ(w.text("Lib/LibUnit.pas"), "x");
  w.write("Loose.pas", "unit Loose; end.");
  handle_did_open(w.server, DidOpenTextDocumentParams{{w.uri("Loose.pas"), "pascal", 1, "unit Loose;"}});
  EXPECT_EQ(w.open_files(), std::vector<types::SourceFile>{w.file("Loose.pas")});

  testing::WarningLog log;
  handle_did_open(w.server, DidOpenTextDocumentParams{{parse_url("untitled:1"), "pascal", 1, "x"}});
  EXPECT_EQ(log.warnings, std::vector<std::string>{"Failed to convert text document uri to file path."});
}

TEST(Workspace, ProjectGroupNotifications) {
  Workspace w;
  ProjectInfo app{w.uri("App/App.dproj"), "App", "Application", "vcl", w.uri("App/App.dpr"),
                  TextDocumentItem{w.uri("App/App.dpr"), "pascal", 1, "program App; begin end."},
                  {"Debug"}, {"Win32"}, "Debug", "Win32",
                  BuildConfiguration{"Debug", "Win32", std::map<std::string, std::string>{{"DCC_Define", "X"}}}};
  ProjectInfo lib{w.uri("Lib/Lib.dproj"), "Lib", "Package", std::nullopt, w.uri("Lib/Lib.dpk"), std::nullopt,
                  {"Release"}, {"Win64"}, "Release", "Win64", std::nullopt};
  ProjectInfo bad = lib;
  bad.uri = parse_url("untitled:x");
  {
    testing::WarningLog log;
    workspace::handle_did_open_project_group(
        w.server, DidOpenProjectGroupParams{ProjectGroupInfo{w.uri("All.groupproj"), "All", {app, bad, lib}, {}},
                                            ProjectIdentifier{w.uri("Lib/Lib.dpk")}});
    EXPECT_EQ(log.warnings, std::vector<std::string>{"Failed to add project."});
  }
  const auto ids = w.server.database->ProjectGroup().projects;
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(w.server.active_project, ids[1]) << "found by its main source";
  EXPECT_EQ(w.text("App/App.dpr"), "program App; begin end.");
  EXPECT_EQ(w.open_files(), std::vector<types::SourceFile>{w.file("App/App.dpr")});
  EXPECT_EQ(w.defines(0), "X");
  EXPECT_EQ(w.project(0).framework_type, db::FrameworkType::VCL);
  EXPECT_EQ(w.project(1).configurations.at(0).platform, Platform::Win64);
  EXPECT_TRUE(w.project(1).configurations.at(0).properties.empty());

  const uint64_t before = w.revision();
  workspace::handle_did_change_project_group(w.server, DidChangeProjectGroupParams{std::vector<ProjectInfo>{app}, {}});
  EXPECT_EQ(w.revision(), before) << "nothing changes";
  EXPECT_EQ(w.server.active_project, ids[1]);

  workspace::handle_did_close_project_group(w.server, DidCloseProjectGroupParams{{w.uri("All.groupproj")}});
  EXPECT_TRUE(w.open_files().empty());
  EXPECT_EQ(w.server.active_project, ids[1]) << "the active project stays";
  EXPECT_EQ(w.server.database->ProjectGroup().projects, ids);

  // Only a project file of the group names a project: any other URI that
  // names a file clears the active project; one that names no file changes nothing.
  struct Case {
    const char* what;
    Url uri;
    types::Project active;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"a project file", w.uri("App/App.dproj"), ids[0], {}},
      {"a file of no project", w.uri("Nowhere.dproj"), types::Project{}, {}},
      {"the other project file", w.uri("Lib/Lib.dproj"), ids[1], {}},
      {"the main source of another project", w.uri("App/App.dpr"), types::Project{}, {}},
      {"the project file again", w.uri("Lib/Lib.dproj"), ids[1], {}},
      {"the main source of the active project", w.uri("Lib/Lib.dpk"), types::Project{}, {}},
      {"a project file in another letter case", w.uri("app/APP.DPROJ"), ids[0], {}},
      {"a URI that names no file", parse_url("untitled:x"), ids[0], {"Invalid project uri."}},
  };
  for (const Case& c : cases) {
    testing::WarningLog log;
    const uint64_t revision = w.revision();
    workspace::handle_did_change_active_project(w.server, DidChangeActiveProjectParams{{c.uri}});
    EXPECT_EQ(w.server.active_project, c.active) << c.what;
    EXPECT_EQ(log.warnings, c.warnings) << c.what;
    EXPECT_EQ(w.revision(), revision) << c.what;
  }
}

TEST(Workspace, ConfigurationChangeWritesThePlatformOnce) {
  Workspace w;
  w.load_ok("All.groupproj");
  const types::Project app = w.server.database->ProjectGroup().projects[0];
  auto change = [&](const Url& uri, const char* config, const char* platform) {
    workspace::handle_did_change_configuration(
        w.server, DidChangeProjectConfigurationParams{{uri}, BuildConfiguration{config, platform, std::nullopt}});
  };
  const auto paths = w.server.database->EnvOptions().library_paths;
  uint64_t before = w.revision();
  change(w.uri("App/App.dproj"), "Release", "Win64");
  EXPECT_EQ(w.revision(), before + 2) << "EnvOptions, then the configuration";
  EXPECT_EQ(w.server.database->EnvOptions().platform, Platform::Win64);
  EXPECT_EQ(w.server.database->EnvOptions().library_paths, paths);
  EXPECT_EQ(w.defines(0), "SHARED;RELEASE;APP;");
  EXPECT_EQ(w.server.database->Project_data(app).configurations.at(0).platform, Platform::Win64);
  before = w.revision();
  change(w.uri("App/App.dproj"), "Release", "Win64");
  EXPECT_EQ(w.revision(), before + 1) << "only the configuration";
  // The main source finds the project too, and the project file is evaluated.
  change(w.uri("App/App.dpr"), "Debug", "Win64");
  EXPECT_EQ(w.defines(0), "SHARED;DEBUG;APP;");

  testing::WarningLog log;
  before = w.revision();
  change(w.uri("App/Main.pas"), "Debug", "Win32");
  change(parse_url("untitled:x"), "Debug", "Win32");
  EXPECT_EQ(w.revision(), before);
  EXPECT_EQ(log.warnings, (std::vector<std::string>{"Project not found.", "Invalid project uri."}));
}

}  // namespace
}  // namespace server
