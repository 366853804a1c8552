/*
 * Tests a property map whose names ignore ASCII case, the `$(Name)` expansion that reads from it,
 * and the helpers that find a file's folder and resolve paths against it. The expansion tests fill
 * a map and pass it on together with a storage string owned by the caller. The path test keeps one
 * EvalContext and changes its project file between checks, so the order of its lines matters,
 * while the tests themselves share nothing.
 */
#include "msbuild/property_map.h"

#include <gtest/gtest.h>

#include "msbuild/file_systems.h"
#include "utils/panic_testing.h"

namespace msbuild {
namespace {

// Copies names in their stored spelling and in iteration order, so that one comparison covers
// spelling, position and value.
std::vector<std::pair<std::string, std::string>> entries(const PropertyMap& map) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Property& p : map) out.emplace_back(p.name.text.str(), p.value);
  return out;
}

TEST(PropertyMap, KeepsFirstSpellingAndPosition) {
  PropertyMap map;
  map.set("config", "Debug");
  map.set("Platform", "Win32");
  map.set("Config", "Release");
  map.set("CONFIG", "Final");
  using E = std::vector<std::pair<std::string, std::string>>;
  // The first set fixes the spelling `config` and the place before Platform; the two later ones
  // only replace the value, ending at Final.
  EXPECT_EQ(entries(map), (E{{"config", "Final"}, {"Platform", "Win32"}}));
  EXPECT_EQ(map.get("cOnFiG"), "Final");
  EXPECT_EQ(map.get("platform"), "Win32");
  EXPECT_FALSE(map.get("Platforms"));
  EXPECT_FALSE(map.get(""));
  // Only ASCII letters fold.
  map.set("\xC3\x89t\xC3\xA9", "x");
  // The stored name starts with a capital E acute; its small form is another name, while the ASCII
  // `t` may still change case.
  EXPECT_FALSE(map.get("\xC3\xA9t\xC3\xA9"));
  EXPECT_EQ(map.get("\xC3\x89T\xC3\xA9"), "x");
  EXPECT_TRUE(PropertyName{"DCC_Define"} == PropertyName{"dcc_define"});
  EXPECT_FALSE(PropertyName{"DCC_Define"} == PropertyName{"DCC-Define"});
}

TEST(PropertyMap, ManyNamesStayFindableAcrossGrowth) {
  PropertyMap map;
  for (int i = 0; i < 5000; ++i) map.set("Name" + std::to_string(i), std::to_string(i));
  // These sets must hit the existing even entries despite the other spelling: the size stays 5000
  // and the iteration below still sees `Name0`, `Name1` and so on.
  for (int i = 0; i < 5000; i += 2) map.set("NAME" + std::to_string(i), "even");
  ASSERT_EQ(map.size(), 5000u);
  for (int i = 0; i < 5000; ++i) {
    EXPECT_EQ(map.get("name" + std::to_string(i)), i % 2 ? std::to_string(i) : "even");
  }
  int index = 0;
  // EXPECT_EQ evaluates its arguments once, so the increment runs once per entry.
  for (const Property& p : map) EXPECT_EQ(p.name.text.view(), "Name" + std::to_string(index++));
}

TEST(ExpandProperties, Table) {
  PropertyMap map;
  map.set("Config", "Debug");
  map.set("Other", "x");
  map.set("Self", "$(Other)");
  map.set("A$(B", "weird");
  map.set("A", "a");
  struct Case {
    std::string_view text, expanded;
  } cases[] = {
      {"$(Config)", "Debug"},
      {"$(CONFIG)", "Debug"},
      {"$( Config )", "Debug"},
      {"$(\tConfig\n)", "Debug"},
      {"$(\xE3\x80\x80" "Config\xC2\xA0)", "Debug"},  // Unicode white space
      {"lib\\$(Config)\\x", "lib\\Debug\\x"},
      {"$(Undefined)x", "x"},
      {"$()", "$()"},
      {"$(Config", "$(Config"},
      {"$$(Config)", "$Debug"},
      {"$(A$(B))", "weird)"},
      {"$(Self)", "$(Other)"},
      {"$(A)$(A)", "aa"},
      {"$()$(A)", "$()a"},
      {"$(A)$(", "a$("},
      {"$(Con\nfig)", ""},
      {"no references", "no references"},
      {"", ""},
  };
  // A name ends at the first `)`: in `$(A$(B))` it is `A$(B`, and the second `)` stays as text.
  // Inserted values are not expanded again, so `$(Self)` gives `$(Other)`.
  for (const Case& c : cases) {
    std::string storage;
    EXPECT_EQ(expand_properties(map, c.text, storage), c.expanded) << c.text;
  }
}

TEST(ExpandProperties, TextWithoutReferenceIsReturnedItself) {
  PropertyMap map;
  std::string storage = "untouched";
  for (std::string_view text : {"plain", "$()", "$(unclosed", "$ (x)"}) {
    std::string_view out = expand_properties(map, text, storage);
    // Equal pointers prove that the result is a view of the input and not a copy with the same
    // characters.
    EXPECT_EQ(out.data(), text.data());
    EXPECT_EQ(out.size(), text.size());
  }
  EXPECT_EQ(storage, "untouched");
}

TEST(ResolveProjectPath, JoinsAgainstTheCurrentFilesFolder) {
  MemoryFileSystem files;
  PropertyMap map;
  EvalContext context{"/w/App/App.dproj", map, files};
  EXPECT_EQ(resolve_project_path(context, "Local.props"), "/w/App/Local.props");
  // Backslashes separate folders here too, and `..` removes App from `/w/App`.
  EXPECT_EQ(resolve_project_path(context, "..\\Common\\x.props"), "/w/Common/x.props");
  EXPECT_EQ(resolve_project_path(context, "/abs/y.props"), "/abs/y.props");
  EXPECT_EQ(resolve_project_path(context, ""), "/w/App");
  context.project_file = "App.dproj";  // a bare name lies in the current folder
  EXPECT_EQ(resolve_project_path(context, "x"), "x");
  context.project_file = "/";
  // A root or an empty path has no parent at all, unlike the bare name above, whose parent is the
  // empty path.
  EXPECT_PANIC(resolve_project_path(context, "x"), "Expect parent of current project file.");
  context.project_file = "";
  EXPECT_PANIC(resolve_project_path(context, "x"), "Expect parent of current project file.");
}

TEST(ParentFolder, Table) {
  struct Case {
    std::string_view path;
    std::optional<std::string_view> parent;
  } cases[] = {
      {"C:\\Work\\App\\App.dproj", "C:\\Work\\App"},
      {"C:\\App.dproj", "C:\\"},
      {"/w/App.dproj", "/w"},
      {"/App.dproj", "/"},
      {"a//b", "a"},
      {"a/b/", "a"},
      {"App.dproj", ""},
      {"/", std::nullopt},
      {"C:\\", std::nullopt},
      {"C:", std::nullopt},
      {"", std::nullopt},
  };
  // An empty parent and no parent are different results. A root parent keeps its separator, as in
  // `C:\`, while doubled or trailing ones are dropped: `a//b` and `a/b/` both give `a`.
  for (const Case& c : cases) EXPECT_EQ(parent_folder(c.path), c.parent) << c.path;
}

}  // namespace
}  // namespace msbuild
