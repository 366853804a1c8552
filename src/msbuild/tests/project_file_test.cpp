/*
 * Checks the readers that pull a few facts straight out of project and group files without
 * evaluating them. Conditions are ignored and properties aren't expanded; what counts is which
 * element comes first and what it literally contains. Most tests feed a short piece of XML through
 * read_dproj or read_groupproj and compare the resulting fields, and the error tests look at the
 * start of the message. Backslashes in paths are expected to come back as forward slashes.
 */
#include "msbuild/project_file.h"

#include <gtest/gtest.h>

#include "fixture_files.h"

namespace msbuild {
namespace {

// For texts that must be readable. A failure is recorded together with the text, and an empty
// result is returned so that the remaining cases still run.
ProjectFileInfo dproj(std::string_view text) {
  auto result = read_dproj(text);
  if (!result) {
    ADD_FAILURE() << result.error().message << " for " << text;
    return {};
  }
  return std::move(result).value();
}

// Puts the markup into the one PropertyGroup of a minimal project, which makes it the first group,
// the one the reader takes its fields from.
std::string wrap(std::string_view group) {
  return "<Project xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">"
         "<PropertyGroup>" + std::string(group) + "</PropertyGroup></Project>";
}

TEST(ReadDproj, IdeShapedProject) {
  ProjectFileInfo info = dproj(testing::read_fixture("ide/App/App.dproj"));
  // Comparing the whole struct means that a field not set here must also be left at its default by
  // the reader.
  ProjectFileInfo expected;
  expected.project_guid = "{6A1F7F3C-2B1E-4E55-9D7A-1C2B3D4E5F60}";
  expected.name = "Demo";
  expected.application_type = "Application";
  expected.main_source = "src/Demo.dpr";
  expected.platforms = {"Win32", "Win64", "Linux64"};
  expected.configurations = {"Debug", "Release"};
  // The first group's Config and Platform carry conditions, which are not evaluated.
  expected.current_platform = "Win32";
  expected.current_config = "Debug";
  expected.framework_type = "VCL";
  EXPECT_EQ(info, expected);
}

// Only Config and Configuration are trimmed; Platform keeps its blanks. A missing or empty
// Platform gives Win32, while a missing Config gives an empty string. Of repeated Platform or
// FrameworkType elements the first counts, but a Config after a Configuration replaces it, even
// when empty. Character references and CDATA are joined with the text around them: &#54; is the
// digit 6, so Win&#54;4 reads as Win64.
TEST(ReadDproj, FirstPropertyGroupFields) {
  struct Case {
    std::string_view group;
    std::string_view platform, config;
    // Empty and missing are the same here: an empty FrameworkType gives no value, not an empty
    // string.
    std::optional<std::string_view> framework;
  } cases[] = {
      {"", "Win32", "", std::nullopt},
      {"<Platform/><FrameworkType></FrameworkType>", "Win32", "", std::nullopt},
      {"<Platform> Win64 </Platform><Config> Debug </Config>", " Win64 ", "Debug", std::nullopt},
      {"<Configuration>Release</Configuration><Config>Debug</Config>", "Win32", "Debug",
       std::nullopt},
      {"<Configuration>Release</Configuration><Config/>", "Win32", "", std::nullopt},
      {"<Configuration> Release </Configuration>", "Win32", "Release", std::nullopt},
      {"<Platform>Win64</Platform><Platform>Linux64</Platform>", "Win64", "", std::nullopt},
      {"<FrameworkType>FMX</FrameworkType><FrameworkType>VCL</FrameworkType>", "Win32", "",
       "FMX"},
      // An element whose first child is a comment or an element has no text.
      {"<Platform><!-- c -->Win64</Platform>", "Win32", "", std::nullopt},
      {"<Platform><X/>Win64</Platform>", "Win32", "", std::nullopt},
      {"<Platform>Win&#54;4</Platform><Config><![CDATA[Re]]>lease</Config>", "Win64", "Release",
       std::nullopt},
      {"<x:Platform xmlns:x=\"urn:x\">OSX64</x:Platform>", "OSX64", "", std::nullopt},
  };
  for (const Case& c : cases) {
    ProjectFileInfo info = dproj(wrap(c.group));
    EXPECT_EQ(info.current_platform, c.platform) << c.group;
    EXPECT_EQ(info.current_config, c.config) << c.group;
    EXPECT_EQ(info.framework_type, c.framework) << c.group;
  }
}

TEST(ReadDproj, ByteOrderMarkAndDeclarationAreAccepted) {
  // The IDE writes both; the text is UTF-8 by the time it is read, whatever
  // the declaration names.
  ProjectFileInfo info = dproj("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n" +
                               wrap("<MainSource>\xC3\x84pp.dpr</MainSource>"));
  // The two bytes are one UTF-8 letter and come through unchanged, so the utf-16 in the
  // declaration had no effect.
  EXPECT_EQ(info.name, "\xC3\x84pp");
}

// The name is the last part of the path without its last extension: Pkg.Core.dpk gives Pkg.Core. A
// path that ends in a separator has no last part, so the name is empty.
TEST(ReadDproj, MainSourceAndName) {
  struct Case {
    std::string_view group, main_source, name;
  } cases[] = {
      {"<MainSource>src\\App.dpr</MainSource>", "src/App.dpr", "App"},
      {"<MainSource>Pkg.Core.dpk</MainSource>", "Pkg.Core.dpk", "Pkg.Core"},
      {"<MainSource>NoExt</MainSource>", "NoExt", "NoExt"},
      {"<MainSource>dir\\</MainSource>", "dir/", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    ProjectFileInfo info = dproj(wrap(c.group));
    EXPECT_EQ(info.main_source, c.main_source) << c.group;
    EXPECT_EQ(info.name, c.name) << c.group;
  }
}

TEST(ReadDproj, PlatformsAndConfigurations) {
  ProjectFileInfo info = dproj(R"(<Project>
    <ItemGroup>
      <BuildConfiguration Include="Base"/><BuildConfiguration Include="Debug"/>
      <BuildConfiguration Include="BASE"/><BuildConfiguration/>
      <Other Include="Nope"/><BuildConfiguration Include="base"/>
      <BuildConfiguration Include="Release"/>
    </ItemGroup>
    <PropertyGroup Condition="'$(Config)'=='never'"><Platform>Win64</Platform></PropertyGroup>
    <ItemGroup><BuildConfiguration Include="Late"/></ItemGroup>
    <ProjectExtensions><BorlandProject><Platforms>
      <Platform value="Win32">True</Platform>
      <Platform>True</Platform>
      <Platform value="Android64">False</Platform>
      <NotAPlatform value="Win64"/>
    </Platforms></BorlandProject></ProjectExtensions>
    <ProjectExtensions><BorlandProject><Platforms><Platform value="Late"/></Platforms></BorlandProject></ProjectExtensions>
  </Project>)");
  // Base is left out in any letter case, as are entries without an Include. Late stands in a
  // second ItemGroup, which isn't looked at.
  EXPECT_EQ(info.configurations, (std::vector<std::string>{"Debug", "Release"}));
  // The value attribute alone decides, so Android64 is listed although its text says False. A
  // Platform without the attribute, an element of another name and the second ProjectExtensions
  // add nothing.
  EXPECT_EQ(info.platforms, (std::vector<std::string>{"Win32", "Android64"}));
  // The first group is taken whatever its condition says.
  EXPECT_EQ(info.current_platform, "Win64");

  // Missing lists are no error; they just come back empty. An empty PropertyGroup is enough for
  // the project to be read.
  ProjectFileInfo bare = dproj("<Project><PropertyGroup/><ProjectExtensions/></Project>");
  EXPECT_TRUE(bare.platforms.empty());
  EXPECT_TRUE(bare.configurations.empty());
}

// The PropertyGroup must be a direct child of the root; one inside an ItemGroup doesn't count.
// Malformed XML, a second root, trailing text and document type declarations are all reported with
// the XML error prefix.
TEST(ReadDproj, Errors) {
  struct Case {
    std::string_view text;
    std::string_view message_start;
  } cases[] = {
      {"<Project><ItemGroup/></Project>", "No PropertyGroup found"},
      {"<Project><ItemGroup><PropertyGroup/></ItemGroup></Project>", "No PropertyGroup found"},
      {"<Project><PropertyGroup></Project>", "XML error: "},
      {"", "XML error: "},
      {"not xml", "XML error: "},
      {"<Project/><Project/>", "XML error: junk after document element"},
      {"<Project/>trailing", "XML error: junk after document element"},
      {"<Project><PropertyGroup a=\"1\" a=\"2\"/></Project>", "XML error: duplicate attribute"},
      {"<Project><PropertyGroup>&bogus;</PropertyGroup></Project>", "XML error: undefined entity"},
      {"<!DOCTYPE Project [<!ENTITY x \"y\">]><Project><PropertyGroup/></Project>",
       "XML error: document type declarations are not allowed"},
  };
  for (const Case& c : cases) {
    auto result = read_dproj(c.text);
    ASSERT_FALSE(result) << c.text;
    const std::string& message = result.error().message;
    // Only the start is compared, because details such as the position may follow it.
    EXPECT_TRUE(message.starts_with(c.message_start)) << c.text << ": " << message;
  }
  // The reader's message says where the document broke.
  auto result = read_dproj("<Project>\n  <PropertyGroup>\n</Project>");
  ASSERT_FALSE(result);
  // The PropertyGroup is still open when </Project> arrives on the third line, and that is the
  // line the message has to name.
  EXPECT_NE(result.error().message.find("line 3"), std::string::npos) << result.error().message;
}

// Projects and their dependencies keep the order of the file; they aren't sorted by what depends
// on what.
TEST(ReadGroupproj, GroupWithDependencies) {
  auto result = read_groupproj(testing::read_fixture("ide/Group.groupproj"));
  ASSERT_TRUE(result) << result.error().message;
  std::vector<GroupProjectEntry> expected = {
      {"Common/Common.dproj", {}},
      {"App/App.dproj", {"Common/Common.dproj"}},
      {"Tests/AppTests.dproj", {"Common/Common.dproj", "App/App.dproj"}},
  };
  EXPECT_EQ(*result, expected);
}

// Dependencies are split at semicolons and trimmed, and empty pieces are dropped, so " A.dproj ;;
// Sub\B.dproj " gives two paths. Only the first Dependencies element counts. Include is taken
// untrimmed, and a Projects element without it still yields an entry with an empty path. All
// ItemGroups are read, even one whose condition is false, but Projects inside a PropertyGroup is
// not an item.
TEST(ReadGroupproj, EntriesAsWritten) {
  auto result = read_groupproj(R"(<Project>
    <ItemGroup Condition="false">
      <Projects Include="Lib\Core.dproj"><Dependencies> A.dproj ;; Sub\B.dproj </Dependencies>
        <Dependencies>Ignored.dproj</Dependencies></Projects>
      <Projects><Dependencies><!-- none --></Dependencies></Projects>
      <Other Include="x.dproj"/>
    </ItemGroup>
    <PropertyGroup><Projects Include="NotAnItem.dproj"/></PropertyGroup>
    <ItemGroup><Projects Include=" Spaced .dproj"/></ItemGroup>
  </Project>)");
  std::vector<GroupProjectEntry> expected = {
      {"Lib/Core.dproj", {"A.dproj", "Sub/B.dproj"}},
      {"", {}},
      {" Spaced .dproj", {}},
  };
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(*result, expected);
}

// An unclosed root, a document type declaration and a tag cut off in the middle each make the read
// fail as a whole, with no partial list.
TEST(ReadGroupproj, Errors) {
  for (std::string_view text : {"<Project>", "<!DOCTYPE x><Project/>", "<Group"}) {
    EXPECT_FALSE(read_groupproj(text)) << text;
  }
}

// The root element's name is not looked at: both readers read the children
// of whatever element the document holds.
TEST(ProjectReaders, AnyRootElementIsRead) {
  for (std::string_view root : {"Project", "Other", "msb:Project", "project"}) {
    // Adds the root's name to any failure message inside the loop.
    SCOPED_TRACE(root);
    // The prefixed root has to declare its namespace, or the document would fail on the unbound
    // prefix rather than test the root's name.
    const std::string open = "<" + std::string(root) + (root.starts_with("msb:") ? " xmlns:msb=\"urn:x\">" : ">");
    const std::string close = "</" + std::string(root) + ">";
    auto dproj = read_dproj(open + "<PropertyGroup><MainSource>src\\App.dpr</MainSource></PropertyGroup>" + close);
    ASSERT_TRUE(dproj) << dproj.error().message;
    EXPECT_EQ(dproj->main_source, "src/App.dpr");
    EXPECT_EQ(dproj->name, "App");
    auto group = read_groupproj(open + "<ItemGroup><Projects Include=\"Lib\\Core.dproj\"/></ItemGroup>" + close);
    ASSERT_TRUE(group) << group.error().message;
    EXPECT_EQ(*group, (std::vector<GroupProjectEntry>{{"Lib/Core.dproj", {}}}));
  }
}

}  // namespace
}  // namespace msbuild
