// A routine declared in a unit's interface and implemented in its
// implementation part is one symbol: the implementation unit's table does not
// list it again, and its location entry spans both headings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/database.h"
#include "db/project_model.h"
#include "db/tests/db_fixture.h"
#include "types/sym_table.h"
#include "types/unit.h"

namespace db {
namespace {

// A program using unit U, whose two parts are given.
struct UnitDb {
  testing::ScratchDir dir{"db_routine_implementations"};
  Database db;
  std::string text;
  types::Unit intf;
  types::Unit impl;

  UnitDb(std::string_view interface_part, std::string_view implementation_part) {
    EnvOptionsData env;
    db.set_EnvOptions(env);
    db.set_OpenFiles({});
    types::SourceFile main =
        db.intern_SourceFile(dir.write("App.dpr", "program App;\nuses U in 'U.pas';\nbegin end.\n").native());
    text = "unit U;\ninterface\n" + std::string(interface_part) + "\nimplementation\n" +
           std::string(implementation_part) + "\nend.\n";
    dir.write("U.pas", text);
    BuildConfiguration config{runestr::RuneStr("Debug"), {}, env.platform};
    types::Project project = db.new_Project(ProjectData{main, runestr::RuneStr("App"), {config}});
    db.set_ProjectGroup(ProjectGroupData{{project}});
    types::Package package = db.fetch<queries::Project_package>(project);
    types::UnitInfo info = db.package_resolve_unit(db.intern_UnitRef({runestr::RuneStr("U"), package}));
    const UnitModuleData& module = db.UnitModule_data(db.fetch<queries::unit_module>(db.unit(info)));
    intf = module.intf;
    impl = module.unit;
  }

  // The symbols of `name` in a unit's table, newest overload first.
  std::vector<types::Sym> chain(types::Unit unit, std::string_view name) {
    std::vector<types::Sym> out;
    for (types::Sym s = db.Unit_data(unit).symbols.get(name, 0); s && out.size() < 16;) {
      out.push_back(s);
      const auto* m = std::get_if<types::SymMethod>(&db.Sym_data(s).kind.v);
      s = m ? m->next_overload : types::Sym{};
    }
    return out;
  }
  // Offsets of the declared name in the first and the latest span of `sym`
  // in the implementation's location map; -1 for a missing one.
  std::pair<long, long> name_offsets(types::Sym sym) {
    const types::loc::UnitSourceMap& map = db.Unit_data(impl).decl_map;
    const types::loc::DeclEntry* entry = map.find(sym);
    if (!entry) return {-1, -1};
    auto offset = [&](uint32_t span) { return span ? long(map.get(span).name_start.value) - 1 : -1L; };
    return {offset(entry->first), offset(entry->last)};
  }
  long at(std::string_view needle, std::size_t from = 0) {
    std::size_t found = text.find(needle, from);
    return found == std::string::npos ? -2 : long(found);
  }
  long impl_at(std::string_view needle) { return at(needle, text.find("implementation")); }
};

TEST(RoutineImplementations, InterfaceRoutinesAreCompletedByTheirImplementation) {
  struct Case {
    const char* interface_part;
    const char* implementation_part;
    // Each declared heading (found in the interface) and the implementation
    // heading that must complete it (found in the implementation part).
    std::vector<std::pair<const char*, const char*>> headings;
  };
  const Case cases[] = {
      {"procedure Run;", "procedure Run;\nbegin\nend;", {{"Run;", "Run;\nbegin"}}},
      {"function Twice(A: Integer): Integer;", "function Twice(A: Integer): Integer;\nbegin\nend;",
       {{"Twice(", "Twice("}}},
      {"procedure Run; overload;\nprocedure Run(A: Integer); overload;",
       "procedure Run(A: Integer);\nbegin\nend;\nprocedure Run;\nbegin\nend;",
       {{"Run;", "Run;\nbegin"}, {"Run(A", "Run(A"}}},
      {"procedure Run(A: string); overload;\nprocedure Run(A: Integer); overload;",
       "procedure Run(A: string);\nbegin\nend;\nprocedure Run(A: Integer);\nbegin\nend;",
       {{"Run(A: string", "Run(A: string"}, {"Run(A: Integer", "Run(A: Integer"}}},
      // A heading whose routine is imported (external, with or without a name
      // or an index, delayed) has no body, and implements the routine as a
      // heading with a body does: in full, or short (without its parameters
      // and result) for a routine that is not overloaded.
      {"procedure MessageTone(Kind: Cardinal);", "procedure MessageTone; external 'user32.dll' name 'MessageBeep';",
       {{"MessageTone(", "MessageTone;"}}},
      {"function Tone(Kind: Cardinal): LongBool; stdcall;", "function Tone; external 'user32.dll';",
       {{"Tone(", "Tone;"}}},
      {"function Tone(Kind: Cardinal): LongBool; stdcall;", "function Tone; external 'user32.dll' index 12;",
       {{"Tone(", "Tone;"}}},
      {"function Tone(Kind: Cardinal): LongBool; stdcall;",
       "function Tone; external 'user32.dll' name 'MessageBeep' delayed;", {{"Tone(", "Tone;"}}},
      {"function Tone(Kind: Cardinal): LongBool; stdcall;", "function Tone; external 'user32.dll' delayed;",
       {{"Tone(", "Tone;"}}},
      {"procedure Tone(Kind: Cardinal);", "procedure Tone; external;", {{"Tone(", "Tone;"}}},
      // Repeated in full.
      {"function Tone(Kind: Cardinal): LongBool; stdcall;",
       "function Tone(Kind: Cardinal): LongBool; stdcall; external 'user32.dll' name 'MessageBeep';",
       {{"Tone(", "Tone("}}},
      {"procedure Run;", "procedure Run; external 'k.dll';", {{"Run;", "Run;"}}},
      // Overloads repeat their parameters; each heading implements its own.
      {"procedure Tone; overload;\nprocedure Tone(Kind: Cardinal); overload;",
       "procedure Tone(Kind: Cardinal); external 'a.dll' name 'B';\nprocedure Tone; external 'a.dll' name 'A';",
       {{"Tone;", "Tone;"}, {"Tone(Kind", "Tone(Kind"}}},
  };
  for (const Case& c : cases) {
    UnitDb t(c.interface_part, c.implementation_part);
    SCOPED_TRACE(t.text);
    std::string heading(c.headings.front().first);
    std::string name = heading.substr(0, heading.find_first_of(";("));
    EXPECT_TRUE(t.chain(t.impl, name).empty());
    std::vector<types::Sym> declared = t.chain(t.intf, name);
    ASSERT_EQ(declared.size(), c.headings.size());
    std::vector<std::pair<long, long>> expected, seen;
    for (const auto& [decl, body] : c.headings) expected.emplace_back(t.at(decl), t.impl_at(body));
    // The chain runs newest first; the cases list the headings in order.
    for (auto it = declared.rbegin(); it != declared.rend(); ++it) seen.push_back(t.name_offsets(*it));
    EXPECT_EQ(seen, expected);
  }
}

TEST(RoutineImplementations, ParametersOfTheDeclarationGainTheImplementationsPlaces) {
  UnitDb t("function Twice(A: Integer): Integer;", "function Twice(A: Integer): Integer;\nbegin\nend;");
  std::vector<types::Sym> declared = t.chain(t.intf, "Twice");
  ASSERT_EQ(declared.size(), 1u);
  const auto* proc = t.db.Ty_data(t.db.Sym_data(declared[0]).ty).data.get<types::TyProc>();
  ASSERT_TRUE(proc);
  const std::vector<types::Sym>& params = t.db.ProcDef_data(proc->def).params;
  ASSERT_EQ(params.size(), 1u);
  EXPECT_EQ(t.name_offsets(params[0]), std::make_pair(t.at("A:"), t.impl_at("A:")));
}

TEST(RoutineImplementations, HeadingsWithoutADeclarationDeclareTheirOwnRoutine) {
  struct Case {
    const char* interface_part;
    const char* implementation_part;
    const char* name;
    std::size_t implemented;  // symbols of the name in the implementation's table
    std::size_t declared;     // in the interface's
  };
  const Case cases[] = {
      {"", "procedure Other;\nbegin\nend;", "Other", 1, 0},
      // Another signature is another routine.
      {"procedure Run(A: Integer); overload;", "procedure Run(A: string); overload;\nbegin\nend;", "Run", 1, 1},
      // A forward heading and its body in one section are one symbol.
      {"", "procedure F; forward;\nprocedure F;\nbegin\nend;", "F", 1, 0},
      // A nested routine implements nothing of the interface.
      {"procedure Inner;", "procedure Outer;\n  procedure Inner;\n  begin\n  end;\nbegin\nend;", "Inner", 0, 1},
  };
  for (const Case& c : cases) {
    UnitDb t(c.interface_part, c.implementation_part);
    SCOPED_TRACE(t.text);
    std::vector<types::Sym> own = t.chain(t.impl, c.name);
    EXPECT_EQ(own.size(), c.implemented);
    EXPECT_EQ(t.chain(t.intf, c.name).size(), c.declared);
    if (own.empty()) continue;
    // One entry at the implementation, or forward heading then body.
    std::string name(c.name);
    long first = t.impl_at(name + ";");
    long body = long(t.text.rfind(name + ";"));
    std::pair<long, long> expected = first == body ? std::make_pair(-1L, body) : std::make_pair(first, body);
    if (c.declared) expected = {-1L, t.impl_at(name + "(")};
    EXPECT_EQ(t.name_offsets(own.front()), expected);
  }
}

}  // namespace
}  // namespace db
