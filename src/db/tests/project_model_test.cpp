/*
 * Checks how project settings become compiler options, packages and a package graph, and how
 * project text is read from disk. The first tests call the string helpers directly. The later ones
 * put inputs into a Database (environment, open files, projects, project group) and then fetch
 * derived queries, so the inputs are in place before anything is computed. ProjectDb builds such a
 * database over a scratch directory for one project with one configuration, while the group and
 * graph tests build their own.
 */
#include "db/project_model.h"

#include <gtest/gtest.h>

#include "db/database.h"
#include "db/project_files.h"
#include "db/tests/db_fixture.h"

namespace db {
namespace {

using project_model::split_list;

// Plain strings make the comparisons exact in case and blanks, and a failed check prints readable
// text.
std::vector<std::string> texts(const std::vector<runestr::RuneStr>& names) {
  std::vector<std::string> out;
  for (const auto& n : names) out.push_back(n.str());
  return out;
}

// A semicolon ends a piece rather than parting two, so ";" is one empty piece and the final ";" of
// the first row adds none. Text after the last semicolon still counts, as "b" does in the last
// row, and blanks around a piece are kept.
TEST(ProjectModel, SplitListKeepsInnerEmptyPiecesAndDropsTheLast) {
  struct Case {
    std::optional<std::string_view> text;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"DEBUG;;RELEASE;", {"DEBUG", "", "RELEASE"}},
      {";", {""}},
      {"", {}},
      {std::nullopt, {}},
      {" a ;b", {" a ", "b"}},
  };
  // Absent and empty text both give no pieces, so the message needs a label to tell those two rows
  // apart.
  for (const Case& c : cases) EXPECT_EQ(texts(split_list(c.text)), c.pieces) << c.text.value_or("(absent)");
}

// Read from left to right: WinTypes enters with Winapi.Windows, Bad has no equals sign and is
// skipped, and wintypes matches the existing key regardless of case and replaces only its target.
// A=B=C splits at the first equals sign, which leaves B=C as the target.
TEST(ProjectModel, UnitAliasesTakeTheLastTargetAndTheFirstSpelling) {
  options::UnitAliasMap aliases;
  project_model::parse_unit_aliases("WinTypes=Winapi.Windows;Bad;wintypes=X;A=B=C", aliases);
  ASSERT_EQ(aliases.size(), 2u);
  // A would sort before WinTypes, so this also shows that the entries are not kept in alphabetical
  // order.
  EXPECT_EQ(aliases.begin()->first.str(), "WinTypes");
  EXPECT_EQ(aliases.begin()->second.str(), "X");
  ASSERT_NE(aliases.find("a"), nullptr);
  EXPECT_EQ(aliases.find("a")->str(), "B=C");
}

// The extension alone decides the kind, whatever its case. The name runs from the last slash or
// backslash to the last dot after it: Win.Unit keeps its inner dot, the dot in the folder d.x does
// not count, and a leading dot as in .hidden starts no extension.
TEST(ProjectModel, SourceKindAndPackageName) {
  struct Case {
    std::string_view path;
    types::ModuleKind kind;
    std::string_view name;
  };
  const Case cases[] = {
      {"/w/App.dpr", types::ModuleKind::Program, "App"},
      {"/w/Core.dpk", types::ModuleKind::Package, "Core"},
      {"/w/Pkg.DPKW", types::ModuleKind::Package, "Pkg"},
      {"/w/Lib.pas", types::ModuleKind::Unit, "Lib"},
      {"/w/.hidden", types::ModuleKind::Unit, ".hidden"},
      {"C:\\w\\Win.Unit.pas", types::ModuleKind::Unit, "Win.Unit"},
      {"Bare.pas", types::ModuleKind::Unit, "Bare"},
      {"/w/d.x/NoExt", types::ModuleKind::Unit, "NoExt"},
      {"/w/", types::ModuleKind::Unit, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(project_model::project_source_kind(c.path), c.kind) << c.path;
    EXPECT_EQ(project_model::package_name(c.path).str(), c.name) << c.path;
    EXPECT_EQ(project_model::file_stem(c.path), c.name) << c.path;
  }
  // The stem is the single byte 0xFF, which cannot occur in UTF-8. package_name gives an empty
  // name for it, while file_stem hands the byte back unchanged, so the two agree only on valid
  // text.
  EXPECT_EQ(project_model::package_name("/w/\xff.pas").str(), "");  // no UTF-8
  EXPECT_EQ(project_model::file_stem("/w/\xff.pas"), "\xff");
}

// A database with one program project of one configuration.
struct ProjectDb {
  // Declared before db, so it is constructed first and destroyed after the database.
  testing::ScratchDir dir{"db_project_model"};
  Database db;
  types::Project project;

  explicit ProjectDb(std::vector<std::pair<std::string, std::string>> properties,
                     options::Platform platform = options::Platform::Win32, std::string main = "App/App.dpr",
                     std::string main_text = "program App; begin end.") {
    EnvOptionsData env;
    // Stays Win32 whatever platform is passed in, so a Win64 project differs from its environment.
    env.platform = options::Platform::Win32;
    env.env_vars = {{"ROOT", "/Studio"}};
    // ROOT comes from env_vars and Platform from the project's configuration, which gives
    // /Studio/lib/Win32 or /Studio/lib/Win64.
    env.library_paths.search_path = {"$(ROOT)/lib/$(Platform)"};
    db.set_EnvOptions(env);
    db.set_OpenFiles({});
    BuildConfiguration config{runestr::RuneStr("Release"), {}, platform};
    for (auto& [k, v] : properties) config.properties.set(k, v);
    types::SourceFile file = db.intern_SourceFile(dir.write(main, main_text).native());
    project = db.new_Project(ProjectData{file, runestr::RuneStr("App"), {config}});
    db.set_ProjectGroup(ProjectGroupData{{project}});
  }
  // The reference leads into a result held by db, so it must not outlive this object.
  const options::CompilerOptions& options() { return db.fetch<queries::Project_compiler_options>(project); }
};

std::vector<std::string> paths(const std::vector<std::filesystem::path>& ps) {
  std::vector<std::string> out;
  for (const auto& p : ps) out.push_back(p.string());
  return out;
}

TEST(ProjectModel, CompilerOptionsFromTheConfiguration) {
  // The key is in lower case here and written DCC_Define in other tests; both set the defines, so
  // property names match regardless of case.
  ProjectDb p({{"dcc_define", "DEBUG;;RELEASE;"},
               {"DCC_UnitSearchPath", "..\\Common;$(ROOT)\\source;C:\\Lib;;.\\$(Platform)\\$(Config);$(Nothing)\\x"},
               {"DCC_Namespace", "System;Vcl"},
               {"DCC_UnitAlias", "WinTypes=Winapi.Windows;Bad;wintypes=X"},
               {"UsePackages", "True"}});
  const options::CompilerOptions& o = p.options();
  EXPECT_EQ(texts(o.conditional_defines), (std::vector<std::string>{"DEBUG", "", "RELEASE"}));
  const std::string app = (p.dir.root / "App").string();
  // Six pieces give six paths. Relative ones start at the folder of the main source, so ..\Common
  // lands beside App and the empty piece is App itself. C:\Lib counts as absolute although the
  // test may run elsewhere. An unknown macro expands to nothing, which turns $(Nothing)\x into /x.
  EXPECT_EQ(paths(o.unit_search_paths),
            (std::vector<std::string>{(p.dir.root / "Common").string(), "/Studio/source", "C:/Lib", app,
                                      app + "/Win32/Release", "/x"}));
  EXPECT_EQ(texts(o.unit_scopes), (std::vector<std::string>{"System", "Vcl"}));
  ASSERT_EQ(o.unit_aliases.size(), 1u);
  EXPECT_EQ(o.unit_aliases.find("WINTYPES")->str(), "X");
  // Packages are switched on but none is listed: the option is present and holds an empty list,
  // which differs from being absent.
  ASSERT_TRUE(o.use_packages.has_value());
  EXPECT_TRUE(o.use_packages->empty());
  EXPECT_EQ(paths(o.library_paths), (std::vector<std::string>{"/Studio/lib/Win32"}));
}

// Case is ignored but blanks are not trimmed, so "TRUE" counts and " true" does not. Without a
// match the listed packages are ignored as well.
TEST(ProjectModel, UsePackagesOnlyWhenExactlyTrue) {
  for (std::string_view value : {"false", " true", ""}) {
    ProjectDb p({{"UsePackages", std::string(value)}, {"DCC_UsePackage", "rtl;vcl"}});
    EXPECT_FALSE(p.options().use_packages.has_value()) << value;
  }
  ProjectDb p({{"UsePackages", "TRUE"}, {"DCC_UsePackage", "rtl;vcl"}});
  EXPECT_EQ(texts(*p.options().use_packages), (std::vector<std::string>{"rtl", "vcl"}));
}

TEST(ProjectModel, AProjectOfAnotherPlatformKeepsItsOwnConfiguration) {
  ProjectDb p({{"DCC_Define", "ONLY64"}}, options::Platform::Win64);
  const options::CompilerOptions& o = p.options();
  EXPECT_EQ(texts(o.conditional_defines), (std::vector<std::string>{"ONLY64"}));
  EXPECT_EQ(o.platform, options::Platform::Win64);
  EXPECT_EQ(paths(o.library_paths), (std::vector<std::string>{"/Studio/lib/Win64"}));
}

// ProjectDb names its project App in both rows, so the Core row shows that the package takes its
// name from the main source and not from the project.
TEST(ProjectModel, ThePackageOfAProject) {
  struct Case {
    std::string main;
    std::string text;
    std::string name;
    bool program;
  };
  const Case cases[] = {{"App/App.dpr", "program App; begin end.", "App", true},
                        {"Core/Core.dpk", "package Core; end.", "Core", false}};
  for (const Case& c : cases) {
    ProjectDb p({{"DCC_Define", "X"}}, options::Platform::Win32, c.main, c.text);
    types::Package pkg = p.db.fetch<queries::Project_package>(p.project);
    // A second fetch yields the same handle, which is what lets packages be compared by handle.
    EXPECT_EQ(pkg, p.db.fetch<queries::Project_package>(p.project));
    const PackageData& data = p.db.Package_data(pkg);
    EXPECT_EQ(data.name.str(), c.name);
    ASSERT_TRUE(data.main_source.has_value());
    EXPECT_EQ(data.main_source->program, c.program) << c.main;
    EXPECT_EQ(p.db.fetch<queries::package_options>(pkg), p.options());
    const types::UnitInfoData& main = p.db.UnitInfo_data(p.db.fetch<queries::package_main_source>(pkg));
    EXPECT_EQ(main.flag, 1);
    EXPECT_EQ(main.name.str(), c.name);
    EXPECT_EQ(main.package, pkg);
  }
}

TEST(ProjectModel, GroupNamesAndPackageProjects) {
  testing::ScratchDir dir{"db_group_names"};
  Database db;
  db.set_EnvOptions({});
  auto project = [&](std::string name, std::string file) {
    return db.new_Project(ProjectData{db.intern_SourceFile((dir.root / file).native()), runestr::RuneStr(name), {}});
  };
  types::Project app = project("app", "App.dpr"), core = project("Core", "Core.dpk"),
                 app2 = project("App", "Other.dpr");
  // app and App are one name when case is ignored. The entry keeps the place and spelling of the
  // first and the project of the last, so three projects leave two entries.
  db.set_ProjectGroup(ProjectGroupData{{app, core, app2}});
  const ProjectNames& names = db.fetch<queries::ProjectGroup_project_names>();
  ASSERT_EQ(names.entries.size(), 2u);
  EXPECT_EQ(names.entries[0].first.str(), "app");
  EXPECT_EQ(names.entries[0].second, app2);
  EXPECT_EQ(project_model::find_package_project(db, "core"), core);
  // The name is known, but both projects that carry it have a .dpr as main source, so neither is a
  // package project.
  EXPECT_EQ(project_model::find_package_project(db, "App"), std::nullopt);
}

TEST(ProjectModel, ContainedSourceFilesAndTheContainingProject) {
  ProjectDb p({}, options::Platform::Win32, "App/App.dpr",
              "program App;\nuses Unit1 in 'Unit1.pas', Missing in 'Gone\\Missing.pas', SysUtils;\nbegin end.");
  // Has to exist before the fetch below. Missing is left unwritten on purpose, and SysUtils has no
  // path in the uses clause, so one file remains.
  p.dir.write("App/Unit1.pas", "unit Unit1; interface implementation end.");
  testing::LogLines log("tessit_db::project_model");
  const std::vector<types::SourceFile>& files = p.db.fetch<queries::Project_contained_source_files>(p.project);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(p.db.SourceFile_data(files[0]).str(), (p.dir.root / "App/Unit1.pas").string());
  EXPECT_FALSE(log.at("DEBUG").empty());
  EXPECT_NE(log.lines().back().find("Failed to get source_file for path"), std::string::npos);
  EXPECT_EQ(project_model::find_project_containing_file(p.db, files[0]), p.project);
  types::SourceFile elsewhere = p.db.intern_SourceFile((p.dir.root / "Other.pas").native());
  EXPECT_EQ(project_model::find_project_containing_file(p.db, elsewhere), std::nullopt);
}

TEST(ProjectModel, PackageSourceProjectAndDependencyGraph) {
  testing::ScratchDir dir{"db_dep_graph"};
  Database db;
  db.set_EnvOptions({});
  db.set_OpenFiles({});
  // Projects are named by file with the extension, such as Core.dpk, so the dependency on Core is
  // not found by project name.
  auto project = [&](std::string file, std::string text, std::vector<std::pair<std::string, std::string>> props) {
    BuildConfiguration config{runestr::RuneStr("Debug"), {}, options::Platform::Win32};
    for (auto& [k, v] : props) config.properties.set(k, v);
    types::SourceFile main = db.intern_SourceFile(dir.write(file, text).native());
    return db.new_Project(ProjectData{main, runestr::RuneStr(file), {config}});
  };
  // A program's dependencies come from its DCC_UsePackage property, those of Core from its
  // requires clause. The edges below carry true for the first and false for the second.
  types::Project app = project("App.dpr", "program App; begin end.",
                               {{"UsePackages", "True"}, {"DCC_UsePackage", "Core;rtl;CORE"}});
  types::Project core = project("Core.dpk", "package Core;\nrequires rtl;\nend.", {});
  db.set_ProjectGroup(ProjectGroupData{{app, core}});
  types::Package app_pkg = db.fetch<queries::Project_package>(app), core_pkg = db.fetch<queries::Project_package>(core);
  EXPECT_EQ(db.fetch<queries::package_source_project>(app_pkg), app);
  EXPECT_EQ(db.fetch<queries::package_source_project>(core_pkg), core);

  const PackageGraph& graph = db.fetch<queries::package_dep_graph>();
  ASSERT_EQ(graph.nodes.size(), 3u);
  EXPECT_EQ(graph.nodes[0], app_pkg);
  EXPECT_EQ(graph.nodes[1], core_pkg);
  types::Package rtl = graph.nodes[2];
  EXPECT_EQ(db.Package_data(rtl).name.str(), "rtl");
  EXPECT_EQ(db.fetch<queries::package_source_project>(rtl), types::Project{});  // no project builds it
  // App's second Core adds no edge; both projects share the one rtl package.
  EXPECT_EQ(graph.edges, (std::vector<PackageGraph::Edge>{{app_pkg, core_pkg, true}, {app_pkg, rtl, true},
                                                          {core_pkg, rtl, false}}));

  // Adding a pair again creates no second edge or node; after true and then false, the one edge
  // holds false.
  PackageGraph g;
  g.add_edge(core_pkg, rtl, true);
  g.add_edge(core_pkg, rtl, false);
  EXPECT_EQ(g.nodes, (std::vector<types::Package>{core_pkg, rtl}));
  EXPECT_EQ(g.edges, (std::vector<PackageGraph::Edge>{{core_pkg, rtl, false}}));
}

TEST(ProjectFiles, ReadsThroughTheDatabase) {
  testing::ScratchDir dir{"db_project_files"};
  Database db;
  // The length is given because the text contains zero bytes and would otherwise end at the first
  // one. The eight bytes are a UTF-16 little-endian mark and three characters, read back as UTF-8
  // without the mark.
  dir.write("a.dproj", std::string("\xFF\xFE<\0P\0>\0", 8));
  utils::Result<std::string> text = read_project_text(db, (dir.root / "a.dproj").native());
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "<P>");
  utils::Result<std::string> folder = read_project_text(db, dir.root.native());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message, "Failed to read directory as file: " + dir.root.native());
  utils::Result<std::string> missing = read_project_text(db, (dir.root / "none.dproj").native());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message,
            "Failed to read `" + (dir.root / "none.dproj").native() + "`: No such file or directory");
}

}  // namespace
}  // namespace db
