/*
 * Checks how documentation XML is rewritten before rendering, against a real parsed unit. The
 * fixture parses `kMain` and looks up its symbols, and `prepare` then runs `prepare_doc_xml` as if
 * the comment stood on `Bar`. The tests compare the rewritten text, the table of resolved links,
 * and finally the Markdown made from both together. Malformed input is expected to pass through
 * preparation without an error and to fail in the renderer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "parser/testing/frontend_db.h"
#include "types/ty.h"
#include "types/unit.h"
#include "xmldoc/markdown.h"
#include "xmldoc/prepare.h"

namespace xmldoc {
namespace {

using types::Sym;

const char* const kMain =
    "unit Main;\ninterface\n"
    "type\n  TFoo = class\n    procedure Bar;\n    procedure Baz;\n  end;\n"
    "  List<T> = class\n  end;\n"
    "implementation\nprocedure TFoo.Bar;\nbegin\nend;\nprocedure TFoo.Baz;\nbegin\nend;\nend.\n";

class DocPreparation : public ::testing::Test {
 protected:
  DocPreparation() : db(options::CompilerOptions(options::DelphiVersion::Delphi12, options::Platform::Win32)) {
    types::UnitInfo key = db.add_main(db.add_text("Main.pas", kMain), types::ModuleKind::Unit);
    // Parsing has to come first, since the lookups below read the symbol table it fills.
    unit = parser::testing::parse_main(db, key, {}).unit;
    foo = db.Unit_data(unit).symbols.get("TFoo", 0);
    const types::SymTable& members = db.ObjectDef_data(db.Sym_data(foo).ty.object_def(db).def).members;
    bar = members.get("Bar", 0);
    baz = members.get("Baz", 0);
  }
  PreparedDoc prepare(std::string_view text, std::string_view base = "/docs") {
    DocContext ctx{db, bar, [this](Sym sym) -> std::optional<DocLocationLink> {
                     if (sym != baz) return std::nullopt;
                     return DocLocationLink{std::nullopt, "file:///Main.pas", {{5, 4}, {5, 18}}, {{5, 14}, {5, 17}}};
                   }};
    return prepare_doc_xml(ctx, text, base);
  }

  parser::testing::FrontEndDb db;
  types::Unit unit;
  Sym foo, bar, baz;
};

struct PrepareCase {
  const char* text;
  const char* prepared;
};

TEST_F(DocPreparation, TagsRewritten) {
  ASSERT_TRUE(baz);
  // An unresolved name gets the `!:` prefix, while a cref that can't be decoded or parsed leaves
  // its tag as written. `href` wins over `cref` on `see` but is dropped on `exception`. Stray end
  // tags and a lone `<` vanish, so `a</remarks>b<1` becomes `ab1`. Relative image paths join the
  // base with slashes and `..` resolved: `img\sub\..\p` becomes `/docs/img/p`.
  const PrepareCase cases[] = {
      {"<see cref=\"Baz\"/>", "<see cref=\"M:Main.TFoo.Baz\" displayName=\"Baz\"/>"},
      {"<seealso cref=\"Main|TFoo.Baz\">x</seealso>",
       "<seealso cref=\"M:Main.TFoo.Baz\" displayName=\"Main.TFoo.Baz\">x</seealso>"},
      {"<see cref='List{T}'/>", "<see cref=\"T:Main.List`1\" displayName=\"List&lt;T&gt;\"/>"},
      {"<see cref=\"Nope{T}\"/>", "<see cref=\"!:Nope&lt;T&gt;\" displayName=\"Nope&lt;T&gt;\"/>"},
      {"<see href=\"http://x\" cref=\"Baz\"/>", "<see href=\"http://x\" cref=\"Baz\"/>"},
      {"<exception href=\"http://x\" cref=\"Baz\"/>", "<exception cref=\"M:Main.TFoo.Baz\" displayName=\"Baz\"/>"},
      {"<see/><see cref=\"a&bad;\"/><see cref=\"Foo#\"/>", "<see/><see cref=\"a&bad;\"/><see cref=\"Foo#\"/>"},
      {"<x:see cref=\"Baz\"/><See cref=\"Baz\"/>", "<x:see cref=\"Baz\"/><See cref=\"Baz\"/>"},
      {"<summary>a</remarks>b<1</summary>", "<summary>ab1</summary>"},
      {"<summary>never closed", "<summary>never closed"},
      {"<!-- c --><?pi x?><![CDATA[<b>]]>&amp;</summary >", "<!-- c --><?pi x?><![CDATA[<b>]]>&amp;"},
      {"<img src=\"https://e.com/p.png\" alt=\"a\"/>", "<img src=\"https://e.com/p.png\" alt=\"a\"/>"},
      {"<img alt=\"a\" src=\"img\\sub\\..\\p&amp;q.png\">", "<img alt=\"a\" src=\"/docs/img/p&amp;q.png\">"},
      {"<img src=\"a&bad;\"/>", "<img/>"},
  };
  for (const PrepareCase& c : cases) EXPECT_EQ(prepare(c.text).text, c.prepared) << c.text;
}

TEST_F(DocPreparation, LinksOnePerTarget) {
  // Four references give two links: both spellings of `Baz` share one documentation id, and the
  // unresolved `Gone` gets no entry.
  PreparedDoc doc = prepare("<see cref=\"Baz\"/><seealso cref=\"TFoo.Baz\"/><see cref=\"Bar\"/><see cref=\"Gone\"/>");
  ASSERT_EQ(doc.links.size(), 2u);
  const ResolvedCref& baz_link = doc.links.at("M:Main.TFoo.Baz");
  EXPECT_EQ(baz_link.cref, "TFoo.Baz");
  EXPECT_EQ(baz_link.documentation_id, "M:Main.TFoo.Baz");
  EXPECT_NE(baz_link.full_name.find("TFoo.Baz"), std::string::npos) << baz_link.full_name;
  ASSERT_TRUE(baz_link.location);
  EXPECT_EQ(baz_link.location->target_uri, "file:///Main.pas");
  EXPECT_FALSE(doc.links.at("M:Main.TFoo.Bar").location);
  EXPECT_EQ(doc.links.count("!:Gone"), 0u);
}

TEST_F(DocPreparation, RenderedThroughTheLinkTable) {
  PreparedDoc doc = prepare(
      "<summary>Calls <see cref=\"Baz\"/> and <see cref=\"Bar\">bar</see>.</summary>"
      "<exception cref=\"EMissing\">never</exception>");
  utils::Result<std::string> md = markdown::render_doc_sections(doc.text, doc.links);
  ASSERT_TRUE(md.ok()) << md.error().message;
  EXPECT_TRUE(md->starts_with("Calls [Baz](command:corvane.goToLocations?%5B%7B%22targetUri%22%3A%22file%3A%2F%2F%2FMain.pas"))
      << *md;
  // `Bar` has no location, so its own label is rendered as code; the missing exception shows its
  // `!:` form.
  EXPECT_NE(md->find(" and `bar`.\n#### Exceptions\n- `\\!:EMissing`: never\n"), std::string::npos) << *md;
  PreparedDoc unclosed = prepare("<summary>open <see cref=\"Baz\"/>");
  EXPECT_FALSE(markdown::render_doc_sections(unclosed.text, unclosed.links).ok());
}

TEST_F(DocPreparation, NoUnitLeavesTheCrossReferenceUnresolved) {
  // Neither a symbol nor a location callback is given. The tag is still rewritten, to the
  // unresolved form, and the link table stays empty.
  DocContext ctx{db, Sym{}, {}};
  PreparedDoc doc = prepare_doc_xml(ctx, "<see cref=\"Baz\"/>", "/");
  EXPECT_EQ(doc.text, "<see cref=\"!:Baz\" displayName=\"Baz\"/>");
  EXPECT_TRUE(doc.links.empty());
}

}  // namespace
}  // namespace xmldoc
