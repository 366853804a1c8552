/*
 * Checks the inheritance, override and implementation relations that the database derives from
 * source text. RelationsDb writes a small program with two units that use each other and turns
 * names such as TB.Foo into symbols. The tests read edges either as the list of one unit or merged
 * into a RelationMap for the whole package, and then walk that map with related_types and
 * related_members. An edge runs from the derived or implementing symbol to its ancestor and is
 * looked up by the ancestor; kind 0 marks a parent or an override, kind 1 the implementation of an
 * interface. Tests that need other source replace the text of U2 in the database and fetch again.
 */
#include "db/relations.h"

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "db/database.h"
#include "db/ingredients.h"
#include "db/project_model.h"
#include "db/tests/db_fixture.h"
#include "types/ty.h"
#include "types/unit.h"

namespace db {
namespace {

// U1 declares the interfaces and the root class and uses U2 in its
// implementation; U2 uses U1 in its interface and derives from it.
constexpr std::string_view kU1 =
    "unit U1;\n"
    "interface\n"
    "type\n"
    "  IX = interface\n"
    "    procedure Bar;\n"
    "  end;\n"
    "  IY = interface(IX)\n"
    "    procedure Baz;\n"
    "  end;\n"
    "  TA = class\n"
    "  private\n"
    "    FP: Integer;\n"
    "  protected\n"
    "    property P: Integer read FP;\n"
    "  public\n"
    "    procedure Foo; virtual;\n"
    "  end;\n"
    "implementation\n"
    "uses U2;\n"
    "procedure TA.Foo;\n"
    "begin\n"
    "end;\n"
    "end.\n";

// Ends just after the begin of TB.Foo, so a test can put statements between head and tail and
// change a body without touching a declaration. TE.Foo is abstract and sits between TB.Foo and
// TF.Foo, while TD and TInner declare nothing and inherit the members of TC; several expectations
// below depend on both.
constexpr std::string_view kU2Head =
    "unit U2;\n"
    "interface\n"
    "uses U1;\n"
    "type\n"
    "  TB = class(TA, IX)\n"
    "  public\n"
    "    procedure Foo; override;\n"
    "    procedure Bar;\n"
    "    property P;\n"
    "  end;\n"
    "  TC = class(TA, IY)\n"
    "    procedure Bar;\n"
    "    procedure Baz;\n"
    "  end;\n"
    "  TD = class(TC)\n"
    "  end;\n"
    "  TE = class(TB)\n"
    "  type\n"
    "    TInner = class(TC)\n"
    "    end;\n"
    "  public\n"
    "    procedure Foo; override; abstract;\n"
    "  end;\n"
    "  TF = class(TE)\n"
    "    procedure Foo; override;\n"
    "  end;\n"
    "  TAlias = TB;\n"
    "implementation\n"
    "procedure TB.Foo;\n"
    "begin\n";
// Closes TB.Foo first, so it is only valid after the head. TE.Foo gets no body here because it is
// abstract.
constexpr std::string_view kU2Tail =
    "end;\n"
    "procedure TB.Bar; begin end;\n"
    "procedure TC.Bar; begin end;\n"
    "procedure TC.Baz; begin end;\n"
    "procedure TF.Foo; begin end;\n"
    "end.\n";

// A unit no unit of the program uses.
constexpr std::string_view kLonely =
    "unit Lonely;\n"
    "interface\n"
    "uses U1;\n"
    "type\n"
    "  TLonely = class(TA)\n"
    "  end;\n"
    "implementation\n"
    "end.\n";

// The program names U1 and U2 only. Every file is written before the package is fetched in the
// constructor.
struct RelationsDb {
  testing::ScratchDir dir{"db_relations"};
  Database db;
  types::Project project;
  types::Package package;
  types::SourceFile u2_file;

  RelationsDb() {
    db.set_EnvOptions(EnvOptionsData{});
    db.set_OpenFiles({});
    types::SourceFile main =
        db.intern_SourceFile(dir.write("App.dpr", "program App;\nuses U1 in 'U1.pas', U2 in 'U2.pas';\nbegin end.\n").native());
    dir.write("U1.pas", kU1);
    // Lies in the same folder as the other units, so a search that scanned the folder instead of
    // following uses clauses would pick it up.
    dir.write("Lonely.pas", kLonely);
    // The handle is kept so that tests can replace the text through SourceFile_text; the file on
    // disk stays as written here.
    u2_file = db.intern_SourceFile(dir.write("U2.pas", std::string(kU2Head) + std::string(kU2Tail)).native());
    BuildConfiguration config{runestr::RuneStr("Debug"), {}, options::Platform::Win32};
    project = db.new_Project(ProjectData{main, runestr::RuneStr("App"), {config}});
    db.set_ProjectGroup(ProjectGroupData{{project}});
    package = db.fetch<queries::Project_package>(project);
  }
  types::UnitInfo resolve(std::string_view name) {
    // A unit name means something only within a package, so the two are interned together as one
    // reference before it is resolved.
    return db.package_resolve_unit(db.intern_UnitRef({runestr::RuneStr(name), package}));
  }
  types::UnitModule module(std::string_view unit) { return db.fetch<queries::unit_module>(db.unit(resolve(unit))); }
  // A type of a unit's interface, or a member of it ("TB.Foo").
  types::Sym sym(std::string_view unit, std::string_view path) {
    // Splits at the first dot: "TB.Foo" gives the type TB and the member Foo. Without a dot,
    // substr takes the whole path and the type itself is returned.
    std::size_t dot = path.find('.');
    // The second argument is the number of type parameters, so this finds only non-generic types;
    // the generic TBox is looked up with 1 further down.
    const types::Sym* type = db.Unit_data(db.unit(resolve(unit))).symbols.find(path.substr(0, dot), 0);
    // ASSERT_NE cannot be used in a function that returns a value, so the failure is recorded here
    // and the next line returns an empty symbol instead of following a null pointer.
    EXPECT_NE(type, nullptr) << path;
    if (!type || dot == std::string_view::npos) return type ? *type : types::Sym{};
    types::Sym member = db.Sym_data(*type).ty.object_def(db).def.members(db).get(path.substr(dot + 1), 0);
    EXPECT_TRUE(member) << path;
    return member;
  }
  std::string name(types::Sym s) {
    types::Sym parent = db.Sym_data(s).parent;
    std::string out(s.name_text(db));
    // Only a parent that is a type is put in front, and only one level of it: TInner becomes
    // TE.TInner, while TA, whose parent is no type, stays TA.
    if (parent && db.Sym_data(parent).kind.is_type()) out = std::string(parent.name_text(db)) + "." + out;
    return out;
  }
  std::vector<std::string> names(const std::vector<types::Sym>& syms) {
    std::vector<std::string> out;
    for (types::Sym s : syms) out.push_back(name(s));
    return out;
  }
  // The (from, kind) pairs under `to`, as "name/kind".
  std::multiset<std::string> under(const RelationMap& map, types::Sym to) {
    // A multiset ignores the order of the edges but still shows an edge that is recorded twice.
    std::multiset<std::string> out;
    for (const RelationEdge& e : map.get(to)) {
      EXPECT_EQ(e.to, to);
      out.insert(name(e.from) + "/" + std::to_string(e.kind));
    }
    return out;
  }
  const RelationMap& types_map() { return db.fetch<queries::package_type_relations>(package); }
  const RelationMap& members_map() { return db.fetch<queries::package_member_relations>(package); }
  // Looks at a stored result, so the query must have been fetched before. A missing one fails the
  // test and gives a default revision.
  quern::Revision changed_at(const auto& table, quern::Id id) {
    const auto* memo = table.peek(id);
    EXPECT_NE(memo, nullptr);
    return memo ? memo->revisions.changed_at : quern::Revision{};
  }
};

using Names = std::multiset<std::string>;

TEST(TypeRelations, AHeadingGivesItsParentAndInterfaceEdges) {
  RelationsDb t;
  const RelationEdges& edges = t.db.fetch<queries::unit_type_relations>(t.module("U2"));
  const types::Sym tb = t.sym("U2", "TB");
  RelationEdges from_tb;
  std::copy_if(edges.begin(), edges.end(), std::back_inserter(from_tb), [&](const RelationEdge& e) { return e.from == tb; });
  // Compared as a list, so the order counts too: first the parent class, then the interface, as in
  // the heading class(TA, IX).
  EXPECT_EQ(from_tb, (RelationEdges{{tb, t.sym("U1", "TA"), 0}, {tb, t.sym("U1", "IX"), 1}}));

  const RelationMap& map = t.types_map();
  struct Case {
    std::string_view unit, type;
    Names expected;
  };
  const Case cases[] = {
      {"U1", "TA", {"TB/0", "TC/0"}},
      {"U1", "IX", {"TB/1", "IY/0"}},  // an interface's parent interface is kind 0
      {"U1", "IY", {"TC/1"}},
      {"U2", "TC", {"TD/0", "TE.TInner/0"}},  // a nested class is walked
      {"U2", "TB", {"TE/0"}},              // the alias TAlias names nothing of its own
  };
  for (const Case& c : cases) EXPECT_EQ(t.under(map, t.sym(c.unit, c.type)), c.expected) << c.type;
}

// The levels below TA are TB and TC, then TD, TE and TE.TInner, then TF. The order between levels
// is fixed but the order within one is not, so each level is compared as a multiset.
TEST(TypeRelations, RelatedTypesBreadthFirstAndInterfacesWalkedThrough) {
  RelationsDb t;
  const RelationMap& map = t.types_map();
  std::vector<std::string> of_ta = t.names(related_types(t.db, map, t.sym("U1", "TA")));
  // Has to stop the test on failure, because the lines below use fixed positions up to 6.
  ASSERT_EQ(of_ta.size(), 7u) << ::testing::PrintToString(of_ta);
  EXPECT_EQ(of_ta[0], "TA");
  EXPECT_EQ(Names(of_ta.begin() + 1, of_ta.begin() + 3), (Names{"TB", "TC"}));
  EXPECT_EQ(Names(of_ta.begin() + 3, of_ta.begin() + 6), (Names{"TD", "TE", "TE.TInner"}));
  EXPECT_EQ(of_ta[6], "TF");

  // The answer leaves out IX and IY but includes what lies behind them: IX leads to TB and,
  // through IY, to TC, and from those two to the other four classes. A class as start, such as TA
  // above, is listed itself.
  std::vector<std::string> of_ix = t.names(related_types(t.db, map, t.sym("U1", "IX")));
  EXPECT_EQ(Names(of_ix.begin(), of_ix.end()), (Names{"TB", "TC", "TD", "TE", "TE.TInner", "TF"}));
  // Nothing below: only the type itself.
  EXPECT_EQ(t.names(related_types(t.db, map, t.sym("U2", "TF"))), std::vector<std::string>{"TF"});
}

TEST(TypeRelations, UnitsReachedOnlyThroughUsesAndEachOnce) {
  RelationsDb t;
  std::vector<types::UnitModule> modules = package_unit_modules(t.db, t.package);
  // A multiset would show a unit listed twice. As U1 and U2 use each other, the walk has to
  // remember the units it has visited in order to end.
  std::multiset<std::string> units;
  for (types::UnitModule m : modules) units.emplace(t.db.unit_name(t.db.UnitModule_data(m).unit));
  // U1 uses U2 in its implementation, U2 uses U1 in its interface: each once,
  // with System and SysInit that both use.
  EXPECT_EQ(units, (std::multiset<std::string>{"U1", "System", "SysInit", "U2"}));
  // Lonely derives from TA but no unit reaches it.
  for (const RelationEdge& e : t.types_map().get(t.sym("U1", "TA")))
    EXPECT_NE(t.name(e.from), "TLonely");
}

TEST(MemberRelations, OverridesAndImplementationsEachOnce) {
  RelationsDb t;
  const RelationMap& map = t.members_map();
  struct Case {
    std::string_view unit, member;
    Names expected;
  };
  // An override points to the nearest member it overrides and not to the root: TE.Foo stands under
  // TB.Foo and is absent under TA.Foo.
  const Case cases[] = {
      {"U1", "TA.Foo", {"TB.Foo/0"}},
      {"U2", "TB.Foo", {"TE.Foo/0"}},
      {"U2", "TE.Foo", {"TF.Foo/0"}},
      // TC's own Bar, recorded once although TC, TD and TInner all implement IX.
      {"U1", "IX.Bar", {"TB.Bar/1", "TC.Bar/1"}},
      {"U1", "IY.Baz", {"TC.Baz/1"}},
      {"U1", "TA.P", {"TB.P/0"}},  // a redeclared property
  };
  for (const Case& c : cases) EXPECT_EQ(t.under(map, t.sym(c.unit, c.member)), c.expected) << c.member;

  // TD and TInner inherit TC.Bar: each records the edge again in the unit's list.
  const RelationEdges& edges = t.db.fetch<queries::unit_member_relations>(t.module("U2"));
  const RelationEdge tc_bar{t.sym("U2", "TC.Bar"), t.sym("U1", "IX.Bar"), 1};
  // The edge recorded for TC itself makes the third. The package map holds it once, so the
  // duplicates are dropped when the lists are merged, not when they are collected.
  EXPECT_EQ(std::count(edges.begin(), edges.end(), tc_bar), 3);
}

TEST(MemberRelations, RelatedMembersSkipAbstractOnesButWalkThroughThem) {
  RelationsDb t;
  const RelationMap& map = t.members_map();
  // The walk goes from TA.Foo to TB.Foo, TE.Foo and TF.Foo. TE.Foo is abstract and left out, yet
  // TF.Foo is reachable only through it. Unlike related_types for a class, the starting member is
  // not listed.
  EXPECT_EQ(t.names(related_members(t.db, map, t.sym("U1", "TA.Foo"))), (std::vector<std::string>{"TB.Foo", "TF.Foo"}));
  EXPECT_EQ(t.names(related_members(t.db, map, t.sym("U1", "IX.Bar"))).size(), 2u);
  EXPECT_TRUE(related_members(t.db, map, t.sym("U2", "TF.Foo")).empty());
}

// When a package's relations last changed, after reading them.
struct Stamps {
  quern::Revision types, members;
};

TEST(Relations, ABodyEditLeavesThePackagesRelationsBackdated) {
  RelationsDb t;
  // Fetches both maps before reading their stamps. The fetch brings a stored result up to date
  // after an edit, so a stamp read without it could still be the old one.
  auto stamps = [&] {
    t.types_map();
    t.members_map();
    return Stamps{t.changed_at(t.db.tables().memo<queries::package_type_relations>(),
                               queries::package_type_relations::to_id(t.package)),
                  t.changed_at(t.db.tables().memo<queries::package_member_relations>(),
                               queries::package_member_relations::to_id(t.package))};
  };
  const Stamps before = stamps();
  // Taken after the first fetch, so the initial runs do not count. A rise of exactly one then
  // means that the edit to U2 made no other unit's list run again.
  const uint64_t unit_runs = t.db.executions(QueryKind::unit_type_relations);
  const uint64_t member_runs = t.db.executions(QueryKind::unit_member_relations);
  t.db.set<queries::SourceFile_text>(t.u2_file,
                                     std::string(kU2Head) + "  Foo; Foo; Foo;\n" + std::string(kU2Tail));
  const Stamps after_body = stamps();
  // U2's lists were computed again and came out equal.
  EXPECT_EQ(t.db.executions(QueryKind::unit_type_relations), unit_runs + 1);
  EXPECT_EQ(t.db.executions(QueryKind::unit_member_relations), member_runs + 1);
  // An unchanged stamp tells whatever reads the map that nothing new happened, although a list
  // beneath it was computed again.
  EXPECT_EQ(after_body.types.value, before.types.value);
  EXPECT_EQ(after_body.members.value, before.members.value);

  // A new subclass changes both.
  std::string head(kU2Head);
  // Replacing zero characters inserts the class before TAlias, still in the type section and after
  // TF, from which it derives. It adds one type edge, TG to TF, and one member edge, TG.Foo to
  // TF.Foo.
  head.replace(head.find("  TAlias = TB;\n"), 0, "  TG = class(TF)\n    procedure Foo; override;\n  end;\n");
  t.db.set<queries::SourceFile_text>(t.u2_file, head + std::string(kU2Tail));
  const Stamps after_class = stamps();
  EXPECT_GT(after_class.types.value, before.types.value);
  EXPECT_GT(after_class.members.value, before.members.value);
}

// Which member implements an interface member, and a generic ancestor.
TEST(Relations, ImplementingMembersByNameThenByParameters) {
  RelationsDb t;
  // Replaces all of U2, so TB and the other classes above no longer exist here. U1 stays as it is
  // and still uses U2.
  t.db.set<queries::SourceFile_text>(t.u2_file,
                                     "unit U2;\n"
                                     "interface\n"
                                     "uses U1;\n"
                                     "type\n"
                                     "  IPut = interface\n"
                                     "    procedure Put(A: Integer);\n"
                                     "    procedure Take(S: string);\n"
                                     "  end;\n"
                                     "  TPut = class(TObject, IPut)\n"
                                     "    procedure Put;\n"
                                     "    procedure Take(S: string); overload;\n"
                                     "    procedure Take(I: Integer); overload;\n"
                                     "  end;\n"
                                     "  TBox<T> = class\n"
                                     "  end;\n"
                                     "  TIntBox = class(TBox<Integer>)\n"
                                     "  end;\n"
                                     "implementation\n"
                                     "procedure TPut.Put; begin end;\n"
                                     "procedure TPut.Take(S: string); begin end;\n"
                                     "procedure TPut.Take(I: Integer); begin end;\n"
                                     "end.\n");
  // Has to be read after the text is replaced, since the symbols looked up through it exist only
  // in the new source.
  const types::SymTable& own = t.db.Unit_data(t.db.unit(t.resolve("U2"))).symbols;
  auto member = [&](std::string_view type, std::string_view name) {
    return t.db.Sym_data(own.get(type, 0)).ty.object_def(t.db).def.members(t.db).get(name, 0);
  };
  // The parameter count of the member an edge comes from.
  auto from_params = [&](types::Sym to) {
    // Holds one count for each edge, so a list with the single element 0 says both that there is
    // one implementing member and that it takes no parameters.
    std::vector<std::size_t> out;
    for (const RelationEdge& e : t.members_map().get(to))
      out.push_back(t.db.Sym_data(e.from).ty.proc_def_id(t.db).data(t.db).params.size());
    return out;
  };
  // Put is not overloaded: it implements IPut.Put although its parameters differ.
  EXPECT_EQ(from_params(member("IPut", "Put")), std::vector<std::size_t>{0});
  // Of the two overloads of Take, the one taking a string.
  const std::span<const RelationEdge> take = t.members_map().get(member("IPut", "Take"));
  // Guards the access to take[0] below.
  ASSERT_EQ(take.size(), 1u);
  const types::Sym param = t.db.Sym_data(take[0].from).ty.proc_def_id(t.db).data(t.db).params.at(0);
  EXPECT_EQ(param.name_text(t.db), "S");
  // The instance TBox<Integer> is recorded as the generic class it instantiates.
  EXPECT_EQ(t.under(t.types_map(), own.get("TBox", 1)), Names{"TIntBox/0"});
}

// Classes that name themselves or a descendant as ancestor.
TEST(Relations, ACycleInTheHeadingsEndsWithoutAHit) {
  // Three loops: TSelf names itself, TX and TY name each other with the help of a forward
  // declaration, and IZ names itself while TZ implements it. Following parents without remembering
  // the visited ones would never end.
  RelationsDb t;
  t.db.set<queries::SourceFile_text>(t.u2_file,
                                     "unit U2;\n"
                                     "interface\n"
                                     "uses U1;\n"
                                     "type\n"
                                     "  TSelf = class(TSelf)\n"
                                     "    procedure Foo; override;\n"
                                     "  end;\n"
                                     "  TY = class;\n"
                                     "  TX = class(TY)\n"
                                     "    procedure Foo; override;\n"
                                     "  end;\n"
                                     "  TY = class(TX)\n"
                                     "    procedure Foo; override;\n"
                                     "  end;\n"
                                     "  IZ = interface(IZ)\n"
                                     "    procedure Bar;\n"
                                     "  end;\n"
                                     "  TZ = class(TObject, IZ)\n"
                                     "    procedure Bar;\n"
                                     "  end;\n"
                                     "implementation\n"
                                     "end.\n");
  // Both maps are fetched before any walk, so collecting the edges must also come to an end on
  // these headings.
  const RelationMap& types_map = t.types_map();
  const RelationMap& members_map = t.members_map();
  for (std::string_view type : {"TSelf", "TX", "TY", "IZ"}) {
    // A walk that came back to a type it had already listed would repeat it, and the set would
    // then be smaller than the list.
    std::vector<std::string> related = t.names(related_types(t.db, types_map, t.sym("U2", type)));
    EXPECT_EQ(std::set<std::string>(related.begin(), related.end()).size(), related.size()) << type;
  }
  // The class that is its own ancestor overrides nothing; around the pair
  // each override is listed once and the start never.
  EXPECT_FALSE(t.sym("U2", "TSelf.Foo").overridden(t.db));
  for (std::string_view member : {"TSelf.Foo", "TX.Foo", "TY.Foo"}) {
    types::Sym foo = t.sym("U2", member);
    std::vector<types::Sym> related = related_members(t.db, members_map, foo);
    EXPECT_EQ(std::set<types::Sym>(related.begin(), related.end()).size(), related.size()) << member;
    EXPECT_EQ(std::count(related.begin(), related.end(), foo), 0) << member;
  }
}

TEST(RelationMap, EqualWhateverTheMergeOrder) {
  // The numbers are mere identities; no database stands behind these symbols.
  auto s = [](uint32_t v) { return types::Sym::from_value(v); };
  // Repeats the edge from 3 to 1 and lists the edges in another order than b, so equality needs
  // both sorting and the removal of duplicates.
  RelationMap a({{s(3), s(1), 0}, {s(2), s(1), 0}, {s(3), s(1), 0}, {s(4), s(2), 1}});
  RelationMap b({{s(4), s(2), 1}, {s(2), s(1), 0}, {s(3), s(1), 0}});
  EXPECT_EQ(a, b);
  // Counts the distinct ancestors, here 1 and 2, and not the three distinct edges.
  EXPECT_EQ(a.size(), 2u);
  EXPECT_EQ(a.get(s(1)).size(), 2u);
  // A symbol without edges gives an empty range, so callers need no check before they loop.
  EXPECT_TRUE(a.get(s(9)).empty());
  // Differs from a only in the kind of the edge from 4 to 2, so the kind takes part in equality.
  EXPECT_NE(a, RelationMap({{s(4), s(2), 0}, {s(2), s(1), 0}, {s(3), s(1), 0}}));
}

}  // namespace
}  // namespace db
