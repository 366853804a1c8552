// libFuzzer target: every input is parsed and analysed as a main file over the
// front end's test database three ways: a plain parse, a parse with the
// syntax tree, and code-insight runs with the cursor at offsets drawn from the
// input's hash in every mode. Nothing may stop the parse but the cursor, and
// the tree must nest within itself (the sanitizers watch the rest).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "parser/testing/frontend_db.h"
#include "sema/kibitz.h"
#include "utils/ascii.h"

namespace {

// A program or package when the text starts so, else a unit.
types::ModuleKind kind_of(std::string_view text) {
  std::string_view head = utils::ascii::trim_start(text.substr(0, 64));
  auto starts = [&](std::string_view word) {
    return head.size() >= word.size() && utils::ascii::eq_ignore_case(head.substr(0, word.size()), word);
  };
  if (starts("program") || starts("library")) return types::ModuleKind::Program;
  if (starts("package")) return types::ModuleKind::Package;
  return types::ModuleKind::Unit;
}

parser::testing::ParsedFile parse(std::string_view text, parser::ParseCursor cursor) {
  parser::testing::FrontEndDb db(options::CompilerOptions(options::DelphiVersion::Delphi12, options::Platform::Win32));
  source::SourceFile file = db.add_text("Fuzz.pas", std::string(text));
  types::UnitInfo key = db.add_main(file, kind_of(text));
  if (cursor.active()) cursor.file = file;
  parser::testing::DiagnosticList diagnostics;
  return parser::testing::parse_main(db, key, cursor, &diagnostics);
}

void check_tree(const std::vector<syntax::TreeEntry>& tree) {
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const syntax::TreeEntry& e = tree[i];
    if (e.parent_distance > i) std::abort();
    if (e.is_node() && (e.subtree_length() == 0 || i + e.subtree_length() > tree.size())) std::abort();
  }
}

std::uint64_t hash(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::uint64_t h = hash(text);
  parser::ParseCursor plain;
  plain.skim = static_cast<std::uint8_t>(h & 1);
  parser::testing::ParsedFile p = parse(text, plain);
  if (!p.result || p.kibitz) std::abort();
  parser::ParseCursor tree;
  tree.mode = 1;
  parser::testing::ParsedFile t = parse(text, tree);
  if (!t.tree || t.kibitz) std::abort();
  check_tree(*t.tree);
  for (std::uint8_t mode = 0; mode < static_cast<std::uint8_t>(sema::KibitzMode::None); ++mode) {
    h = h * 6364136223846793005u + 1442695040888963407u;
    parser::ParseCursor cursor;
    cursor.tag = 1;
    cursor.mode = mode;
    cursor.offset = static_cast<std::uint32_t>((h >> 33) % (size + 1));
    (void)parse(text, cursor);
  }
  return 0;
}
