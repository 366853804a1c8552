/*
 * Turns command-line arguments into a loaded front-end database for the commands that parse.
 * read_args checks and collects the options, and probe_options makes compiler options of them.
 * From there parse_file parses one main file at once, with a cursor or without, while
 * add_whole_files only registers many files and leaves it to the caller to ask for each unit by
 * its key. Both build the database inside the caller's run object, where the diagnostics are
 * gathered too.
 */
#include "probe_parse.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "db/kibitz.h"

namespace pasprobe {

// Decides by extension alone, ignoring case, so "A.DPR" is a program; whatever is not a program or
// package extension counts as a unit.
types::ModuleKind module_kind_of(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  if (runestr::eq_ignore_ascii_case(ext, ".dpr")) return types::ModuleKind::Program;
  if (runestr::eq_ignore_ascii_case(ext, ".dpk") || runestr::eq_ignore_ascii_case(ext, ".dpkw"))
    return types::ModuleKind::Package;
  return types::ModuleKind::Unit;
}

std::optional<ProbeArgs> read_args(std::span<const std::string_view> args, bool with_tree) {
  ProbeArgs out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    // An option that lacks its value matches none of the value branches and ends in the final
    // refusal, as does a lone "-".
    bool has_value = i + 1 < args.size();
    if (a == "--tree" && with_tree) {
      out.tree = true;
    } else if (a == "--time" && with_tree) {
      out.time = true;
    } else if (a == "--version" && has_value) {
      auto v = options::DelphiVersion::from_name(args[++i]);
      if (!v) return std::nullopt;
      out.version = *v;
    } else if (a == "--platform" && has_value) {
      auto pl = options::parse_platform(args[++i]);
      if (!pl) return std::nullopt;
      out.platform = *pl;
    } else if (a == "-D" && has_value) {
      out.defines.emplace_back(args[++i]);
    } else if (a == "--units" && has_value) {
      out.dirs.emplace_back(std::string(args[++i]));
    } else if (!a.starts_with("-")) {
      out.paths.push_back(a);
    } else {
      return std::nullopt;
    }
  }
  // At least one path is needed, more than one is accepted only with --time, and --time excludes
  // --tree. Commands that pass with_tree as false therefore get exactly one path.
  if (out.paths.empty() || (out.paths.size() > 1 && !out.time) || (out.time && out.tree)) return std::nullopt;
  out.path = out.paths.front();
  return out;
}

options::CompilerOptions probe_options(const ProbeArgs& a) {
  options::CompilerOptions opts(a.version, a.platform);
  opts.conditional_defines = a.defines;
  return opts;
}

bool parse_file(const ProbeArgs& a, std::string_view command, ProbeRun& run, std::optional<parser::ParseCursor> cursor) {
  options::CompilerOptions opts = probe_options(a);
  std::filesystem::path file_path{std::string(a.path)};
  std::vector<std::filesystem::path> dirs = a.dirs;
  // The file's own folder is added after the --units folders. A bare file name has an empty parent
  // path, which is replaced by "." to mean the current folder.
  dirs.push_back(file_path.parent_path().empty() ? std::filesystem::path(".") : file_path.parent_path());
  run.db.emplace(std::move(opts), std::move(dirs));
  auto file = run.db->add_file(file_path);
  if (!file) {
    fmt::print(stderr, "pasprobe {}: cannot read '{}'\n", command, a.path);
    return false;
  }
  types::UnitInfo key = run.db->add_main(*file, module_kind_of(file_path));
  // Without a cursor the parse is a plain one, which builds a tree only if --tree was given.
  if (!cursor) {
    // As the server parses a unit; the used units look names up the same way.
    cursor = db::plain_parse_cursor(db::ParseMode::Normal{.build_tree = a.tree});
    run.db->postfix = cursor->postfix;
  } else {
    // The id comes from add_file above, so a caller could not have set it beforehand.
    cursor->file = *file;
  }
  run.parsed = parser::testing::parse_main(*run.db, key, *cursor, &run.diagnostics);
  return true;
}

bool add_whole_files(const ProbeArgs& a, std::string_view command, WholeFilesRun& run) {
  namespace fs = std::filesystem;
  std::vector<fs::path> dirs = a.dirs;
  for (std::string_view path : a.paths) {
    fs::path dir = fs::path(std::string(path)).parent_path();
    if (dir.empty()) dir = ".";
    // Adds each file's folder once, in the order of first appearance, after the --units folders.
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
  }
  run.db.emplace(probe_options(a), std::move(dirs));
  // The database keeps a pointer into `run`, so `run` must stay where it is for as long as the
  // database is in use.
  run.db->observer = &run.diagnostics;
  for (std::string_view path : a.paths) {
    fs::path file_path{std::string(path)};
    auto file = run.db->add_file(file_path);
    if (!file) {
      fmt::print(stderr, "pasprobe {}: cannot read '{}'\n", command, path);
      return false;
    }
    run.keys.push_back(run.db->add_main(*file, module_kind_of(file_path)));
  }
  // Marks all named units for whole parsing before any is requested; callers go through run.keys
  // only after this returns.
  run.db->parse_whole.insert(run.keys.begin(), run.keys.end());
  return true;
}

}  // namespace pasprobe
