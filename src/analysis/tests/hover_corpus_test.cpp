/*
 * Runs the hover over a real library and compares totals instead of single texts. For each unit it
 * first asks for a hover on the public declarations of the interface, then goes through the
 * documentation comments, checking where each one sits and whether it is rendered. Counters and a
 * short list of failures are shared by all units, and the checks come after the loop, so one bad
 * declaration does not hide the rest.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "analysis/hover.h"
#include "analysis/tests/link_bytes.h"
#include "db/symbols.h"
#include "db/tests/corpus_mutation.h"
#include "types/sym.h"
#include "types/unit.h"

namespace analysis {
namespace {

namespace fs = std::filesystem;

using test::link_bytes;

// Looks for a rule right behind the closing code fence. A hover without documentation ends at the
// fence, so the rule shows that text follows the declaration.
bool has_rule(const std::string& hover) { return hover.find("\n```\n---\n") != std::string::npos; }

// The hover of every public declaration of the Spring4D library units, as
// the cursor would find it, and of every documentation comment (private
// members too), its cross-references located in the database.
TEST(HoverCorpusSlow, Spring4DDeclarations) {
  std::vector<fs::path> units;
  for (const auto& [repo, paths] : db::corpus::corpus_units())
    if (repo.filename() == "spring4d")
      for (const fs::path& p : paths)
        if (p.string().find("/Source/") != std::string::npos) units.push_back(p);
  if (units.empty()) GTEST_SKIP() << "no Spring4D units under " << CORVANE_CORPUS_DIR;
  db::corpus::CorpusProject corpus(units);
  db::Database& db = corpus.db;
  std::size_t declarations = 0, answered = 0, comments = 0, rendered = 0, linked = 0, strays = 0;
  std::vector<std::string> failures;
  for (const auto& [info, file] : corpus.units) {
    types::Unit intf = db.unit(info);
    types::Unit module = db::module_unit(db, intf);
    std::string folder = fs::path(std::string(db.SourceFile_data(file).view())).parent_path().string();
    // Fills in by hand the result that a parse stopped at the cursor would give, so no unit is
    // parsed again for each symbol.
    auto hover = [&](types::Unit unit, types::Sym sym) -> std::optional<std::string> {
      sema::KibitzResult result;
      result.mode = sema::KibitzMode::Hover;
      result.unit = unit;
      result.context.sym = sym;
      KibitzTarget target = kibitz_target(db, result);
      // The pointer refers into target, which therefore has to stay alive until the hover is
      // rendered.
      const HoverInfo* found = std::get_if<HoverInfo>(&target);
      if (!found) return std::nullopt;
      return render_hover(db, *found, folder, &link_bytes);
    };
    const types::loc::UnitSourceMap& decls = db.Unit_data(intf).decl_map;
    for (uint32_t index : decls.iter()) {
      types::Sym sym = decls.get(index).sym;
      // Map entries may have no symbol or one that belongs to another unit; neither counts as a
      // declaration of this interface.
      if (!sym || sym.containing_unit(db) != intf) continue;
      // Relies on the order of the enumeration: values below Public are left out.
      if (db.Sym_data(sym).visibility < types::Visibility::Public) continue;
      ++declarations;
      if (hover(intf, sym)) ++answered;
    }
    for (types::Unit unit : {intf, module}) {
      std::vector<types::Sym> documented;
      for (const auto& [sym, span] : db.Unit_data(unit).doc_comments) documented.push_back(sym);
      std::sort(documented.begin(), documented.end());
      // A comment documents the declaration right after it: no name is
      // declared between the two.
      const types::loc::UnitSourceMap& map = db.Unit_data(unit).decl_map;
      std::vector<uint32_t> names;
      for (uint32_t index : map.iter())
        if (map.get(index).sym) names.push_back(map.get(index).name_start.value);
      std::sort(names.begin(), names.end());
      for (types::Sym sym : documented) {
        const types::loc::DeclEntry* entry = map.find(sym);
        if (!entry || !entry->last) continue;
        // Uses the first declaration when there is one, otherwise the last; an index of 0 means
        // none.
        uint32_t name = map.get(entry->first ? entry->first : entry->last).name_start.value;
        types::DocSpan doc = db.Unit_data(unit).doc_comments.at(sym);
        uint32_t after = doc.start + doc.length;
        // A comment that ends behind the name does not precede it, so the check for names in
        // between does not apply.
        if (after > name) continue;
        // Finds the first name at or after the comment's end. With a comment ending at 100 and its
        // symbol at 140, a name at 120 makes it a stray; if 140 itself is found, nothing lies
        // between.
        auto between = std::lower_bound(names.begin(), names.end(), after);
        if (between != names.end() && *between < name) {
          ++strays;
          if (failures.size() < 10) {
            failures.push_back(std::string(db.unit_name(unit)) + "." + std::string(sym.name_text(db)) +
                               ": documented by a comment before another declaration");
          }
        }
      }
      for (types::Sym sym : documented) {
        if (!sym.doc(db)) continue;
        ++comments;
        std::optional<std::string> text = hover(unit, sym);
        if (text && has_rule(*text)) {
          ++rendered;
          if (text->find("](command:corvane.goToLocations?") != std::string::npos) ++linked;
        } else if (failures.size() < 10) {
          failures.push_back(std::string(db.unit_name(unit)) + "." + std::string(sym.name_text(db)) +
                             (text ? ": not rendered" : ": no hover"));
        }
      }
    }
  }
  std::cout << units.size() << " units, " << declarations << " public declarations, " << answered
            << " with a hover, " << comments << " documentation comments, " << rendered << " rendered, " << linked
            << " with a located cross-reference, " << strays << " taken from another declaration\n";
  for (const std::string& f : failures) std::cout << "  " << f << "\n";
  // The checks against zero keep the equalities from passing on an empty run, where 0 equals 0.
  EXPECT_GT(declarations, 0u);
  EXPECT_EQ(answered, declarations);
  EXPECT_GT(rendered, 0u);
  EXPECT_EQ(rendered, comments);
  EXPECT_GT(linked, 0u);
  EXPECT_EQ(strays, 0u);
}

}  // namespace
}  // namespace analysis
