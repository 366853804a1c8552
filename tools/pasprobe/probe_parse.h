// The parse behind the probe's front-end commands: arguments shared by them
// (version, platform, defines, unit folders, the file) and one parse of the
// file over the front end's test database.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "options/compiler_options.h"
#include "parser/testing/frontend_db.h"
#include "runestr/rune_str.h"

namespace pasprobe {

struct ProbeArgs {
  bool tree = false;
  bool time = false;
  options::DelphiVersion version = options::DelphiVersion::default_version();
  options::Platform platform = options::Platform::Win32;
  std::vector<runestr::RuneStr> defines;
  std::vector<std::filesystem::path> dirs;
  std::string_view path;
  // Every file named; more than one only with --time.
  std::vector<std::string_view> paths;
};

struct ProbeRun {
  std::optional<parser::testing::FrontEndDb> db;
  parser::testing::ParsedFile parsed;
  parser::testing::DiagnosticList diagnostics;
};

// Every file named, each a main unit of one database and parsed and
// analysed in full when asked for; used units are found in the --units
// folders and beside each file, each parsed once.
struct WholeFilesRun {
  std::optional<parser::testing::FrontEndDb> db;
  parser::testing::DiagnosticList diagnostics;
  std::vector<types::UnitInfo> keys;  // in the order the files are named
};

// None on a usage error; `--tree` and `--time` only when `with_tree`.
std::optional<ProbeArgs> read_args(std::span<const std::string_view> args, bool with_tree);
// False (said on stderr) when the file cannot be read. Without a cursor a
// plain parse (with a tree for --tree); a cursor is placed in the file.
bool parse_file(const ProbeArgs& a, std::string_view command, ProbeRun& run,
                std::optional<parser::ParseCursor> cursor = std::nullopt);
// False (said on stderr) when a file cannot be read; nothing is parsed yet.
bool add_whole_files(const ProbeArgs& a, std::string_view command, WholeFilesRun& run);
// The options the arguments give.
options::CompilerOptions probe_options(const ProbeArgs& a);
types::ModuleKind module_kind_of(const std::filesystem::path& path);

}  // namespace pasprobe
