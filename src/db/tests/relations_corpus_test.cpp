// The relations of real code: every repository of the corpus as one
// package; its type and member relations are computed without a stop, and
// every edge joins what its kind says it joins.
#include <set>

#include <gtest/gtest.h>

#include "db/relations.h"
#include "db/tests/corpus_mutation.h"
#include "types/ty.h"
#include "utils/panic.h"

namespace db {
namespace {

using namespace corpus;

bool is_object_type(QueryDb& db, types::Sym sym) {
  const types::SymData& data = db.Sym_data(sym);
  return data.kind.is_type() && data.ty && data.ty.resolve(db).object_def(db).def;
}

bool is_member(QueryDb& db, types::Sym sym) {
  const types::SymKind& kind = db.Sym_data(sym).kind;
  return kind.is_method() || kind.is_property();
}

TEST(RelationsCorpusSlow, EveryEdgeJoinsTypesOrMembers) {
  auto repos = corpus_units();
  if (repos.empty()) GTEST_SKIP() << "corpus not found at " << CORVANE_CORPUS_DIR;
  std::size_t type_edges = 0, member_edges = 0;
  for (const auto& [repo, paths] : repos) {
    SCOPED_TRACE(repo.string());
    CorpusProject p(paths);
    try {
      const RelationMap& types_map = p.db.fetch<queries::package_type_relations>(p.package);
      const RelationMap& members_map = p.db.fetch<queries::package_member_relations>(p.package);
      for (const RelationEdge& e : types_map.edges()) {
        EXPECT_TRUE(is_object_type(p.db, e.from) && is_object_type(p.db, e.to)) << e.from.value << " -> " << e.to.value;
        EXPECT_LE(e.kind, 1);
      }
      for (const RelationEdge& e : members_map.edges()) {
        EXPECT_TRUE(is_member(p.db, e.from) && is_member(p.db, e.to)) << e.from.value << " -> " << e.to.value;
        EXPECT_NE(e.from, e.to);
      }
      // The transitive answers list each symbol once (edges come by their end).
      for (std::size_t i = 0; i < types_map.edges().size(); ++i) {
        const RelationEdge& e = types_map.edges()[i];
        if (i && types_map.edges()[i - 1].to == e.to) continue;
        std::vector<types::Sym> below = related_types(p.db, types_map, e.to);
        ASSERT_EQ(std::set<types::Sym>(below.begin(), below.end()).size(), below.size()) << e.to.value;
      }
      type_edges += types_map.edges().size();
      member_edges += members_map.edges().size();
    } catch (const utils::Panic& e) {
      ADD_FAILURE() << e.description;
    }
  }
  // Real code derives and overrides.
  EXPECT_GT(type_edges, 0u);
  EXPECT_GT(member_edges, 0u);
}

}  // namespace
}  // namespace db
