/*
 * Tests the in-memory registry, the loader for its file formats and the registry shared by the
 * process. The first tests build keys by hand and check handles, order and status codes. The
 * loader tests then parse literal texts with load_registry_text and read the values back through
 * query, which opens and closes a handle for each lookup. The last registry test writes files to
 * disk and switches environment variables to see which files process_registry loads and when it
 * loads them again.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/registry_file.h"
#include "platform/utf16.h"

namespace platform {
namespace {

using ::testing::ElementsAre;

// Gives the bytes a string value is stored as: UTF-16 with the low byte first, then a two-byte
// NUL. u"z" becomes 7A 00 00 00.
std::vector<uint8_t> utf16z(std::u16string_view s) {
  std::vector<uint8_t> out;
  for (char16_t u : s) out.insert(out.end(), {uint8_t(u & 0xFF), uint8_t(u >> 8)});
  out.insert(out.end(), {0, 0});
  return out;
}

std::string text_of(const RegValue& v) { return utf16le_to_utf8(v.data); }
// The text with the terminating NUL that stored strings carry.
std::string z(std::string s) { return s + '\0'; }

// Asks for index 0, 1, 2 and so on until the status is not success. An invalid handle therefore
// gives an empty list, just like a key without subkeys.
std::vector<std::string> subkeys(Registry& r, RegKey key) {
  std::vector<std::string> names;
  std::string name;
  uint32_t i = 0;
  while (r.enum_key(key, i++, &name) == kErrorSuccess) names.push_back(name);
  return names;
}

std::vector<std::string> value_names(Registry& r, RegKey key) {
  std::vector<std::string> names;
  std::string name;
  RegValue value;
  uint32_t i = 0;
  while (r.enum_value(key, i++, &name, &value) == kErrorSuccess) names.push_back(name);
  return names;
}

// Uses EXPECT rather than ASSERT because gtest's fatal checks cannot be used in a function that
// returns a value.
RegValue query(Registry& r, RegRoot root, std::string_view path, std::string_view name) {
  RegKey key;
  RegValue value;
  EXPECT_EQ(r.open_key(root == RegRoot::CurrentUser ? kHkeyCurrentUser : kHkeyLocalMachine, path, RegAccess::Read,
                       &key),
            kErrorSuccess)
      << path;
  EXPECT_EQ(r.query_value(key, name, &value), kErrorSuccess) << name;
  // Closing here keeps open_key_count at zero between lookups, which the loader test checks at its
  // end.
  r.close_key(key);
  return value;
}

TEST(Registry, OpensEnumeratesQueriesAndClosesLikeWin32) {
  Registry r;
  // create_key returns a number for set_value, not an open handle: after these four calls and one
  // open_key, open_key_count is 1.
  const uint32_t bds = r.create_key(RegRoot::CurrentUser, "Software\\Embarcadero\\BDS");
  r.create_key(RegRoot::CurrentUser, "Software\\Embarcadero\\BDS\\23.0");
  r.create_key(RegRoot::CurrentUser, "Software\\Embarcadero\\BDS\\22.0");
  r.create_key(RegRoot::CurrentUser, "Software\\Embarcadero\\BDS\\_x");
  r.set_value(bds, "Zeta", RegValue{RegType::Sz, utf16z(u"z")});
  r.set_value(bds, "alpha", RegValue{RegType::Dword, {1, 0, 0, 0}});
  // Names ignore case, so this overwrites "alpha". The value keeps its place and first spelling
  // and takes the new data, 2.
  r.set_value(bds, "ALPHA", RegValue{RegType::Dword, {2, 0, 0, 0}});

  RegKey key;
  ASSERT_EQ(r.open_key(kHkeyCurrentUser, "software\\EMBARCADERO\\bds", RegAccess::Read, &key), kErrorSuccess);
  EXPECT_EQ(r.open_key_count(), 1u);
  // Subkeys in upper-cased name order ("_" sorts after digits and letters),
  // values in the order written, the first spelling kept.
  EXPECT_THAT(subkeys(r, key), ElementsAre("22.0", "23.0", "_x"));
  EXPECT_THAT(value_names(r, key), ElementsAre("Zeta", "alpha"));
  RegValue value;
  ASSERT_EQ(r.query_value(key, "Alpha", &value), kErrorSuccess);
  EXPECT_EQ(value, (RegValue{RegType::Dword, {2, 0, 0, 0}}));
  EXPECT_EQ(r.query_value(key, "missing", &value), kErrorFileNotFound);
  std::string name;
  // There are three subkeys and two values, so 3 and 2 are the first indexes past the end.
  EXPECT_EQ(r.enum_key(key, 3, &name), kErrorNoMoreItems);
  EXPECT_EQ(r.enum_value(key, 2, &name, &value), kErrorNoMoreItems);

  RegKey child;
  // An open handle can serve as the base of a relative path, just like a predefined root.
  EXPECT_EQ(r.open_key(key, "23.0", RegAccess::Read, &child), kErrorSuccess);
  EXPECT_EQ(r.open_key_count(), 2u);
  EXPECT_EQ(r.close_key(child), kErrorSuccess);
  EXPECT_EQ(r.close_key(key), kErrorSuccess);
  EXPECT_EQ(r.open_key_count(), 0u);
  // A closed handle is invalid from then on.
  EXPECT_EQ(r.close_key(key), kErrorInvalidHandle);
  EXPECT_EQ(r.enum_key(key, 0, &name), kErrorInvalidHandle);
}

TEST(Registry, OpenFailuresCarryWin32Numbers) {
  Registry r;
  r.create_key(RegRoot::CurrentUser, "Software\\A");
  RegKey key{};
  // One trailing backslash is accepted, but a leading or doubled one makes an empty part that no
  // key matches. Write access is denied even though the key exists.
  struct Case {
    std::string_view path;
    RegAccess access;
    uint32_t status;
  } cases[] = {
      {"Software\\A", RegAccess::Read, kErrorSuccess},
      {"Software\\A\\", RegAccess::Read, kErrorSuccess},
      {"Software\\B", RegAccess::Read, kErrorFileNotFound},
      {"Software\\\\A", RegAccess::Read, kErrorFileNotFound},
      {"\\Software", RegAccess::Read, kErrorFileNotFound},
      {"Software", RegAccess::Write, kErrorAccessDenied},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(r.open_key(kHkeyCurrentUser, c.path, c.access, &key), c.status) << c.path;
    // Only a successful open yields a handle to close; the count after the loop shows that failed
    // opens leave none behind.
    if (c.status == kErrorSuccess) r.close_key(key);
  }
  // The key was created under the current user only, and the two roots share nothing.
  EXPECT_EQ(r.open_key(kHkeyLocalMachine, "Software\\A", RegAccess::Read, &key), kErrorFileNotFound);
  // No open returned 77, so the handle is refused even with an empty path.
  EXPECT_EQ(r.open_key(RegKey{77}, "", RegAccess::Read, &key), kErrorInvalidHandle);
  EXPECT_EQ(r.open_key_count(), 0u);
  EXPECT_EQ(Win32Error{2}.message(), "The system cannot find the file specified. (os error 2)");
  EXPECT_EQ(Win32Error{222}.message(), "The file type being saved or retrieved has been blocked. (os error 222)");
}

TEST(Registry, OwnedKeyClosesWhenDropped) {
  Registry r;
  r.create_key(RegRoot::CurrentUser, "Software\\A");
  {
    OwnedKey a;
    ASSERT_EQ(open_owned_key(r, kHkeyCurrentUser, "Software", &a), kErrorSuccess);
    OwnedKey b;
    ASSERT_EQ(open_owned_key(r, a.get(), "A", &b), kErrorSuccess);
    // The move hands the handle over without opening another, so the count stays 2. When the block
    // ends, each handle is closed once and the count drops to 0.
    OwnedKey moved = std::move(b);
    EXPECT_EQ(r.open_key_count(), 2u);
  }
  EXPECT_EQ(r.open_key_count(), 0u);
}

// Turns UTF-8 text into the bytes of a UTF-16LE file: the byte order mark FF FE, then each unit
// with its low byte first. Unlike utf16z it adds no NUL.
std::string utf16le_file(std::string_view utf8) {
  std::string out = "\xFF\xFE";
  for (char16_t u : utf8_to_utf16(utf8)) {
    out += char(u & 0xFF);
    out += char(u >> 8);
  }
  return out;
}

// One export with the value kinds the loader knows. Blob goes on to a second line after a
// backslash, Gone is set and then deleted with "-", and the Dropped key is created and then
// removed by the "[-" line.
constexpr std::string_view kRegedit5 =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; a comment\r\n"
    "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\23.0]\r\n"
    "@=\"default\"\r\n"
    "\"RootDir\"=\"C:\\\\Program Files (x86)\\\\Embarcadero\\\\Studio\\\\23.0\\\\\"\r\n"
    "\"Quote \\\"q\\\"\"=\"caf\xC3\xA9\"\r\n"
    "\"Count\"=dword:0000001f\r\n"
    "\"Blob\"=hex:01,02,\\\r\n"
    "  03\r\n"
    "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
    "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
    "\"Big\"=hex(b):01,00,00,00,00,00,00,00\r\n"
    "\"Odd\"=hex(100000):ff\r\n"
    "\"Gone\"=\"x\"\r\n"
    "\"Gone\"=-\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Embarcadero\\BDS\\37.0]\r\n"
    "\"App\"=\"C:\\\\x.exe\"\r\n"
    "[HKEY_CURRENT_USER\\Software\\Dropped]\r\n"
    "[-HKEY_CURRENT_USER\\Software\\Dropped]\r\n";

TEST(RegistryFile, LoadsRegeditExportsInBothEncodings) {
  // The same text as UTF-8 without a mark, as UTF-16LE, and as UTF-8 with a mark; all three have
  // to give the same registry.
  for (const std::string& bytes : {std::string(kRegedit5), utf16le_file(kRegedit5),
                                   "\xEF\xBB\xBF" + std::string(kRegedit5)}) {
    Registry r;
    auto report = load_registry_text(r, bytes);
    ASSERT_TRUE(report) << report.error().message;
    EXPECT_EQ(report->format, RegFileFormat::Regedit5);
    EXPECT_THAT(report->problems, ElementsAre());
    const auto key = "Software\\Embarcadero\\BDS\\23.0";
    EXPECT_EQ(query(r, RegRoot::CurrentUser, key, ""), (RegValue{RegType::Sz, utf16z(u"default")}));
    // The lookup in lower case finds RootDir. In the file each backslash is doubled, and the last
    // pair stands before the closing quote without escaping it.
    EXPECT_EQ(text_of(query(r, RegRoot::CurrentUser, key, "rootdir")),
              z("C:\\Program Files (x86)\\Embarcadero\\Studio\\23.0\\"));
    EXPECT_EQ(query(r, RegRoot::CurrentUser, key, "Quote \"q\""), (RegValue{RegType::Sz, utf16z(u"caf\u00e9")}));
    EXPECT_EQ(query(r, RegRoot::CurrentUser, key, "Count"), (RegValue{RegType::Dword, {0x1f, 0, 0, 0}}));
    EXPECT_EQ(query(r, RegRoot::CurrentUser, key, "Blob"), (RegValue{RegType::Binary, {1, 2, 3}}));
    // The eight bytes in the file already include the terminating NUL, and the loader adds no
    // second one.
    EXPECT_EQ(query(r, RegRoot::CurrentUser, key, "Expand"), (RegValue{RegType::ExpandSz, utf16z(u"%A%")}));
    EXPECT_EQ(query(r, RegRoot::CurrentUser, key, "Multi").data, (std::vector<uint8_t>{'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}));
    EXPECT_EQ(query(r, RegRoot::CurrentUser, key, "Big").type, RegType::Qword);
    // The number in parentheses is hexadecimal, and a type without a name of its own is kept as it
    // is.
    EXPECT_EQ(query(r, RegRoot::CurrentUser, key, "Odd"), (RegValue{RegType(0x100000), {0xff}}));
    EXPECT_EQ(text_of(query(r, RegRoot::LocalMachine, "Software\\WOW6432Node\\Embarcadero\\BDS\\37.0", "App")),
              z("C:\\x.exe"));
    RegKey k;
    RegValue v;
    ASSERT_EQ(r.open_key(kHkeyCurrentUser, key, RegAccess::Read, &k), kErrorSuccess);
    // The deletion line has to remove the value itself, not leave an empty one.
    EXPECT_EQ(r.query_value(k, "Gone", &v), kErrorFileNotFound);
    r.close_key(k);
    EXPECT_EQ(r.open_key(kHkeyCurrentUser, "Software\\Dropped", RegAccess::Read, &k), kErrorFileNotFound);
    EXPECT_EQ(r.open_key_count(), 0u);
  }
}

// The formats differ for a backslash before a character that needs no escape: a regedit file keeps
// the backslash, a Wine hive drops it. In both, the two bytes of the character after it stay
// together.
TEST(RegistryFile, UnknownEscapesKeepTheirText) {
  Registry r;
  ASSERT_TRUE(load_registry_text(r, "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"C:\\D\\\xC3\xA9\"\n"));
  EXPECT_EQ(text_of(query(r, RegRoot::CurrentUser, "A", "v")), z("C:\\D\\\xC3\xA9"));
  Registry w;
  ASSERT_TRUE(load_registry_text(w, "WINE REGISTRY Version 2\n[A]\n\"v\"=\"\\\xC3\xA9\\q\"\n"));
  EXPECT_EQ(text_of(query(w, RegRoot::CurrentUser, "A", "v")), z("\xC3\xA9q"));
}

TEST(RegistryFile, LoadsRegedit4WithSingleByteText) {
  Registry r;
  auto report = load_registry_text(r,
                                   "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Borland\\Delphi\\7.0]\n"
                                   "\"RootDir\"=\"C:\\\\D7\"\n\"E\"=hex(2):25,41,25,00\n");
  ASSERT_TRUE(report);
  EXPECT_EQ(report->format, RegFileFormat::Regedit4);
  EXPECT_EQ(query(r, RegRoot::CurrentUser, "Software\\Borland\\Delphi\\7.0", "RootDir"),
            (RegValue{RegType::Sz, utf16z(u"C:\\D7")}));
  // In this format the hex data of a string is single-byte text, which the loader widens: the four
  // bytes 25 41 25 00 become the eight bytes of "%A%" and its NUL in UTF-16. In a version 5.00
  // file such data is UTF-16 already.
  EXPECT_EQ(query(r, RegRoot::CurrentUser, "Software\\Borland\\Delphi\\7.0", "E"),
            (RegValue{RegType::ExpandSz, utf16z(u"%A%")}));
}

// A Wine hive doubles the backslashes in key names, escapes brackets there, and puts a number
// after the closing bracket. Lines that start with "#" or ";;" set no values and are not reported
// as problems.
constexpr std::string_view kWineUserText =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"
    "\n"
    "#arch=win32\n"
    "\n"
    "[Software\\\\Embarcadero\\\\BDS\\\\23.0] 1700000000\n"
    "#time=1da0000000000000\n"
    "\"App\"=\"C:\\\\Program Files (x86)\\\\Embarcadero\\\\Studio\\\\23.0\\\\bin\\\\bds.exe\"\n"
    "\"Name\"=\"caf\\x00e9 \\\"q\\\" tab\\tend\"\n"
    "\"Path\"=str(2):\"%BDS%\\\\lib\"\n"
    "\"List\"=str(7):\"a\\0b\\0\"\n"
    "\"Flag\"=dword:00000001\n"
    "\"Bin\"=hex(3):0a,0b,\\\n"
    "  0c\n"
    "[Software\\\\Br\\[ack\\]et] 1700000000\n"
    "\"x\"=\"1\"\n";

TEST(RegistryFile, LoadsWineHives) {
  Registry r;
  // The header comment names the root, whatever the caller assumed.
  auto report = load_registry_text(r, kWineUserText, RegRoot::LocalMachine);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->format, RegFileFormat::Wine);
  EXPECT_THAT(report->problems, ElementsAre());
  const auto key = "Software\\Embarcadero\\BDS\\23.0";
  EXPECT_EQ(text_of(query(r, RegRoot::CurrentUser, key, "App")),
            z("C:\\Program Files (x86)\\Embarcadero\\Studio\\23.0\\bin\\bds.exe"));
  // \x00e9 in the file is one character given by its hex code, and \t is a tab.
  EXPECT_EQ(query(r, RegRoot::CurrentUser, key, "Name"), (RegValue{RegType::Sz, utf16z(u"caf\u00e9 \"q\" tab\tend")}));
  EXPECT_EQ(query(r, RegRoot::CurrentUser, key, "Path"), (RegValue{RegType::ExpandSz, utf16z(u"%BDS%\\lib")}));
  // The file holds "a", NUL, "b", NUL; the loader adds the final NUL that closes the list, which
  // utf16z adds on the expected side.
  EXPECT_EQ(query(r, RegRoot::CurrentUser, key, "List"), (RegValue{RegType::MultiSz, utf16z(std::u16string(u"a\0b\0", 4))}));
  EXPECT_EQ(query(r, RegRoot::CurrentUser, key, "Flag"), (RegValue{RegType::Dword, {1, 0, 0, 0}}));
  EXPECT_EQ(query(r, RegRoot::CurrentUser, key, "Bin"), (RegValue{RegType::Binary, {10, 11, 12}}));
  // The escaped brackets belong to the key name and do not end the key line early.
  EXPECT_EQ(text_of(query(r, RegRoot::CurrentUser, "Software\\Br[ack]et", "x")), z("1"));

  Registry machine;
  // No root is passed, so the default would be the current user; the header comment moves the keys
  // to the local machine.
  ASSERT_TRUE(load_registry_text(machine, "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n[Software\\\\A]\n\"v\"=\"1\"\n"));
  EXPECT_EQ(text_of(query(machine, RegRoot::LocalMachine, "Software\\A", "v")), z("1"));
}

TEST(RegistryFile, BadInputIsReportedAndNeverCrashes) {
  // A header that is missing or unknown fails the load, so no problems are counted. After a bad
  // key line the values below it are skipped without a report of their own, so one bad key counts
  // as 1. A value before any key line is reported.
  struct Case {
    std::string_view text;
    bool loads;
    size_t problems;
  } cases[] = {
      {"", false, 0},
      {"hello world\n[HKEY_CURRENT_USER\\Software]\n", false, 0},
      {"\xFF\xFE", false, 0},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\A\n\"v\"=\"1\"\n", true, 1},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\x]\n\"v\"=\"1\"\n", true, 1},
      {"REGEDIT4\n\"v\"=\"1\"\n", true, 1},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A\\\\B]\n\"v\"=\"1\"\n", true, 1},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"cut\n\"w\"=dword:xyz\n\"u\"=dword:123456789\n", true, 3},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=hex:01,0\n\"w\"=hex(7:00\n\"x\"=hex:01,\\\n", true, 3},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\" \"1\"\nstray\n\"w\"=\"1\" trailing\n\"y\"=other\n", true, 4},
      {"WINE REGISTRY Version 2\n[Software\\\\A\n\"v\"=str(zz):\"x\"\n", true, 1},
      {"WINE REGISTRY Version 2\n[A]\n\"v\"=str(zz):\"x\"\n\"w\"=\"\\\n\"x\"=str(2\n", true, 3},
  };
  for (const auto& c : cases) {
    Registry r;
    auto report = load_registry_text(r, c.text);
    EXPECT_EQ(bool(report), c.loads) << c.text;
    // The report exists only if the load succeeded; the list of problems is printed to show which
    // line was judged differently.
    if (report) { EXPECT_EQ(report->problems.size(), c.problems) << c.text << "\n" << testing::PrintToString(report->problems); }
  }
  // Lines before and after a bad one still load.
  Registry r;
  auto report = load_registry_text(r, "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=\"1\"\n\"b\"=hex:zz\n\"c\"=\"3\"\n");
  ASSERT_TRUE(report);
  EXPECT_THAT(report->problems, ElementsAre("line 4: bad or cut-off hex data"));
  // A predefined root can be listed without opening it. It has no values, so none of those loaded
  // slipped out of the key A.
  EXPECT_THAT(value_names(r, kHkeyCurrentUser), ElementsAre());
  RegKey k;
  ASSERT_EQ(r.open_key(kHkeyCurrentUser, "A", RegAccess::Read, &k), kErrorSuccess);
  EXPECT_THAT(value_names(r, k), ElementsAre("a", "c"));
  r.close_key(k);
}

// Sets an environment variable, or unsets it when value is null, and puts the former state back
// when it goes out of scope. That also holds when a failed ASSERT leaves the test early, so later
// tests do not see the change.
struct EnvGuard {
  std::string name;
  // Empty if the variable was not set before; this differs from a variable set to an empty text,
  // which is restored as such.
  std::optional<std::string> old;
  EnvGuard(std::string n, const char* value) : name(std::move(n)) {
    // Copied into a string before the variable changes, since the pointer from getenv may not
    // survive setenv or unsetenv.
    if (const char* o = std::getenv(name.c_str())) old = o;
    if (value) setenv(name.c_str(), value, 1);
    else unsetenv(name.c_str());
  }
  ~EnvGuard() {
    if (old) setenv(name.c_str(), old->c_str(), 1);
    else unsetenv(name.c_str());
  }
};

// The registry under test is shared by the whole process, so most blocks set their variables first
// and then call reload_process_registry. The block with live.reg leaves the reload out on purpose,
// because it checks that a change is noticed without one.
TEST(ProcessRegistry, FilesComeFromTheSettingElseTheWinePrefix) {
  const auto dir = std::filesystem::temp_directory_path() / ("corvane-registry-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    // Neither hive has a header comment naming its root, so the root follows from the file name:
    // system.reg goes to the local machine, user.reg to the current user.
    std::ofstream(dir / "user.reg") << "WINE REGISTRY Version 2\n[Software\\\\U]\n\"v\"=\"user\"\n";
    std::ofstream(dir / "system.reg") << "WINE REGISTRY Version 2\n[Software\\\\M]\n\"v\"=\"machine\"\n";
    std::ofstream(dir / "a.reg") << "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\U]\n\"v\"=\"a\"\n";
    std::ofstream(dir / "bad.reg") << "not a registry\n";
  }
  {
    // CORVANE_REGISTRY has to be unset here, because it would take precedence over the prefix.
    EnvGuard setting("CORVANE_REGISTRY", nullptr);
    EnvGuard prefix("WINEPREFIX", dir.c_str());
    EXPECT_THAT(process_registry_files(), ElementsAre((dir / "system.reg").string(), (dir / "user.reg").string()));
    reload_process_registry();
    EXPECT_EQ(text_of(query(process_registry(), RegRoot::CurrentUser, "Software\\U", "v")), z("user"));
    EXPECT_EQ(text_of(query(process_registry(), RegRoot::LocalMachine, "Software\\M", "v")), z("machine"));
  }
  {
    // Later files override earlier ones; a missing or bad file is skipped.
    const std::string files = (dir / "user.reg").string() + ":" + (dir / "missing.reg").string() + ":" +
                              (dir / "bad.reg").string() + ":" + (dir / "a.reg").string();
    EnvGuard setting("CORVANE_REGISTRY", files.c_str());
    // Files named in the setting are listed whether they exist or not, so the count is 4; in the
    // Wine prefix only existing files are listed. The missing and the bad file drop out at
    // loading.
    EXPECT_EQ(process_registry_files().size(), 4u);
    reload_process_registry();
    // user.reg and a.reg both set this value, and a.reg comes last in the list.
    EXPECT_EQ(text_of(query(process_registry(), RegRoot::CurrentUser, "Software\\U", "v")), z("a"));
  }
  {
    // A changed file shows at the next use; a key opened before stays usable.
    const std::string file = (dir / "live.reg").string();
    std::ofstream(file) << "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\L]\n\"v\"=\"old\"\n";
    EnvGuard setting("CORVANE_REGISTRY", file.c_str());
    // This reference is used again after the reload below, so a registry that has been replaced
    // must stay alive.
    Registry& before = process_registry();
    EXPECT_EQ(text_of(query(before, RegRoot::CurrentUser, "Software\\L", "v")), z("old"));
    OwnedKey held;
    ASSERT_EQ(open_owned_key(before, kHkeyCurrentUser, "Software\\L", &held), kErrorSuccess);
    EXPECT_EQ(&process_registry(), &before);  // unchanged files: the same registry
    // The new text is longer, so the file's size changes too, even if both writes are close enough
    // to share a time stamp.
    std::ofstream(file) << "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\L]\n\"v\"=\"newer\"\n";
    EXPECT_EQ(text_of(query(process_registry(), RegRoot::CurrentUser, "Software\\L", "v")), z("newer"));
    RegValue value;
    // A handle belongs to the registry that opened it. process_registry() now returns the newer
    // one, so the query goes through held.registry() and still sees the old value.
    EXPECT_EQ(held.registry()->query_value(held.get(), "v", &value), kErrorSuccess);
    EXPECT_EQ(text_of(value), z("old"));
    held.reset();
    // Even after its last handle is closed, the replaced registry can still be asked.
    EXPECT_EQ(before.open_key_count(), 0u);
  }
  {
    EnvGuard setting("CORVANE_REGISTRY", nullptr);
    // The prefix folder does not exist, so there is nothing to load; the result is an empty
    // registry in which lookups fail in the normal way.
    EnvGuard prefix("WINEPREFIX", (dir / "nothing").c_str());
    EXPECT_THAT(process_registry_files(), ElementsAre());
    reload_process_registry();
    RegKey k;
    EXPECT_EQ(process_registry().open_key(kHkeyCurrentUser, "Software", RegAccess::Read, &k), kErrorFileNotFound);
  }
  std::filesystem::remove_all(dir);
}

TEST(Utf16, EncodesForValueData) {
  // U+1F600 lies beyond 16 bits and becomes a surrogate pair. The stray byte FF becomes U+FFFD,
  // and decoding goes on with the character after it.
  EXPECT_EQ(utf8_to_utf16("a\xF0\x9F\x98\x80\xFF\xC3\xA9"), std::u16string(u"a\U0001F600\uFFFD\u00e9"));
  // The unit D800 is the first half of a pair without its second half, so it is replaced and the
  // "B" after it is kept. The literal is split because "\xBD" followed directly by B would be read
  // as one longer hex escape.
  EXPECT_EQ(utf16le_to_utf8(std::vector<uint8_t>{0x41, 0, 0x00, 0xD8, 0x42, 0}), "A\xEF\xBF\xBD" "B");
}

}  // namespace
}  // namespace platform
