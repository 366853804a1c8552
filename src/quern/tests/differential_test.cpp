// Random graphs of toy queries over random sequences of writes, checked after
// every revision against recomputing everything from scratch, while counting
// executions: a node runs again exactly when an input it reads was set or a
// node it reads changed its value.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "toy_db.h"

namespace quern_toy {
namespace {

struct Reference {
  const std::map<uint32_t, Node>& graph;
  const std::map<uint32_t, std::string>& texts;
  std::map<uint32_t, int64_t> values;

  int64_t value(uint32_t n) {
    if (auto it = values.find(n); it != values.end()) return it->second;
    const Node& spec = graph.at(n);
    int64_t v = n;
    for (uint32_t f : spec.inputs) v += int64_t(texts.at(f).size());
    for (uint32_t d : spec.deps) v += value(d);
    v = spec.modulus ? v % spec.modulus : v;
    values[n] = v;
    return v;
  }
};

std::set<uint32_t> executed_nodes(ToyDb& db) {
  std::set<uint32_t> out;
  for (const std::string& e : db.log().take())
    if (e.rfind("node(", 0) == 0) out.insert(uint32_t(std::stoul(e.substr(5))));
  return out;
}

TEST(Differential, RandomGraphsAgreeWithRecomputationAndRunOnlyWhatChanged) {
  constexpr uint32_t kNodes = 40, kFiles = 6, kRevisions = 40;
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    std::mt19937 rng(seed);
    auto chance = [&](int percent) { return int(rng() % 100) < percent; };
    ToyDb db;
    std::map<uint32_t, std::string> texts;
    std::vector<Id> files;
    for (uint32_t f = 0; f < kFiles; ++f) files.push_back(db.file("file" + std::to_string(f)));
    std::map<uint32_t, Node> graph;
    for (uint32_t n = 1; n <= kNodes; ++n) {
      Node node;
      for (uint32_t d = 1; d < n; ++d)
        if (node.deps.size() < 4 && chance(15)) node.deps.push_back(d);
      for (Id f : files)
        if (chance(20)) node.inputs.push_back(f.value);
      static const int64_t kModuli[] = {0, 2, 3, 7};
      node.modulus = kModuli[rng() % 4];
      graph[n] = node;
    }
    db.log().graph = graph;
    for (Id f : files) {
      texts[f.value] = std::string(rng() % 5, 'a');
      db.set_text(f, texts[f.value]);
    }
    std::map<uint32_t, int64_t> before;
    for (uint32_t rev = 0; rev < kRevisions; ++rev) {
      std::set<uint32_t> expected;
      if (rev > 0) {
        if (chance(20)) {
          uint32_t victim = 1 + rng() % kNodes;
          db.evict<node>(Id{victim});
          expected.insert(victim);  // recomputed once, and nothing above it
        } else {
          Id f = files[rng() % kFiles];
          texts[f.value] = std::string(rng() % 5, 'b');
          db.set_text(f, texts[f.value]);  // possibly an equal text: still a change
          for (auto& [n, spec] : graph)
            if (std::find(spec.inputs.begin(), spec.inputs.end(), f.value) != spec.inputs.end()) expected.insert(n);
        }
      }
      Reference ref{graph, texts, {}};
      for (uint32_t n = 1; n <= kNodes; ++n) ref.value(n);
      if (rev > 0)
        for (auto& [n, spec] : graph)
          for (uint32_t d : spec.deps)
            if (ref.values[d] != before[d]) expected.insert(n);
      std::vector<uint32_t> order;
      for (uint32_t n = 1; n <= kNodes; ++n) order.push_back(n);
      std::shuffle(order.begin(), order.end(), rng);
      for (uint32_t n : order)
        ASSERT_EQ(db.get<node>(Id{n}), ref.values[n]) << "seed " << seed << " rev " << rev << " node " << n;
      std::set<uint32_t> ran = executed_nodes(db);
      if (rev == 0)
        EXPECT_EQ(ran.size(), kNodes);
      else
        EXPECT_EQ(ran, expected) << "seed " << seed << " rev " << rev;
      before = ref.values;
    }
  }
}

}  // namespace
}  // namespace quern_toy
