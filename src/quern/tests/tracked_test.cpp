// Tracked entities across executions of their creator: identity, backdating
// of completed records, per-entity reads, gone entities, unwinding, deferred
// frees, and readers on other threads while the creator re-executes.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "keys.h"
#include "toy_db.h"
#include "utils/panic_testing.h"
#include "watchdog.h"

namespace quern {
namespace {

constexpr IngredientIndex kSyms = IngredientIndex::of(IngredientKind::Tracked, 3);
constexpr DatabaseKeyIndex kCreator{IngredientIndex::of(IngredientKind::Query, 0), Id{7}};
constexpr DatabaseKeyIndex kReader{IngredientIndex::of(IngredientKind::Query, 1), Id{1}};

struct Fixture {
  Runtime rt;
  TrackedTable<std::string> syms{kSyms, "Sym"};

  // Runs one execution of `key` and returns its revisions.
  template <class Body>
  QueryRevisions run(DatabaseKeyIndex key, Body&& body) {
    auto guard = rt.push_active_query(key);
    body();
    return guard.pop_into_revisions();
  }
  Id make(const std::string& data) {
    Id id;
    run(kCreator, [&] { id = syms.new_entity(rt, data); });
    return id;
  }
  // Runs one execution of the creator that stops with a result its caller reads.
  template <class Body>
  void stop(Body&& body) {
    try {
      auto guard = rt.push_active_query(kCreator);
      body();
      rt.leave_innermost_entities();
      throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
  }
};

using quern_test::edges_of;

TEST(TrackedIdentity, ReexecutionsFindTheirEntitiesAcrossCreatorsAndGrowth) {
  Fixture f;
  constexpr uint32_t kEach = 5000;
  DatabaseKeyIndex creators[] = {kCreator, {kCreator.ingredient_index, Id{8}}, {kReader.ingredient_index, Id{7}}};
  std::vector<std::vector<Id>> first(3);
  for (int c = 0; c < 3; ++c)
    f.run(creators[c], [&] {
      for (uint32_t i = 0; i < kEach; ++i) first[c].push_back(f.syms.new_entity(f.rt, std::to_string(i)));
    });
  f.rt.new_revision();
  for (int c : {2, 0, 1})
    f.run(creators[c], [&] {
      for (uint32_t i = 0; i < kEach; ++i) ASSERT_EQ(f.syms.new_entity(f.rt, std::to_string(i)), first[c][i]);
    });
  EXPECT_EQ(f.syms.size(), 3 * kEach);
  EXPECT_EQ(f.syms.identity_slots(), 3 * kEach);
  EXPECT_EQ(f.syms.creator(first[2][9]), creators[2]);
  EXPECT_EQ(f.syms.disambiguator(first[2][9]), 9u);
}

// Data that counts its copies and moves.
struct Counted {
  int value = 0;
  static inline int copies = 0;
  static inline int moves = 0;
  Counted() = default;
  explicit Counted(int v) : value(v) {}
  Counted(const Counted& o) : value(o.value) { ++copies; }
  Counted(Counted&& o) noexcept : value(o.value) { ++moves; }
  Counted& operator=(const Counted&) = default;
  Counted& operator=(Counted&&) = default;
  friend bool operator==(const Counted& a, const Counted& b) { return a.value == b.value; }
};

// The data given to a creation reaches its record in one move (an lvalue is
// copied once first); a re-execution that makes equal data keeps none of it,
// and one that makes different data moves it once into the pending record.
TEST(TrackedCreation, DataIsMovedOnceIntoItsRecord) {
  struct Case {
    const char* name;
    bool again;      // a second execution of the creator
    int value;       // what that execution makes (the first makes 1)
    bool lvalue;
    int copies, moves;
  } cases[] = {
      {"first, rvalue", false, 1, false, 0, 1},
      {"first, lvalue", false, 1, true, 1, 1},
      {"again equal, rvalue", true, 1, false, 0, 0},
      {"again different, rvalue", true, 2, false, 0, 1},
      {"again different, lvalue", true, 2, true, 1, 1},
  };
  for (const Case& c : cases) {
    Runtime rt;
    TrackedTable<Counted> table{kSyms, "Sym"};
    auto create = [&](int value, bool lvalue) {
      auto guard = rt.push_active_query(kCreator);
      Counted data(value);
      Counted::copies = Counted::moves = 0;
      Id id = lvalue ? table.new_entity(rt, data) : table.new_entity(rt, std::move(data));
      int copies = Counted::copies, moves = Counted::moves;
      guard.pop_into_revisions();
      return std::tuple{id, copies, moves};
    };
    auto [id, copies, moves] = create(1, c.lvalue && !c.again);
    if (c.again) {
      rt.new_revision();
      Id first = id;
      std::tie(id, copies, moves) = create(c.value, c.lvalue);
      EXPECT_EQ(id, first) << c.name;
    }
    EXPECT_EQ(copies, c.copies) << c.name;
    EXPECT_EQ(moves, c.moves) << c.name;
    auto guard = rt.push_active_query(kReader);
    EXPECT_EQ(table.data(rt, id).value, c.value) << c.name;
  }
}

TEST(TrackedBackdating, CompletedRecordsAreComparedWhenTheCreatorFinishes) {
  struct Case {
    const char* created;
    const char* completed;  // through data_mut; null: not touched
    bool changes;
  } cases[] = {
      {"a", nullptr, false},  // equal at creation
      {"b", nullptr, true},   // different at creation
      {"", "a", false},       // completed back to the old record
      {"a", "b", true},       // equal at creation, completed to another
      {"b", "a", false},      // different at creation, completed to the old one
  };
  for (const Case& c : cases) {
    Fixture f;
    f.rt.new_revision();  // R2
    Id id = f.make("a");
    Revision r2 = f.rt.current_revision();
    // New in R2: no query can have read another record of it there.
    EXPECT_FALSE(f.syms.maybe_changed_after(f.rt, id, r2));
    const std::string& old = f.syms.data(f.rt, id);
    f.rt.new_revision();  // R3
    Id again;
    f.run(kCreator, [&] {
      again = f.syms.new_entity(f.rt, c.created);
      if (c.completed) f.syms.data_mut(f.rt, again) = c.completed;
    });
    std::string final_data = c.completed ? c.completed : c.created;
    EXPECT_EQ(again, id) << c.created;
    EXPECT_EQ(f.syms.data(f.rt, id), final_data) << c.created;
    EXPECT_EQ(f.syms.changed_at(id), c.changes ? f.rt.current_revision() : r2) << c.created;
    EXPECT_EQ(f.syms.maybe_changed_after(f.rt, id, r2), c.changes) << c.created;
    // A replaced record stays readable until the next reset.
    EXPECT_EQ(old, "a") << c.created;
    EXPECT_EQ(f.syms.deferred_count(), c.changes ? 1u : 0u) << c.created;
    f.syms.reset_for_new_revision();
    EXPECT_EQ(f.syms.deferred_count(), 0u);
  }
}

TEST(TrackedBackdating, AFallInDurabilityIsAChange) {
  Fixture f;
  f.rt.new_revision();
  Id id = f.make("a");  // reads nothing: HIGH
  EXPECT_EQ(f.syms.durability(id), Durability::HIGH);
  f.rt.new_revision();
  f.run(kCreator, [&] {
    f.rt.report_tracked_read(DependencyIndex(IngredientIndex::of(IngredientKind::Query, 2), Id{1}), Durability::LOW,
                             Revision{2});
    f.syms.new_entity(f.rt, "a");
  });
  EXPECT_EQ(f.syms.changed_at(id), f.rt.current_revision());
  EXPECT_EQ(f.syms.durability(id), Durability::LOW);
  Revision r3 = f.rt.current_revision();
  f.rt.new_revision();
  f.make("a");  // HIGH again: a rise keeps the change revision
  EXPECT_EQ(f.syms.changed_at(id), r3);
  EXPECT_EQ(f.syms.durability(id), Durability::HIGH);
}

TEST(TrackedReads, AReadDependsOnTheEntityWithItsRevisionAndDurability) {
  Fixture f;
  f.rt.new_revision();
  Id a, b;
  QueryRevisions made = f.run(kCreator, [&] {
    f.rt.report_tracked_read(DependencyIndex(IngredientIndex::of(IngredientKind::Query, 2), Id{1}), Durability::MEDIUM,
                             Revision{2});
    a = f.syms.new_entity(f.rt, "a");
    b = f.syms.new_entity(f.rt, "b");
    f.syms.data_mut(f.rt, b) += "!";
    EXPECT_EQ(f.syms.data(f.rt, b), "b!");  // the creator reading its own record records nothing
  });
  EXPECT_EQ(edges_of(made).size(), 4u);  // the query read, the table, two outputs
  f.rt.new_revision();
  QueryRevisions read = f.run(kReader, [&] {
    EXPECT_EQ(f.syms.data(f.rt, b), "b!");
    EXPECT_EQ(f.syms.data(f.rt, a), "a");
    EXPECT_EQ(f.syms.data(f.rt, b), "b!");
  });
  EXPECT_EQ(edges_of(read), (std::vector<QueryEdge>{{EdgeKind::Input, DependencyIndex(kSyms, b)},
                                                    {EdgeKind::Input, DependencyIndex(kSyms, a)}}));
  EXPECT_EQ(read.durability, Durability::MEDIUM);
  EXPECT_EQ(read.changed_at.value, 2u);
  EXPECT_FALSE(f.syms.maybe_changed_after(Revision{1}));  // the whole table never changes
}

TEST(TrackedReads, AQueryCalledByTheCreatorReadsTheRecordBeingBuilt) {
  Fixture f;
  f.rt.new_revision();
  Id id = f.make("old");
  f.rt.new_revision();
  f.run(kCreator, [&] {
    f.syms.new_entity(f.rt, "new");
    EXPECT_TRUE(f.syms.maybe_changed_after(f.rt, id, f.rt.current_revision()));  // being built
    QueryRevisions nested = f.run(kReader, [&] { EXPECT_EQ(f.syms.data(f.rt, id), "new"); });
    EXPECT_EQ(edges_of(nested), (std::vector<QueryEdge>{{EdgeKind::Input, DependencyIndex(kSyms, id)}}));
    EXPECT_EQ(nested.durability, Durability::LOW);
    EXPECT_EQ(nested.changed_at, f.rt.current_revision());
  });
  // Only the record being built was read in this revision: a reader
  // verified in it read no record the build replaced.
  EXPECT_FALSE(f.syms.maybe_changed_after(f.rt, id, f.rt.current_revision()));
}

// An entity built again in revision R3 to another record, or dropped by its
// creator, changes for a reader verified in R3 exactly when a query read or
// checked the record it replaced in R3 before the build.
TEST(TrackedRebuilds, AChangeCountsInItsOwnRevisionWhenAQueryReadTheOldRecordThere) {
  enum class Before { Nothing, QueryRead, QueryCheck, TopLevelRead, ReadInR2, UnwoundBuild };
  enum class Build { Other, Equal, Gone, OtherThenQueryRead };
  struct Case {
    const char* name;
    Before before;
    Build build;
    bool changed_in_r3;
  } cases[] = {
      {"no read", Before::Nothing, Build::Other, false},
      {"read by a query", Before::QueryRead, Build::Other, true},
      {"checked by a query", Before::QueryCheck, Build::Other, true},
      {"read outside a query", Before::TopLevelRead, Build::Other, false},
      {"read by a query in R2 only", Before::ReadInR2, Build::Other, false},
      {"read by a query, a build unwound, built again", Before::UnwoundBuild, Build::Other, true},
      {"read by a query, built to an equal record", Before::QueryRead, Build::Equal, false},
      {"read by a query after the build only", Before::Nothing, Build::OtherThenQueryRead, false},
      {"read by a query, then gone", Before::QueryRead, Build::Gone, true},
      {"no read, then gone", Before::Nothing, Build::Gone, false},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.rt.new_revision();  // R2
    Id id = f.make("a");
    Revision r2 = f.rt.current_revision();
    auto query_read = [&] { f.run(kReader, [&] { EXPECT_EQ(f.syms.data(f.rt, id), "a") << c.name; }); };
    if (c.before == Before::ReadInR2) query_read();
    f.rt.new_revision();  // R3
    Revision r3 = f.rt.current_revision();
    switch (c.before) {
      case Before::QueryRead: query_read(); break;
      case Before::QueryCheck:
        f.run(kReader, [&] { EXPECT_FALSE(f.syms.maybe_changed_after(f.rt, id, r2)) << c.name; });
        break;
      case Before::TopLevelRead: EXPECT_EQ(f.syms.data(f.rt, id), "a") << c.name; break;
      case Before::UnwoundBuild:
        query_read();
        try {
          auto guard = f.rt.push_active_query(kCreator);
          f.syms.new_entity(f.rt, "b");
          throw Cancelled{Cancelled::WritePending};
        } catch (const Cancelled&) {
        }
        break;
      default: break;
    }
    switch (c.build) {
      case Build::Other:
      case Build::OtherThenQueryRead: EXPECT_EQ(f.make("b"), id) << c.name; break;
      case Build::Equal: EXPECT_EQ(f.make("a"), id) << c.name; break;
      case Build::Gone: f.syms.mark_gone(f.rt, id); break;
    }
    if (c.build == Build::OtherThenQueryRead)
      f.run(kReader, [&] { EXPECT_EQ(f.syms.data(f.rt, id), "b") << c.name; });
    EXPECT_EQ(f.syms.changed_at(id), c.build == Build::Equal ? r2 : r3) << c.name;
    EXPECT_EQ(f.syms.maybe_changed_after(f.rt, id, r2), c.build != Build::Equal) << c.name;
    EXPECT_EQ(f.syms.maybe_changed_after(f.rt, id, r3), c.changed_in_r3) << c.name;
  }
}

TEST(TrackedGone, AGoneEntityChangesKeepsAnEmptyRecordAndComesBackWithItsId) {
  Fixture f;
  f.rt.new_revision();
  Id id = f.make("a");
  const std::string& old = f.syms.data(f.rt, id);
  f.rt.new_revision();
  Revision r3 = f.rt.current_revision();
  f.syms.mark_gone(f.rt, id);
  f.syms.mark_gone(f.rt, id);  // once only
  EXPECT_TRUE(f.syms.is_gone(id));
  EXPECT_EQ(f.syms.changed_at(id), r3);
  EXPECT_EQ(f.syms.data(f.rt, id), "");
  EXPECT_EQ(old, "a");
  EXPECT_EQ(f.syms.deferred_count(), 1u);
  f.syms.reset_for_new_revision();
  f.rt.new_revision();
  EXPECT_EQ(f.make(""), id);  // back, with data equal to the emptied record: still a change
  EXPECT_FALSE(f.syms.is_gone(id));
  EXPECT_EQ(f.syms.changed_at(id), f.rt.current_revision());
}

TEST(TrackedUnwinding, ACreatorThatUnwindsLeavesThePublishedRecord) {
  Fixture f;
  f.rt.new_revision();
  Id id = f.make("a");
  Revision r2 = f.rt.current_revision();
  f.rt.new_revision();
  try {
    auto guard = f.rt.push_active_query(kCreator);
    f.syms.data_mut(f.rt, f.syms.new_entity(f.rt, "b")) += "c";
    throw Cancelled{Cancelled::WritePending};
  } catch (const Cancelled&) {
  }
  EXPECT_EQ(f.syms.data(f.rt, id), "a");
  EXPECT_EQ(f.syms.changed_at(id), r2);
  EXPECT_FALSE(f.syms.maybe_changed_after(f.rt, id, r2));
  EXPECT_PANIC(f.syms.data_mut(f.rt, id), "Sym_data_mut outside the query that created Id { value: 1 }");
  EXPECT_EQ(f.make("b"), id);
  EXPECT_EQ(f.syms.data(f.rt, id), "b");
}

// A creator stopped with a result its caller reads leaves what it built to
// its own runtime for the rest of the revision: that runtime (at top level
// and in a query, which is then not reused) reads the new records, another
// runtime and the change test the published ones, and the next revision
// drops them.
TEST(TrackedUnwinding, AStoppedCreatorLeavesItsBuildToItsRuntimeUntilTheNextRevision) {
  Fixture f;
  f.rt.new_revision();
  Id kept = f.make("a");
  Revision r2 = f.rt.current_revision();
  f.rt.new_revision();
  Id fresh;
  f.stop([&] {
    ASSERT_EQ(f.syms.new_entity(f.rt, "b"), kept);
    f.syms.data_mut(f.rt, kept) += "c";
    fresh = f.syms.new_entity(f.rt, "x");
  });
  EXPECT_EQ(f.syms.data(f.rt, kept), "bc");
  EXPECT_EQ(f.syms.data(f.rt, fresh), "x");  // no other record has its Id: published
  Runtime other = f.rt.snapshot();
  EXPECT_EQ(f.syms.data(other, kept), "a");
  EXPECT_EQ(f.syms.data(other, fresh), "x");
  EXPECT_FALSE(f.syms.maybe_changed_after(f.rt, kept, r2));
  EXPECT_EQ(f.syms.changed_at(kept), r2);
  QueryRevisions reader = f.run(kReader, [&] { EXPECT_EQ(f.syms.data(f.rt, kept), "bc"); });
  EXPECT_EQ(reader.origin.kind, OriginKind::DerivedUntracked);
  QueryRevisions fresh_reader = f.run(kReader, [&] { EXPECT_EQ(f.syms.data(f.rt, fresh), "x"); });
  EXPECT_EQ(fresh_reader.origin.kind, OriginKind::Derived);
  EXPECT_PANIC(f.syms.data_mut(f.rt, kept), "Sym_data_mut outside the query that created Id { value: 1 }");
  other = Runtime();
  f.syms.reset_for_new_revision();
  f.rt.new_revision();
  EXPECT_EQ(f.syms.data(f.rt, kept), "a");
  EXPECT_EQ(f.syms.changed_at(kept), r2);
  EXPECT_EQ(f.syms.deferred_count(), 0u);
  // Built again and completed, the entity changes as any re-execution's would.
  EXPECT_EQ(f.make("b"), kept);
  EXPECT_EQ(f.syms.data(f.rt, kept), "b");
  EXPECT_EQ(f.syms.changed_at(kept), f.rt.current_revision());
}

// Built again in the same revision, a left record may still be read where it
// was left: it is retired, not freed, and the new build replaces it.
TEST(TrackedUnwinding, ALeftBuildBuiltAgainInTheSameRevisionIsRetired) {
  Fixture f;
  f.rt.new_revision();
  Id id = f.make("a");
  f.rt.new_revision();
  for (const char* data : {"b", "c"}) {
    f.stop([&] { ASSERT_EQ(f.syms.new_entity(f.rt, data), id); });
    EXPECT_EQ(f.syms.data(f.rt, id), data);
  }
  EXPECT_EQ(f.syms.deferred_count(), 1u);  // "b", built over by "c"
  EXPECT_EQ(f.make("d"), id);
  EXPECT_EQ(f.syms.data(f.rt, id), "d");
  f.syms.reset_for_new_revision();
  f.rt.new_revision();
  EXPECT_EQ(f.syms.data(f.rt, id), "d");
}

}  // namespace
}  // namespace quern

namespace quern_toy {
namespace {

std::string words(int n, const std::string& prefix) {
  std::string s;
  for (int i = 0; i < n; ++i) s += prefix + std::to_string(i) + " ";
  return s;
}

// Snapshot threads read the entities of `things(f)` while another snapshot
// re-executes it in the same revision: every read is the old record or the
// new one, and the Ids stay.
TEST(TrackedThreads, SnapshotsReadEntitiesWhileTheirCreatorReexecutes) {
  quern_test::Watchdog dog;
  constexpr int kWords = 20000;
  ToyDb db;
  Id f = db.file("f");
  db.set_text(f, words(kWords, "old"));
  std::vector<Id> ids = db.get<things>(f);
  ASSERT_EQ(ids.size(), size_t(kWords));
  // Every other word changes.
  std::string next;
  for (int i = 0; i < kWords; ++i) next += (i % 2 ? "new" : "old") + std::to_string(i) + " ";
  db.set_text(f, next);
  db.log().take();
  std::atomic<bool> built{false};
  std::atomic<int> bad{0}, saw_new{0};
  std::vector<std::thread> readers;
  {
    std::vector<std::optional<ToyDb>> snaps;
    for (int i = 0; i < 4; ++i) snaps.emplace_back(db.snapshot());
    for (int r = 1; r < 4; ++r)
      readers.emplace_back([&, r] {
        ToyDb& snap = *snaps[r];
        for (int round = 0; round < 2 || !built.load(); ++round) {
          for (int i = r; i < kWords; i += 3) {
            const std::string& d = snap.tables().item_entities.data(snap.runtime(), ids[i]);
            std::string n = std::to_string(i);
            if (d != "old" + n && d != (i % 2 ? "new" : "old") + n) bad.fetch_add(1);
            if (d == "new" + n) saw_new.fetch_add(1);
          }
        }
      });
    std::thread builder([&] {
      EXPECT_EQ(snaps[0]->get<things>(f), ids);
      built = true;
    });
    builder.join();
    for (auto& t : readers) t.join();
  }
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GT(saw_new.load(), 0);
  EXPECT_EQ(db.log().take(), std::vector<std::string>{"things(f)"});
  for (int i = 0; i < kWords; ++i)
    ASSERT_EQ(db.tables().item_entities.data(db.runtime(), ids[i]), (i % 2 ? "new" : "old") + std::to_string(i));
  // The replaced records are freed by the next write.
  EXPECT_EQ(db.tables().item_entities.deferred_count(), size_t(kWords / 2));
  db.set_text(db.file("other"), "");
  EXPECT_EQ(db.tables().item_entities.deferred_count(), 0u);
}

// A query that the creator calls before it completes an entity reads the
// record being built; once the creator is done, that query runs again and
// follows the completed record, in this revision and the next.
TEST(TrackedReads, AQueryReadingARecordBeforeItsCompletionRunsAgainAfterIt) {
  struct Case {
    const char* name;
    const char* first;   // the text of the first run; null: the read is in that run
    const char* second;  // the text of the run that reads mid-build
    const char* final_text;
  } cases[] = {
      {"fresh entity", nullptr, "a b", "a"},
      {"rebuilt to another record", "a b", "x b", "x"},
      {"rebuilt to an equal record", "a b", "a  b", "a"},
  };
  for (const Case& c : cases) {
    ToyDb db;
    Id f = db.file("f");
    if (c.first) {
      db.set_text(f, c.first);
      db.get<things>(f);
    }
    db.set_text(f, c.second);
    std::optional<std::string> mid_build;
    db.log().on_entity = [&](ToyDb& on, Id e) {
      if (!mid_build) mid_build = on.get<thing_text>(e);
    };
    Id first_thing = db.get<things>(f)[0];
    db.log().on_entity = nullptr;
    EXPECT_EQ(mid_build, "") << c.name;  // created empty, completed afterwards
    EXPECT_EQ(db.get<thing_text>(first_thing), c.final_text) << c.name;
    db.set_text(db.file("other"), "");
    EXPECT_EQ(db.get<thing_text>(first_thing), c.final_text) << c.name;
  }
}

// A query on one snapshot reads an entity while another snapshot's run of
// its creator rebuilds it. The read waits for the build; when the builder
// itself needs that query, waiting would never end, so the read takes the
// published record and the query runs again once the build is done. Either
// way the value follows the entity, in this revision and the next.
TEST(TrackedThreads, AQueryReadingAnEntityBeingRebuiltWaitsOrRunsAgain) {
  struct Case {
    const char* name;
    bool builder_needs_reader;  // the creator fetches the reading query mid-build
    const char* read;           // what the reading snapshot gets
  } cases[] = {
      {"the read waits for the build", false, "x"},
      {"the builder needs the reading query", true, "a"},
  };
  for (const Case& c : cases) {
    quern_test::Watchdog dog;
    ToyDb db;
    Id f = db.file("f");
    db.set_text(f, "a b");
    std::vector<Id> ids = db.get<things>(f);
    ASSERT_EQ(db.get<thing_text>(ids[0]), "a");
    db.set_text(f, "x b");  // the first entity changes
    std::string read, builder_saw;
    {
      ToyDb builder = db.snapshot(), reader = db.snapshot();
      quern::RuntimeId reader_id = reader.runtime().id();
      std::atomic<bool> building{false}, read_done{false};
      // Mid-build: the first entity holds its new record, the second is next.
      db.log().on_entity = [&](ToyDb& on, Id e) {
        if (e != ids[1]) return;
        building = true;
        while (!read_done && !is_blocked(db, reader_id)) std::this_thread::yield();
        if (c.builder_needs_reader) builder_saw = on.get<thing_text>(ids[0]);
      };
      std::thread build([&] { EXPECT_EQ(builder.get<things>(f), ids) << c.name; });
      std::thread read_it([&] {
        while (!building) std::this_thread::yield();
        read = reader.get<thing_text>(ids[0]);
        read_done = true;
      });
      build.join();
      read_it.join();
      db.log().on_entity = nullptr;
    }
    EXPECT_EQ(read, c.read) << c.name;
    if (c.builder_needs_reader) {
      EXPECT_EQ(builder_saw, "x") << c.name;  // its own record, mid-build
    }
    EXPECT_EQ(db.get<thing_text>(ids[0]), "x") << c.name;
    db.set_text(db.file("other"), "");
    EXPECT_EQ(db.get<thing_text>(ids[0]), "x") << c.name;
  }
}

// A query reads an entity in the revision in which its creator then builds
// it again to another record (or no longer makes it). The reader's memo,
// verified in that revision, must follow the entity: in the same revision
// when the read came from the creator's own verification (the creator may
// still run again), and in every later revision whatever the order of the
// reads. `stamped(f)` completes its first entity with the text of g after
// reading it through `noted`, which adds "/" and the text of h.
TEST(TrackedRebuilds, AReaderOfAnEntityBeforeItsCreatorRebuildsItFollowsTheRebuild) {
  enum class Order {
    CheckedInTheVerification,  // the creator's verification checks noted, a later input changed
    RunInTheVerification,      // the creator's verification runs noted again, then the creator runs
    ReadFirst,                 // noted is fetched before the creator in the same revision
    ReadFirstOnAnotherSnapshot,
    ReadFirstThenGone,         // ... and the creator no longer makes the entity
  };
  struct Case {
    const char* name;
    Order order;
    const char* same_revision;  // noted after the creator ran; null: not asked
    const char* next_revision;
  } cases[] = {
      {"checked in the creator's verification", Order::CheckedInTheVerification, "a2/", "a2/"},
      {"run in the creator's verification", Order::RunInTheVerification, "a2/y", "a2/y"},
      {"read before the creator runs", Order::ReadFirst, nullptr, "a2/"},
      {"read on another snapshot before the creator runs", Order::ReadFirstOnAnotherSnapshot, nullptr, "a2/"},
      {"read before the creator drops it", Order::ReadFirstThenGone, nullptr, "/"},
  };
  for (const Case& c : cases) {
    quern_test::Watchdog dog;
    ToyDb db;
    Id f = db.file("f"), g = db.file("g"), h = db.file("h");
    db.log().stamps[f.value] = g.value;
    db.log().note_file = h.value;
    db.set_text(f, "a b");
    db.set_text(g, "1");
    db.set_text(h, "");
    Id first = db.get<stamped>(f)[0];
    ASSERT_EQ(db.get<noted>(first), "a1/") << c.name;
    switch (c.order) {
      case Order::CheckedInTheVerification:
        db.set_text(g, "2");
        db.get<stamped>(f);
        break;
      case Order::RunInTheVerification:
        db.set_text(g, "2");
        db.set_text(h, "y");
        db.get<stamped>(f);
        break;
      case Order::ReadFirst:
        db.set_text(g, "2");
        EXPECT_EQ(db.get<noted>(first), "a1/") << c.name;
        db.get<stamped>(f);
        break;
      case Order::ReadFirstOnAnotherSnapshot: {
        db.set_text(g, "2");
        ToyDb reading = db.snapshot(), building = db.snapshot();
        std::string read;
        std::thread([&] { read = reading.get<noted>(first); }).join();
        EXPECT_EQ(read, "a1/") << c.name;
        std::thread([&] { building.get<stamped>(f); }).join();
        break;
      }
      case Order::ReadFirstThenGone:
        db.set_text(f, "");
        EXPECT_EQ(db.get<noted>(first), "a1/") << c.name;
        EXPECT_TRUE(db.get<stamped>(f).empty()) << c.name;
        break;
    }
    if (c.same_revision) {
      EXPECT_EQ(db.get<noted>(first), c.same_revision) << c.name;
    }
    db.set_text(db.file("other"), "");
    EXPECT_EQ(db.get<noted>(first), c.next_revision) << c.name;
  }
}

}  // namespace
}  // namespace quern_toy
