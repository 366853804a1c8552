// The front end through the database on damaged real code: every unit of
// the corpus, mutated by byte flips, deletions and duplications of token
// ranges, is parsed and analysed again; nothing may stop. The time each unit
// takes is measured by bench/frontend (BM_MutatedUnits).
#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "db/tests/corpus_mutation.h"
#include "sema/kibitz.h"
#include "utils/ascii.h"
#include "utils/panic.h"

namespace db {
namespace {

using namespace corpus;

// Each round gives every unit of a repository one mutation of one kind in a
// fresh database, then analyses every unit.
TEST(CorpusMutationSlow, DamagedUnitsNeverStopOrStall) {
  auto repos = corpus_units();
  if (repos.empty()) GTEST_SKIP() << "corpus not found at " << CORVANE_CORPUS_DIR;
  constexpr int kRounds = 2;
  std::size_t runs = 0;
  for (const auto& [repo, paths] : repos) {
    std::mt19937 rng(static_cast<unsigned>(paths.size()));
    for (int round = 0; round < kRounds; ++round) {
      for (Mutation m : {Mutation::FlipBytes, Mutation::DeleteTokens, Mutation::DuplicateTokens}) {
        CorpusProject p(paths);
        ASSERT_FALSE(p.units.empty()) << repo;
        for (const auto& [info, file] : p.units)
          p.db.set<queries::SourceFile_text>(file, mutate(p.db.SourceFile_text(file), m, rng));
        for (const auto& [info, file] : p.units) {
          std::string name = fmt::format("{} (mutation {}, round {})", p.db.SourceFile_data(file).view(), int(m), round);
          try {
            p.analyse(info);
          } catch (const sema::KibitzResult&) {
            ADD_FAILURE() << name << ": a code-insight stop without a cursor";
          } catch (const utils::Panic& e) {
            ADD_FAILURE() << name << ": " << e.description;
          } catch (const std::exception& e) {
            ADD_FAILURE() << name << ": " << e.what();
          } catch (...) {
            ADD_FAILURE() << name << ": an unexpected stop";
          }
          ++runs;
        }
      }
    }
  }
  std::printf("%zu mutated units analysed\n", runs);
}

// Members that used to stop the parse.
TEST(CorpusMutation, DamagedMembersAreRead) {
  const char* const texts[] = {
      // "class" lost before "operator"
      "unit U;\ninterface\ntype R = record\n  operator Initialize(out D: R);\nend;\nimplementation\nend.\n",
  };
  for (const char* text : texts) {
    testing::ScratchDir dir{"db_damaged_members"};
    std::filesystem::path path = dir.write("U.pas", text);
    CorpusProject p({path});
    ASSERT_EQ(p.units.size(), 1u);
    EXPECT_NO_THROW(p.analyse(p.units[0].first)) << text;
  }
}

}  // namespace
}  // namespace db
