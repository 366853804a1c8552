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

// Computes what each node should hold by plain recursion over the current graph and texts, caching
// in `values`. One object serves one revision, as the cache is not cleared when a text changes.
// Node 5 with modulus 7, one file of length 3 and one dependency of value 2 gives 5 + 3 + 2 = 10,
// hence 3.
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
    // Modulus 0 means no reduction; a small one lets inputs change while the value stays equal, so
    // that the nodes above need not run.
    v = spec.modulus ? v % spec.modulus : v;
    values[n] = v;
    return v;
  }
};

// Names the nodes run according to the log entries taken here. The prefix "node(" is five
// characters long, so the number starts at position 5, and `stoul` stops after its digits:
// "node(12)" gives 12.
std::set<uint32_t> executed_nodes(ToyDb& db) {
  std::set<uint32_t> out;
  for (const std::string& e : db.log().take())
    if (e.rfind("node(", 0) == 0) out.insert(uint32_t(std::stoul(e.substr(5))));
  return out;
}

// Each later revision evicts one node or sets one file, predicts from the reference which nodes
// must run, reads every node and compares the prediction with the log. Revision 0 has no earlier
// values, so there every node must run.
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
      // Compares values and not texts: a dependency whose sum goes from 8 to 10 under modulus 2
      // stays 0, so its readers are not expected to run on its account.
      if (rev > 0)
        for (auto& [n, spec] : graph)
          for (uint32_t d : spec.deps)
            if (ref.values[d] != before[d]) expected.insert(n);
      std::vector<uint32_t> order;
      for (uint32_t n = 1; n <= kNodes; ++n) order.push_back(n);
      // A node may be asked for before or after its dependencies, and neither the values nor the
      // set of runs may depend on that.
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

// Makers create entities from file texts, readers read them (directly or
// through thing_text) by the Ids the makers hand out, and thing_text is also
// asked for every Id ever handed out. Checked after every revision: values
// against recomputation, Ids against the first ones handed out for the same
// (maker, position), and executions exactly: a reader runs again when a maker
// value it read changed, when an entity it read holds other data, or when a
// reader below it changed; thing_text when its entity changed or is gone.
struct EntityReference {
  const std::map<uint32_t, MakerSpec>& makers;
  const std::map<uint32_t, ReaderSpec>& readers;
  const std::map<uint32_t, std::string>& texts;
  std::map<uint32_t, std::vector<std::string>> held;  // maker -> data per position
  std::map<uint32_t, int64_t> values;                 // reader -> value

  // Fills `held` and must run once, before `value`: a second call would append the entities again,
  // and without it every read finds nothing. With a total of 5 and modulus 3 a maker gets 1 + 5 %
  // 3 = 3 entities holding 5 % 3, 6 % 3 and 7 % 3, so "2", "0" and "1".
  void make() {
    for (auto& [k, spec] : makers) {
      int64_t total = 0;
      for (uint32_t f : spec.inputs) total += int64_t(texts.at(f).size());
      for (int64_t e = 0; e < 1 + total % 3; ++e) held[k].push_back(std::to_string((total + e) % spec.modulus));
    }
  }
  int64_t value(uint32_t r) {
    if (auto it = values.find(r); it != values.end()) return it->second;
    const ReaderSpec& spec = readers.at(r);
    int64_t v = r;
    // A read past the last entity adds nothing, while one that finds an entity adds 1 more than
    // its number, so an entity holding "0" differs from a missing one.
    for (const EntityRead& read : spec.reads)
      if (read.position < held[read.maker].size()) v += 1 + std::stoll(held[read.maker][read.position]);
    for (uint32_t d : spec.deps) v += value(d);
    v = spec.modulus ? v % spec.modulus : v;
    values[r] = v;
    return v;
  }
  // What an entity holds now; a gone one is emptied.
  std::string now(uint32_t k, uint32_t e) { return e < held[k].size() ? held[k][e] : ""; }
};

// Groups the logged runs by query, so "thing_text(12)" adds 12 under "thing_text". Each entry must
// have a number right after its first parenthesis, or `stoul` throws.
std::map<std::string, std::set<uint32_t>> executed_by_query(ToyDb& db) {
  std::map<std::string, std::set<uint32_t>> out;
  for (const std::string& e : db.log().take()) {
    size_t open = e.find('(');
    out[e.substr(0, open)].insert(uint32_t(std::stoul(e.substr(open + 1))));
  }
  return out;
}

TEST(Differential, EntityReadersRunExactlyWhenWhatTheyReadChanged) {
  constexpr uint32_t kMakers = 8, kReaders = 24, kFiles = 5, kRevisions = 50;
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    std::mt19937 rng(seed);
    auto chance = [&](int percent) { return int(rng() % 100) < percent; };
    ToyDb db;
    std::vector<Id> files;
    std::map<uint32_t, std::string> texts;
    for (uint32_t f = 0; f < kFiles; ++f) files.push_back(db.file("file" + std::to_string(f)));
    std::map<uint32_t, MakerSpec> makers;
    for (uint32_t k = 1; k <= kMakers; ++k) {
      MakerSpec spec;
      // The first pass adds a file without drawing a chance, so a maker reads at least one. A file
      // can be drawn twice, and the reference then counts its length twice.
      for (uint32_t f = 0; f < kFiles; ++f)
        if (spec.inputs.empty() || chance(20)) spec.inputs.push_back(files[rng() % kFiles].value);
      static const int64_t kModuli[] = {2, 3, 5};
      spec.modulus = kModuli[rng() % 3];
      makers[k] = spec;
    }
    std::map<uint32_t, ReaderSpec> readers;
    for (uint32_t r = 1; r <= kReaders; ++r) {
      ReaderSpec spec;
      // One to three reads, at positions 0 to 2: a maker makes between 1 and 3 entities, so a
      // position can be missing in one revision and present in another.
      for (int i = 1 + int(rng() % 3); i > 0; --i)
        spec.reads.push_back({1 + uint32_t(rng() % kMakers), uint32_t(rng() % 3), chance(50)});
      for (uint32_t d = 1; d < r; ++d)
        if (spec.deps.size() < 2 && chance(10)) spec.deps.push_back(d);
      static const int64_t kModuli[] = {0, 2, 3, 7};
      spec.modulus = kModuli[rng() % 4];
      readers[r] = spec;
    }
    db.log().makers = makers;
    db.log().readers = readers;
    for (Id f : files) {
      texts[f.value] = std::string(rng() % 5, 'a');
      db.set_text(f, texts[f.value]);
    }
    // Entries are never removed, so Ids of entities that are gone stay under test in later
    // revisions.
    std::map<std::pair<uint32_t, uint32_t>, Id> id_of;  // (maker, position) -> Id
    EntityReference before{makers, readers, texts, {}, {}};
    for (uint32_t rev = 0; rev < kRevisions; ++rev) {
      std::set<uint32_t> evicted_makers, evicted_readers, set_makers;
      if (rev > 0) {
        if (chance(10)) {
          uint32_t k = 1 + rng() % kMakers;
          db.evict<maker>(Id{k});
          evicted_makers.insert(k);
        } else if (chance(10)) {
          uint32_t r = 1 + rng() % kReaders;
          db.evict<reader>(Id{r});
          evicted_readers.insert(r);
        } else {
          Id f = files[rng() % kFiles];
          texts[f.value] = std::string(rng() % 5, 'b');
          db.set_text(f, texts[f.value]);  // possibly an equal text: still a change
          for (auto& [k, spec] : makers)
            if (std::find(spec.inputs.begin(), spec.inputs.end(), f.value) != spec.inputs.end()) set_makers.insert(k);
        }
      }
      EntityReference ref{makers, readers, texts, {}, {}};
      ref.make();
      for (uint32_t r = 1; r <= kReaders; ++r) ref.value(r);

      // Makers and readers in random order: a reader verified first brings its makers up to date.
      std::vector<std::pair<bool, uint32_t>> order;
      for (uint32_t k = 1; k <= kMakers; ++k) order.push_back({true, k});
      for (uint32_t r = 1; r <= kReaders; ++r) order.push_back({false, r});
      std::shuffle(order.begin(), order.end(), rng);
      std::set<std::pair<uint32_t, uint32_t>> fresh;
      for (auto [is_maker, key] : order) {
        if (!is_maker) {
          ASSERT_EQ(db.get<reader>(Id{key}), ref.values[key]) << "seed " << seed << " rev " << rev << " reader " << key;
          continue;
        }
        const std::vector<Id>& ids = db.get<maker>(Id{key});
        ASSERT_EQ(ids.size(), ref.held[key].size()) << "seed " << seed << " rev " << rev << " maker " << key;
        for (uint32_t e = 0; e < ids.size(); ++e) {
          ASSERT_EQ(db.tables().item_entities.data(db.runtime(), ids[e]), ref.held[key][e]);
          // `insert` keeps an existing entry, so `it` holds the first Id ever given: a maker that
          // goes from 3 entities to 1 and back to 3 must hand out the old Ids again.
          auto [it, added] = id_of.insert({{key, e}, ids[e]});
          if (added) fresh.insert({key, e});
          ASSERT_EQ(it->second, ids[e]) << "seed " << seed << " rev " << rev << ": another Id for an identity";
        }
      }
      // Runs after the loop above, when `id_of` holds this revision's new Ids too; an entity that
      // is gone must read as empty.
      for (auto& [identity, id] : id_of)
        ASSERT_EQ(db.get<thing_text>(id), ref.now(identity.first, identity.second))
            << "seed " << seed << " rev " << rev << " entity " << id.value;

      auto ran = executed_by_query(db);
      std::string where = "seed " + std::to_string(seed) + " rev " + std::to_string(rev);
      if (rev == 0) {
        EXPECT_EQ(ran["maker"].size(), kMakers) << where;
        EXPECT_EQ(ran["reader"].size(), kReaders) << where;
        EXPECT_EQ(ran["thing_text"].size(), id_of.size()) << where;
      } else {
        std::set<uint32_t> makers_run = set_makers;
        makers_run.insert(evicted_makers.begin(), evicted_makers.end());
        EXPECT_EQ(ran["maker"], makers_run) << where;
        std::set<uint32_t> things_run;
        // An entity missing in both revisions compares empty with empty and is not expected to
        // run; one that vanishes, returns or holds other data is.
        for (auto& [identity, id] : id_of)
          if (fresh.contains(identity) ||
              ref.now(identity.first, identity.second) != before.now(identity.first, identity.second))
            things_run.insert(id.value);
        EXPECT_EQ(ran["thing_text"], things_run) << where;
        std::set<uint32_t> readers_run = evicted_readers;
        for (auto& [r, spec] : readers) {
          for (const EntityRead& read : spec.reads) {
            // A read depends on the length of the maker's list: going from 2 entities to 3 reruns
            // a reader of position 0, though its entity is unchanged. With equal lengths only the
            // entity at its position counts.
            const auto &now = ref.held[read.maker], &then = before.held[read.maker];
            if (now.size() != then.size() || (read.position < now.size() && now[read.position] != then[read.position]))
              readers_run.insert(r);
          }
          for (uint32_t d : spec.deps)
            if (ref.values[d] != before.values[d]) readers_run.insert(r);
        }
        EXPECT_EQ(ran["reader"], readers_run) << where;
      }
      // `before` has reference members and cannot be assigned as a whole, so its two maps are
      // moved in; `ref` is not used afterwards.
      before.held = std::move(ref.held);
      before.values = std::move(ref.values);
    }
  }
}

}  // namespace
}  // namespace quern_toy
