// What a unit's interface names, read with its own conditional compilation,
// and which of those entries close a circular unit reference.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "db/database.h"
#include "db/ingredients.h"
#include "db/interface_uses.h"
#include "db/tests/corpus_mutation.h"
#include "db/tests/db_fixture.h"
#include "quern/testing.h"
#include "types/unit.h"

namespace db {
namespace {

using Texts = std::vector<std::pair<std::string, std::string>>;

// A program App using every unit given (name, text), the units beside it.
struct CycleDb {
  testing::ScratchDir dir{"db_unit_cycles"};
  Database db;
  types::Package package;

  // `beside`: units written beside the program that it does not name.
  explicit CycleDb(const Texts& units, const Texts& beside = {}) {
    EnvOptionsData env;
    db.set_EnvOptions(env);
    db.set_OpenFiles({});
    for (const auto& [name, text] : beside) dir.write(name + ".pas", text);
    std::string uses;
    for (const auto& [name, text] : units) {
      dir.write(name + ".pas", text);
      uses += (uses.empty() ? "" : ", ") + name + " in '" + name + ".pas'";
    }
    types::SourceFile main =
        db.intern_SourceFile(dir.write("App.dpr", "program App;\nuses " + uses + ";\nbegin end.\n").native());
    BuildConfiguration config{runestr::RuneStr("Debug"), {}, env.platform};
    types::Project project = db.new_Project(ProjectData{main, runestr::RuneStr("App"), {config}});
    db.set_ProjectGroup(ProjectGroupData{{project}});
    package = db.fetch<queries::Project_package>(project);
  }
  types::UnitInfo resolve(std::string_view name) {
    return db.package_resolve_unit(db.intern_UnitRef({runestr::RuneStr(name), package}));
  }
  std::vector<std::string> names(const UnitUses& uses) {
    std::vector<std::string> out;
    for (types::UnitInfo u : uses) out.push_back(db.UnitInfo_data(u).name.str());
    return out;
  }
  std::vector<std::string> interface_uses(std::string_view unit) {
    return names(db.fetch<queries::unit_interface_uses>(resolve(unit)));
  }
  std::vector<std::string> breaks(std::string_view unit) {
    return names(db.fetch<queries::unit_cycle_breaks>(resolve(unit)));
  }
};

// A unit whose interface uses `intf` and whose implementation uses `impl`.
std::string unit_text(std::string_view name, std::string_view intf, std::string_view impl = "") {
  std::string out = "unit " + std::string(name) + ";\ninterface\n";
  if (!intf.empty()) out += "uses " + std::string(intf) + ";\n";
  out += "implementation\n";
  if (!impl.empty()) out += "uses " + std::string(impl) + ";\n";
  return out + "end.\n";
}

// The units an interface names that may name it again: those the
// conditions take, and those of every branch.
TEST(UnitCycles, WhatAnInterfaceNames) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> taken, every_branch;
  };
  const Case cases[] = {
      {"the entries in order", unit_text("A", "C, B"), {"C", "B"}, {"C", "B"}},
      {"not the implicit units without source, nor a unit not found", unit_text("A", "System, SysInit, Nowhere, B"),
       {"B"}, {"B"}},
      {"each once", unit_text("A", "B, C, B"), {"B", "C"}, {"B", "C"}},
      {"the branch that is on", unit_text("A", "{$IFDEF NEVER} B, {$ELSE} C, {$ENDIF} D"), {"C", "D"}, {"B", "C", "D"}},
      {"not the implementation's", unit_text("A", "B", "C"), {"B"}, {"B"}},
      {"not itself", unit_text("A", "A, B"), {"B"}, {"B"}},
      {"a symbol defined above the clause",
       "unit A;\ninterface\n{$DEFINE WITH_B}\nuses {$IFDEF WITH_B} B {$ELSE} C {$ENDIF};\nimplementation\nend.\n", {"B"},
       {"B", "C"}},
      {"a clause the text alone does not give", "unit A;\ninterface\nuses {$IFDEF NEVER} B; {$ELSE} C; {$ENDIF}\nimplementation\nend.\n",
       {"C"}, {"C"}},
  };
  for (const Case& c : cases) {
    CycleDb t({{"A", c.text}, {"B", unit_text("B", "")}, {"C", unit_text("C", "")}, {"D", unit_text("D", "")}});
    EXPECT_EQ(t.interface_uses("A"), c.taken) << c.name;
    EXPECT_EQ(t.names(t.db.fetch<queries::unit_interface_names>(t.resolve("A"))), c.every_branch) << c.name;
  }
  // A program is used by no unit; System's interface is named by every unit's.
  CycleDb t({{"System", unit_text("System", "B")}, {"B", unit_text("B", "")}, {"C", unit_text("C", "")}});
  const PackageUnits& units = t.db.fetch<queries::package_units>(t.package);
  ASSERT_NE(units.units.find("System"), units.units.end());
  EXPECT_TRUE(t.db.fetch<queries::unit_interface_uses>(units.units.find("System")->second).empty());
  EXPECT_EQ(t.interface_uses("C"), std::vector<std::string>{"System"});
  EXPECT_TRUE(t.db.fetch<queries::unit_interface_uses>(t.db.fetch<queries::package_main_source>(t.package)).empty());
}

// Each unit's interface uses (and implementation uses after a "|"); the
// entries that close a cycle, per unit.
TEST(UnitCycles, TheEntriesThatCloseACycle) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> uses;
    std::vector<std::pair<std::string, std::vector<std::string>>> breaks;
  };
  const Case cases[] = {
      {"two units", {{"A", "B"}, {"B", "A"}}, {{"A", {}}, {"B", {"A"}}}},
      {"three units", {{"A", "B"}, {"B", "C"}, {"C", "A"}}, {{"A", {}}, {"B", {}}, {"C", {"A"}}}},
      {"the walk starts at the first name", {{"Zed", "Yak"}, {"Yak", "Zed"}}, {{"Yak", {}}, {"Zed", {"Yak"}}}},
      {"names compare ignoring case", {{"beta", "Alpha"}, {"Alpha", "beta"}}, {{"Alpha", {}}, {"beta", {"Alpha"}}}},
      {"two cycles through one unit", {{"A", "B, C"}, {"B", "A"}, {"C", "A"}},
       {{"A", {}}, {"B", {"A"}}, {"C", {"A"}}}},
      {"a diamond closed once", {{"A", "B, C"}, {"B", "D"}, {"C", "D"}, {"D", "A"}},
       {{"A", {}}, {"B", {}}, {"C", {}}, {"D", {"A"}}}},
      {"the entries' order leads the walk", {{"A", "C, B"}, {"B", "C"}, {"C", "B, A"}},
       {{"A", {}}, {"B", {"C"}}, {"C", {"A"}}}},
      {"a unit outside the cycle", {{"A", "B"}, {"B", "A"}, {"C", "A"}}, {{"C", {}}}},
      {"implementation uses are no part of it", {{"A", "B"}, {"B", "|A"}}, {{"A", {}}, {"B", {}}}},
      {"implementation both ways", {{"A", "|B"}, {"B", "|A"}}, {{"A", {}}, {"B", {}}}},
  };
  for (const Case& c : cases) {
    Texts texts;
    for (const auto& [name, uses] : c.uses) {
      std::size_t bar = uses.find('|');
      texts.emplace_back(name, unit_text(name, uses.substr(0, bar), bar == std::string::npos ? "" : uses.substr(bar + 1)));
    }
    // Asked in every order: each unit's answer is its own.
    for (std::size_t first = 0; first < c.breaks.size(); ++first) {
      CycleDb t(texts);
      for (std::size_t i = 0; i < c.breaks.size(); ++i) {
        const auto& [unit, expected] = c.breaks[(first + i) % c.breaks.size()];
        EXPECT_EQ(t.breaks(unit), expected) << c.name << ": " << unit << ", asked after " << i << " others";
      }
    }
  }
}

// A package's parts are found in one walk from its own units: what a
// unit's part depends on does not grow with the units it reaches, whether
// the program names it or it is reached through the uses of one it names. A
// unit that none of them reaches (named by an implementation only) walks
// from itself, to the same answers.
TEST(UnitCycles, APackageIsWalkedOnceForAll) {
  constexpr int kUnits = 30;
  auto chain_name = [](int i) { return "U" + std::string(i < 10 ? "0" : "") + std::to_string(i); };
  enum class Named { all, top, none };  // by the program; else only an implementation names them
  struct Case {
    const char* name;
    bool closed;  // U00 names the last unit
    Named named;
  } cases[] = {{"open chain", false, Named::all},
               {"closed chain", true, Named::all},
               {"open chain, top named", false, Named::top},
               {"closed chain, top named", true, Named::top},
               {"closed chain beside", true, Named::none}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Texts chain;
    for (int i = 0; i < kUnits; ++i)
      chain.emplace_back(chain_name(i),
                         unit_text(chain_name(i), i ? chain_name(i - 1) : c.closed ? chain_name(kUnits - 1) : ""));
    Texts named, beside;
    switch (c.named) {
      case Named::all:
        named = chain;
        break;
      case Named::top:
        named.push_back(chain.back());
        beside.assign(chain.begin(), chain.end() - 1);
        break;
      case Named::none:
        named = {{"User", unit_text("User", "", chain_name(kUnits / 2))}};
        beside = chain;
        break;
    }
    CycleDb t(named, beside);
    for (int i = kUnits - 1; i >= 0; --i) {
      const std::string unit = chain_name(i);
      // The walk from U00 closes the cycle at U01's entry.
      EXPECT_EQ(t.breaks(unit), c.closed && i == 1 ? std::vector<std::string>{"U00"} : std::vector<std::string>{})
          << unit;
      EXPECT_EQ(t.db.fetch<queries::unit_cycle_part>(t.resolve(unit)).size(), c.closed ? std::size_t(kUnits) : 0u);
      if (c.named == Named::none) continue;
      const quern::Id id{t.resolve(unit).value};
      const std::size_t edges =
          t.db.tables().memo<queries::unit_cycle_part>().peek(id)->revisions.origin.edges_span().size();
      EXPECT_LE(edges, 4u) << unit;
    }
  }
}

// What a unit on disk names is made of the disk and the project alone: an
// edit of another unit's text leaves it standing without a check of its
// inputs (the walk of a cycle reads every unit it reaches), while the edited
// unit's reading depends on the edit; a refresh of the disk reaches them,
// the first one too.
TEST(UnitCycles, ReadingsOfUnitsOnDiskOutlastAnEditElsewhere) {
  CycleDb t({{"A", unit_text("A", "B")}, {"B", unit_text("B", "C")}, {"C", unit_text("C", "")}});
  auto durability = [&](std::string_view unit) {
    const quern::Id id{t.resolve(unit).value};
    return t.db.tables().memo<queries::unit_interface_names>().peek(id)->revisions.durability;
  };
  EXPECT_TRUE(t.breaks("A").empty());
  EXPECT_TRUE(t.db.fetch<queries::unit_cycle_part>(t.resolve("A")).empty());
  const types::SourceFile a = t.db.UnitInfo_data(t.resolve("A")).file.file;
  t.db.set_SourceFile_text(a, unit_text("A", "B") + "{ edited }");
  EXPECT_TRUE(t.db.fetch<queries::unit_cycle_part>(t.resolve("A")).empty());
  EXPECT_EQ(durability("A"), quern::Durability::LOW);
  EXPECT_EQ(durability("B"), quern::Durability::MEDIUM);
  EXPECT_EQ(durability("C"), quern::Durability::MEDIUM);
  // C on disk now names A: a cycle, seen once the disk is read again.
  t.dir.write("C.pas", unit_text("C", "A"));
  t.db.set_SourceFile_text(a, unit_text("A", "B"));
  EXPECT_TRUE(t.breaks("C").empty());
  t.db.refresh_disk();
  EXPECT_EQ(t.names(t.db.fetch<queries::unit_cycle_part>(t.resolve("B"))), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(t.breaks("C"), std::vector<std::string>{"A"});
}

// Real units: where the text alone answers, the parse answers the same, or
// some of the same where conditions choose among the entries.
TEST(UnitCyclesCorpus, TheReadingAgreesWithTheParse) {
  auto repos = corpus::corpus_units();
  if (repos.empty()) GTEST_SKIP() << "corpus not found at " << CORVANE_CORPUS_DIR;
  std::size_t units = 0, read = 0, conditional = 0;
  for (const auto& [repo, paths] : repos) {
    corpus::CorpusProject p(paths);
    for (const auto& [info, file] : p.units) {
      if (p.db.UnitInfo_data(info).file.module_kind != types::ModuleKind::Unit) continue;
      ++units;
      std::optional<InterfaceNames> names = read_interface_names(p.db, info);
      if (!names) continue;
      ++read;
      // The parse makes a unit, as only a query may.
      UnitUses parsed =
          quern::testing::with_active_query(p.db, [&, info = info] { return parsed_interface_uses(p.db, info); });
      std::string_view path = p.db.SourceFile_data(file).view();
      if (!names->conditional) {
        EXPECT_EQ(names->uses, parsed) << path;
        continue;
      }
      ++conditional;
      for (types::UnitInfo u : parsed)
        EXPECT_NE(std::find(names->uses.begin(), names->uses.end(), u), names->uses.end()) << path;
    }
  }
  // Most real units guard no entry of their interface's clause; some do.
  EXPECT_GT(read, units * 9 / 10) << read << " of " << units;
  EXPECT_GT(conditional, 0u);
}

}  // namespace
}  // namespace db
