#include <gtest/gtest.h>

#include "db/database.h"
#include "db/ingredients.h"
#include "db/tests/db_fixture.h"

namespace db {
namespace {

// A program using U<n-1>, where Uk declares TCk = class(TC<k-1>) and uses
// U<k-1>: each class's ancestor is declared one unit below it.
struct AncestorChain {
  testing::ScratchDir dir{"db_ancestor_chain"};
  Database db;
  types::Package package;

  explicit AncestorChain(int units) {
    EnvOptionsData env;
    db.set_EnvOptions(env);
    db.set_OpenFiles({});
    for (int k = 0; k < units; ++k) {
      const std::string n = std::to_string(k), below = std::to_string(k - 1);
      dir.write("U" + n + ".pas", "unit U" + n + ";\ninterface\n" + (k ? "uses U" + below + ";\n" : "") +
                                      "type\n  TC" + n + " = class" + (k ? "(TC" + below + ")" : "") +
                                      "\n  end;\nimplementation\nend.\n");
    }
    types::SourceFile main = db.intern_SourceFile(
        dir.write("App.dpr", "program App;\nuses U" + std::to_string(units - 1) + ";\nbegin end.\n").native());
    BuildConfiguration config{runestr::RuneStr("Debug"), {}, env.platform};
    types::Project project = db.new_Project(ProjectData{main, runestr::RuneStr("App"), {config}});
    db.set_ProjectGroup(ProjectGroupData{{project}});
    package = db.fetch<queries::Project_package>(project);
  }
  // How many reads the interface analysis of the unit recorded.
  std::size_t reads_of(const std::string& name) {
    types::UnitInfo info = db.package_resolve_unit(db.intern_UnitRef({runestr::RuneStr(name), package}));
    db.unit(info);
    const auto* memo = db.tables().memo<queries::unit>().peek(queries::unit::to_id(info));
    EXPECT_NE(memo, nullptr) << name;
    return memo ? memo->revisions.origin.edges_span().size() : 0;
  }
};

// The check that a class does not derive from itself reads the ancestor's
// chain only in the class's own unit, so what a unit's analysis depends on
// does not grow with the depth of the hierarchy below it.
TEST(AncestorChain, AUnitsAnalysisReadsAsMuchWhateverTheDepthOfItsAncestors) {
  AncestorChain shallow(10), deep(60);
  const std::size_t at_shallow = shallow.reads_of("U9");
  EXPECT_GT(at_shallow, 0u);
  EXPECT_EQ(deep.reads_of("U59"), at_shallow);
  EXPECT_EQ(deep.reads_of("U30"), at_shallow);
}

}  // namespace
}  // namespace db
