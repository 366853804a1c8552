/*
 * Tests how the database's parse and resolve queries run again after edits, and how unit names and
 * include files are found. The first half builds a small program in a scratch folder, analyses its
 * units once, changes an input such as a file's text, the client's text or the cursor, and
 * analyses again. Execution counts and parse log lines then show which halves of which units ran.
 * The second half sets up search, library and project folders with files of the same name in
 * several of them, so that the path found reveals the search order. Environment options, open
 * files and the project group are set before any unit is resolved.
 */
#include <gtest/gtest.h>

#include "db/database.h"
#include "db/ingredients.h"
#include "db/project_model.h"
#include "db/tests/db_fixture.h"
#include "sema/main_file.h"
#include "types/sym_table.h"
#include "types/unit.h"

namespace db {
namespace {

// U2 before and after the body of its routine Run.
constexpr std::string_view kRunHead =
    "unit U2;\ninterface\ntype TSize = Integer;\nprocedure Run;\nimplementation\nprocedure Run;\nbegin\n";
// Head, body and tail joined give the whole text of U2. As only the body varies, the interface's
// own text stays the same from one edit to the next.
constexpr std::string_view kRunTail = "end;\nend.\n";

// A program App using U2 and U3 (U3 uses U2), its units next to it.
struct UnitsDb {
  testing::ScratchDir dir{"db_parse_queries"};
  Database db;
  types::Project project;
  types::Package package;
  types::SourceFile u2_file;

  // The inputs go in first, then the files and the project; the package is fetched last, since it
  // is derived from the project.
  explicit UnitsDb(options::DelphiVersion version = options::DelphiVersion::Delphi12) {
    EnvOptionsData env;
    env.version = version;
    db.set_EnvOptions(env);
    db.set_OpenFiles({});
    types::SourceFile main = db.intern_SourceFile(
        dir.write("App.dpr", "program App;\nuses U2 in 'U2.pas', U3 in 'U3.pas';\nbegin end.\n").native());
    // Kept in a member so that tests can replace U2's text through its handle.
    u2_file =
        db.intern_SourceFile(dir.write("U2.pas", std::string(kRunHead) + "  Run;\n" + std::string(kRunTail)).native());
    dir.write("U3.pas", "unit U3;\ninterface\nuses U2;\nvar Twice: U2.TSize;\nimplementation\nend.\n");
    BuildConfiguration config{runestr::RuneStr("Debug"), {}, env.platform};
    project = db.new_Project(ProjectData{main, runestr::RuneStr("App"), {config}});
    db.set_ProjectGroup(ProjectGroupData{{project}});
    package = db.fetch<queries::Project_package>(project);
  }
  // A unit name means something only together with the package that asks for it, so both go into
  // the reference.
  types::UnitInfo resolve(std::string_view name) {
    return db.package_resolve_unit(db.intern_UnitRef({runestr::RuneStr(name), package}));
  }
  // Both halves of a unit.
  types::UnitModule analyse(std::string_view name) {
    // The steps build on each other: the name resolves to a unit info, that gives the interface
    // unit, and the module is fetched from the interface.
    return db.fetch<queries::unit_module>(db.unit(resolve(name)));
  }
  // The counter runs for the life of the database, so tests note it before an edit and compare
  // differences.
  uint64_t runs(QueryKind kind) const { return db.executions(kind); }
  void set_u2_body(std::string_view body) {
    // Sets the text input directly; the file on disk keeps its first content.
    db.set<queries::SourceFile_text>(u2_file, std::string(kRunHead) + std::string(body) + std::string(kRunTail));
  }
};

TEST(ParseQueries, AnalysesBothHalvesOfAUnit) {
  UnitsDb t;
  types::UnitModule module = t.analyse("U3");
  const UnitModuleData& data = t.db.UnitModule_data(module);
  types::Unit intf = t.db.unit(t.resolve("U3"));
  // The module names two units: `intf`, the interface, and `unit`, the finished one, which points
  // back to its interface. An interface has no interface of its own, hence the empty handle below.
  EXPECT_EQ(data.intf, intf);
  EXPECT_EQ(t.db.Unit_intf(data.unit), intf);
  EXPECT_EQ(t.db.Unit_intf(intf), types::Unit{});
  // Declared as Twice and looked up as twice: symbol names match in any letter case.
  EXPECT_NE(t.db.Unit_data(intf).symbols.find("twice", 0), nullptr);
  // U2 was reached through U3's uses, as a project unit.
  const types::UnitInfoData& u2 = t.db.UnitInfo_data(t.resolve("u2"));
  EXPECT_EQ(u2.file.file, t.u2_file);
  EXPECT_EQ(u2.package, t.package);
  // A plain analysis keeps no syntax tree.
  EXPECT_FALSE(t.db.fetch<queries::syntax_tree>(data.unit).tree.has_value());
}

// The units whose interface or implementation was parsed while `log` lived.
std::vector<std::string> parsed(testing::LogLines& log) {
  // Entries keep the order of the log, "U2" for an interface and "impl U2" for an implementation,
  // so tests can compare the order of the parses too.
  std::vector<std::string> out;
  for (const std::string& line : log.lines()) {
    for (std::string_view head : {": Parsing unit '", ": Parsing unit impl '"}) {
      // The opening quote is part of each pattern, so a line for an implementation can't match the
      // interface pattern as well. The name then runs from behind the pattern to the next quote.
      std::size_t at = line.find(head);
      if (at == std::string::npos) continue;
      at += head.size();
      out.push_back((head.find("impl") != std::string_view::npos ? "impl " : "") +
                    line.substr(at, line.find('\'', at) - at));
    }
  }
  return out;
}

// Follows one body edit through both units: U2 has to run again, while U3, which uses only its
// interface, must not.
TEST(ParseQueries, ABodyEditRerunsOnlyTheEditedUnitsHalves) {
  UnitsDb t;
  t.analyse("U3");
  t.analyse("U2");
  // Both units have been analysed once here, so the first runs are in the baseline and later
  // differences come from the edit.
  const uint64_t units = t.runs(QueryKind::unit), modules = t.runs(QueryKind::unit_module);
  const types::Unit u2 = t.db.unit(t.resolve("U2")), u3 = t.db.unit(t.resolve("U3"));
  t.set_u2_body("  Run; Run;\n");
  {
    // U3 reads U2's interface: checking it parses U2's interface again (its
    // text changed), which comes out equal, so U3 itself runs nothing.
    testing::LogLines log("tessit_db::parse");
    t.analyse("U3");
    EXPECT_EQ(parsed(log), std::vector<std::string>{"U2"});
  }
  // The interface ran again but keeps its handle, so whatever refers to the unit stays valid. The
  // one extra unit run is U2's; no module has run, because nobody has asked for U2's module yet.
  EXPECT_EQ(t.db.unit(t.resolve("U3")), u3);
  EXPECT_EQ(t.runs(QueryKind::unit), units + 1);
  EXPECT_EQ(t.runs(QueryKind::unit_module), modules);
  // Checking U3 already brought U2's interface up to date, so only the implementation half is left
  // to run.
  t.analyse("U2");
  EXPECT_EQ(t.db.unit(t.resolve("U2")), u2);
  EXPECT_EQ(t.runs(QueryKind::unit), units + 1);  // U2 reads its text again
  EXPECT_EQ(t.runs(QueryKind::unit_module), modules + 1);
  // U2's new implementation is no reason for U3 to run: both counts stay where they were.
  t.analyse("U3");
  EXPECT_EQ(t.runs(QueryKind::unit), units + 1);
  EXPECT_EQ(t.runs(QueryKind::unit_module), modules + 1);
}

// A text that passes from the disk to the client unchanged, the program's
// or a unit's, makes the units analysed again only where they read it.
TEST(ParseQueries, ATextTheClientOpensUnchangedRerunsNothingElse) {
  // The counts cover both units together. For U2.pas they are 1 and 1, not 2 and 2: U2 runs both
  // halves, its interface comes out equal, and U3 is left alone. The program's own text is read by
  // neither unit, hence the zeros.
  struct Case {
    const char* file;
    uint64_t units, modules;  // run again
  } cases[] = {{"App.dpr", 0, 0}, {"U2.pas", 1, 1}, {"U3.pas", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A new database for each case, so that a text opened for one file can't affect the counts of
    // the next.
    UnitsDb t;
    t.db.refresh_disk();
    t.analyse("U3");
    t.analyse("U2");
    const uint64_t units = t.runs(QueryKind::unit), modules = t.runs(QueryKind::unit_module);
    const types::SourceFile file = t.db.intern_SourceFile((t.dir.root / c.file).native());
    // Hands the client a copy of the very bytes the database already holds, so the origin of the
    // text changes but not its content.
    t.db.set_SourceFile_client_text(file, std::string(t.db.SourceFile_text(file)));
    t.analyse("U3");
    t.analyse("U2");
    EXPECT_EQ(t.runs(QueryKind::unit), units + c.units);
    EXPECT_EQ(t.runs(QueryKind::unit_module), modules + c.modules);
  }
}

// When U2's saved interface state last changed.
quern::Revision parse_state_changed_at(UnitsDb& t, types::Unit unit) {
  // Looks at the stored memo without asking for the query's value. A missing memo fails the test
  // and yields a default revision instead of dereferencing null.
  const auto* memo = t.db.tables().memo<queries::parse_state>().peek(queries::parse_state::to_id(unit));
  EXPECT_NE(memo, nullptr);
  return memo ? memo->revisions.changed_at : quern::Revision{};
}

// A body edit of the same length leaves the interface's saved state equal:
// the new value keeps the old revision. (The state's source map holds the
// file's length, so an edit that changes the length gives a new state.)
TEST(ParseQueries, ABodyEditBackdatesTheInterfaceState) {
  UnitsDb t;
  t.analyse("U3");
  t.analyse("U2");
  const types::Unit u2 = t.db.unit(t.resolve("U2"));
  const quern::Revision saved = parse_state_changed_at(t, u2);
  const uint64_t units = t.runs(QueryKind::unit);
  // "Ran" has as many letters as the "Run" it replaces, so the file's length and the source map
  // built from it stay the same.
  t.set_u2_body("  Ran;\n");
  t.analyse("U2");
  EXPECT_EQ(t.runs(QueryKind::unit), units + 1);  // the interface ran again
  // The query ran again, yet its result counts as unchanged: the memo keeps the revision from
  // before the edit.
  EXPECT_EQ(parse_state_changed_at(t, u2).value, saved.value);
  // The counterpart: TMore changes what the interface declares, so the state differs and the
  // revision has to move forward.
  t.db.set<queries::SourceFile_text>(
      t.u2_file, "unit U2;\ninterface\ntype TSize = Integer; TMore = Byte;\nprocedure Run;\nimplementation\n"
                 "procedure Run;\nbegin\nend;\nend.\n");
  t.analyse("U2");
  EXPECT_GT(parse_state_changed_at(t, u2).value, saved.value);
}

// U3 declares Twice with U2's type TSize, so changing TSize must reach U3's interface although
// U3's own text is untouched.
TEST(ParseQueries, AnInterfaceEditRerunsTheUnitsUsingIt) {
  UnitsDb t;
  t.analyse("U3");
  t.analyse("U2");
  // Resolves the unit afresh at each call, so the same lambda gives the type before and after the
  // edit. A missing symbol gives an empty type, which the ASSERT below catches.
  auto twice_ty = [&] {
    const types::Sym* twice = t.db.Unit_data(t.db.unit(t.resolve("U3"))).symbols.find("Twice", 0);
    return twice ? t.db.Sym_data(*twice).ty : types::Ty{};
  };
  auto size_ty = [&] {
    const types::Sym* size = t.db.Unit_data(t.db.unit(t.resolve("U2"))).symbols.find("TSize", 0);
    return size ? t.db.Sym_data(*size).ty : types::Ty{};
  };
  const types::Ty before = twice_ty();
  ASSERT_TRUE(before);
  // Twice and TSize share one type before the edit. The same comparison at the end shows that U3
  // has followed U2 and not merely changed.
  EXPECT_EQ(before, size_ty());
  const uint64_t modules = t.runs(QueryKind::unit_module);
  t.db.set<queries::SourceFile_text>(t.u2_file, "unit U2;\ninterface\ntype TSize = string;\nprocedure Run;\n"
                                                "implementation\nprocedure Run;\nbegin\nend;\nend.\n");
  {
    // U3's interface reads TSize again; its implementation, whose saved
    // state comes out equal, does not run.
    testing::LogLines log("tessit_db::parse");
    t.analyse("U3");
    // U2 comes first because checking U3 has to settle the interface it uses. There is no "impl
    // U3" entry, and none for U2, whose module isn't asked for here.
    EXPECT_EQ(parsed(log), (std::vector<std::string>{"U2", "U3"}));
  }
  EXPECT_EQ(t.runs(QueryKind::unit_module), modules);
  const types::Ty after = twice_ty();
  EXPECT_NE(after, before);
  EXPECT_EQ(after, size_ty());
}

// Guards against growth: repeated edits must reuse the rows of units, symbols, types, modules and
// unit infos instead of adding new ones.
TEST(ParseQueries, ManyBodyEditsKeepTheTablesFlat) {
  UnitsDb t;
  t.analyse("U3");
  t.analyse("U2");
  auto sizes = [&] {
    return std::vector<std::size_t>{t.db.tables().Unit.size(), t.db.tables().Sym.size(), t.db.tables().Ty.size(),
                                    t.db.tables().UnitModule.size(), t.db.tables().UnitInfo.size()};
  };
  // One edit is made before the baseline, so rows that a first reparse may add don't count as
  // growth.
  t.set_u2_body("  Run;\n  Run;\n");
  t.analyse("U2");
  const std::vector<std::size_t> before = sizes();
  for (int i = 0; i < 1000; ++i) {
    // The indent runs from 1 to 7 spaces and starts over: i = 0 gives 1, i = 6 gives 7, i = 7
    // gives 1 again. Neighbouring texts thus differ in length, and each round is a real edit.
    t.set_u2_body(std::string(std::size_t(i % 7) + 1, ' ') + "Run;\n");
    t.analyse("U2");
    t.analyse("U3");
  }
  EXPECT_EQ(sizes(), before);
}

// The cursor request ends an analysis by throwing its result, and it does so in the half whose
// text holds the position.
TEST(ParseQueries, TheCursorStopsTheHalfItLiesIn) {
  UnitsDb t;
  t.analyse("U3");
  t.analyse("U2");
  const types::UnitInfo u2 = t.resolve("U2");
  const std::string& text = t.db.SourceFile_text(t.u2_file);
  // "Run;" also stands in both procedure headings, so the search includes the "end;" behind it to
  // hit the call in the body. One is added to each offset below to put the cursor inside the name.
  const uint32_t in_body = uint32_t(text.find("Run;\nend;"));
  const uint32_t in_heading = uint32_t(text.find("U2;"));
  const uint64_t modules = t.runs(QueryKind::unit_module);
  testing::LogLines log("tessit_db::parse");

  t.db.set_kibitz(Kibitz{u2, {t.u2_file, in_body + 1}, KibitzMode::Definition});
  types::Unit intf = t.db.unit(u2);  // the cursor lies beyond the interface
  EXPECT_THROW(t.db.fetch<queries::unit_module>(intf), sema::KibitzResult);
  EXPECT_THROW(t.db.fetch<queries::unit_module>(intf), sema::KibitzResult);  // stored nothing: runs again
  EXPECT_EQ(t.runs(QueryKind::unit_module), modules + 2);
  // The interface was parsed once and kept, while the implementation was parsed at each of the two
  // fetches, as a run that throws leaves no result to reuse.
  EXPECT_EQ(parsed(log), (std::vector<std::string>{"U2", "impl U2", "impl U2"}));

  // Now the cursor lies in the unit's heading, so asking for the interface alone is enough to
  // throw.
  t.db.set_kibitz(Kibitz{u2, {t.u2_file, in_heading + 1}, KibitzMode::Definition});
  EXPECT_THROW(t.db.unit(u2), sema::KibitzResult);

  t.db.set_kibitz(std::nullopt);
  // A second collector, as `log` is still alive and already holds the lines from the cursor runs.
  testing::LogLines cleared("tessit_db::parse");
  t.analyse("U3");
  t.analyse("U2");
  // With the cursor gone, U2 parses both halves again. U3 doesn't appear: U2's interface comes out
  // as it was when U3 last read it.
  EXPECT_EQ(parsed(cleared), (std::vector<std::string>{"U2", "impl U2"}));
}

// With no source to parse, the database supplies System itself, and the number of its special
// types depends on the version: 7 for Delphi 2006, 8 for 2007, 9 for 2010.
TEST(ParseQueries, SystemWithoutSourceHasTheSpecialTypesOfItsVersion) {
  struct Case {
    options::DelphiVersion version;
    std::size_t count;
  };
  const Case cases[] = {{options::DelphiVersion::Delphi2006, 7},
                        {options::DelphiVersion::Delphi2007, 8},
                        {options::DelphiVersion::Delphi2010, 9}};
  for (const Case& c : cases) {
    UnitsDb t(c.version);
    types::UnitInfo system = t.resolve("System");
    // Checks the premise first: neither the scratch folder nor the empty library path offers a
    // System.pas.
    ASSERT_EQ(t.db.UnitInfo_data(system).file.kind, types::UnitFileKind::NoSource);
    types::Unit u = t.db.unit(system);
    const types::SpecialTypes& special = t.db.Unit_special_types(u);
    std::size_t present = 0;
    // The slots are there in each version; one without a type holds an empty handle, so the filled
    // ones are counted.
    for (types::Ty ty : special) present += ty ? 1 : 0;
    EXPECT_EQ(present, c.count) << options::DelphiVersion::name(c.version);
    EXPECT_NE(t.db.Unit_data(u).symbols.find("TObject", 0), nullptr);
    // No parse: the module is the unit itself.
    EXPECT_EQ(t.db.UnitModule_data(t.db.fetch<queries::unit_module>(u)).unit, u);
  }
}

// A unit whose interface declares types under $IF expressions that name
// System's constants, a used unit's constant and its own, with the unit it
// uses beside the program.
constexpr std::string_view kConditionalUnit =
    "unit Feature;\ninterface\nuses Consts;\nconst Local = 3;\n"
    "{$IF CompilerVersion >= 24} type TNew = class end; {$ELSE} type TOld = class end; {$IFEND}\n"
    "{$IF SizeOf(Pointer) = 8} type TWide = record end; {$ELSE} type TNarrow = record end; {$IFEND}\n"
    "{$IF True} type TAlways = record end; {$IFEND}\n"
    "{$IF MyConst > 2} type TUsedConst = record end; {$IFEND}\n"
    "{$IF Local > 2} type TLocalConst = record end; {$IFEND}\n"
    "implementation\nend.\n";

// A plain parse takes the branches the compiler takes: the names of an $IF
// expression are looked up in the used units and System too.
TEST(ParseQueries, IfExpressionsSeeSystemAndTheUsedUnits) {
  struct Case {
    options::DelphiVersion version;
    options::Platform platform;
    std::vector<std::string_view> declared;
    std::vector<std::string_view> absent;
  };
  // Each pair of branches flips between the rows. Delphi 12 has a CompilerVersion above 24 and
  // Delphi 2007 one below it, which picks TNew or TOld; a pointer takes 8 bytes on Win64 and 4 on
  // Win32, which picks TWide or TNarrow. MyConst is 5 and Local is 3, both above 2, so the types
  // under them are declared in both rows, as is TAlways.
  const Case cases[] = {
      {options::DelphiVersion::Delphi12, options::Platform::Win64,
       {"TNew", "TWide", "TAlways", "TUsedConst", "TLocalConst"}, {"TOld", "TNarrow"}},
      {options::DelphiVersion::Delphi2007, options::Platform::Win32,
       {"TOld", "TNarrow", "TAlways", "TUsedConst", "TLocalConst"}, {"TNew", "TWide"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(options::DelphiVersion::name(c.version));
    testing::ScratchDir dir{"db_parse_conditions"};
    Database db;
    EnvOptionsData env;
    env.version = c.version;
    // The platform is set here and again in the build configuration below, so the two can't
    // disagree about the pointer size.
    env.platform = c.platform;
    db.set_EnvOptions(env);
    db.set_OpenFiles({});
    dir.write("Feature.pas", kConditionalUnit);
    dir.write("Consts.pas", "unit Consts;\ninterface\nconst MyConst = 5;\nimplementation\nend.\n");
    types::SourceFile main = db.intern_SourceFile(dir.write("App.dpr", "program App;\nuses Feature;\nbegin end.\n").native());
    BuildConfiguration config{runestr::RuneStr("Debug"), {}, c.platform};
    types::Project project = db.new_Project(ProjectData{main, runestr::RuneStr("App"), {config}});
    db.set_ProjectGroup(ProjectGroupData{{project}});
    types::Package package = db.fetch<queries::Project_package>(project);
    types::Unit feature = db.unit(db.package_resolve_unit(db.intern_UnitRef({runestr::RuneStr("Feature"), package})));
    const types::UnitData& data = db.Unit_data(feature);
    for (std::string_view name : c.declared) EXPECT_NE(data.symbols.find(name, 0), nullptr) << name;
    // Finding the expected types isn't enough: a parse that took both branches would pass the
    // check above, so the types of the other branch must be missing.
    for (std::string_view name : c.absent) EXPECT_EQ(data.symbols.find(name, 0), nullptr) << name;
  }
}

// A package whose options search `search` (project) and `library` folders.
struct ResolveDb {
  // The program lies in app, so a search path of "..\src" leads to src beside it, while lib is the
  // library path from the environment options.
  testing::ScratchDir dir{"db_resolve"};
  Database db;
  types::Package package;
  types::SourceFile main;

  // `properties` become those of the only build configuration. `dpr_uses` is pasted between the
  // program heading and begin, so it has to be a complete uses clause with its semicolon, or
  // empty.
  ResolveDb(std::vector<std::pair<std::string, std::string>> properties, std::string dpr_uses = "") {
    EnvOptionsData env;
    env.library_paths.search_path = {(dir.root / "lib").string()};
    db.set_EnvOptions(env);
    db.set_OpenFiles({});
    dir.write("lib/System.SysUtils.pas", "unit System.SysUtils; interface implementation end.");
    dir.write("lib/System.pas", "unit System; interface implementation end.");
    dir.write("lib/Winapi.Windows.pas", "unit Winapi.Windows; interface implementation end.");
    // Foo exists in both lib and src, so the path found tells which folder was searched first.
    dir.write("lib/Foo.pas", "unit Foo; interface implementation end.");
    dir.write("src/Foo.pas", "unit Foo; interface implementation end.");
    // One copy lies in a subfolder of the project's folder, one directly in the library folder: a
    // bare defs.inc must find the second, since subfolders aren't searched.
    dir.write("app/inc/defs.inc", "");
    dir.write("lib/defs.inc", "");
    main = db.intern_SourceFile(dir.write("app/App.dpr", "program App;" + dpr_uses + " begin end.").native());
    BuildConfiguration config{runestr::RuneStr("Debug"), {}, env.platform};
    for (auto& [k, v] : properties) config.properties.set(k, v);
    types::Project project = db.new_Project(ProjectData{main, runestr::RuneStr("App"), {config}});
    db.set_ProjectGroup(ProjectGroupData{{project}});
    package = db.fetch<queries::Project_package>(project);
  }
  const types::UnitInfoData& resolve(std::string_view name) {
    return db.UnitInfo_data(db.package_resolve_unit(db.intern_UnitRef({runestr::RuneStr(name), package})));
  }
  // Reads the file handle of the unit info, so pass a unit that was found with source.
  std::string path_of(const types::UnitInfoData& info) { return db.SourceFile_data(info.file.file).str(); }
};

TEST(Resolve, ScopesAliasesAndSearchOrder) {
  ResolveDb t({{"DCC_Namespace", "Winapi;System"},
               {"DCC_UnitAlias", "WinTypes=Winapi.Windows"},
               {"DCC_UnitSearchPath", "..\\src"}});
  // No SysUtils.pas exists and the Winapi scope has none either, so the second scope finds it: the
  // unit is stored under its full name, System.SysUtils.
  const types::UnitInfoData& sysutils = t.resolve("SysUtils");
  EXPECT_EQ(sysutils.name.str(), "System.SysUtils");
  EXPECT_EQ(t.path_of(sysutils), (t.dir.root / "lib/System.SysUtils.pas").string());
  // A unit found on the library path belongs to the global package, not to the one that asked for
  // it.
  EXPECT_EQ(t.db.Package_data(sysutils.package).name.str(), "__GLOBAL");
  EXPECT_EQ(t.resolve("WinTypes").name.str(), "Winapi.Windows");
  // The unit search path comes before the library path, and keeps the package.
  const types::UnitInfoData& foo = t.resolve("Foo");
  EXPECT_EQ(t.path_of(foo), (t.dir.root / "src/Foo.pas").string());
  EXPECT_EQ(foo.package, t.package);
  // A failed lookup still gives a unit info. It carries the name as asked for, the asking package
  // and the kind NoSource, so callers test the kind.
  const types::UnitInfoData& missing = t.resolve("Nowhere");
  EXPECT_EQ(missing.file.kind, types::UnitFileKind::NoSource);
  EXPECT_EQ(missing.name.str(), "Nowhere");
  EXPECT_EQ(missing.package, t.package);
}

// An entry of a uses clause: the name as written, then with each unit scope
// in order; the using unit's own namespace never.
TEST(Resolve, AUsesEntryIsTheNameThenTheScopesNeverTheOwnNamespace) {
  ResolveDb t(std::vector<std::pair<std::string, std::string>>{{"DCC_Namespace", "Winapi;System"},
                                                               {"DCC_UnitSearchPath", "..\\src"}});
  // Classes exists in both scopes, so the order "Winapi;System" decides. Types exists only as
  // System.Types and Shop.Kit.Types, so it shows whether a scope or the using unit's namespace
  // supplies it.
  for (const char* name : {"System.Types", "System.Classes", "System.Net.Socket", "Winapi.Classes"})
    t.dir.write(std::string("lib/") + name + ".pas", std::string("unit ") + name + "; interface implementation end.");
  for (const char* name : {"Shop.Kit.Base", "Shop.Kit.Types", "Shop.Kit.Orders", "Shop.Kit.JsonDataObjects",
                           "JsonDataObjects", "Vendor.Util", "Shop.Kit.Vendor.Util", "Shop.Kit.Extra.Tools", "Plain"})
    t.dir.write(std::string("src/") + name + ".pas", std::string("unit ") + name + "; interface implementation end.");
  struct Case {
    const char* name;
    const char* user;
    const char* entry;
    const char* expected;  // the unit found, or none with source
  };
  // Take Orders used by Shop.Kit.Base: Orders, Winapi.Orders and System.Orders don't exist.
  // Shop.Kit.Orders does, but the namespace of the using unit is not tried, so nothing with source
  // is found.
  const Case cases[] = {
      {"the name itself before the own namespace", "Shop.Kit.Base", "JsonDataObjects", "JsonDataObjects"},
      {"a unit scope", "Shop.Kit.Base", "Classes", "Winapi.Classes"},
      {"a unit scope before the own namespace", "Shop.Kit.Base", "Types", "System.Types"},
      {"not the own namespace when nothing else finds it", "Shop.Kit.Base", "Orders", nullptr},
      {"a dotted name itself before the own namespace", "Shop.Kit.Base", "Vendor.Util", "Vendor.Util"},
      {"a dotted name with a unit scope", "Shop.Kit.Base", "Net.Socket", "System.Net.Socket"},
      {"not a dotted name in the own namespace", "Shop.Kit.Base", "Extra.Tools", nullptr},
      {"a name written in full", "Plain", "Shop.Kit.Types", "Shop.Kit.Types"},
      {"no own namespace without a dot", "Plain", "Orders", nullptr},
      {"not the unit itself through its namespace", "Shop.Kit.Base", "Base", nullptr},
      {"nothing", "Shop.Kit.Base", "Nowhere", nullptr},
  };
  for (const Case& c : cases) {
    types::UnitInfo user = t.db.package_resolve_unit(t.db.intern_UnitRef({runestr::RuneStr(c.user), t.package}));
    // The using unit must itself be found with source; otherwise a row that expects nothing could
    // pass for the wrong reason.
    ASSERT_EQ(t.db.UnitInfo_data(user).file.kind, types::UnitFileKind::Source) << c.user;
    const types::UnitInfoData& found = t.db.UnitInfo_data(sema::main_file::resolve_used_unit(t.db, user, c.entry));
    if (c.expected) {
      EXPECT_EQ(found.name.str(), c.expected) << c.name;
      EXPECT_EQ(found.file.kind, types::UnitFileKind::Source) << c.name;
    } else {
      // Not found means a unit info without source, not an empty handle; its name is printed to
      // show what was found instead.
      EXPECT_EQ(found.file.kind, types::UnitFileKind::NoSource) << c.name << ": " << found.name.str();
    }
  }
}

TEST(Resolve, ProjectUnitsWinButNotForSystem) {
  // No search path is set, so src/Foo.pas can be reached only through the in-clause, while
  // lib/Foo.pas stands ready on the library path.
  ResolveDb t({}, "\nuses Foo in '..\\src\\Foo.pas', System in 'MySystem.pas';\n");
  // The file exists before the first lookup, so System resolving to lib below is a choice and not
  // the result of a missing file.
  t.dir.write("app/MySystem.pas", "unit System; interface implementation end.");
  EXPECT_EQ(t.path_of(t.resolve("foo")), (t.dir.root / "src/Foo.pas").string());
  EXPECT_EQ(t.path_of(t.resolve("System")), (t.dir.root / "lib/System.pas").string());
}

TEST(Resolve, UnresolvedUnitLogsTheDebugLine) {
  ResolveDb t({});
  // Created after the setup, so it collects only what the lookup below logs. The test reads the
  // last DEBUG line, which leaves room for others before it.
  testing::LogLines log("tessit_db::resolve");
  t.resolve("Nowhere");
  EXPECT_EQ(log.at("DEBUG").back(), "DEBUG tessit_db::resolve: [Error] Cannot resolve unit 'Nowhere' in 'App'");
}

// The main source's folder is searched first, as the compiler searches the
// project's folder: a unit beside the program is found without an in-clause,
// and so are the units it uses in turn, all in the program's package.
TEST(Resolve, UnitsBesideTheMainSourceComeFirst) {
  ResolveDb t(std::vector<std::pair<std::string, std::string>>{{"DCC_UnitSearchPath", "..\\src"}});
  t.dir.write("app/Helper.pas", "unit Helper; interface uses Deeper; implementation end.");
  t.dir.write("app/Deeper.pas", "unit Deeper; interface implementation end.");
  // The third Foo.pas: app, src and lib now each have one, and only the order of the folders
  // decides between them.
  t.dir.write("app/Foo.pas", "unit Foo; interface implementation end.");
  struct Case {
    std::string_view name;
    std::string_view file;
  };
  const Case cases[] = {
      {"Helper", "app/Helper.pas"},  // on no search path
      {"Deeper", "app/Deeper.pas"},  // used by Helper
      {"Foo", "app/Foo.pas"},        // beside the program, and on the search path and the library path
  };
  for (const Case& c : cases) {
    const types::UnitInfoData& info = t.resolve(c.name);
    // Checked first, because path_of below needs a file handle.
    ASSERT_EQ(info.file.kind, types::UnitFileKind::Source) << c.name;
    EXPECT_EQ(t.path_of(info), (t.dir.root / c.file).string()) << c.name;
    EXPECT_EQ(info.package, t.package) << c.name;
  }
  // Looks at the folder list itself as well: the program's folder must stand at its front, before
  // the configured search path.
  const SearchPaths& dirs = t.db.fetch<queries::package_unit_search_paths>(t.package);
  ASSERT_FALSE(dirs.dirs.empty());
  EXPECT_EQ(t.db.DirPath_data(dirs.dirs.front().first).str(), (t.dir.root / "app").string());
  EXPECT_FALSE(dirs.dirs.front().second);

  // Helper's own uses reach Deeper through the same package.
  types::Unit helper = t.db.unit(t.db.package_resolve_unit(t.db.intern_UnitRef({runestr::RuneStr("Helper"), t.package})));
  // Other used units may be in the list, so only Deeper with source is collected. Comparing with a
  // list of one also fails if it turns up twice.
  std::vector<std::string> used;
  for (types::UnitInfo info : t.db.Unit_data(helper).used_units) {
    const types::UnitInfoData& data = t.db.UnitInfo_data(info);
    if (data.name.view() == "Deeper" && data.file.kind == types::UnitFileKind::Source) used.push_back(t.path_of(data));
  }
  EXPECT_EQ(used, std::vector<std::string>{(t.dir.root / "app/Deeper.pas").string()});
}

// An include file is looked for beside the file that includes it, then in
// the project's folder, then along the search path and the library paths;
// the first that exists wins, its name matched in any letter case.
TEST(Resolve, IncludeFilesBesideTheIncluderThenTheProjectFolderThenThePaths) {
  ResolveDb t(std::vector<std::pair<std::string, std::string>>{{"DCC_UnitSearchPath", "..\\src"}});
  // The includer lies in app/Source, one level below the project's folder, so that "beside the
  // includer" and "the project's folder" are different places.
  const types::SourceFile includer = t.db.intern_SourceFile(
      t.dir.write("app/Source/Unit1.pas", "unit Unit1; interface implementation end.").native());
  // Most names exist in two of the searched places, so the expected path shows which came first.
  // Those with a single copy test that the search goes on after a miss.
  for (const char* path : {"app/Source/inc/beside.inc", "app/inc/beside.inc", "app/common/both.inc", "common/both.inc",
                           "common/Project.inc", "app/folder.inc", "src/folder.inc", "src/sp/paths.inc",
                           "lib/sp/paths.inc", "lib/sp/library.inc"})
    t.dir.write(path, "");
  // The same unit serves all the cases and leads to the project's folder and search paths; the
  // including file is passed separately.
  types::Unit unit = t.db.unit(t.db.fetch<queries::package_main_source>(t.package));
  struct Case {
    const char* what;
    std::string_view written;
    types::SourceFile from;
    const char* expected;  // relative to the scratch folder, or none
  };
  // Take "..\common\both.inc" written in app/Source: beside the includer it means
  // app/common/both.inc, from the project's folder app it means common/both.inc. Both exist and
  // the first wins. Project.inc is missing from app/common, so the same steps end at
  // common/Project.inc.
  const Case cases[] = {
      {"beside the includer", "inc\\beside.inc", includer, "app/Source/inc/beside.inc"},
      {"beside the includer before the project's folder", "..\\common\\both.inc", includer, "app/common/both.inc"},
      {"the project's folder when not beside", "..\\common\\Project.inc", includer, "common/Project.inc"},
      {"in any letter case", "..\\COMMON\\project.INC", includer, "common/Project.inc"},
      {"the project's folder before the search path", "folder.inc", includer, "app/folder.inc"},
      {"the search path before the library path", "sp\\paths.inc", includer, "src/sp/paths.inc"},
      {"the library path last", "sp\\library.inc", includer, "lib/sp/library.inc"},
      {"the main file's folder is beside it", "inc\\beside.inc", t.main, "app/inc/beside.inc"},
      {"a bare name through the library path", "defs.inc", t.main, "lib/defs.inc"},
      {"nowhere", "..\\lib\\nothere.inc", includer, nullptr},
  };
  for (const Case& c : cases) {
    std::optional<types::SourceFile> file = t.db.resolve_path_in_dir(unit, c.written, c.from);
    if (!c.expected) {
      // The message dereferences the result, which is fine because it is built only when the check
      // fails, and then a file is present.
      EXPECT_FALSE(file) << c.what << ": " << t.db.SourceFile_data(*file).str();
      continue;
    }
    ASSERT_TRUE(file) << c.what;
    // The path carries the letters of the file on disk, not those of the directive:
    // "..\COMMON\project.INC" gives common/Project.inc.
    EXPECT_EQ(t.db.SourceFile_data(*file).str(), (t.dir.root / c.expected).string()) << c.what;
  }
  // An absolute path is taken as written.
  const std::string absolute = (t.dir.root / "common/Project.inc").string();
  std::optional<types::SourceFile> file = t.db.resolve_path_in_dir(unit, absolute, includer);
  ASSERT_TRUE(file);
  EXPECT_EQ(t.db.SourceFile_data(*file).str(), absolute);
}

}  // namespace
}  // namespace db
