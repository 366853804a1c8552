// FrontEndDb: the front end's test database. Units are found by name in
// given folders (ASCII case ignored) and parsed on demand with the real
// parser; System without a source is a sourceless unit holding its special
// types; a unit whose interface is being analysed is refused (0).
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "options/compiler_options.h"
#include "parser/parser.h"
#include "sema/diagnostic.h"
#include "sema/kibitz.h"
#include "sema/state.h"
#include "types/tests/test_db.h"

namespace parser::testing {

class FrontEndDb final : public types::testing::TestDb {
 public:
  FrontEndDb(options::CompilerOptions options, std::vector<std::filesystem::path> unit_dirs = {});

  source::SourceFile add_text(std::string path, std::string text);
  // Reads and decodes a file; none when it cannot be read.
  std::optional<source::SourceFile> add_file(const std::filesystem::path& path);
  // The key of a main file; its name is the file name without extension.
  types::UnitInfo add_main(source::SourceFile file, types::ModuleKind kind);
  // The unit record of a key with its own symbol and unit type.
  types::Unit create_unit(types::UnitInfo key);

  types::UnitInfo package_resolve_unit(types::UnitRef ref) override;
  types::Unit unit(types::UnitInfo key) override;
  // Relative to the including file's folder, then (a bare name) in the unit
  // folders; every component of the path matches ASCII-case-insensitively,
  // among the added texts, then on disk.
  std::optional<source::SourceFile> resolve_path_in_dir(types::Unit unit, std::string_view path,
                                                        source::SourceFile file) override;

  // A unit whose interface is being analysed closes the cycle that reaches it again.
  bool closes_unit_cycle(types::UnitInfo, types::UnitInfo used) override { return in_progress.contains(used); }

  const options::CompilerOptions& options() const { return options_; }
  types::Package package() const { return package_; }
  // Receives the diagnostics of units parsed on demand; not owned.
  sema::DiagnosticObserver* observer = nullptr;
  // Keys whose interface is being analysed.
  std::set<types::UnitInfo> in_progress;
  // Keys whose implementation is parsed too when they are parsed on demand.
  std::set<types::UnitInfo> parse_whole;
  // The units parsed on demand type names as a code-insight run does (1:
  // the used units are searched too).
  std::uint8_t postfix = 0;

 private:
  void fill_sourceless_system(types::Unit unit);
  std::optional<std::filesystem::path> find_unit_file(std::string_view name) const;
  std::optional<source::SourceFile> find_file(std::filesystem::path path);

  // The .pas files of a unit folder by stem, as listed at `stamp`.
  struct UnitListing {
    std::optional<std::filesystem::file_time_type> stamp;
    types::TextMap<std::filesystem::path> units;
  };

  options::CompilerOptions options_;
  std::vector<std::filesystem::path> unit_dirs_;
  types::Package package_ = types::Package::from_index(0);
  types::TextMap<types::UnitInfo> by_name_;
  // The added texts by normalised path (the first of a path wins), and how
  // many of SourceFile_keys are in it.
  types::TextMap<source::SourceFile> files_by_path_;
  std::size_t files_indexed_ = 0;
  // Per unit folder; listed again when the folder changed.
  mutable std::vector<UnitListing> listings_;
};

MainFileKind main_file_kind(types::ModuleKind kind);

// A whole main file parsed in one go, or stopped at the cursor.
struct ParsedFile {
  types::Unit unit;
  std::optional<sema::MainFileResult> result;
  std::optional<std::vector<syntax::TreeEntry>> tree;
  std::optional<sema::KibitzResult> kibitz;
};

sema::SemaState new_state(FrontEndDb& db, types::Unit unit, bool in_implementation);
ParsedFile parse_main(FrontEndDb& db, types::UnitInfo key, ParseCursor cursor,
                      sema::DiagnosticObserver* observer = nullptr);

// A parser over `text` (a main file of that kind named by `path`), its first token read.
Parser parser_over(FrontEndDb& db, std::string path, std::string text, ParseCursor cursor = {},
                   types::ModuleKind kind = types::ModuleKind::Unit);

// Collects diagnostics for tests and the probe.
class DiagnosticList final : public sema::DiagnosticObserver {
 public:
  void on_diagnostic(const sema::Diagnostic& d) override { items.push_back(d); }
  std::vector<std::string> messages() const;
  std::vector<sema::Diagnostic> items;
};

}  // namespace parser::testing
