// The runtime: one per database handle (the database and each snapshot). It
// holds the thread-confined active-query stack, on which every read and output
// of the running query is recorded, and shares with its siblings the revisions
// table, the cancellation flag and the dependency graph of waiting threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quern/id.h"
#include "quern/panic.h"
#include "utils/log.h"

namespace quern {

class Database;
class Runtime;

enum class EdgeKind : uint8_t { Input = 0, Output = 1 };

struct QueryEdge {
  EdgeKind kind;
  DependencyIndex index;
  friend bool operator==(const QueryEdge&, const QueryEdge&) = default;
};
std::string debug(const QueryEdge& e);

// An immutable, shared edge list in recording order.
struct QueryEdges {
  std::shared_ptr<const std::vector<QueryEdge>> input_outputs;
  std::span<const QueryEdge> as_slice() const { return *input_outputs; }
};

enum class OriginKind : uint8_t { Assigned = 0, BaseInput = 1, Derived = 2, DerivedUntracked = 3 };

struct QueryOrigin {
  OriginKind kind = OriginKind::BaseInput;
  DatabaseKeyIndex assigner{};  // Assigned only
  QueryEdges edges{};           // Derived and DerivedUntracked only

  static QueryOrigin assigned(DatabaseKeyIndex by) { return {OriginKind::Assigned, by, {}}; }
  static QueryOrigin base_input() { return {OriginKind::BaseInput, {}, {}}; }
  // The edges of a Derived or DerivedUntracked origin; empty for the others.
  std::span<const QueryEdge> edges_span() const {
    return edges.input_outputs ? edges.as_slice() : std::span<const QueryEdge>{};
  }
};
std::string debug(const QueryOrigin& o);

struct QueryRevisions {
  Revision changed_at;
  Durability durability;
  QueryOrigin origin;
};

// Insertion-ordered set of edges: a vector, with a hash index once it grows.
class EdgeSet {
 public:
  bool insert(const QueryEdge& e);  // false when already present
  // Appends an edge the caller knows is new (the output edge of a fresh entity).
  void insert_new(const QueryEdge& e);
  bool contains(const QueryEdge& e) const;
  bool remove(const QueryEdge& e);  // keeps the order of the rest
  void clear();
  const std::vector<QueryEdge>& items() const { return items_; }
  size_t size() const { return items_.size(); }

 private:
  static constexpr size_t kLinearMax = 16;
  long find(const QueryEdge& e) const;
  void sync_index() const;
  void place(uint64_t hash, uint32_t position) const;
  std::vector<QueryEdge> items_;
  // Built lazily at the first lookup of a large set, so that appending the
  // outputs of fresh entities costs no probe. Open addressing: high 32 bits the
  // edge's hash tag, low 32 its position + 1; 0 empty.
  mutable std::vector<uint64_t> index_;
  mutable size_t indexed_ = 0;
};

// Bit of a whole-table read in ActiveQuery::whole_tables (interned members
// 0..31, tracked 32..63), or 64 for any other read.
inline unsigned whole_table_bit(DependencyIndex read) {
  IngredientIndex table = read.ingredient_index;
  if (read.key_index.present() || table.member() >= 32) return 64;
  if (table.kind() == IngredientKind::Interned) return table.member();
  if (table.kind() == IngredientKind::Tracked) return 32 + table.member();
  return 64;
}

// A tracked table seen by the engine: the entities a query built while it ran
// are completed when its entry is popped, or abandoned when it unwinds, or
// left to its runtime when it unwinds with a result its caller reads.
class EntityBuilder {
 public:
  virtual void complete_entity(uint32_t index, Revision now, Durability durability) = 0;
  virtual void abandon_entity(uint32_t index, Revision now) = 0;
  virtual void leave_entity(uint32_t index, Revision now, Durability durability) = 0;

 protected:
  ~EntityBuilder() = default;
};

// One entry of the query stack.
struct ActiveQuery {
  EdgeSet edges;
  std::vector<std::pair<uint64_t, uint32_t>> disambiguators;  // identity hash -> next
  DatabaseKeyIndex database_key_index{};
  Revision changed_at{1};
  std::optional<Cycle> cycle;
  bool untracked = false;
  Durability durability = Durability::HIGH;
  // The stack position of the outermost creator whose unfinished build this
  // execution read, itself or through the queries it called (kOtherRuntime: a
  // build on another runtime); kNoBuild when it read none. Such an execution
  // is provisional: its memo is never reused, so it runs again once asked
  // for after the build.
  static constexpr int32_t kNoBuild = INT32_MAX;
  static constexpr int32_t kOtherRuntime = -1;
  int32_t unfinished_build = kNoBuild;
  // Whole-table reads already recorded: a repeated read skips the edge-set lookup.
  uint64_t whole_tables = 0;
  // The tables in which this execution created entities (the entities are its
  // output edges of those tables), each with the table's note for this creator.
  struct EntityTable {
    IngredientIndex ingredient;
    EntityBuilder* table;
    void* creator_note;
  };
  std::vector<EntityTable> builders;

  static ActiveQuery make(DatabaseKeyIndex key) {
    ActiveQuery q;
    q.database_key_index = key;
    return q;
  }
  void reset(DatabaseKeyIndex key);  // as `make`, keeping allocations
  QueryRevisions revisions(const Runtime& runtime) const;
  void add_read(DependencyIndex input, Durability d, Revision changed);
  // Publishes what this execution built, drops it (unwinding), or leaves it
  // to its runtime (a stop whose result the caller reads).
  enum class EntityEnd : uint8_t { Complete, Abandon, Leave };
  void finish_entities(Revision now, EntityEnd end);
};

// The thread's stack of active queries; entries above `depth` are kept for reuse.
struct QueryStack {
  std::vector<ActiveQuery> frames;
  size_t depth = 0;
  std::span<ActiveQuery> active() { return {frames.data(), depth}; }
};

// GiveWay: a runtime waiting for a build whose wait would close a cycle of
// waits; it reads without waiting.
enum class WakeKind : uint8_t { Completed = 0, Panicked = 1, Cycle = 2, GiveWay = 3 };
struct WakeResult {
  WakeKind kind;
  std::optional<Cycle> cycle;
};

// Who waits for whom; kept under one mutex in RuntimeShared.
class DependencyGraph {
 public:
  struct BlockedEdge {
    RuntimeId awaited_runtime;
    DatabaseKeyIndex awaited_key;
    QueryStack stack;
    std::shared_ptr<std::condition_variable> signal;
    bool build_wait = false;  // waits for a build of the awaited key's entities, not for its claim
    bool yields = false;      // gives way rather than close a cycle of waits (a build's, an assigner's)
  };
  bool depends_on(RuntimeId from, RuntimeId to) const;
  // Wakes the first runtime on the chain from `from` to `to` whose wait
  // yields, with GiveWay; false when none does.
  bool give_way(RuntimeId from, RuntimeId to);
  // Wakes the runtimes waiting for a build of `key`'s entities.
  void wake_build_waiters(DatabaseKeyIndex key);
  std::shared_ptr<std::condition_variable> add_edge(RuntimeId from, DatabaseKeyIndex key, RuntimeId to,
                                                    QueryStack stack);
  void wake_runtime(RuntimeId id, WakeResult result);
  void wake_waiters(DatabaseKeyIndex key, WakeResult result);
  bool empty() const { return blocked_on.empty() && waiters.empty() && wake_results.empty(); }

  std::unordered_map<RuntimeId, BlockedEdge> blocked_on;
  std::unordered_map<DatabaseKeyIndex, std::vector<RuntimeId>> waiters;
  std::unordered_map<RuntimeId, std::pair<QueryStack, WakeResult>> wake_results;
};

struct RuntimeShared {
  AtomicRevision revisions[3] = {AtomicRevision(Revision{1}), AtomicRevision(Revision{1}), AtomicRevision(Revision{1})};
  QueryEdges empty_edges{std::make_shared<const std::vector<QueryEdge>>()};
  std::atomic<uint64_t> next_runtime_id{1};
  std::mutex graph_mutex;
  DependencyGraph dependency_graph;
  std::atomic<bool> cancellation_flag{false};
  // Runtimes about to wait or waiting for a build: a creator ending its build
  // takes the graph mutex only when there are any.
  std::atomic<uint32_t> build_waiters{0};
};

class ActiveQueryGuard;

// Unwinds a claim of the assigner that a runtime checks a specified value
// through, when waiting for the assigner's holder would close a cycle of
// waits: the assigner is running and waits, directly or through others, for
// this runtime. Caught by that check, which takes the value as not yet
// specified, as a read below the running assigner on its own thread does.
struct AssignerBusy {};

// Unwinds a claim made to check whether an input may have changed, when
// waiting for the holder would close a cycle of waits: the holder is this
// runtime, or waits, directly or through others, for it. Such a cycle comes
// from the edges of an older memo (a dependency the current inputs no longer
// make); the check answers that the input may have changed instead.
struct CheckGivesWay {};

class Runtime {
 public:
  Runtime();  // a fresh shared state: revision 1, runtime id 0
  Runtime(Runtime&&) noexcept = default;
  Runtime& operator=(Runtime&&) noexcept = default;
  Runtime(const Runtime&) = delete;

  Runtime snapshot() const;
  RuntimeId id() const { return id_; }
  RuntimeShared& shared() const { return *shared_; }

  Revision current_revision() const { return shared_->revisions[0].load(); }
  // The low bits of the current revision, kept on this runtime: no revision
  // begins while a snapshot lives (a stale value only costs a slower read).
  uint32_t revision_low() const { return revision_low_; }
  Revision last_changed_revision(Durability d) const { return shared_->revisions[size_t(d)].load(); }
  bool cancellation_pending() const { return shared_->cancellation_flag.load(std::memory_order_acquire); }
  void set_cancellation_flag() { shared_->cancellation_flag.store(true, std::memory_order_release); }
  Revision new_revision();
  void report_tracked_write(Durability d);
  // The cancellation test of every fetch and check: unwinds when a write waits.
  void check_cancelled() {
    if (cancellation_pending()) unwind_cancelled();
  }
  [[noreturn]] void unwind_cancelled();

  void report_tracked_read(DependencyIndex input, Durability durability, Revision changed_at) {
    if (utils::log::detail::g_max_level.load(std::memory_order_relaxed) < uint8_t(utils::log::Level::Debug) &&
        local_->present && !local_->borrowed) {
      QueryStack& st = local_->stack;
      if (st.depth == 0) return;  // outside any query a read records nothing
      // A whole table read again by the running query: its edge is there already.
      ActiveQuery& top = st.frames[st.depth - 1];
      unsigned bit = whole_table_bit(input);
      if (bit < 64 && (top.whole_tables >> bit & 1) && !top.cycle) {
        if (durability < top.durability) top.durability = durability;
        if (changed_at > top.changed_at) top.changed_at = changed_at;
        return;
      }
    }
    record_read(input, durability, changed_at);
  }
  void report_untracked_read();
  // The running query's memo is of `durability` at most, as if it had read an
  // input of it: readers then see no change when what it read falls to it.
  void report_synthetic_read(Durability durability);
  struct ActiveQueryInfo {
    DatabaseKeyIndex key;
    Revision changed_at;
    Durability durability;
  };
  std::optional<ActiveQueryInfo> active_query() const;
  void add_output(DependencyIndex output);
  // As add_output, for an output that cannot be recorded yet (a fresh entity).
  void add_new_output(DependencyIndex output);
  // The start of an entity creation by the running query: its creator and
  // disambiguator, and the table's note for this creator, kept by the query's
  // entry until it is popped (null at the first creation in that table). The
  // table completes the entity, its output, when the entry is popped.
  struct EntityCreation {
    DatabaseKeyIndex creator;
    uint32_t disambiguator;
    void** creator_note;
  };
  EntityCreation begin_entity(EntityBuilder* table, IngredientIndex ingredient, Revision reset_at);
  // The innermost query is about to unwind with a result its caller reads (a
  // code-insight stop): until the next revision this runtime reads the
  // records it built, while every other reader keeps the published ones.
  void leave_innermost_entities();
  // Marks records being built by this runtime; never 0.
  uint32_t builder_tag() const { return uint32_t(id_.counter) + 1; }
  // The running query read an entity whose build by `creator` is not
  // finished (on this runtime, or on another one where waiting would never
  // end): recorded as a read of this revision, and the execution becomes
  // provisional. Nothing for the creator reading what it builds.
  void report_unfinished_read(DependencyIndex input, DatabaseKeyIndex creator);
  // While a creator is verified on this runtime, it may still run again in
  // this revision and build its entities anew: a query that reads or checks
  // one of them meanwhile is provisional, as for an unfinished build.
  bool verifying_creators() const { return !verifying_.empty(); }
  void begin_verifying(DatabaseKeyIndex creator);
  void end_verifying(DatabaseKeyIndex creator);
  // The running query read or checked an entity of `creator`; nothing unless
  // that creator is being verified here.
  void report_unsettled_observation(DatabaseKeyIndex creator);
  // Whether the innermost query has become provisional.
  bool innermost_provisional() const;
  // Waits until the runtime `builder` ends its build of `creator`'s entities,
  // seen as `seen` in `word`; true at once when `word` moved on. False,
  // without waiting, when that wait would close a cycle of waits: the caller
  // reads without waiting.
  bool wait_for_build(DatabaseKeyIndex creator, RuntimeId builder, const std::atomic<uint32_t>& word, uint32_t seen);
  // While the guard lives, a wait for the claim of `assigner` yields (see
  // AssignerBusy); the guards nest.
  class YieldingClaim {
   public:
    YieldingClaim(Runtime& runtime, DatabaseKeyIndex assigner);
    ~YieldingClaim();
    YieldingClaim(const YieldingClaim&) = delete;

   private:
    Runtime& runtime_;
    DatabaseKeyIndex outer_;
  };
  // Whether `key` stopped on this runtime in this revision with a result its
  // caller reads (leave_innermost_entities).
  bool stopped_here(DatabaseKeyIndex key) const;
  // Whether a query runs on this runtime.
  bool in_query() const { return local_->present && local_->stack.depth != 0; }
  // Whether `key` is the innermost active query.
  bool innermost_is(DatabaseKeyIndex key) const {
    const QueryStack& st = local_->stack;
    return local_->present && st.depth != 0 && st.frames[st.depth - 1].database_key_index == key;
  }
  bool is_output_of_active_query(DependencyIndex output) const;
  // Whether `key` is being executed or verified anywhere on this thread's stack.
  bool is_active(DatabaseKeyIndex key) const;
  std::pair<DatabaseKeyIndex, uint32_t> disambiguate(IngredientIndex ingredient, Revision reset_at, uint64_t hash);

  ActiveQueryGuard push_active_query(DatabaseKeyIndex key);
  QueryStack lend_query_stack();
  void return_query_stack(QueryStack stack);
  size_t stack_depth() const;

  // Blocking (claims): waits for `other`, which holds `key`; returns when it
  // completed, otherwise unwinds. `shard_lock` is released once the wait is
  // recorded. A `checking` wait gives way (CheckGivesWay) rather than close
  // a cycle of waits.
  void block_on_or_unwind(Database& db, DatabaseKeyIndex key, RuntimeId other,
                          std::unique_lock<std::mutex>& shard_lock, bool checking = false);
  // How many checks gave way on this runtime: a check that finds its memo
  // out of date only because one below gave way does not run the query.
  uint32_t checks_given_way() const { return checks_given_way_; }
  void note_check_gave_way() { ++checks_given_way_; }
  void wake_waiters_of(DatabaseKeyIndex key, WakeKind result);

 private:
  friend class ActiveQueryGuard;
  struct LocalState {
    mutable bool borrowed = false;
    bool present = true;
    QueryStack stack;
    DatabaseKeyIndex yielding{};              // see YieldingClaim; none: no ingredient
    // The queries that stopped here in revision `stopped_in`.
    std::vector<DatabaseKeyIndex> stopped;
    Revision stopped_in{0};
  };
  class Borrow;
  void record_read(DependencyIndex input, Durability durability, Revision changed_at);
  // Makes the innermost query provisional for a build of `creator`'s
  // entities, under the caller's borrow; false outside a query and for the
  // creator itself.
  bool mark_provisional(DatabaseKeyIndex creator);
  // Ends the builds of the popped entry `q`, waking the runtimes that wait for them.
  void end_builds(ActiveQuery& q, ActiveQuery::EntityEnd end);
  // Waits on the edge just added for this runtime; the stack lent to it comes back.
  WakeResult wait_on_edge(std::unique_lock<std::mutex>& graph_lock, std::shared_ptr<std::condition_variable> signal);
  void unblock_cycle(Database& db, DependencyGraph& graph, DatabaseKeyIndex key, RuntimeId other);

  std::shared_ptr<RuntimeShared> shared_;
  RuntimeId id_{};
  std::unique_ptr<LocalState> local_;
  uint32_t revision_low_ = 1;
  std::vector<DatabaseKeyIndex> verifying_;  // the creators being verified, innermost last
  uint32_t checks_given_way_ = 0;
};

// Proof of a pushed entry: `pop` (execute) or destruction removes it.
class ActiveQueryGuard {
 public:
  ActiveQueryGuard(Runtime* runtime, size_t len, DatabaseKeyIndex key)
      : runtime_(runtime), len_(len), key_(key), uncaught_(std::uncaught_exceptions()) {}
  ActiveQueryGuard(ActiveQueryGuard&& o) noexcept
      : runtime_(std::exchange(o.runtime_, nullptr)),
        len_(o.len_),
        key_(o.key_),
        uncaught_(o.uncaught_),
        provisional_(o.provisional_) {}
  ActiveQueryGuard& operator=(ActiveQueryGuard&&) = delete;
  ~ActiveQueryGuard();

  // Pops the entry and returns it; the entry must carry no cycle. Popping (or
  // dropping the guard other than by unwinding) completes the entities the
  // entry built; unwinding abandons them.
  ActiveQuery pop();
  // Pops the entry and turns it into the revisions of a new memo, reusing the entry.
  QueryRevisions pop_into_revisions();
  DatabaseKeyIndex key() const { return key_; }
  // After a pop: the execution read an unfinished build (its memo is not to be reused).
  bool provisional() const { return provisional_; }

 private:
  ActiveQuery& pop_checked(Runtime* rt);
  // A provisional entry makes its caller provisional too, unless the caller
  // is the creator whose build it read.
  void pass_provisional(Runtime* rt, const ActiveQuery& q);
  Runtime* runtime_;
  size_t len_;
  DatabaseKeyIndex key_;
  int uncaught_;
  bool provisional_ = false;
};

}  // namespace quern
