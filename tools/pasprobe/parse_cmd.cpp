// pasprobe parse: parses a main file at frame level over the front end's
// test database and prints its diagnostics as "[Error] path:line:col: text";
// with --tree also the syntax tree, one node kind or token a line, indented.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "lexer/token_kind.h"
#include "parser/testing/frontend_db.h"
#include "probe.h"
#include "runestr/rune_str.h"
#include "syntax/node_kind.h"

namespace {

constexpr std::string_view kUsage =
    "parse [--tree] [--version V] [--platform P] [-D SYM]... [--units DIR]... FILE";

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

int run_parse(std::span<const std::string_view> args) {
  bool tree = false;
  options::DelphiVersion version = options::DelphiVersion::default_version();
  options::Platform platform = options::Platform::Win32;
  std::vector<runestr::RuneStr> defines;
  std::vector<std::filesystem::path> dirs;
  std::string_view path;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    bool has_value = i + 1 < args.size();
    if (a == "--tree") {
      tree = true;
    } else if (a == "--version" && has_value) {
      auto v = options::DelphiVersion::from_name(args[++i]);
      if (!v) return pasprobe::usage_error(kUsage);
      version = *v;
    } else if (a == "--platform" && has_value) {
      auto pl = options::parse_platform(args[++i]);
      if (!pl) return pasprobe::usage_error(kUsage);
      platform = *pl;
    } else if (a == "-D" && has_value) {
      defines.emplace_back(args[++i]);
    } else if (a == "--units" && has_value) {
      dirs.emplace_back(std::string(args[++i]));
    } else if (path.empty() && !a.starts_with("-")) {
      path = a;
    } else {
      return pasprobe::usage_error(kUsage);
    }
  }
  if (path.empty()) return pasprobe::usage_error(kUsage);
  options::CompilerOptions opts(version, platform);
  opts.conditional_defines = std::move(defines);
  std::filesystem::path file_path{std::string(path)};
  dirs.push_back(file_path.parent_path().empty() ? std::filesystem::path(".") : file_path.parent_path());
  parser::testing::FrontEndDb db(std::move(opts), std::move(dirs));
  auto file = db.add_file(file_path);
  if (!file) {
    fmt::print(stderr, "pasprobe parse: cannot read '{}'\n", path);
    return 1;
  }
  types::UnitInfo key = db.add_main(*file, module_kind_of(file_path));
  parser::testing::DiagnosticList diagnostics;
  parser::ParseCursor cursor;
  cursor.mode = tree ? 1 : 0;
  auto parsed = parser::testing::parse_main(db, key, cursor, &diagnostics);
  for (const auto& d : diagnostics.items) fmt::print("{}\n", sema::diagnostic_display(d));
  if (tree && parsed.tree && parsed.result) print_tree(db, parsed.result->source_map, *parsed.tree);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

const pasprobe::ProbeCommand kCmd{"parse", kUsage, &run_parse};

}  // namespace
