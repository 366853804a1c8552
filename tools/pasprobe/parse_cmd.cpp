// pasprobe parse: parses a main file over the front end's test database and
// prints its diagnostics as "[Error] path:line:col: text"; with --tree also
// the syntax tree, one node kind or token a line, indented.
// With --time it parses many files and prints how fast.
// pasprobe symbols: the symbols the same parse declares, one a line.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "lexer/token_kind.h"
#include "parser/testing/frontend_db.h"
#include "probe.h"
#include "probe_parse.h"
#include "runestr/rune_str.h"
#include "syntax/node_kind.h"
#include "types/display.h"

namespace {

using pasprobe::ProbeRun;
using pasprobe::parse_file;
using pasprobe::read_args;

// The second form begins with seven spaces, the width of "usage: ", to line up under the first
// when usage_error prints them.
constexpr std::string_view kParseUsage =
    "parse [--tree] [--version V] [--platform P] [-D SYM]... [--units DIR]... FILE\n"
    "       parse --time [--version V] [--platform P] [-D SYM]... [--units DIR]... FILE...";
constexpr std::string_view kSymbolsUsage = "symbols [--version V] [--platform P] [-D SYM]... [--units DIR]... FILE";

// Keeps a token's text on one line inside double quotes: a quote or backslash gets a backslash,
// line ends and tabs become letters, and other control bytes become hex, so byte 1 prints as \x01.
std::string escaped(std::string_view text) {
  std::string out;
  for (char ch : text) {
    // Without the cast, bytes from 0x80 up could be negative where char is signed and would pass
    // the test for control characters; as unsigned they are copied unchanged.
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
  // A stack with one entry for each open node: the index just past its subtree. Its size is the
  // current depth. The entries come parent first, so one pass is enough. With a node at 0 of
  // length 4 and a node at 1 of length 2, the stack holds 4 and 3; at index 3 the inner node is
  // popped and the entry is indented by two spaces.
  std::vector<std::uint32_t> ends;
  std::string out;
  for (std::uint32_t i = 0; i < tree.size(); ++i) {
    while (!ends.empty() && ends.back() <= i) ends.pop_back();
    out.append(2 * ends.size(), ' ');
    const syntax::TreeEntry& e = tree[i];
    if (e.is_node()) {
      out += syntax::node_kind_name(e.node_kind());
      // Pushed after the node's own line is indented, so only its descendants go one level deeper.
      // The length has to count the node itself for this to be the first index outside it.
      ends.push_back(i + e.subtree_length());
    } else {
      out += lexer::token_kind_name(e.token_kind());
      std::string_view text;
      // A token of zero length has no text to resolve and prints as an empty pair of quotes.
      if (e.length() != 0) {
        // The resolved span names its own file, so the text is cut from that file and not assumed
        // to lie in the main one.
        source::FileSpan span = map.resolve_pos_len(e.position(), e.length());
        text = std::string_view(db.SourceFile_text(span.file)).substr(span.offset, span.length);
      }
      out += fmt::format(" \"{}\"", escaped(text));
    }
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

// --time: every file parsed and analysed in full on this thread over one
// database (used units found in the --units folders and beside each file,
// each parsed once); the source files read, their lines and bytes, the rate.
int run_timed(const pasprobe::ProbeArgs& a) {
  pasprobe::WholeFilesRun run;
  if (!pasprobe::add_whole_files(a, "parse", run)) return 1;
  parser::testing::FrontEndDb& db = *run.db;
  // A reference, not a copy: the list is filled through the database's observer while the units
  // are processed below, and is counted at the end.
  const parser::testing::DiagnosticList& diagnostics = run.diagnostics;
  // The clock starts after add_whole_files, so building the database and adding the named files
  // are not part of the time.
  auto start = std::chrono::steady_clock::now();
  // Called for its effect on the database; the result itself is not needed here.
  for (types::UnitInfo key : run.keys) (void)db.unit(key);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::size_t lines = 0, bytes = 0;
  // File ids start at 1, so the loop runs up to and including the size. It covers every file the
  // database holds, not just those named as arguments.
  for (std::uint32_t i = 1; i <= db.SourceFile_keys.size(); ++i) {
    const std::string& text = db.SourceFile_text(source::SourceFile{i});
    bytes += text.size();
    lines += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    // Counts a last line that has no line feed: "a\nb" and "a\nb\n" both give 2, and an empty file
    // gives 0.
    if (!text.empty() && text.back() != '\n') ++lines;
  }
  double seconds = took.count();
  // The rate falls back to 0 when the clock measured no time, which avoids a division by zero.
  fmt::print("files {}\nlines {}\nbytes {}\ndiagnostics {}\nseconds {:.3f}\nlines/s {:.0f}\n",
             db.SourceFile_keys.size(), lines, bytes, diagnostics.items.size(), seconds,
             seconds > 0 ? static_cast<double>(lines) / seconds : 0.0);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int run_parse(std::span<const std::string_view> args) {
  auto a = read_args(args, true);
  if (!a) return pasprobe::usage_error(kParseUsage);
  // Has to come before parse_file, which handles just one path; read_args lets several through
  // only with --time.
  if (a->time) return run_timed(*a);
  ProbeRun run;
  if (!parse_file(*a, "parse", run)) return 1;
  // Diagnostics are the command's output, so finding some does not change the exit status.
  for (const auto& d : run.diagnostics.items) fmt::print("{}\n", sema::diagnostic_display(d));
  // The tree is optional in the parse result, and its positions can be resolved only with the
  // source map of that same result, so both must be present.
  if (a->tree && run.parsed.tree && run.parsed.result) print_tree(*run.db, run.parsed.result->source_map, *run.parsed.tree);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// Indexed by the kind's tag without a bounds check in run_symbols, so a new kind needs its name
// here, at the matching place.
constexpr std::array<std::string_view, 15> kKindNames = {
    "Var", "Constant", "TypedConstant", "Field", "Method", "Property", "Type", "Param",
    "TypeParam", "ThreadVar", "ResourceString", "Label", "Unit", "Namespace", "Error"};
// The place in this table is the bit number in SymFlags: bit 0 is Interface and bit 13 is
// TypedValue.
constexpr std::array<std::string_view, 14> kFlagNames = {
    "Interface", "Overload", "Override", "Deprecated", "Experimental", "Platform", "Library",
    "Builtin", "Special", "EnumAlias", "Synthetic", "Section", "Implicit", "TypedValue"};
// Indexed directly by the visibility value, also unchecked, so the order must match that
// enumeration.
constexpr std::array<std::string_view, 7> kVisibilityNames = {
    "StrictPrivate", "Private", "StrictProtected", "Protected", "Public", "Published", "Automated"};

// Joins the names of the set bits with commas, lowest bit first: bits 0 and 2 give
// "Interface,Override". Bits beyond the table are left out, and "-" stands for no named flag so
// that the column is never empty.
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
    // Some recorded spans carry no symbol; there is nothing to look up or print for them.
    if (!span.sym) continue;
    const types::SymData& data = db.Sym_data(span.sym);
    source::FileSpan name = map.resolve_pos_len(span.name_start, span.name_len);
    // The line map is taken from the file the name resolved to, since the offset is relative to
    // that file. The output shows only line and column, not which file it was.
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

const pasprobe::ProbeCommand kParseCmd{"parse", kParseUsage, &run_parse};
// One source file can register several commands; this one shares read_args and parse_file with
// parse.
const pasprobe::ProbeCommand kSymbolsCmd{"symbols", kSymbolsUsage, &run_symbols};

}  // namespace
