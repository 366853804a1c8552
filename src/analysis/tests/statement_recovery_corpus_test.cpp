// Half-typed statements in real code: statement lines of the corpus's units
// are cut short as people type them (after the first ".", before the ";",
// after the first identifier), and definition on the first identifier of the
// next two statements must answer what it answers in the untouched text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "analysis/entries.h"
#include "analysis/tests/corpus_answers.h"
#include "analysis/hover.h"
#include "analysis/tests/link_bytes.h"
#include "analysis/tests/project_fixture.h"
#include "db/project_model.h"
#include "db/tests/corpus_mutation.h"
#include "parser/testing/frontend_db.h"
#include "source/line_map.h"
#include "syntax/tree.h"

namespace analysis {
namespace {

namespace fs = std::filesystem;
using lexer::TokenKind;
using syntax::NodeKind;
using syntax::TreeEntry;

// A significant token of the main file: its offset and kind.
struct Tok {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  TokenKind kind = TokenKind::EndOfFile;
};

bool is_name(TokenKind k) { return k == TokenKind::Ident || k == TokenKind::EscapedIdent || k == TokenKind::Directive; }

bool is_statement(NodeKind k) {
  auto v = static_cast<unsigned>(k);
  return v >= static_cast<unsigned>(NodeKind::LabelledStatement) && v <= static_cast<unsigned>(NodeKind::ReraiseStatement);
}

// A statement that stands alone on its line, ended there by its ";".
struct StatementLine {
  std::vector<Tok> tokens;  // the statement's, without the ";"
  std::uint32_t line_end = 0;  // the offset of the line's end
  // The first names of the statements after it, in text order.
  std::vector<Tok> next_names;
};

// The statement lines of a unit's text as a full tree parse reads them.
std::vector<StatementLine> statement_lines(const std::string& text) {
  parser::testing::ParsedFile parsed = test::unit_tree(text);
  std::vector<StatementLine> out;
  if (!parsed.tree) return out;
  const std::vector<TreeEntry>& tree = *parsed.tree;
  // Significant main-file tokens in order, with the tree index of each.
  std::vector<Tok> toks;
  std::vector<std::uint32_t> index_of(tree.size(), 0);
  for (std::uint32_t i = 0; i < tree.size(); ++i) {
    const TreeEntry& e = tree[i];
    index_of[i] = static_cast<std::uint32_t>(toks.size());
    if (!e.is_token() || static_cast<std::uint8_t>(e.token_kind()) < static_cast<std::uint8_t>(TokenKind::Comma)) continue;
    std::uint32_t offset = e.position().value - source::kMainFileBase;
    if (offset >= text.size() || e.token_kind() == TokenKind::SkippedToken) continue;
    toks.push_back({offset, e.length(), e.token_kind()});
  }
  source::LineMap lines = source::LineMap::from_text(text);
  auto line_of = [&](std::uint32_t offset) { return lines.line_col_of(offset).line; };
  auto starts_line = [&](std::uint32_t offset) {
    std::uint32_t at = offset;
    while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t')) --at;
    return at == 0 || text[at - 1] == '\n';
  };
  // Every statement's first name, in text order, with its first token.
  struct Named {
    std::size_t first;  // index into toks of the statement's first token
    Tok name;
  };
  std::vector<Named> named;
  struct Span {
    std::size_t first, last;  // token indices, inclusive
  };
  std::vector<Span> spans;
  for (std::uint32_t i = 0; i < tree.size(); ++i) {
    const TreeEntry& e = tree[i];
    if (!e.is_node() || !is_statement(e.node_kind())) continue;
    std::size_t first = index_of[i];
    std::size_t end = i + e.subtree_length() < tree.size() ? index_of[i + e.subtree_length()] : toks.size();
    if (first >= end) continue;
    spans.push_back({first, end - 1});
    for (std::size_t t = first; t < end; ++t) {
      if (!is_name(toks[t].kind)) continue;
      if (named.empty() || named.back().name.offset != toks[t].offset) named.push_back({first, toks[t]});
      break;
    }
  }
  for (const Span& s : spans) {
    const Tok& head = toks[s.first];
    const Tok& last = toks[s.last];
    if (s.last + 1 >= toks.size() || !starts_line(head.offset)) continue;
    const Tok& semicolon = toks[s.last + 1];
    std::uint32_t line = line_of(head.offset);
    if (semicolon.kind != TokenKind::Semicolon || line_of(last.offset) != line || line_of(semicolon.offset) != line) continue;
    if (s.last + 2 < toks.size() && line_of(toks[s.last + 2].offset) == line) continue;
    StatementLine sl;
    sl.tokens.assign(toks.begin() + static_cast<std::ptrdiff_t>(s.first), toks.begin() + static_cast<std::ptrdiff_t>(s.last) + 1);
    std::size_t nl = text.find('\n', semicolon.offset);
    sl.line_end = static_cast<std::uint32_t>(nl == std::string::npos ? text.size() : nl);
    for (const Named& n : named) {
      if (n.first <= s.last + 1 || sl.next_names.size() == 2) continue;
      sl.next_names.push_back(n.name);
    }
    if (!sl.next_names.empty()) out.push_back(std::move(sl));
  }
  return out;
}

// The ways a statement line is cut short: the offset its text ends at.
struct Cut {
  const char* form;
  std::uint32_t end;
};

std::vector<Cut> cuts_of(const StatementLine& s) {
  std::vector<Cut> out;
  for (const Tok& t : s.tokens) {
    if (t.kind == TokenKind::Dot) {
      out.push_back({"after the first '.'", t.offset + t.length});
      break;
    }
  }
  std::uint32_t whole = s.tokens.back().offset + s.tokens.back().length;
  out.push_back({"before the ';'", whole});
  for (const Tok& t : s.tokens) {
    if (!is_name(t.kind)) continue;
    if (t.offset + t.length != whole) out.push_back({"after the first identifier", t.offset + t.length});
    break;
  }
  return out;
}

struct Tally {
  std::size_t cases = 0, held = 0;
};

// The example of a half-typed line in a method body, through the database:
// definition and hover on the statements after it answer as they do once
// the line has its ";".
TEST(StatementRecovery, DefinitionAndHoverAfterAHalfTypedLine) {
  const std::string head =
      "unit Report;\n"
      "interface\n"
      "type\n"
      "  TPages = class\n"
      "    Count: Integer;\n"
      "    First: TPages;\n"
      "    procedure Flush(N: Integer);\n"
      "  end;\n"
      "  TReport = class\n"
      "    procedure Print(Pages: TPages);\n"
      "  end;\n"
      "implementation\n"
      "procedure TPages.Flush(N: Integer);\n"
      "begin\n"
      "end;\n"
      "procedure TReport.Print(Pages: TPages);\n"
      "var\n"
      "  N: Integer;\n"
      "begin\n"
      "  while Pages <> nil do\n"
      "  begin\n"
      "    ";
  const std::string tail =
      "\n"
      "    N := Pages.Count;\n"
      "    Pages.Flush(N);\n"
      "  end;\n"
      "end;\n"
      "end.\n";
  // The names asked, the cursor at the end of each on the lines after the
  // half-typed one.
  const std::string_view words[] = {"N", "Count", "Flush"};
  // The half-typed lines; after "Pages.Flush(" the next line's first name is
  // read as the name of an argument, so only what follows it is asked.
  const struct {
    const char* line;
    std::size_t first_word;
  } lines[] = {{"Pages.Fi", 0}, {"Pages.", 0}, {"Pages", 0}, {"Pages := nil", 0},
               {"Pages.First.Fi", 0}, {"Pages.Flush(", 1}, {"Pages.Flush(Pages.", 0}};
  struct Answer {
    std::optional<std::uint32_t> definition;  // the selection's offset
    std::optional<std::string> hover;
  };
  auto ask = [&](const std::string& text, std::string_view word, std::size_t after) {
    test::ProjectFixture f("analysis_statement_recovery", "Report in 'Report.pas'", {{"Report.pas", text}});
    types::SourceFile file = f.files[0];
    auto offset = static_cast<std::uint32_t>(text.find(word, after) + word.size());
    Answer out;
    f.db.set_kibitz(db::Kibitz{f.unit_of(file), {file, offset}, db::KibitzMode::Definition});
    std::vector<DeclTarget> found = definition_targets(f.db, f.project, file);
    if (found.size() == 1) out.definition = f.selection_offset(found[0].location);
    f.db.set_kibitz(db::Kibitz{f.unit_of(file), {file, offset}, db::KibitzMode::Hover});
    out.hover = hover_text(f.db, f.project, file, &test::link_bytes);
    f.db.set_kibitz(std::nullopt);
    return out;
  };
  for (const auto& l : lines) {
    const std::size_t after = head.size() + std::string_view(l.line).size();
    for (std::size_t i = l.first_word; i < std::size(words); ++i) {
      SCOPED_TRACE(std::string(l.line) + " / " + std::string(words[i]));
      Answer finished = ask(head + l.line + ";" + tail, words[i], after + 1);
      Answer typing = ask(head + l.line + tail, words[i], after);
      ASSERT_TRUE(finished.definition && finished.hover);
      EXPECT_EQ(typing.definition, finished.definition);
      EXPECT_EQ(typing.hover, finished.hover);
    }
  }
}

// A deterministic sample: units spread over each repository, statement lines
// spread over each unit, up to kPerRepository lines a repository.
TEST(StatementRecoveryCorpusSlow, DefinitionAfterAHalfTypedStatement) {
  auto repos = db::corpus::corpus_units();
  if (repos.empty()) GTEST_SKIP() << "corpus not found at " << CORVANE_CORPUS_DIR;
  constexpr std::size_t kPerRepository = 60;
  constexpr std::size_t kUnits = 30;
  std::vector<std::pair<std::string, Tally>> by_form = {
      {"after the first '.'", {}}, {"before the ';'", {}}, {"after the first identifier", {}}};
  std::size_t lines = 0, unanswered = 0;
  std::vector<std::string> misses;
  for (const auto& [repo, paths] : repos) {
    db::corpus::CorpusProject p(paths);
    std::size_t stride = std::max<std::size_t>(1, p.units.size() / kUnits);
    std::vector<std::size_t> chosen;
    for (std::size_t i = stride / 2; i < p.units.size(); i += stride) chosen.push_back(i);
    std::size_t per_unit = (kPerRepository + chosen.size() - 1) / std::max<std::size_t>(1, chosen.size());
    std::size_t taken = 0;
    for (std::size_t u : chosen) {
      if (taken >= kPerRepository) break;
      auto [info, file] = p.units[u];
      const std::string original = p.db.SourceFile_text(file);
      std::vector<StatementLine> found = statement_lines(original);
      if (found.empty()) continue;
      std::size_t n = std::min(per_unit, found.size());
      auto definition = [&, file = file](std::uint32_t offset) { return test::definition_at(p, file, offset); };
      for (std::size_t k = 0; k < n && taken < kPerRepository; ++k) {
        const StatementLine& s = found[(2 * k + 1) * found.size() / (2 * n)];
        ++lines;
        ++taken;
        std::vector<std::vector<std::pair<types::SourceFile, db::LineRange>>> expected;
        for (const Tok& name : s.next_names) expected.push_back(definition(name.offset + name.length));
        for (const Cut& cut : cuts_of(s)) {
          std::string text = original.substr(0, cut.end) + original.substr(s.line_end);
          std::uint32_t shift = s.line_end - cut.end;
          p.db.set<db::queries::SourceFile_text>(file, text);
          Tally& tally = std::find_if(by_form.begin(), by_form.end(), [&](const auto& f) { return f.first == cut.form; })->second;
          for (std::size_t i = 0; i < s.next_names.size(); ++i) {
            if (expected[i].empty()) {
              ++unanswered;
              continue;
            }
            const Tok& name = s.next_names[i];
            ++tally.cases;
            if (definition(name.offset + name.length - shift) == expected[i]) {
              ++tally.held;
            } else if (misses.size() < 40) {
              source::LineMap map = source::LineMap::from_text(original);
              std::uint32_t line = map.line_col_of(s.tokens.front().offset).line;
              misses.push_back(fmt::format("{}:{}: {} | {} -> '{}' on line {}", p.db.SourceFile_data(file).view(),
                                           line + 1, cut.form,
                                           text.substr(s.tokens.front().offset, cut.end - s.tokens.front().offset),
                                           original.substr(name.offset, name.length),
                                           map.line_col_of(name.offset).line + 1));
            }
          }
        }
        p.db.set<db::queries::SourceFile_text>(file, original);
      }
    }
  }
  Tally all;
  for (const auto& [form, t] : by_form) {
    std::printf("%s: %zu of %zu held\n", form.c_str(), t.held, t.cases);
    all.cases += t.cases;
    all.held += t.held;
  }
  std::printf("%zu statement lines, %zu of %zu held, %zu next names unanswered in the untouched text\n", lines,
              all.held, all.cases, unanswered);
  for (const std::string& m : misses) std::printf("  %s\n", m.c_str());
  EXPECT_GT(all.cases, 0u);
  EXPECT_EQ(all.held, all.cases);
}

}  // namespace
}  // namespace analysis
