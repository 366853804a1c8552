// Unfinished blocks, calls and type declarations in real code: each form is
// typed at the start of a routine's body (a type declaration's before a type
// of the interface), and definition at names of the routines after it must
// answer what it answers in the untouched text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "analysis/entries.h"
#include "analysis/tests/corpus_answers.h"
#include "db/project_model.h"
#include "db/tests/corpus_mutation.h"
#include "parser/testing/frontend_db.h"
#include "source/line_map.h"
#include "syntax/tree.h"

namespace analysis {
namespace {

using lexer::TokenKind;
using syntax::NodeKind;
using syntax::TreeEntry;

// A name of a routine's body: where it ends.
struct SiteName {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// A routine of the implementation part, not nested in another.
struct SiteRoutine {
  std::uint32_t start = 0;       // its first token
  std::uint32_t begin_line = 0;  // the end of the line of its body's "begin"
  std::vector<SiteName> names;   // the first and the last name of its body
};

struct SiteShape {
  std::vector<SiteRoutine> routines;
  // The start of the line of the interface's first type declaration that
  // starts its line; 0 when there is none.
  std::uint32_t type_line = 0;
};

bool is_site_name(TokenKind k) { return k == TokenKind::Ident || k == TokenKind::EscapedIdent; }

// The routines and the type line of a unit's text as a full tree parse reads them.
SiteShape site_shape(const std::string& text) {
  parser::testing::ParsedFile parsed = test::unit_tree(text);
  SiteShape out;
  if (!parsed.tree) return out;
  const std::vector<TreeEntry>& tree = *parsed.tree;
  auto offset_of = [&](const TreeEntry& e) { return e.position().value - source::kMainFileBase; };
  auto line_start = [&](std::uint32_t offset) {
    std::uint32_t at = offset;
    while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t')) --at;
    return at == 0 || text[at - 1] == '\n' ? at : ~std::uint32_t(0);
  };
  // The first main-file token at or after entry i.
  auto first_token = [&](std::size_t i, std::size_t end) -> const TreeEntry* {
    for (; i < end; ++i) {
      if (tree[i].is_token() && tree[i].token_kind() != TokenKind::SkippedToken &&
          static_cast<std::uint8_t>(tree[i].token_kind()) >= static_cast<std::uint8_t>(TokenKind::Comma) &&
          offset_of(tree[i]) < text.size()) {
        return &tree[i];
      }
    }
    return nullptr;
  };
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const TreeEntry& e = tree[i];
    if (!e.is_node()) continue;
    const std::size_t end = i + e.subtree_length();
    if (e.node_kind() == NodeKind::InterfaceSection && !out.type_line) {
      for (std::size_t j = i + 1; j < end && !out.type_line; ++j) {
        if (!tree[j].is_node() || tree[j].node_kind() != NodeKind::TypeDeclaration) continue;
        const TreeEntry* t = first_token(j, j + tree[j].subtree_length());
        if (!t || t->token_kind() == TokenKind::OpenBracket) continue;
        const std::uint32_t at = line_start(offset_of(*t));
        if (at != ~std::uint32_t(0)) out.type_line = at;
      }
    }
    if (e.node_kind() != NodeKind::ImplementationSection) continue;
    // The routines that are the section's own items.
    for (std::size_t j = i + 1; j < end; j += tree[j].is_node() ? tree[j].subtree_length() : 1) {
      if (!tree[j].is_node() || tree[j].node_kind() != NodeKind::RoutineDeclaration) continue;
      const std::size_t routine_end = j + tree[j].subtree_length();
      SiteRoutine r;
      if (const TreeEntry* t = first_token(j, routine_end)) r.start = offset_of(*t);
      for (std::size_t k = j + 1; k < routine_end; ++k) {
        if (!tree[k].is_node() || tree[k].node_kind() != NodeKind::RoutineBody) continue;
        // The body's block: its last compound statement of its own level.
        std::size_t block = 0;
        for (std::size_t b = k + 1; b < k + tree[k].subtree_length(); b += tree[b].is_node() ? tree[b].subtree_length() : 1) {
          if (tree[b].is_node() && tree[b].node_kind() == NodeKind::CompoundStatement) block = b;
        }
        if (!block) break;
        const std::size_t block_end = block + tree[block].subtree_length();
        const TreeEntry* begin = first_token(block, block_end);
        if (!begin || begin->token_kind() != TokenKind::Begin) break;
        const std::size_t nl = text.find('\n', offset_of(*begin));
        if (nl == std::string::npos) break;
        r.begin_line = static_cast<std::uint32_t>(nl);
        std::vector<SiteName> names;
        for (std::size_t b = block; b < block_end; ++b) {
          if (!tree[b].is_token() || !is_site_name(tree[b].token_kind())) continue;
          const std::uint32_t at = offset_of(tree[b]);
          if (at >= text.size() || at < r.begin_line) continue;
          names.push_back({at, tree[b].length()});
        }
        if (!names.empty()) {
          r.names.push_back(names.front());
          if (names.size() > 1) r.names.push_back(names.back());
        }
        break;
      }
      if (r.begin_line && line_start(r.start) != ~std::uint32_t(0)) out.routines.push_back(std::move(r));
    }
  }
  return out;
}

// A form as it is typed: its text, inserted on a line of its own.
struct UnfinishedForm {
  const char* name;
  const char* text;
  bool type_form = false;
};

const UnfinishedForm kUnfinishedForms[] = {
    {"try", "  try"},
    {"begin", "  begin"},
    {"case", "  case 0 of"},
    {"while begin", "  while True do\n  begin"},
    {"for begin", "  for var Unfinished_ := 0 to 9 do\n  begin"},
    {"if begin", "  if True then\n  begin"},
    {"repeat", "  repeat"},
    {"open call", "  Unfinished_(0,"},
    {"trailing operator", "  Unfinished_ := 0 +"},
    {"class(TObject", "  TUnfinished_ = class(TObject", true},
    {"class with a field", "  TUnfinished_ = class\n    FUnfinished_: Integer;", true},
    {"record with a field", "  TUnfinished_ = record\n    FUnfinished_: Integer;", true},
    {"interface with a method", "  IUnfinished_ = interface\n    procedure Unfinished_;", true},
};

struct FormTally {
  std::size_t cases = 0, held = 0;
};

// Every unit of the corpus: a routine a third of the way down takes the block
// and call forms, and the interface's first type line the type forms; the
// names asked are the first and last of the bodies of routines spread over
// the rest of the unit, that routine and the last one among them.
TEST(BlockRecoveryCorpusSlow, DefinitionInTheRoutinesAfterAnUnfinishedForm) {
  auto repos = db::corpus::corpus_units();
  if (repos.empty()) GTEST_SKIP() << "corpus not found at " << CORVANE_CORPUS_DIR;
  constexpr std::size_t kLaterRoutines = 4;
  std::map<std::string, FormTally> by_form;
  std::size_t units = 0, unanswered = 0;
  std::vector<std::string> misses;
  for (const auto& [repo, paths] : repos) {
    db::corpus::CorpusProject p(paths);
    for (std::size_t u = 0; u < p.units.size(); ++u) {
      auto [info, file] = p.units[u];
      const std::string original = p.db.SourceFile_text(file);
      const SiteShape shape = site_shape(original);
      if (shape.routines.size() < 2) continue;
      ++units;
      auto definition = [&, file = file](std::uint32_t offset) { return test::definition_at(p, file, offset); };
      // The names asked after an insertion at `at`: those of up to
      // kLaterRoutines routines from `first` on, spread, with the last.
      auto names_from = [&](std::size_t first) {
        std::vector<SiteName> out;
        const std::size_t later = shape.routines.size() - first;
        const std::size_t n = std::min(kLaterRoutines, later);
        for (std::size_t k = 0; k < n; ++k) {
          const SiteRoutine& r = shape.routines[first + (n == 1 ? 0 : k * (later - 1) / (n - 1))];
          out.insert(out.end(), r.names.begin(), r.names.end());
        }
        return out;
      };
      std::map<std::uint32_t, std::vector<std::pair<types::SourceFile, db::LineRange>>> expected;
      const std::size_t site = shape.routines.size() / 3;
      for (const UnfinishedForm& form : kUnfinishedForms) {
        if (form.type_form && !shape.type_line) continue;
        const std::uint32_t at = form.type_form ? shape.type_line : shape.routines[site].begin_line;
        const std::string inserted = form.type_form ? std::string(form.text) + "\n" : "\n" + std::string(form.text);
        // The routine that takes a block or call form is asked too: its
        // first name stands on the line after the form.
        const std::vector<SiteName> names = names_from(form.type_form ? 0 : site);
        std::string text = original.substr(0, at) + inserted + original.substr(at);
        const auto inserted_lines = static_cast<std::uint32_t>(std::count(inserted.begin(), inserted.end(), '\n'));
        const std::uint32_t insert_line = source::LineMap::from_text(original).line_col_of(at).line;
        p.db.set<db::queries::SourceFile_text>(file, original);
        for (const SiteName& name : names) {
          if (!expected.contains(name.offset)) expected[name.offset] = definition(name.offset + name.length);
        }
        p.db.set<db::queries::SourceFile_text>(file, text);
        FormTally& tally = by_form[form.name];
        for (const SiteName& name : names) {
          if (name.offset < at) continue;
          const auto& want = expected[name.offset];
          if (want.empty()) {
            ++unanswered;
            continue;
          }
          ++tally.cases;
          const auto shift = static_cast<std::uint32_t>(inserted.size());
          // Declarations below the insertion stand lower by its lines.
          auto got = definition(name.offset + name.length + shift);
          for (auto& [target, range] : got) {
            if (target != file || range.start_line <= insert_line) continue;
            range.start_line -= inserted_lines;
            range.end_line -= inserted_lines;
          }
          if (got == want) {
            ++tally.held;
          } else if (misses.size() < 40) {
            source::LineMap map = source::LineMap::from_text(original);
            misses.push_back(fmt::format("{}:{}: {} -> '{}' on line {}", p.db.SourceFile_data(file).view(),
                                         map.line_col_of(at).line + 1, form.name,
                                         original.substr(name.offset, name.length),
                                         map.line_col_of(name.offset).line + 1));
          }
        }
      }
      p.db.set<db::queries::SourceFile_text>(file, original);
    }
  }
  FormTally all;
  for (const UnfinishedForm& form : kUnfinishedForms) {
    const FormTally& t = by_form[form.name];
    std::printf("%s: %zu of %zu held\n", form.name, t.held, t.cases);
    all.cases += t.cases;
    all.held += t.held;
  }
  std::printf("%zu units, %zu of %zu held, %zu names unanswered in the untouched text\n", units, all.held, all.cases,
              unanswered);
  for (const std::string& m : misses) std::printf("  %s\n", m.c_str());
  EXPECT_GT(all.cases, 0u);
  EXPECT_EQ(all.held, all.cases);
}

}  // namespace
}  // namespace analysis
