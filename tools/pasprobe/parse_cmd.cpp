// pasprobe parse: parses a main file over the front end's test database and
// prints its diagnostics as "[Error] path:line:col: text"; with --tree also
// the syntax tree, one node kind or token a line, indented.
// pasprobe symbols: the symbols the same parse declares, one a line.
#include <array>
#include <cstdio>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "lexer/token_kind.h"
#include "parser/testing/frontend_db.h"
#include "probe.h"
#include "runestr/rune_str.h"
#include "syntax/node_kind.h"
#include "types/display.h"

namespace {

constexpr std::string_view kUsage =
    "parse [--tree] [--version V] [--platform P] [-D SYM]... [--units DIR]... FILE";
constexpr std::string_view kSymbolsUsage = "symbols [--version V] [--platform P] [-D SYM]... [--units DIR]... FILE";

types::ModuleKind module_kind_of(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  if (runestr::eq_ignore_ascii_case(ext, ".dpr")) return types::ModuleKind::Program;
  if (runestr::eq_ignore_ascii_case(ext, ".dpk") || runestr::eq_ignore_ascii_case(ext, ".dpkw"))
    return types::ModuleKind::Package;
  return types::ModuleKind::Unit;
}

std::string escaped(std::string_view text) {
  std::string out;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      out += fmt::format("\\x{:02x}", c);
    } else {
      out += ch;
    }
  }
  return out;
}

void print_tree(parser::testing::FrontEndDb& db, const source::SourceMap& map,
                const std::vector<syntax::TreeEntry>& tree) {
  std::vector<std::uint32_t> ends;
  std::string out;
  for (std::uint32_t i = 0; i < tree.size(); ++i) {
    while (!ends.empty() && ends.back() <= i) ends.pop_back();
    out.append(2 * ends.size(), ' ');
    const syntax::TreeEntry& e = tree[i];
    if (e.is_node()) {
      out += syntax::node_kind_name(e.node_kind());
      ends.push_back(i + e.subtree_length());
    } else {
      out += lexer::token_kind_name(e.token_kind());
      std::string_view text;
      if (e.length() != 0) {
        source::FileSpan span = map.resolve_pos_len(e.position(), e.length());
        text = std::string_view(db.SourceFile_text(span.file)).substr(span.offset, span.length);
      }
      out += fmt::format(" \"{}\"", escaped(text));
    }
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

struct ProbeArgs {
  bool tree = false;
  options::DelphiVersion version = options::DelphiVersion::default_version();
  options::Platform platform = options::Platform::Win32;
  std::vector<runestr::RuneStr> defines;
  std::vector<std::filesystem::path> dirs;
  std::string_view path;
};

// None on a usage error.
std::optional<ProbeArgs> read_args(std::span<const std::string_view> args, bool with_tree) {
  ProbeArgs out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    bool has_value = i + 1 < args.size();
    if (a == "--tree" && with_tree) {
      out.tree = true;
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
    } else if (out.path.empty() && !a.starts_with("-")) {
      out.path = a;
    } else {
      return std::nullopt;
    }
  }
  if (out.path.empty()) return std::nullopt;
  return out;
}

struct ProbeRun {
  std::optional<parser::testing::FrontEndDb> db;
  parser::testing::ParsedFile parsed;
  parser::testing::DiagnosticList diagnostics;
};

// False (said on stderr) when the file cannot be read.
bool parse_file(const ProbeArgs& a, std::string_view command, ProbeRun& run) {
  options::CompilerOptions opts(a.version, a.platform);
  opts.conditional_defines = a.defines;
  std::filesystem::path file_path{std::string(a.path)};
  std::vector<std::filesystem::path> dirs = a.dirs;
  dirs.push_back(file_path.parent_path().empty() ? std::filesystem::path(".") : file_path.parent_path());
  run.db.emplace(std::move(opts), std::move(dirs));
  auto file = run.db->add_file(file_path);
  if (!file) {
    fmt::print(stderr, "pasprobe {}: cannot read '{}'\n", command, a.path);
    return false;
  }
  types::UnitInfo key = run.db->add_main(*file, module_kind_of(file_path));
  parser::ParseCursor cursor;
  cursor.mode = a.tree ? 1 : 0;
  run.parsed = parser::testing::parse_main(*run.db, key, cursor, &run.diagnostics);
  return true;
}

int run_parse(std::span<const std::string_view> args) {
  auto a = read_args(args, true);
  if (!a) return pasprobe::usage_error(kUsage);
  ProbeRun run;
  if (!parse_file(*a, "parse", run)) return 1;
  for (const auto& d : run.diagnostics.items) fmt::print("{}\n", sema::diagnostic_display(d));
  if (a->tree && run.parsed.tree && run.parsed.result) print_tree(*run.db, run.parsed.result->source_map, *run.parsed.tree);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

constexpr std::array<std::string_view, 15> kKindNames = {
    "Var", "Constant", "TypedConstant", "Field", "Method", "Property", "Type", "Param",
    "TypeParam", "ThreadVar", "ResourceString", "Label", "Unit", "Namespace", "Error"};
constexpr std::array<std::string_view, 13> kFlagNames = {
    "Interface", "Overload", "Override", "Deprecated", "Experimental", "Platform", "Library",
    "Builtin", "Special", "EnumAlias", "Synthetic", "Section", "Implicit"};
constexpr std::array<std::string_view, 7> kVisibilityNames = {
    "StrictPrivate", "Private", "StrictProtected", "Protected", "Public", "Published", "Automated"};

std::string flag_text(types::SymFlags flags) {
  std::string out;
  for (std::size_t i = 0; i < kFlagNames.size(); ++i) {
    if (!(flags.bits >> i & 1u)) continue;
    if (!out.empty()) out += ',';
    out += kFlagNames[i];
  }
  return out.empty() ? "-" : out;
}

// One line per declared symbol, in declaration order:
// "line:col<TAB>declaration<TAB>kind<TAB>flags<TAB>visibility".
int run_symbols(std::span<const std::string_view> args) {
  auto a = read_args(args, false);
  if (!a) return pasprobe::usage_error(kSymbolsUsage);
  ProbeRun run;
  if (!parse_file(*a, "symbols", run)) return 1;
  if (!run.parsed.result) return 1;
  parser::testing::FrontEndDb& db = *run.db;
  const source::SourceMap& map = run.parsed.result->source_map;
  const types::loc::UnitSourceMap& decls = db.Unit_data(run.parsed.unit).decl_map;
  std::string out;
  for (std::uint32_t i : decls.iter()) {
    const types::loc::Span& span = decls.get(i);
    if (!span.sym) continue;
    const types::SymData& data = db.Sym_data(span.sym);
    source::FileSpan name = map.resolve_pos_len(span.name_start, span.name_len);
    source::LineColumn at = db.SourceFile_line_map(name.file).line_col_of(name.offset);
    runestr::RuneStr display = types::fmt::format_sym_decl_for_db(
        db, span.sym, data.ty, types::fmt::kShowKeyword | types::fmt::kShowName | types::fmt::kShowTail);
    out += fmt::format("{}:{}\t{}\t{}\t{}\t{}\n", at.line + 1, at.column + 1, display.view(),
                       kKindNames[static_cast<std::size_t>(data.kind.tag())], flag_text(data.flags),
                       kVisibilityNames[static_cast<std::size_t>(data.visibility)]);
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

const pasprobe::ProbeCommand kCmd{"parse", kUsage, &run_parse};
const pasprobe::ProbeCommand kSymbolsCmd{"symbols", kSymbolsUsage, &run_symbols};

}  // namespace
