/*
 * Runs the documentation pipeline over a whole source tree and checks that no comment fails to
 * render. It gathers the source files and their folders, builds one database from them, then
 * parses each unit and passes the text of its documented symbols through prepare_doc_xml and
 * render_doc_sections. The counters are printed as a summary; only the rendered count is asserted,
 * so unresolved cross-references do not fail the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "parser/testing/frontend_db.h"
#include "types/sym.h"
#include "types/unit.h"
#include "utils/ascii.h"
#include "xmldoc/markdown.h"
#include "xmldoc/prepare.h"

namespace xmldoc {
namespace {

namespace fs = std::filesystem;

// Every documentation comment of the Spring4D library units, prepared and
// rendered as the hover does.
TEST(CorpusDocSlow, Spring4DCommentsRender) {
  fs::path source = fs::path(CORVANE_CORPUS_DIR) / "spring4d" / "Source";
  std::error_code ec;
  if (!fs::is_directory(source, ec)) GTEST_SKIP() << "no corpus at " << source;
  std::vector<fs::path> files;
  std::set<fs::path> dirs;
  for (auto it = fs::recursive_directory_iterator(source, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (ec) break;
    std::string ext = it->path().extension().string();
    if (!it->is_regular_file(ec)) continue;
    if (utils::ascii::eq_ignore_case(ext, ".pas")) files.push_back(it->path());
    // Folders that hold only include files are collected as well, and the set keeps each folder
    // once.
    if (utils::ascii::eq_ignore_case(ext, ".pas") || utils::ascii::eq_ignore_case(ext, ".inc"))
      dirs.insert(it->path().parent_path());
  }
  // Directory iteration order is unspecified; sorting keeps the order of the reported failures
  // stable.
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  parser::testing::FrontEndDb db(options::CompilerOptions(options::DelphiVersion::Delphi12, options::Platform::Win32),
                                 {dirs.begin(), dirs.end()});
  std::size_t comments = 0, rendered = 0, links = 0, linked = 0, unresolved = 0;
  std::vector<std::string> failures;
  for (const fs::path& file : files) {
    // Only the last extension is removed, so a file A.B.pas is looked up as unit A.B.
    std::string stem = file.stem().string();
    types::UnitInfo key = db.package_resolve_unit(db.intern_UnitRef({runestr::RuneStr(stem), db.package()}));
    ASSERT_TRUE(key) << file;
    // A whole parse of its own, whose source map the documentation reads.
    parser::testing::ParsedFile parsed = parser::testing::parse_main(db, key, {});
    types::Unit unit = parsed.unit;
    ASSERT_TRUE(parsed.result) << file;
    // Has to come before the doc_query calls below, and after the assertion that there is a result
    // to dereference.
    db.specify_Unit_source_map(unit, parsed.result->source_map);
    std::vector<types::Sym> documented;
    for (const auto& [sym, span] : db.Unit_data(unit).doc_comments) documented.push_back(sym);
    std::sort(documented.begin(), documented.end());
    for (types::Sym sym : documented) {
      std::optional<std::string> text = types::sym::doc_query(db, sym);
      if (!text) continue;
      ++comments;
      // Gives a target a location made from its unit's name with default ranges, so resolved
      // references carry a link without real positions being computed.
      DocContext ctx{db, sym, [&](types::Sym target) -> std::optional<DocLocationLink> {
                       types::Unit owner = target.containing_unit(db);
                       if (!owner) return std::nullopt;
                       return DocLocationLink{std::nullopt, "file:///" + std::string(types::unit_name(db, owner)), {}, {}};
                     }};
      PreparedDoc doc = prepare_doc_xml(ctx, *text, file.parent_path().string());
      links += doc.links.size();
      // Relies on write_tag's double quotes and on the !: prefix of unresolved references; a cref
      // that failed to parse keeps its own text and is normally not counted.
      for (std::size_t at = doc.text.find("cref=\"!:"); at != std::string::npos; at = doc.text.find("cref=\"!:", at + 1))
        ++unresolved;
      utils::Result<std::string> md = markdown::render_doc_sections(doc.text, doc.links);
      if (md) {
        ++rendered;
        // Counts comments with at least one such link, not the links themselves.
        if (md->find("command:corvane.goToLocations?") != std::string::npos) ++linked;
      } else if (failures.size() < 10) {
        failures.push_back(stem + "." + std::string(sym.name_text(db)) + ": " + md.error().message);
      }
    }
  }
  std::cout << files.size() << " units, " << comments << " documentation comments, " << rendered << " rendered, "
            << links << " resolved cross-references, " << unresolved << " unresolved, " << linked
            << " rendered with a link\n";
  for (const std::string& f : failures) std::cout << "  not rendered: " << f << "\n";
  // Without this, a run that found no comments would pass the equality below as 0 == 0.
  EXPECT_GT(rendered, 0u);
  EXPECT_EQ(rendered, comments);
}

}  // namespace
}  // namespace xmldoc
