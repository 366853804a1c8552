/*
 * Checks the property evaluator by comparing whole property lists, names and order included, with
 * lists written by hand. Projects and their imports mostly live in a MemoryFileSystem; the free
 * evaluate function reads the project text, parses it and hands the document to
 * evaluate_project_properties together with the global and environment maps. The resulting map
 * holds the environment first, then the globals, the reserved properties and the document's own
 * properties in order of first definition, and many expected lists and counts here rest on that
 * order. Tests about warnings install a LogCapture before evaluating. The corpus tests at the end
 * read real files from disk and skip themselves when the corpus folder is absent.
 */
#include "msbuild/evaluate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "fixture_files.h"
#include "large_project.h"
#include "log_capture.h"
#include "msbuild/project_file.h"
#include "msbuild/project_xml.h"

namespace msbuild {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Sets the entries in list order, so the order of a test's globals or environment list is also the
// order in which they show up in the evaluated map.
PropertyMap map_of(const Entries& entries) {
  PropertyMap map;
  for (const auto& [k, v] : entries) map.set(k, v);
  return map;
}

// Flattens the map in iteration order, with each name as it was first spelled. Comparing two of
// these vectors therefore checks position and spelling as well as values.
Entries entries_of(const PropertyMap& map) {
  Entries out;
  for (const Property& p : map) out.emplace_back(p.name.text.str(), p.value);
  return out;
}

// Read and parse failures are reported with EXPECT, which doesn't stop a function that returns a
// value: evaluation goes on with whatever document there is, so the first failure reported is the
// one to look at.
PropertyMap evaluate(ProjectFileSystem& files, const std::string& path, const Entries& globals,
                     const Entries& environment = {}) {
  // This read is counted in MemoryFileSystem::reads. It is the 1 in the import tests' expectations
  // of 1 plus the number of imported files read.
  std::optional<std::string> text = files.read_text(path);
  EXPECT_TRUE(text) << path;
  pugi::xml_document doc;
  std::optional<std::string> error = parse_project_xml(text.value_or(""), doc);
  // The message is streamed only when the expectation fails, that is when error holds a value, so
  // the dereference never meets an empty optional.
  EXPECT_FALSE(error) << *error;
  PropertyMap global_map = map_of(globals), env_map = map_of(environment);
  return evaluate_project_properties({path, files, global_map, env_map}, doc);
}

// The IDE-shaped project of fixtures/ide mounted at /work, with the toolchain
// at /work/studio.
struct IdeProject {
  MemoryFileSystem files;
  // Each test that creates an IdeProject mounts its own copy of the fixtures, so files added by
  // one test can't reach another.
  IdeProject() { testing::mount_fixtures(files, "ide", "/work"); }
  PropertyMap evaluate(const Entries& globals) {
    // The namespace has to be spelled out: inside the struct, the member evaluate hides the free
    // function of the same name.
    return msbuild::evaluate(files, "/work/App/App.dproj", globals,
                             {{"BDS", "/work/studio"}, {"APPDATA", "/home/u/AppData"}});
  }
};

// Listed in the order the evaluator sets them, since the lists are compared as sequences. The
// NoRoot entry is the directory without its leading slash: /work/App becomes work/App. There are
// six entries, a number that the size checks further down count on.
const Entries kReserved = {
    {"MSBuildProjectDirectory", "/work/App"},
    {"MSBuildProjectDirectoryNoRoot", "work/App"},
    {"MSBuildProjectExtension", ".dproj"},
    {"MSBuildProjectFullPath", "/work/App/App.dproj"},
    {"MSBuildProjectFile", "App.dproj"},
    {"MSBuildProjectName", "App"},
};

// Joins the parts as they are, without merging repeated names. A name given in two parts would be
// expected twice and could never match a map, so a property belongs only in the part where it
// first appears.
Entries concat(std::initializer_list<Entries> parts) {
  Entries out;
  for (const Entries& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The values that Debug/Win32 and Release/Win64 share. Config and Platform are left out because
// the globals have already given them a place ahead of the reserved properties; a later definition
// in the file doesn't move them.
const Entries kFirstGroup = {
    {"ProjectGuid", "{6A1F7F3C-2B1E-4E55-9D7A-1C2B3D4E5F60}"},
    {"ProjectVersion", "19.5"},
    {"FrameworkType", "VCL"},
    {"AppType", "Application"},
    {"MainSource", "src\\Demo.dpr"},
    {"Base", "true"},
    {"TargetedPlatforms", "3"},
};

// Worked out by hand from MSBuild's rules, group by group, for Debug/Win32.
const Entries kDebugWin32Document = {
    {"Base_Win32", "true"},
    {"CfgParent", "Cfg_1"},
    {"Cfg_1", "true"},
    {"Cfg_1_Win32", "true"},
    {"DCC_DcuOutput", ".\\Win32\\Debug"},
    {"DCC_ExeOutput", ".\\Win32\\Debug"},
    {"DCC_Namespace",
     "Winapi;System.Win;Data.Win;Datasnap.Win;Web.Win;Soap.Win;Xml.Win;Bde;System;Xml;Data;"
     "Datasnap;Web;Soap;"},
    {"DCC_UnitSearchPath", "..\\lib\\Win32;.\\Debug32;..\\Common;.\\Win32\\Debug;"},
    {"SanitizedProjectName", "Demo"},
    {"DCC_Define", "LOCAL_DEBUG;DEBUG;APP;TARGETS_DEBUG"},
    {"DCC_UsePackage", "vcl;rtl;"},
    {"DCC_DebugDCUs", "true"},
    {"DCC_Optimize", "false"},
    {"DCC_GenerateStackFrames", "true"},
    {"DCC_RemoteDebug", "false"},
    // From $(BDS)\Bin\CodeGear.Delphi.Targets and the file it imports.
    {"BDSLIB", "/work/studio\\lib"},
    {"CommonSeenProjectDir", "/work/App"},
    {"TargetsFolderHasBin", "yes"},
    // From Local.props: the Otherwise branch and its nested Choose.
    {"LocalLib", "..\\lib\\Win32"},
    {"LocalDefine", "LOCAL_DEBUG"},
    {"LocalEmpty", ""},
};

// Likewise for Release/Win64.
const Entries kReleaseWin64Document = {
    {"Base_Win64", "true"},
    {"CfgParent", "Cfg_2"},
    {"Cfg_2", "true"},
    {"Cfg_2_Win64", "true"},
    {"DCC_DcuOutput", ".\\Win64\\Release"},
    {"DCC_ExeOutput", ".\\Win64\\Release"},
    {"DCC_Namespace", "Winapi;System.Win;Data.Win;System;Xml;Data;Datasnap;Web;Soap;"},
    {"DCC_UnitSearchPath", "..\\lib\\Win64;..\\Common;.\\Win64\\Release;"},
    {"SanitizedProjectName", "Demo"},
    {"DCC_Define", "RELEASE;APP;"},
    {"DCC_UsePackage", "vcl;rtl;"},
    {"DCC_LocalDebugSymbols", "false"},
    {"DCC_SymbolReferenceInfo", "0"},
    {"DCC_DebugInformation", "0"},
    {"UsePackages", "true"},
    {"DCC_UnitAlias", "WinTypes=Winapi.Windows;"},
    {"BDSLIB", "/work/studio\\lib"},
    {"CommonSeenProjectDir", "/work/App"},
    {"TargetsFolderHasBin", "yes"},
    {"LocalLib", "..\\lib\\Win64"},
    {"LocalEmpty", ""},
};

// Repeats the environment that IdeProject::evaluate passes in. The two must be changed together,
// or the comparisons of the whole list fail at the front.
const Entries kEnvironment = {{"BDS", "/work/studio"}, {"APPDATA", "/home/u/AppData"}};

TEST(EvaluateIdeProject, DebugWin32) {
  IdeProject p;
  // Has to exist before the evaluation to catch its warnings; its destructor takes the sink out
  // again when the test ends.
  testing::LogCapture log;
  PropertyMap map = p.evaluate({{"Config", "Debug"}, {"Platform", "Win32"}});
  // Compares the complete sequence, so a property that is missing, extra or merely out of place
  // fails the test.
  EXPECT_EQ(entries_of(map),
            concat({kEnvironment, {{"Config", "Debug"}, {"Platform", "Win32"}}, kReserved,
                    kFirstGroup, kDebugWin32Document}));
  EXPECT_TRUE(log.events.empty());
}

// The same project under the other pair of globals. LocalDefine isn't expected at all here, and
// DCC_Define begins with RELEASE where the Debug run begins with LOCAL_DEBUG, so a branch taken
// wrongly in Local.props shows up in the list.
TEST(EvaluateIdeProject, ReleaseWin64) {
  IdeProject p;
  testing::LogCapture log;
  PropertyMap map = p.evaluate({{"Config", "Release"}, {"Platform", "Win64"}});
  EXPECT_EQ(entries_of(map),
            concat({kEnvironment, {{"Config", "Release"}, {"Platform", "Win64"}}, kReserved,
                    kFirstGroup, kReleaseWin64Document}));
  EXPECT_TRUE(log.events.empty());
}

TEST(EvaluateIdeProject, ProjectDefaultsStandInForMissingGlobals) {
  IdeProject p;
  PropertyMap map = p.evaluate({});
  // Sorted maps drop the order on purpose. Without globals, Config and Platform are first set by
  // the document and so come after the reserved properties, while the list built below has them
  // before. Names and values must still agree exactly.
  std::map<std::string, std::string> got, want;
  for (const auto& [k, v] : entries_of(map)) got[k] = v;
  for (const auto& [k, v] : concat({kEnvironment, {{"Config", "Debug"}, {"Platform", "Win32"}},
                                    kReserved, kFirstGroup, kDebugWin32Document})) {
    want[k] = v;
  }
  EXPECT_EQ(got, want);
}

// Property names match without regard to letter case. The environment's platform, the global
// PLATFORM and the lookup of Platform all mean one entry, which takes the global's value but keeps
// its place and its first spelling.
TEST(EvaluateIdeProject, GlobalsReplaceEnvironmentOfTheSameName) {
  IdeProject p;
  PropertyMap map = evaluate(p.files, "/work/App/App.dproj", {{"PLATFORM", "Win64"}},
                             {{"platform", "Win32"}, {"BDS", "/work/studio"}});
  EXPECT_EQ(map.get("Platform"), "Win64");
  EXPECT_EQ(map.begin()->name.text, "platform");  // the first spelling stays
  // The conditions in the project must see the global's Win64 too, not just the final lookup.
  EXPECT_EQ(map.get("Base_Win64"), "true");
  EXPECT_FALSE(map.get("Base_Win32"));
}

// A one-file project at /w/App/App.dproj. Tests that need imports add them to files before calling
// run, and relative imports in the project resolve from /w/App. No environment is passed, so the
// map starts with the globals, or with the reserved properties when there are none.
struct Inline {
  MemoryFileSystem files;
  PropertyMap run(std::string_view dproj, const Entries& globals = {}) {
    files.add("/w/App/App.dproj", std::string(dproj));
    return evaluate(files, "/w/App/App.dproj", globals);
  }
};

// Wraps the body in a root element with the MSBuild namespace. The body goes in unescaped, so it
// has to be markup that is well-formed on its own.
std::string project(std::string_view body) {
  return "<Project xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">" +
         std::string(body) + "</Project>";
}

// Each body runs with the globals Config=Debug and Platform=Win64. A value is expanded before it
// is stored, which is how DEBUG;$(DCC_Define) over X gives DEBUG;X. An element without any content
// leaves the property alone, while one holding only blanks sets it to empty. A condition on Choose
// itself has no effect, and a When needs a condition to be taken.
TEST(EvaluateProperties, DocumentRules) {
  struct Case {
    std::string_view name;
    std::string_view body;
    Entries expected;  // the document's entries, after the globals and reserved ones
  } cases[] = {
      {"conditions pick groups",
       "<PropertyGroup Condition=\"'$(Config)'=='Debug'\"><A>debug</A></PropertyGroup>"
       "<PropertyGroup Condition=\"'$(Platform)'=='Win32'\"><B>win32</B></PropertyGroup>",
       {{"A", "debug"}}},
      {"second definition wins in the first one's place",
       "<PropertyGroup><A>1</A><B>b</B><A>2</A></PropertyGroup>", {{"A", "2"}, {"B", "b"}}},
      {"self reference prepends",
       "<PropertyGroup><DCC_Define>X</DCC_Define><DCC_Define>DEBUG;$(DCC_Define)</DCC_Define>"
       "</PropertyGroup>",
       {{"DCC_Define", "DEBUG;X"}}},
      {"empty element keeps, blank sets empty",
       "<PropertyGroup><A>a</A><B>b</B><A/><B>  </B><C></C></PropertyGroup>",
       {{"A", "a"}, {"B", ""}}},
      {"value trimmed, then expanded",
       "<PropertyGroup><A>\n  x $(Config)  \n</A></PropertyGroup>", {{"A", "x Debug"}}},
      {"element conditions",
       "<PropertyGroup><A Condition=\"'$(Config)'=='Release'\">r</A>"
       "<B Condition=\"'$(Config)'=='Debug'\">d</B></PropertyGroup>",
       {{"B", "d"}}},
      {"file sets Config for later conditions",
       "<PropertyGroup><Config>Release</Config></PropertyGroup>"
       "<PropertyGroup Condition=\"'$(Config)'=='Release'\"><A>r</A></PropertyGroup>",
       {{"A", "r"}}},
      {"Choose: When without condition passed over, Otherwise applied",
       "<Choose><When><PropertyGroup><A>when</A></PropertyGroup></When>"
       "<Otherwise><PropertyGroup><A>otherwise</A></PropertyGroup></Otherwise></Choose>",
       {{"A", "otherwise"}}},
      {"Choose: first true When only",
       "<Choose Condition=\"false\"><When Condition=\"'$(Config)'=='Debug'\"><PropertyGroup>"
       "<A>first</A></PropertyGroup></When><When Condition=\"'a'=='a'\"><PropertyGroup>"
       "<A>second</A><B>b</B></PropertyGroup></When></Choose>",
       {{"A", "first"}}},
      {"Choose: nothing true, no Otherwise",
       "<Choose><When Condition=\"'a'=='b'\"><PropertyGroup><A>x</A></PropertyGroup></When>"
       "</Choose>",
       {}},
      {"Choose branch ignores imports and items",
       "<Choose><Otherwise><Import Project=\"Other.props\"/><ItemGroup><A Include=\"x\"/>"
       "</ItemGroup><PropertyGroup><B>b</B></PropertyGroup></Otherwise></Choose>",
       {{"B", "b"}}},
      {"PropertyGroup inside an ImportGroup is never applied",
       "<ImportGroup><PropertyGroup><A>x</A></PropertyGroup></ImportGroup>", {}},
      {"other elements ignored",
       "<ItemGroup><A>x</A></ItemGroup><Target Name=\"t\"><PropertyGroup><B>y</B>"
       "</PropertyGroup></Target><ProjectExtensions><C>z</C></ProjectExtensions>",
       {}},
      {"namespaced element names use their local name",
       "<PropertyGroup xmlns:m=\"urn:m\"><m:A>x</m:A></PropertyGroup>", {{"A", "x"}}},
  };
  for (const Case& c : cases) {
    Inline f;
    // The file may overwrite a global: in the case that sets Config to Release, the new value
    // steers the later group. Config keeps its old place among the first eight entries, which is
    // why that case expects only A.
    PropertyMap map = f.run(project(c.body), {{"Config", "Debug"}, {"Platform", "Win64"}});
    Entries got = entries_of(map);
    // Two globals and six reserved properties come first. The fatal assertion also protects the
    // next line, where begin() + 8 would run past the end of a shorter vector.
    ASSERT_GE(got.size(), 8u) << c.name;
    EXPECT_EQ(Entries(got.begin() + 8, got.end()), c.expected) << c.name;
  }
}

TEST(EvaluateProperties, FileMayReplaceReservedProperties) {
  Inline f;
  PropertyMap map = f.run(project("<PropertyGroup><MSBuildProjectName>Other</MSBuildProjectName>"
                                  "</PropertyGroup>"));
  EXPECT_EQ(map.get("MSBuildProjectName"), "Other");
  // Still just the six reserved names: the file's value replaces the entry in place and adds none.
  EXPECT_EQ(map.size(), 6u);
}

// The evaluator insists on a Project root and otherwise applies nothing, yet it still returns the
// global and the reserved properties. The readers of project_file.h differ here, as they accept
// any root element.
TEST(EvaluateProperties, RootOtherThanProjectGivesOnlyTheInputs) {
  Inline f;
  PropertyMap map =
      f.run("<Other><PropertyGroup><A>x</A></PropertyGroup></Other>", {{"Config", "Debug"}});
  EXPECT_EQ(entries_of(map), concat({{{"Config", "Debug"}},
                                     {{"MSBuildProjectDirectory", "/w/App"},
                                      {"MSBuildProjectDirectoryNoRoot", "w/App"},
                                      {"MSBuildProjectExtension", ".dproj"},
                                      {"MSBuildProjectFullPath", "/w/App/App.dproj"},
                                      {"MSBuildProjectFile", "App.dproj"},
                                      {"MSBuildProjectName", "App"}}}));
}

// An import that can't be used is passed over silently, and evaluation goes on with the next
// element.
TEST(EvaluateImports, SkippedImportsChangeNothingAndLogNothing) {
  Inline f;
  f.files.add("/w/App/NotXml.props", "this is not xml");
  // Apart from the document type declaration this would be a usable import, so a missing A shows
  // that the declaration alone gets the file rejected.
  f.files.add("/w/App/Doctype.props", "<!DOCTYPE p><Project><PropertyGroup><A>x</A>"
                                      "</PropertyGroup></Project>");
  f.files.add("/w/App/OtherRoot.props", "<Other><PropertyGroup><A>x</A></PropertyGroup></Other>");
  // A valid file that exists, so only the false conditions below can keep G out of the map.
  f.files.add("/w/App/Good.props", project("<PropertyGroup><G>g</G></PropertyGroup>"));
  testing::LogCapture log;
  // The wildcard is tried as a literal file name and not expanded; otherwise it would pull in
  // Good.props and set G. The Import without a Project attribute causes no read, so it isn't among
  // the five counted below.
  PropertyMap map = f.run(project(
      "<Import Project=\"Missing.props\"/><Import Project=\"NotXml.props\"/>"
      "<Import Project=\"Doctype.props\"/><Import Project=\"OtherRoot.props\"/>"
      "<Import/><Import Project=\"*.props\"/>"
      "<Import Project=\"Good.props\" Condition=\"'a'=='b'\"/>"
      "<ImportGroup Condition=\"'a'=='b'\"><Import Project=\"Good.props\"/></ImportGroup>"));
  // Only the six reserved properties are left, so neither A nor G came in from any of the imports.
  EXPECT_EQ(map.size(), 6u);
  EXPECT_TRUE(log.events.empty());
  // Missing, NotXml, Doctype, OtherRoot and the wildcard were read; the
  // false ImportGroup and the false Import read nothing.
  EXPECT_EQ(f.files.reads, 1 + 5);
}

// Relative paths in Import and Exists start from the folder of the file that contains them,
// whereas $(MSBuildProjectDirectory) keeps naming the main project's folder in imported files too.
TEST(EvaluateImports, ImportedFilesResolveAgainstTheirOwnFolder) {
  Inline f;
  f.files.add("/w/Shared/Base.props",
              project("<PropertyGroup><Here Condition=\"Exists('Local.props')\">shared</Here>"
                      "<Dir>$(MSBuildProjectDirectory)</Dir></PropertyGroup>"
                      "<ImportGroup><Import Project=\"Local.props\"/></ImportGroup>"));
  f.files.add("/w/Shared/Local.props", project("<PropertyGroup><L>shared-local</L></PropertyGroup>"));
  // Has the same name as the file in /w/Shared but a different value, so L tells which of the two
  // the nested import picked.
  f.files.add("/w/App/Local.props", project("<PropertyGroup><L>app-local</L></PropertyGroup>"));
  PropertyMap map = f.run(project("<Import Project=\"..\\Shared\\Base.props\"/>"
                                  "<PropertyGroup><After Condition=\"Exists('Local.props')\">app"
                                  "</After></PropertyGroup>"));
  EXPECT_EQ(map.get("Here"), "shared");
  // An imported file sees the main project's directory, not its own /w/Shared.
  EXPECT_EQ(map.get("Dir"), "/w/App");
  EXPECT_EQ(map.get("L"), "shared-local");
  EXPECT_EQ(map.get("After"), "app");  // the current file is restored after the import
}

// A file that is still being evaluated isn't entered again. Paths are compared after normalising,
// so ..\App\.\App.dproj counts as the project itself, and the import is dropped without reading
// the file.
TEST(EvaluateImports, CyclesAreReadOnceWithOneWarning) {
  struct Case {
    std::string_view name;
    std::vector<std::pair<std::string, std::string>> files;
    int reads;  // of imported files
  } cases[] = {
      {"self", {{"/w/App/App.dproj", "<Import Project=\"App.dproj\"/><PropertyGroup><N>$(N)x</N>"
                                     "</PropertyGroup>"}},
       0},
      {"self through another spelling",
       {{"/w/App/App.dproj", "<Import Project=\"..\\App\\.\\App.dproj\"/><PropertyGroup>"
                             "<N>$(N)x</N></PropertyGroup>"}},
       0},
      {"through two files",
       {{"/w/App/App.dproj", "<Import Project=\"A.props\"/><PropertyGroup><N>$(N)x</N>"
                             "</PropertyGroup>"},
        {"/w/App/A.props", "<Import Project=\"B.props\"/>"},
        {"/w/App/B.props", "<Import Project=\"A.props\"/><Import Project=\"App.dproj\"/>"}},
       2},
  };
  for (const Case& c : cases) {
    MemoryFileSystem files;
    for (const auto& [path, body] : c.files) files.add(path, project(body));
    testing::LogCapture log;
    PropertyMap map = evaluate(files, "/w/App/App.dproj", {});
    // N starts out undefined and expands to nothing, so one pass over the project gives x. A
    // second pass would give xx.
    EXPECT_EQ(map.get("N"), "x") << c.name;
    EXPECT_EQ(files.reads, 1 + c.reads) << c.name;
    // One warning per import that closes a cycle.
    size_t expected_warnings = c.name == "through two files" ? 2 : 1;
    // In the two-file case B.props imports both A.props and App.dproj, each still open at that
    // point, hence two warnings for two files read. The assertion is fatal because events[0] is
    // used next.
    ASSERT_EQ(log.events.size(), expected_warnings) << c.name;
    EXPECT_EQ(log.events[0].level, utils::log::Level::Warn);
    EXPECT_EQ(log.events[0].target, "tessit_msbuild::property::eval");
    EXPECT_NE(log.events[0].message.find("Import cycle"), std::string::npos);
  }
}

// What counts as a cycle is a file that is still open, not one that was seen before. Add.props is
// finished when the second import comes, so it runs again: N goes from nothing to + and then to
// ++.
TEST(EvaluateImports, RepeatedImportWithoutCycleIsReadEachTime) {
  Inline f;
  f.files.add("/w/App/Add.props", project("<PropertyGroup><N>$(N)+</N></PropertyGroup>"));
  testing::LogCapture log;
  PropertyMap map = f.run(project("<Import Project=\"Add.props\"/><Import Project=\"Add.props\"/>"));
  EXPECT_EQ(map.get("N"), "++");
  EXPECT_TRUE(log.events.empty());
}

TEST(EvaluateImports, DepthIsBounded) {
  MemoryFileSystem files;
  // A chain of distinct files, each importing the next: no cycle, but deep.
  for (int i = 0; i < 200; ++i) {
    // File 5, for example, sets Depth to 5 and then imports 6.props. The property must stand
    // before the import: after it, every file would overwrite Depth on the way back out and the
    // result would be 0 however deep the chain went.
    files.add("/w/App/" + std::to_string(i) + ".props",
              project("<PropertyGroup><Depth>" + std::to_string(i) + "</Depth></PropertyGroup>"
                      "<Import Project=\"" + std::to_string(i + 1) + ".props\"/>"));
  }
  files.add("/w/App/App.dproj", project("<Import Project=\"0.props\"/>"));
  testing::LogCapture log;
  PropertyMap map = evaluate(files, "/w/App/App.dproj", {});
  // Fatal, because the next line dereferences the value.
  ASSERT_TRUE(map.get("Depth"));
  // Depth ends as the number of the deepest file evaluated. The test only requires the limit to
  // lie below 100 and doesn't pin its exact value.
  EXPECT_LT(std::stoi(std::string(*map.get("Depth"))), 100);
  // The chain is cut at one import, so there is one warning rather than one for each file left.
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_NE(log.events[0].message.find("nested deeper"), std::string::npos);
}

// Both kinds of separator are accepted and kept as written. The root removed for NoRoot depends on
// the path: C: goes but the backslash stays, \\server\share goes as a whole, and for /home/dev
// just the slash goes. A relative a/b loses its first part and gives /b. Only the last dot starts
// the extension, so App.Core.dproj is named App.Core; .dproj and Makefile have no extension, and
// that entry is then left out rather than set to empty.
TEST(ReservedProperties, Table) {
  struct Case {
    std::string_view path;
    Entries expected;
  } cases[] = {
      {"C:\\Work\\App\\App.dproj",
       {{"MSBuildProjectDirectory", "C:\\Work\\App"},
        {"MSBuildProjectDirectoryNoRoot", "\\Work\\App"},
        {"MSBuildProjectExtension", ".dproj"},
        {"MSBuildProjectFullPath", "C:\\Work\\App\\App.dproj"},
        {"MSBuildProjectFile", "App.dproj"},
        {"MSBuildProjectName", "App"}}},
      {"\\\\server\\share\\App\\App.dproj",
       {{"MSBuildProjectDirectory", "\\\\server\\share\\App"},
        {"MSBuildProjectDirectoryNoRoot", "\\App"},
        {"MSBuildProjectExtension", ".dproj"},
        {"MSBuildProjectFullPath", "\\\\server\\share\\App\\App.dproj"},
        {"MSBuildProjectFile", "App.dproj"},
        {"MSBuildProjectName", "App"}}},
      {"/home/dev/App.Core.dproj",
       {{"MSBuildProjectDirectory", "/home/dev"},
        {"MSBuildProjectDirectoryNoRoot", "home/dev"},
        {"MSBuildProjectExtension", ".dproj"},
        {"MSBuildProjectFullPath", "/home/dev/App.Core.dproj"},
        {"MSBuildProjectFile", "App.Core.dproj"},
        {"MSBuildProjectName", "App.Core"}}},
      {"work\\.dproj",
       {{"MSBuildProjectDirectory", "work"},
        {"MSBuildProjectDirectoryNoRoot", ""},
        {"MSBuildProjectFullPath", "work\\.dproj"},
        {"MSBuildProjectFile", ".dproj"},
        {"MSBuildProjectName", ".dproj"}}},
      {"a/b/Makefile",
       {{"MSBuildProjectDirectory", "a/b"},
        {"MSBuildProjectDirectoryNoRoot", "/b"},
        {"MSBuildProjectFullPath", "a/b/Makefile"},
        {"MSBuildProjectFile", "Makefile"},
        {"MSBuildProjectName", "Makefile"}}},
      {"/w/\xFF.dproj", {}},  // not valid UTF-8: nothing is set
  };
  for (const Case& c : cases) {
    // A new map for each path, so an entry can't be left over from the previous case.
    PropertyMap map;
    set_reserved_properties(c.path, map);
    EXPECT_EQ(entries_of(map), c.expected) << c.path;
  }
}

TEST(EvaluateLargeSlow, TenMegabytesOfGroupsEvaluate) {
  const std::string body = testing::large_condition_groups(10'000'000);
  MemoryFileSystem files;
  files.add("/w/Big.dproj", project(body));
  int groups = 0;
  // Matches opening tags only, since a closing tag has a slash after the angle bracket.
  for (size_t at = body.find("<PropertyGroup"); at != std::string::npos;
       at = body.find("<PropertyGroup", at + 1)) {
    ++groups;
  }
  // Holds only while a generated group averages no more than about 1,000 bytes; larger groups
  // would need a larger body to reach this count.
  ASSERT_GE(groups, 10000);
  // The time it takes is measured by bench/msbuild (BM_EvaluateTenMegabytes).
  PropertyMap map = evaluate(files, "/w/Big.dproj",
                             {{"Config", "Debug"}, {"Platform", "Win64"}, {"Cfg_3", "true"}});
  // The generator cycles through 40 keys, and the global Cfg_3 makes the groups of key 3 true on
  // Win64, about one in forty. For Cfg_4 neither half of the condition ever holds, so its property
  // stays undefined.
  EXPECT_EQ(map.get("Cfg_3_Win64"), "true");
  EXPECT_FALSE(map.get("Cfg_4_Win64"));
}

TEST(EvaluateCorpusSlow, RealProjectsEvaluateForEveryConfigurationAndPlatform) {
  std::filesystem::path corpus = CORVANE_CORPUS_DIR;
  // The corpus is optional: without it the test reports itself as skipped instead of failing.
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "corpus not present at " << corpus;
  DiskFileSystem files;
  int evaluated = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    // The comparison is case-sensitive, so a file ending in .DPROJ is passed over.
    if (entry.path().extension() != ".dproj") continue;
    std::string path = entry.path().string();
    auto text = files.read_text(path);
    ASSERT_TRUE(text);
    auto info = read_dproj(*text);
    if (!info) continue;  // the readers' errors are tested elsewhere
    std::vector<std::string> configs = info->configurations, platforms = info->platforms;
    // A project that lists no configurations or platforms is still evaluated once, with its
    // current values, because an empty list would skip the loops below altogether.
    if (configs.empty()) configs.push_back(info->current_config);
    if (platforms.empty()) platforms.push_back(info->current_platform);
    for (const std::string& config : configs) {
      for (const std::string& platform : platforms) {
        PropertyMap map = evaluate(files, path, {{"Config", config}, {"Platform", platform}});
        // As a file is able to overwrite globals, this checks that the real projects leave the
        // requested configuration in place.
        EXPECT_EQ(map.get("Config"), config) << path;
        EXPECT_EQ(map.get("MSBuildProjectFullPath"), path);
        ++evaluated;
      }
    }
  }
  // Keeps the test from passing on a corpus folder in which no project was evaluated.
  EXPECT_GT(evaluated, 0);
}

TEST(ReadGroupprojCorpus, RealGroupsListTheirProjects) {
  std::filesystem::path corpus = CORVANE_CORPUS_DIR;
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "corpus not present at " << corpus;
  DiskFileSystem files;
  int groups = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (entry.path().extension() != ".groupproj") continue;
    // A file that can't be read reaches the reader as empty text.
    auto entries = read_groupproj(files.read_text(entry.path().string()).value_or(""));
    ASSERT_TRUE(entries) << entry.path() << ": " << entries.error().message;
    for (const GroupProjectEntry& e : *entries) {
      // The reader turns the backslashes of Include into forward slashes, so none may remain.
      EXPECT_EQ(e.path.find('\\'), std::string::npos) << entry.path();
      // Asks only for the ending proj, so project types other than .dproj may be listed as well.
      EXPECT_TRUE(e.path.ends_with("proj")) << entry.path() << ": " << e.path;
    }
    ++groups;
  }
  EXPECT_GT(groups, 0);
}

}  // namespace
}  // namespace msbuild
