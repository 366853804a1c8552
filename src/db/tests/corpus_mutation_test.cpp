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

// One database per repository, edited in place as the server edits it: each
// round gives every unit one mutation of one kind of its original text, then
// analyses every unit again.
TEST(CorpusMutationSlow, DamagedUnitsNeverStopOrStall) {
  auto repos = corpus_units();
  if (repos.empty()) GTEST_SKIP() << "corpus not found at " << CORVANE_CORPUS_DIR;
  constexpr int kRounds = 2;
  std::size_t runs = 0, units = 0;
  for (const auto& [repo, paths] : repos) {
    std::mt19937 rng(static_cast<unsigned>(paths.size()));
    CorpusProject p(paths);
    ASSERT_FALSE(p.units.empty()) << repo;
    units += p.units.size();
    std::vector<std::string> originals;
    for (const auto& [info, file] : p.units) originals.push_back(p.db.SourceFile_text(file));
    // Every unit analysed whole first, as a workspace is opened.
    auto analyse_all = [&](const std::string& what) {
      for (const auto& [info, file] : p.units) {
        std::string name = fmt::format("{} ({})", p.db.SourceFile_data(file).view(), what);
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
    };
    analyse_all("original");
    for (int round = 0; round < kRounds; ++round) {
      for (Mutation m : {Mutation::FlipBytes, Mutation::DeleteTokens, Mutation::DuplicateTokens}) {
        for (std::size_t i = 0; i < p.units.size(); ++i)
          p.db.set<queries::SourceFile_text>(p.units[i].second, mutate(originals[i], m, rng));
        analyse_all(fmt::format("mutation {}, round {}", int(m), round));
      }
    }
  }
  std::printf("%zu units, %zu analyses in place\n", units, runs);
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

// A unit edited in place reads, while it is analysed again, type parameters
// that its previous analysis gave its symbols: each step must see only its own
// text's, as a fresh database does.
TEST(InPlaceEdit, TypeParamsFollowTheText) {
  struct Step {
    const char* types;  // the unit's type section
    std::size_t params;  // TFoo's type parameters
  };
  const std::vector<std::vector<Step>> cases = {
      // the type parameters lost and found again; T looked up in TFoo's scope
      {{"TFoo<T> = record F: T; end;", 1}, {"TFoo = record F: T; end;", 0}, {"TFoo<T> = record F: T; end;", 1}},
      {{"TFoo<K, V> = class F: V; end;", 2}, {"TFoo<K> = class F: V; end;", 1}, {"TFoo = class F: K; end;", 0}},
      // a routine's type parameters
      {{"TFoo = class procedure P<T>(A: T); end;", 0}, {"TFoo = class procedure P(A: T); end;", 0}},
  };
  auto text = [](const char* types) {
    return fmt::format("unit U;\ninterface\ntype\n  {}\nimplementation\nend.\n", types);
  };
  for (const auto& steps : cases) {
    testing::ScratchDir dir{"db_in_place_edit"};
    CorpusProject p({dir.write("U.pas", text(steps[0].types))});
    ASSERT_EQ(p.units.size(), 1u);
    auto [info, file] = p.units[0];
    for (const Step& step : steps) {
      p.db.set<queries::SourceFile_text>(file, text(step.types));
      ASSERT_NO_THROW(p.analyse(info)) << step.types;
      types::Unit unit = p.db.unit(info);
      const types::Sym* foo = p.db.Unit_data(unit).symbols.find("TFoo", static_cast<std::uint8_t>(step.params));
      ASSERT_NE(foo, nullptr) << step.types;
      EXPECT_EQ(foo->type_param_count(p.db), step.params) << step.types;
    }
  }
}

}  // namespace
}  // namespace db
