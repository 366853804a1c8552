/*
 * Runs the query engine against the toy database to check when memos are reused, replaced, refused
 * or reported stale. Inputs are changed with set_text, which opens a new revision, and values are
 * fetched through db.get; the database's log then tells which bodies really ran, so a test can
 * tell a reused value from a recomputed one. Revision numbers in the expectations follow from the
 * order of the writes, so adding or moving a write shifts them.
 */
#include <gtest/gtest.h>

#include "toy_db.h"
#include "utils/log.h"
#include "utils/panic_testing.h"

namespace quern_toy {
namespace {

using quern::DatabaseKeyIndex;
using quern::Durability;
using quern::Revision;
using Log = std::vector<std::string>;

// Edges as letters: an upper-case letter is an output, a lower-case one an input.
quern::QueryOrigin origin_of(const std::string& edges) {
  auto list = std::make_shared<std::vector<quern::QueryEdge>>();
  for (char c : edges) {
    // Both cases map to the same item keys: 'C' is an output of key 3 and 'c' an input of key 3.
    // An index can thus appear as either kind, and only the kind tells them apart.
    bool output = c >= 'A' && c <= 'Z';
    list->push_back({output ? quern::EdgeKind::Output : quern::EdgeKind::Input,
                     quern::DependencyIndex(item_label::kIndex, Id{uint32_t(output ? c - 'A' + 1 : c - 'a' + 1)})});
  }
  quern::QueryOrigin o;
  o.kind = quern::OriginKind::Derived;
  o.edges = quern::QueryEdges{list};
  return o;
}

TEST(CompareOutputs, ReportsEachOutputNoLongerMadeOnceInOldOrder) {
  struct Case {
    const char *old_edges, *new_edges, *stale;
  } cases[] = {
      {"ABA", "B", "A"},     {"AB", "AB", ""},   {"AB", "BA", ""},  {"ABC", "A", "BC"},
      {"", "A", ""},         {"ab", "", ""},     {"CaB", "bB", "C"}, {"ABCD", "DCX", "AB"},
  };
  for (const Case& c : cases) {
    ToyDb db;
    quern::detail::compare_outputs(db, DatabaseKeyIndex{items::kIndex, Id{1}}, origin_of(c.old_edges),
                                   origin_of(c.new_edges));
    std::string stale;
    // Turns keys back into letters, the reverse of origin_of: key 3 becomes 'C'.
    for (const quern::DependencyIndex& d : db.log().stale) stale += char('A' + d.key_index.value - 1);
    EXPECT_EQ(stale, c.stale) << c.old_edges << " -> " << c.new_edges;
  }
}

TEST(MaybeChangedAfter, AnswersByChangeRevisionStrictly) {
  ToyDb db;
  Id f1 = db.file("f1");
  // Without a memo there is nothing to compare, so the answer is that it may have changed.
  EXPECT_TRUE(quern::maybe_changed_after(db.table<length>(), db, f1, Revision{1}));
  EXPECT_EQ(memo_of<length>(db, f1), nullptr);  // never creates a memo
  db.set_text(f1, "ab");                        // R2
  db.get<length>(f1);
  struct Case {
    uint64_t after;
    bool changed;
  } cases[] = {{1, true}, {2, false}, {3, false}};
  // Moves to R3 without touching f1, so the memo is from an earlier revision when it is asked
  // about. Its value changed in R2: that is after 1, but not after 2, because the comparison is
  // strict.
  db.set_text(db.file("f2"), "");  // R3
  for (const Case& c : cases)
    EXPECT_EQ(quern::maybe_changed_after(db.table<length>(), db, f1, Revision{c.after}), c.changed) << c.after;
  // One run in the log shows that the checks answered from the memo and did not execute the body
  // again.
  EXPECT_EQ(db.log().take(), Log{"length(f1)"});
}

TEST(Cancellation, FetchAndMaybeChangedAfterUnwindOnceAWriteWaits) {
  ToyDb db;
  Id f1 = db.file("f1");
  db.set_text(f1, "ab");
  db.get<length>(f1);
  // The memo already exists, yet a fetch that could be answered from it must still unwind while
  // the flag is up.
  db.runtime().set_cancellation_flag();
  struct Case {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"fetch", [&] { db.get<length>(f1); }},
      {"maybe_changed_after", [&] { quern::maybe_changed_after(db.table<length>(), db, f1, Revision{1}); }},
      {"check_cancelled", [&] { db.check_cancelled(); }},
  };
  for (const Case& c : cases) {
    bool cancelled = false;
    try {
      c.call();
    } catch (const quern::Cancelled& e) {
      cancelled = e.kind == quern::Cancelled::WritePending;
    }
    EXPECT_TRUE(cancelled) << c.what;
  }
  // The new revision lowers the flag, after which the fetch works again and nothing of the
  // cancelled calls lingers.
  db.runtime().new_revision();
  EXPECT_EQ(db.get<length>(f1), 2);
}

// A body that writes an input through its own handle.
struct Writer {
  static constexpr quern::IngredientIndex kIndex = query_index(20);
  using Key = Id;
  using Value = int;
  static bool equal(int a, int b) { return a == b; }
  static int execute(ToyDb& db, Id f) {
    // Opens a new revision in the middle of the body, so the execution begins in one revision and
    // ends in the next.
    db.set_text(f, "sneaky");
    return 1;
  }
};

TEST(Execute, ABodyThatWritesStops) {
  ToyDb db;
  Id f1 = db.file("f1");
  quern::MemoTable<Writer> table;
  EXPECT_PANIC(quern::fetch(table, db, f1),
               "assertion `left == right` failed: revision altered during query execution\n  left: R2\n right: R1");
  // The value computed across two revisions must not be stored, and the query's frame has to be
  // off the stack although execution panicked.
  EXPECT_EQ(table.peek(f1), nullptr);
  EXPECT_EQ(db.runtime().stack_depth(), 0u);
}

TEST(Execute, ReplacedMemosStayReadableUntilTheNextWrite) {
  ToyDb db;
  Id f1 = db.file("f1");
  db.set_text(f1, "ab");
  // Keeps a reference into the memo itself, which the stores below replace.
  const int64_t& first = db.get<length>(f1);
  // Two more stores of the same key in this revision, as a concurrent
  // re-execution would do.
  for (int64_t v : {7, 8}) {
    auto* memo = new quern::Memo<int64_t>(v, db.runtime().current_revision(), memo_of<length>(db, f1)->revisions);
    // Ownership of the new memo goes to the table. The memo it displaces is set aside and not
    // freed, since references into it may be in use.
    db.table<length>().store_deferred(f1, memo);
  }
  // The memos set aside are those holding 2 and 7, while 8 is current. The old reference still
  // reads 2.
  EXPECT_EQ(db.table<length>().deferred_count(), 2u);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(db.get<length>(f1), 8);
  // A write frees the memos set aside, so first dangles from here on and must not be read again.
  db.set_text(db.file("f2"), "");
  EXPECT_EQ(db.table<length>().deferred_count(), 0u);
}

TEST(Specify, SecondSpecifyInOneExecutionKeepsEqualValuesChangeAndOneEdge) {
  ToyDb db;
  db.set_text(db.file("f1"), "x");  // R2
  db.set_text(db.file("f1"), "y");  // R3
  quern::testing::with_active_query(db, [&] {
    db.get<text>(Id{1});  // read LOW, changed in R3
    Id item = db.tables().item_entities.new_entity(db.runtime(), "i");
    quern::specify(db.table<item_label>(), db, item, std::string("v"));
    auto* first = memo_of<item_label>(db, item);
    // A specified value takes on what the specifying query has read so far: the change in R3 and
    // LOW durability.
    EXPECT_EQ(first->revisions.changed_at.value, 3u);
    EXPECT_EQ(first->revisions.durability, Durability::LOW);
    quern::specify(db.table<item_label>(), db, item, std::string("v"));
    // Even an equal value gets a new memo. The address comparison is meaningful because the first
    // memo is still held in the deferred list and its memory cannot have been reused.
    EXPECT_NE(memo_of<item_label>(db, item), first);
    EXPECT_EQ(db.table<item_label>().deferred_count(), 1u);
    EXPECT_TRUE(db.runtime().is_output_of_active_query(quern::DependencyIndex(item_label::kIndex, item)));
  });
}

// Collects the messages of exactly one log target and ignores the level, so events from other
// parts of the engine cannot disturb the comparison.
struct CaptureSink : utils::log::Sink {
  std::vector<std::string> messages;
  std::string target;
  bool enabled(utils::log::Level, std::string_view t) const override { return t == target; }
  void write(const utils::log::Event& e) override { messages.push_back(e.message); }
};

TEST(DebugEvents, ShallowCheckAndRecordedReadsAreLogged) {
  ToyDb db;
  Id f1 = db.file("f1");
  db.set_text(f1, "ab");  // R2
  db.get<length>(f1);
  // Three writes to another file raise the revision from 2 to 5 while the memo of f1 stays
  // verified at R2, which is what makes the logged comparison false.
  for (int i = 0; i < 3; ++i) db.set_text(db.file("f2"), "");  // R5
  CaptureSink sink;
  sink.target = "tessit_quern::inc::query::memo";
  utils::log::set_sink(&sink, utils::log::Level::Debug);
  quern::detail::check_durability(*memo_of<length>(db, f1), db.runtime());
  sink.target = "tessit_quern::runtime::local_state";
  // No query is running, so the read is not recorded anywhere, but the event is logged all the
  // same.
  db.runtime().report_tracked_read(quern::DependencyIndex(length::kIndex, Id{3}), Durability::LOW, Revision{4});
  // The sink is a local object, so it must be detached before the test returns and destroys it.
  utils::log::set_sink(nullptr, utils::log::Level::Error);
  EXPECT_EQ(sink.messages,
            (std::vector<std::string>{
                "check_durability(last_changed=R5 <= verified_at=AtomicCell { value: R2 }) = false",
                "report_query_read_and_unwind_if_cycle_resulted(input=DependencyIndex { ingredient_index: "
                "IngredientIndex(262145), key_index: Some(Id { value: 3 }) }, durability=Durability(0), "
                "changed_at=R4)"}));
}

}  // namespace
}  // namespace quern_toy

namespace quern_toy {
namespace {

// Undoing a set makes the body's value the key's value again: a reader of
// the set value sees the change, also when the key was fetched again before
// the reader is checked, and however old the inputs the body reads; a body
// value equal to the set one keeps the set value's revision.
TEST(Unset, ReadersOfTheSetValueSeeTheBodysValue) {
  struct Case {
    const char* what;
    std::string set;
    bool fetch_text_first;
    int64_t length_after;
    Log runs_after;
  } cases[] = {
      {"reader checked first", "abc", false, 0, Log{"text(f1)", "length(f1)"}},
      {"key fetched first", "abc", true, 0, Log{"text(f1)", "length(f1)"}},
      {"the body's value was set", "", true, 0, Log{"text(f1)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ToyDb db;
    Id f1 = db.file("f1");
    db.set_text(f1, c.set);
    EXPECT_EQ(db.get<length>(f1), int64_t(c.set.size()));
    db.set_text(db.file("f2"), "");  // a later revision in which the set value still stands
    EXPECT_EQ(db.get<length>(f1), int64_t(c.set.size()));
    // Empties the log so that the later comparison sees only the bodies run after unset.
    db.log().take();
    {
      auto [tables, rt] = db.storage().get_mut();
      quern::unset(std::get<quern::MemoTable<text>>(tables.memos), rt, f1);
    }
    if (c.fetch_text_first) {
      EXPECT_EQ(db.get<text>(f1), "");
    }
    EXPECT_EQ(db.get<length>(f1), c.length_after);
    // When text really changes, its body runs before that of length, which depends on it. When the
    // body yields the same empty string that had been set, length keeps its memo and only text
    // runs.
    EXPECT_EQ(db.log().take(), c.runs_after);
    // Once computed, the value stands until an input changes.
    EXPECT_EQ(db.get<length>(f1), c.length_after);
    EXPECT_EQ(db.log().take(), Log{});
  }
}

TEST(ShallowCheck, PassesWhileNothingOfItsDurabilityChanged) {
  struct Case {
    Durability memo, written;
    bool passes;
  } cases[] = {
      {Durability::LOW, Durability::LOW, false},       {Durability::MEDIUM, Durability::LOW, true},
      {Durability::MEDIUM, Durability::MEDIUM, false}, {Durability::MEDIUM, Durability::HIGH, false},
      {Durability::HIGH, Durability::MEDIUM, true},    {Durability::HIGH, Durability::HIGH, false},
  };
  for (const Case& c : cases) {
    quern::Runtime rt;
    quern::Memo<int> m(1, rt.current_revision(), {Revision{1}, c.memo, quern::QueryOrigin::base_input()});
    // The revision must advance before the write is reported, so that the write stamps 2 while the
    // memo was verified at 1. A MEDIUM memo then survives a LOW write, whose stamp does not reach
    // its slot, but not a HIGH one, which stamps the lower slots too.
    rt.new_revision();
    rt.report_tracked_write(c.written);
    EXPECT_EQ(quern::detail::check_durability(m, rt), c.passes)
        << quern::debug(c.memo) << " after a write of " << quern::debug(c.written);
  }
}

}  // namespace
}  // namespace quern_toy
