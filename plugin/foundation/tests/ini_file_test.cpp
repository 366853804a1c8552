/*
 * Checks how TMemIniFile parses text, converts values, and writes changes back to disk. Parsing
 * cases load a string through SetText; the others go through files in a temporary folder and
 * compare the bytes or read the file again with a second object.
 */
#include "foundation/ini_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "slurp.h"

namespace halvik {
namespace {

// The process id in the folder name keeps test runs that overlap in time apart.
std::string temp_path(const char* name) {
  auto dir = std::filesystem::temp_directory_path() / ("corvane-ini-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

using testing::slurp;

TEST(MemIniFile, MissingFileIsEmpty) {
  TMemIniFile ini(temp_path("does-not-exist.ini"));
  EXPECT_FALSE(ini.SectionExists("Editor"));
  EXPECT_EQ(ini.ReadString("Editor", "X", "dflt"), "dflt");
  EXPECT_TRUE(ini.ReadSectionValues("Editor").empty());
}

TEST(MemIniFile, ParsesSectionsKeysAndNamelessLines) {
  TMemIniFile ini("");
  // The text mixes a byte order mark, a key before any section, both kinds of line ending, blanks
  // around a key and its value, a comment and an empty line. Just three entries may remain in the
  // section, including the one without a name.
  ini.SetText("\xEF\xBB\xBFstray=1\r\n[keybindings]\r\n GoToFile = Ctrl+P \r\n=x\r\n; note\r\nGoToLine=\r\n\r\n[Other]\nk=v\n");
  EXPECT_TRUE(ini.SectionExists("KeyBindings"));
  auto lines = ini.ReadSectionValues("KEYBINDINGS");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], (TMemIniFile::TNameValue{"GoToFile", "Ctrl+P"}));
  EXPECT_EQ(lines[1], (TMemIniFile::TNameValue{"", "x"}));
  EXPECT_EQ(lines[2], (TMemIniFile::TNameValue{"GoToLine", ""}));
  EXPECT_EQ(ini.ReadString("other", "K", ""), "v");
  EXPECT_EQ(ini.ReadString("KeyBindings", "", "none"), "none");  // a nameless line is no key
}

TEST(MemIniFile, ReadIntegerAndBool) {
  struct Case {
    const char* value;
    int integer;  // with default -7
    // With true as the default, "yes" and "1x" give true because they are not numbers, not because
    // they were understood.
    bool boolean;  // with default true
  } cases[] = {
      {"0", 0, false}, {"1", 1, true}, {"42", 42, true}, {"-3", -3, true}, {"$10", 16, true},
      {"0x1F", 31, true}, {"yes", -7, true}, {"", -7, true}, {"1x", -7, true}, {"99999999999", -7, true},
  };
  for (const Case& c : cases) {
    TMemIniFile ini("");
    ini.SetText(std::string("[S]\nk=") + c.value + "\n");
    EXPECT_EQ(ini.ReadInteger("S", "k", -7), c.integer) << c.value;
    EXPECT_EQ(ini.ReadBool("S", "k", true), c.boolean) << c.value;
  }
}

TEST(MemIniFile, WritesKeepOrderAndUnknownSections) {
  std::string path = temp_path("keep.ini");
  {
    std::ofstream out(path, std::ios::binary);
    out << "[Tool]\nmine=1\n[Editor]\nEditorContextMenu=1\n";
  }
  TMemIniFile ini(path);
  // The names differ in case from those in the file: the existing entry must change in place and
  // keep its spelling, while the new section goes to the end.
  ini.WriteBool("editor", "editorcontextmenu", false);
  ini.WriteBool("Update", "AutoCheck", true);
  ini.UpdateFile();
  EXPECT_EQ(slurp(path), "[Tool]\nmine=1\n\n[Editor]\nEditorContextMenu=0\n\n[Update]\nAutoCheck=1\n");
  TMemIniFile again(path);
  again.EraseSection("TOOL");
  EXPECT_FALSE(again.SectionExists("Tool"));
  // The default is true, so false can only come from the 0 that was written.
  EXPECT_FALSE(again.ReadBool("Editor", "EditorContextMenu", true));
}

TEST(MemIniFile, UpdateFileFailureRaises) {
  TMemIniFile ini(temp_path("no-such-dir") + "/x/y.ini");
  ini.WriteString("S", "k", "v");
  EXPECT_THROW(ini.UpdateFile(), EFCreateError);
}

}  // namespace
}  // namespace halvik
