/*
 * Checks the type hierarchy one level up and one level down, for types and for methods, over two
 * sound units and one with circular ancestors. Entries are asked for by unit and key, so most
 * tests need no cursor; only the prepare test sets one, to get the first item. That item carries
 * the unit and key with which the next level is requested, and the tests check that this pair
 * leads back to the same symbol.
 */
#include "analysis/hierarchy.h"

#include <gtest/gtest.h>

#include "analysis/tests/project_fixture.h"
#include "types/sym.h"

namespace analysis {
namespace {

// IA, IB and IG each have a Bar while IC has only Other, so the tests can tell whether an
// interface's method is matched by name. Solo overrides nothing and is not virtual.
constexpr std::string_view kBase =
    "unit UBase;\n"
    "interface\n"
    "type\n"
    "  IA = interface\n"
    "    procedure Bar;\n"
    "  end;\n"
    "  IB = interface\n"
    "    procedure Bar;\n"
    "  end;\n"
    "  IC = interface\n"
    "    procedure Other;\n"
    "  end;\n"
    "  IG<T> = interface\n"
    "    procedure Bar;\n"
    "  end;\n"
    "  TFoo = class\n"
    "    procedure Bar; virtual;\n"
    "    procedure Solo;\n"
    "  end;\n"
    "  TList<T> = class\n"
    "  end;\n"
    "implementation\n"
    "procedure TFoo.Bar; begin end;\n"
    "procedure TFoo.Solo; begin end;\n"
    "end.\n";

// The orders here are deliberate test data. TBaz lists its interfaces as IA, IC, IG, IB, which is
// neither alphabetical nor the order of UBase, so only the order of the class heading fits. Its
// subclasses are declared as TGamma, tbeta, TAlpha, so sorting is visible, and TGrand sits two
// levels down to show that just direct subclasses are returned.
constexpr std::string_view kDerived =
    "unit UH;\n"
    "interface\n"
    "uses UBase;\n"
    "type\n"
    "  TBaz = class(TFoo, IA, IC, IG<Integer>, IB)\n"
    "    procedure Bar; override;\n"
    "  end;\n"
    "  TOuter = class\n"
    "  type\n"
    "    TInner = class(TFoo)\n"
    "    end;\n"
    "  end;\n"
    "  TIntList = class(TList<Integer>)\n"
    "  end;\n"
    "  TGamma = class(TBaz)\n"
    "  end;\n"
    "  tbeta = class(TBaz)\n"
    "  end;\n"
    "  TAlpha = class(TBaz)\n"
    "  end;\n"
    "  TGrand = class(TAlpha)\n"
    "  end;\n"
    "  IA2 = interface(IA)\n"
    "    procedure Bar;\n"
    "  end;\n"
    "implementation\n"
    "procedure TBaz.Bar; begin end;\n"
    "end.\n";

// Broken source: a class that names itself, and two that name each other.
constexpr std::string_view kBroken =
    "unit UBroken;\n"
    "interface\n"
    "type\n"
    "  TSelf = class;\n"
    "  TSelf = class(TSelf)\n"
    "    procedure Bar; override;\n"
    "  end;\n"
    "  TC1 = class;\n"
    "  TC2 = class(TC1)\n"
    "  end;\n"
    "  TC1 = class(TC2)\n"
    "  end;\n"
    "implementation\n"
    "procedure TSelf.Bar; begin end;\n"
    "end.\n";

struct HierarchyFixture : test::ProjectFixture {
  types::SourceFile base, derived, broken;

  HierarchyFixture()
      : ProjectFixture("analysis_hierarchy", "UBase in 'UBase.pas', UH in 'UH.pas', UBroken in 'UBroken.pas'",
                       {{"UBase.pas", kBase}, {"UH.pas", kDerived}, {"UBroken.pas", kBroken}}),
        base(files[0]),
        derived(files[1]),
        broken(files[2]) {}
  // The names of the supertypes of the symbol with the qualified name `key`.
  std::vector<std::string> supertypes(types::SourceFile file, std::string_view key) {
    // Keeps the order in which the entries arrive, because the tests compare order as well as
    // content. A key that names nothing gives an empty list, the same as a type without
    // supertypes.
    std::vector<std::string> names;
    for (const KibitzItem& item : supertype_entries(db, unit_of(file), types::SymKey::create(db, key)))
      names.push_back(item.name.str());
    return names;
  }
  std::vector<std::string> subtypes(types::SourceFile file, std::string_view key) {
    std::vector<std::string> names;
    // Going down needs the package as well as the unit, since a subtype can be declared elsewhere:
    // the subclasses of UBase.TFoo are all in UH.
    types::Package package = db.fetch<db::queries::Project_package>(project);
    for (const KibitzItem& item : subtype_entries(db, unit_of(file), types::SymKey::create(db, key), package))
      names.push_back(item.name.str());
    return names;
  }
  // Gives an empty symbol when the key is not found, so callers test the result before using it.
  types::Sym sym(types::SourceFile file, std::string_view key) {
    return lookup_sym_by_key(db, unit_of(file), types::SymKey::create(db, key));
  }
};

using Names = std::vector<std::string>;

// For TBaz.Bar the overridden TFoo.Bar comes first, then IA.Bar and IB.Bar; IC contributes nothing
// because it has no Bar. In the broken unit the lookup has to end despite the cycle: TC2 names
// TC1, and when TC1 is completed with TC2 as its ancestor that link would close the circle, so TC1
// reports none.
TEST(TypeHierarchy, SupertypesOneLevelUp) {
  HierarchyFixture f;
  struct Case {
    const char* what;
    types::SourceFile HierarchyFixture::*file;
    std::string_view key;
    Names expected;
  };
  const Case cases[] = {
      {"a class: its ancestor, then its interfaces in declared order (a generic one by its declaration)",
       &HierarchyFixture::derived, "UH.TBaz", {"TFoo", "IA", "IC", "IG<T>", "IB"}},
      {"an override: the overridden method, then the interfaces' methods of its name", &HierarchyFixture::derived,
       "UH.TBaz.Bar", {"TFoo.Bar", "IA.Bar", "IB.Bar"}},
      {"a root class without interfaces", &HierarchyFixture::base, "UBase.TFoo", {}},
      {"a method that overrides nothing, in a class without interfaces", &HierarchyFixture::base, "UBase.TFoo.Solo", {}},
      {"a nested class", &HierarchyFixture::derived, "UH.TOuter.TInner", {"TFoo"}},
      {"a class derived from a generic instance", &HierarchyFixture::derived, "UH.TIntList", {"TList<T>"}},
      {"a key that names nothing", &HierarchyFixture::derived, "UH.TNothing", {}},
      {"a class that names itself as ancestor", &HierarchyFixture::broken, "UBroken.TSelf", {}},
      {"an override in a class that names itself", &HierarchyFixture::broken, "UBroken.TSelf.Bar", {}},
      {"two classes that name each other: the one that closes the cycle has none", &HierarchyFixture::broken,
       "UBroken.TC1", {}},
      {"two classes that name each other: the other one level up", &HierarchyFixture::broken, "UBroken.TC2", {"TC1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(f.supertypes(f.*c.file, c.key), c.expected) << c.what;
}

// Sorting ignores case: by plain character codes "tbeta" would come after "TGamma", but the
// expected order is TAlpha, tbeta, TGamma. For UBase.TFoo the nested subclass appears as
// TOuter.TInner, and TAlpha is absent because it derives from TBaz, one level further down.
TEST(TypeHierarchy, SubtypesOneLevelDownSortedByName) {
  HierarchyFixture f;
  struct Case {
    const char* what;
    types::SourceFile HierarchyFixture::*file;
    std::string_view key;
    Names expected;
  };
  const Case cases[] = {
      {"a class: its direct subclasses, ASCII case ignored", &HierarchyFixture::derived, "UH.TBaz",
       {"TAlpha", "tbeta", "TGamma"}},
      {"a class of another unit, with a nested subclass", &HierarchyFixture::base, "UBase.TFoo", {"TBaz", "TOuter.TInner"}},
      {"an interface: its subinterfaces and the classes that list it", &HierarchyFixture::base, "UBase.IA", {"IA2", "TBaz"}},
      {"a virtual method: its overrides", &HierarchyFixture::base, "UBase.TFoo.Bar", {"TBaz.Bar"}},
      {"an interface method: the methods that implement it", &HierarchyFixture::base, "UBase.IB.Bar", {"TBaz.Bar"}},
      {"a leaf class", &HierarchyFixture::derived, "UH.TGrand", {}},
      {"a key that names nothing", &HierarchyFixture::derived, "UH.TNothing", {}},
      {"two classes that name each other", &HierarchyFixture::broken, "UBroken.TC1", {"TC2"}},
      {"a class that names itself", &HierarchyFixture::broken, "UBroken.TSelf", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(f.subtypes(f.*c.file, c.key), c.expected) << c.what;
}

// An item's name and its selected text differ on purpose: the name carries enclosing types and
// type parameters, as in TOuter.TInner, while the selection covers just TInner. The key has a
// third spelling for generics, with TList`1 standing for what is shown as TList<T>.
TEST(TypeHierarchy, ItemsNameTheirEnclosingTypesAndFindTheirSymbolAgain) {
  HierarchyFixture f;
  struct Case {
    std::string_view key;
    std::string_view name;
    std::string_view selected;
    db::SymbolKindCode kind;
  };
  const Case cases[] = {
      {"UH.TOuter.TInner", "TOuter.TInner", "TInner", 11},
      {"UBase.TList`1", "TList<T>", "TList", 11},
      {"UBase.IA", "IA", "IA", 14},
      {"UBase.TFoo.Bar", "TFoo.Bar", "Bar", 0},
  };
  for (const Case& c : cases) {
    // The file follows from the key's prefix, and anything that does not start with "UH" is looked
    // up in UBase. A row for the broken unit would need a case of its own here.
    types::SourceFile file = c.key.starts_with("UH") ? f.derived : f.base;
    types::Sym sym = f.sym(file, c.key);
    ASSERT_TRUE(sym) << c.key;
    std::optional<KibitzItem> item = type_hierarchy_items(f.db, sym);
    ASSERT_TRUE(item) << c.key;
    EXPECT_EQ(item->name.view(), c.name);
    EXPECT_EQ(item->kind, c.kind) << c.key;
    EXPECT_EQ(item->location.file, file) << c.key;
    EXPECT_EQ(f.selected(item->location), c.selected);
    // Callers hold on to the unit and key rather than the symbol, so this round trip is what makes
    // the next hierarchy request possible.
    EXPECT_EQ(lookup_sym_by_key(f.db, item->unit, item->key), sym) << "the item's unit and key find " << c.key;
  }
}

TEST(TypeHierarchy, PrepareNamesTheSymbolAtTheCursorAndLeadsToItsSupertypes) {
  HierarchyFixture f;
  const std::string& text = f.db.SourceFile_text(f.derived);
  // Adding the 4 letters of TBaz puts the cursor just behind the name, which must still count as
  // being on it.
  const uint32_t at = uint32_t(text.find("TBaz = class") + 4);
  f.db.set_kibitz(db::Kibitz{f.unit_of(f.derived), {f.derived, at}, sema::KibitzMode::TypeHierarchy});
  std::optional<KibitzItem> item = prepare_type_hierarchy(f.db, f.project, f.derived);
  f.db.set_kibitz(std::nullopt);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->name.view(), "TBaz");
  EXPECT_EQ(item->kind, 11);
  // The cursor is already cleared here: going up relies on nothing but the item. The ancestor
  // comes before the interfaces, so front() is TFoo, found in the other unit's file.
  std::vector<KibitzItem> up = supertype_entries(f.db, item->unit, item->key);
  ASSERT_FALSE(up.empty());
  EXPECT_EQ(up.front().name.view(), "TFoo");
  EXPECT_EQ(up.front().location.file, f.base);
  EXPECT_EQ(f.selected(up.front().location), "TFoo");
}

}  // namespace
}  // namespace analysis
