/*
 * Keeps the stack of queries running on one runtime and collects what each of them reads and
 * makes, until a memo can be stored with it. A frame is opened by push_active_query, filled
 * through the report and output calls, and closed by its ActiveQueryGuard, which also ends entity
 * builds and hands provisional state to the calling frame. A runtime and its snapshots share the
 * revisions, the cancellation flag and one dependency graph, while the stack belongs to one
 * runtime. A runtime that must wait lends its stack to the graph, so that whichever runtime closes
 * a cycle can read and mark the frames of all those involved. The graph is worked on under
 * graph_mutex; the local state has no lock, only a borrow flag that stops on re-entry.
 */
#include "quern/runtime.h"

#include <algorithm>

#include "quern/database.h"
#include "utils/log.h"

namespace quern {

namespace {

constexpr std::string_view kLocalStateTarget = "tessit_quern::runtime::local_state";
constexpr std::string_view kCycleTarget = "tessit_quern::cycle";

// The kind is folded in so that an Input and an Output edge to the same index hash apart. The
// mixing matters because EdgeSet takes the start slot from the low bits and the tag from the high
// 32 bits of the same value.
uint64_t edge_hash(const QueryEdge& e) {
  uint64_t x = ((uint64_t(e.index.ingredient_index.value) << 32) | e.index.key_index.value) ^
               (uint64_t(e.kind) * 0x9E3779B97F4A7C15ull);
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  return x ^ (x >> 33);
}

}  // namespace

std::string debug(const QueryEdge& e) {
  return fmt::format("({}, {})", e.kind == EdgeKind::Input ? "Input" : "Output", debug(e.index));
}

std::string debug(const QueryOrigin& o) {
  auto edges = [&] {
    std::string s = "QueryEdges { input_outputs: [";
    bool first = true;
    for (const QueryEdge& e : o.edges_span()) {
      if (!first) s += ", ";
      first = false;
      s += debug(e);
    }
    return s + "] }";
  };
  switch (o.kind) {
    case OriginKind::Assigned:
      return fmt::format("Assigned({})", debug(o.assigner));
    case OriginKind::BaseInput:
      return "BaseInput";
    case OriginKind::Derived:
      return fmt::format("Derived({})", edges());
    case OriginKind::DerivedUntracked:
      return fmt::format("DerivedUntracked({})", edges());
  }
  return "Invalid";
}

std::string Cycle::debug() const {
  std::string s = "Cycle { participants: [";
  for (size_t i = 0; i < participants->size(); ++i) {
    if (i) s += ", ";
    s += quern::debug((*participants)[i]);
  }
  return s + "] }";
}

// Throws a copy, so the handler in invoke_body can raise the cycle again at each execute it
// leaves; the log line then appears once per level.
void Cycle::raise() const {
  CORVANE_LOG(Debug, kCycleTarget, "throwing cycle {}", debug());
  throw *this;
}

// Reports through the panic hook, then throws the same Cycle that raise would: a handler that
// catches Cycle sees both.
void Cycle::panic() const {
  if (utils::panic_reporting_on())
    utils::panic_hook()(fmt::format("panicked with a query cycle: {}", debug()));
  throw *this;
}

// ---- EdgeSet

long EdgeSet::find(const QueryEdge& e) const {
  // Small sets are scanned and need no index; it is built at the first lookup after the set
  // outgrows kLinearMax.
  if (items_.size() <= kLinearMax) {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i] == e) return long(i);
    return -1;
  }
  // Insertions only append to items_, so the index has to catch up before it is probed. Lookups
  // therefore write to it although they are const.
  sync_index();
  uint64_t h = edge_hash(e);
  uint32_t tag = uint32_t(h >> 32);
  size_t mask = index_.size() - 1;
  for (size_t p = h & mask;; p = (p + 1) & mask) {
    // A slot holds the tag in its high half and position + 1 in its low half, so 0 can mean empty.
    // The probe ends because sync_index leaves at least half of the slots empty.
    uint64_t s = index_[p];
    if (s == 0) return -1;
    if (uint32_t(s >> 32) == tag && items_[uint32_t(s) - 1] == e) return long(uint32_t(s) - 1);
  }
}

// Linear probing for the first empty slot; neither duplicates nor a full table are checked for, so
// the caller must provide the room.
void EdgeSet::place(uint64_t h, uint32_t position) const {
  size_t mask = index_.size() - 1;
  size_t p = h & mask;
  while (index_[p] != 0) p = (p + 1) & mask;
  index_[p] = (h & 0xFFFFFFFF00000000ull) | (uint64_t(position) + 1);
}

void EdgeSet::sync_index() const {
  // Rebuilds once the items would fill more than half of the slots. With 64 slots the 33rd item
  // triggers it: the capacity must reach 132, so it becomes 256 and lasts up to 128 items.
  // Positions are placed afresh since the mask has changed.
  if (items_.size() * 2 > index_.size()) {
    size_t cap = 64;
    while (cap < items_.size() * 4) cap *= 2;
    index_.assign(cap, 0);
    indexed_ = 0;
  }
  for (; indexed_ < items_.size(); ++indexed_) place(edge_hash(items_[indexed_]), uint32_t(indexed_));
}

// Skips the lookup: the caller must know that the edge is not in the set yet, or it is recorded
// twice.
void EdgeSet::insert_new(const QueryEdge& e) { items_.push_back(e); }

bool EdgeSet::insert(const QueryEdge& e) {
  if (find(e) >= 0) return false;
  items_.push_back(e);
  return true;
}

bool EdgeSet::contains(const QueryEdge& e) const { return find(e) >= 0; }

// Keeps the order of the remaining edges, which verification and the stale-output check follow.
// Erasing shifts later positions, so the whole index is dropped and rebuilt by the next lookup
// that needs it.
bool EdgeSet::remove(const QueryEdge& e) {
  long at = find(e);
  if (at < 0) return false;
  items_.erase(items_.begin() + at);
  index_.clear();
  indexed_ = 0;
  return true;
}

void EdgeSet::clear() {
  items_.clear();
  index_.clear();
  indexed_ = 0;
}

// ---- ActiveQuery

void ActiveQuery::reset(DatabaseKeyIndex key) {
  // Frames are reused after a pop, so whatever the previous query left here must be cleared before
  // the new one records anything.
  edges.clear();
  disambiguators.clear();
  database_key_index = key;
  // The change revision starts at its lowest and the durability at its highest, as add_read only
  // raises the one and lowers the other. A query that reads nothing ends as changed in revision 1
  // with HIGH durability.
  changed_at = Revision{1};
  cycle.reset();
  untracked = false;
  durability = Durability::HIGH;
  whole_tables = 0;
  builders.clear();
  unfinished_build = kNoBuild;
}

// Ends the entities found among the recorded outputs whose table is registered in `builders`. The
// durability handed on is the one reached so far, so Complete belongs after the query's last read.
// Clearing the builders makes a second call do nothing.
void ActiveQuery::finish_entities(Revision now, EntityEnd end) {
  if (builders.empty()) return;
  for (const QueryEdge& e : edges.items()) {
    if (e.kind != EdgeKind::Output || e.index.ingredient_index.kind() != IngredientKind::Tracked) continue;
    for (const EntityTable& b : builders) {
      if (b.ingredient != e.index.ingredient_index) continue;
      uint32_t index = e.index.key_index.index();
      switch (end) {
        case EntityEnd::Complete: b.table->complete_entity(index, now, durability); break;
        case EntityEnd::Abandon: b.table->abandon_entity(index, now); break;
        case EntityEnd::Leave: b.table->leave_entity(index, now, durability); break;
      }
      break;
    }
  }
  builders.clear();
}

void ActiveQuery::add_read(DependencyIndex input, Durability d, Revision changed) {
  // Whole-table reads recur with each entity created (see disambiguate). For inputs that have a
  // bit below 64, the bit answers the repeat without searching the edges; other inputs go through
  // the set.
  unsigned bit = whole_table_bit(input);
  if (bit < 64) {
    uint64_t m = uint64_t(1) << bit;
    if (!(whole_tables & m)) {
      whole_tables |= m;
      edges.insert({EdgeKind::Input, input});
    }
  } else {
    edges.insert({EdgeKind::Input, input});
  }
  // The result is as weak as its weakest input and as new as its newest: reads of (HIGH, revision
  // 3) and (LOW, revision 7) give LOW and 7. This happens for repeated reads too, whose edge is
  // already there.
  if (d < durability) durability = d;
  if (changed > changed_at) changed_at = changed;
}

QueryRevisions ActiveQuery::revisions(const Runtime& runtime) const {
  QueryRevisions r{changed_at, durability, {}};
  // An untracked origin is rejected by deep_verify_here without walking its edges, since they do
  // not tell everything the value depends on.
  r.origin.kind = untracked ? OriginKind::DerivedUntracked : OriginKind::Derived;
  // Queries without edges share one empty list instead of allocating their own; others get a copy,
  // so the frame can be reused at once.
  if (edges.size() == 0)
    r.origin.edges = runtime.shared().empty_edges;
  else
    r.origin.edges = QueryEdges{std::make_shared<const std::vector<QueryEdge>>(edges.items())};
  return r;
}

// ---- Runtime: local state

class Runtime::Borrow {
 public:
  // A flag, not a lock: it catches a method entered while another still works on the same local
  // state. Code must let its Borrow end before it calls a method that borrows again.
  explicit Borrow(const LocalState& s) : s_(s) {
    if (s.borrowed) quern::panic("already borrowed: BorrowMutError");
    s.borrowed = true;
  }
  ~Borrow() { s_.borrowed = false; }
  Borrow(const Borrow&) = delete;

 private:
  const LocalState& s_;
};

Runtime::Runtime() : shared_(std::make_shared<RuntimeShared>()), id_{0}, local_(std::make_unique<LocalState>()) {}

Runtime Runtime::snapshot() const {
  {
    // A snapshot taken inside a query would let another runtime read on behalf of a frame it
    // cannot report to, so the stack must be empty and present.
    Borrow b(*local_);
    if (!local_->present) quern::panic("query stack taken");
    if (local_->stack.depth != 0) quern::panic("it is not legal to take a snapshot during a query");
  }
  // The constructor gives `r` shared state of its own, which is replaced at once by this
  // runtime's. The id comes from the shared counter, because the dependency graph tells runtimes
  // apart by it.
  Runtime r;
  r.shared_ = shared_;
  r.id_ = RuntimeId{shared_->next_runtime_id.fetch_add(1)};
  r.revision_low_ = uint32_t(current_revision().value);
  return r;
}

// Advancing slot 0 makes a LOW memo fail its durability check in the new revision. The
// cancellation flag is lowered only after that.
Revision Runtime::new_revision() {
  Revision r = current_revision().next();
  shared_->revisions[0].exchange(r);
  revision_low_ = uint32_t(r.value);
  shared_->cancellation_flag.store(false, std::memory_order_release);
  return r;
}

void Runtime::report_tracked_write(Durability d) {
  unsigned n = unsigned(d);
  if (n > 2) quern::panic(fmt::format("range end index {} out of range for slice of length 3", n + 1));
  Revision c = current_revision();
  // A write to a value of durability n dates slots 1 to n, as memos of lower durability may have
  // read it too. For n = 2 slots 1 and 2 move; for n = 0 nothing is left to do, since new_revision
  // has moved slot 0.
  for (unsigned i = 1; i <= n; ++i) shared_->revisions[i].exchange(c);
}

void Runtime::unwind_cancelled() {
  // Should a body catch the exception and return a value all the same, that value is stored with
  // an untracked origin and LOW durability.
  report_untracked_read();
  throw Cancelled{Cancelled::WritePending};
}

// The read is recorded before the cycle is looked at. A frame that unblock_cycle marked raises its
// cycle here, at its next read; outside a query nothing is recorded.
void Runtime::record_read(DependencyIndex input, Durability durability, Revision changed_at) {
  CORVANE_LOG(Debug, kLocalStateTarget,
              "report_query_read_and_unwind_if_cycle_resulted(input={}, durability={}, changed_at={})", debug(input),
              debug(durability), debug(changed_at));
  std::optional<Cycle> cycle;
  {
    Borrow b(*local_);
    if (!local_->present) quern::panic("query stack taken");
    QueryStack& st = local_->stack;
    if (st.depth == 0) return;
    ActiveQuery& top = st.frames[st.depth - 1];
    top.add_read(input, durability, changed_at);
    if (!top.cycle) return;
    // Copied out so that the borrow has ended when the cycle is logged and thrown.
    cycle = top.cycle;
  }
  cycle->raise();
}

// Lowers the durability without an edge or a change revision, so verification has no input to
// check for it.
void Runtime::report_synthetic_read(Durability durability) {
  Borrow b(*local_);
  if (!local_->present) quern::panic("query stack taken");
  QueryStack& st = local_->stack;
  if (st.depth == 0) return;
  ActiveQuery& top = st.frames[st.depth - 1];
  if (durability < top.durability) top.durability = durability;
}

// What was read cannot be checked later, so the frame is dated to the current revision and given
// the lowest durability.
void Runtime::report_untracked_read() {
  Revision now = current_revision();
  Borrow b(*local_);
  if (!local_->present) quern::panic("query stack taken");
  QueryStack& st = local_->stack;
  if (st.depth == 0) return;
  ActiveQuery& top = st.frames[st.depth - 1];
  top.untracked = true;
  top.durability = Durability::LOW;
  top.changed_at = now;
}

// A picture of the innermost query so far; later reads do not alter it. `specify` dates the
// assigned value with it.
std::optional<Runtime::ActiveQueryInfo> Runtime::active_query() const {
  Borrow b(*local_);
  if (!local_->present) quern::panic("query stack taken");
  const QueryStack& st = local_->stack;
  if (st.depth == 0) return std::nullopt;
  const ActiveQuery& top = st.frames[st.depth - 1];
  return ActiveQueryInfo{top.database_key_index, top.changed_at, top.durability};
}

// Appends without a search, so the output must be new to this query. Outside a query the call does
// nothing.
void Runtime::add_new_output(DependencyIndex output) {
  Borrow b(*local_);
  if (!local_->present) quern::panic("query stack taken");
  QueryStack& st = local_->stack;
  if (st.depth == 0) return;
  st.frames[st.depth - 1].edges.insert_new({EdgeKind::Output, output});
}

// Searches first, since a body may specify the same key twice in one run; the edge is then
// recorded once.
void Runtime::add_output(DependencyIndex output) {
  Borrow b(*local_);
  if (!local_->present) quern::panic("query stack taken");
  QueryStack& st = local_->stack;
  if (st.depth == 0) return;
  st.frames[st.depth - 1].edges.insert({EdgeKind::Output, output});
}

bool Runtime::is_output_of_active_query(DependencyIndex output) const {
  Borrow b(*local_);
  if (!local_->present) quern::panic("query stack taken");
  const QueryStack& st = local_->stack;
  if (st.depth == 0) return false;
  return st.frames[st.depth - 1].edges.contains({EdgeKind::Output, output});
}

bool Runtime::is_active(DatabaseKeyIndex key) const {
  Borrow b(*local_);
  if (!local_->present) quern::panic("query stack taken");
  const QueryStack& st = local_->stack;
  // Only the first `depth` frames are live; those above are left over from popped queries and may
  // still carry their keys.
  for (size_t i = 0; i < st.depth; ++i)
    if (st.frames[i].database_key_index == key) return true;
  return false;
}

size_t Runtime::stack_depth() const {
  Borrow b(*local_);
  if (!local_->present) quern::panic("query stack taken");
  return local_->stack.depth;
}

// Numbers equal hashes within one run of the query: the first gets 0, the next 1, then 2, while
// another hash starts at 0 again. The counts restart with the frame, so a run that makes the same
// things in the same order gets the same numbers.
std::pair<DatabaseKeyIndex, uint32_t> Runtime::disambiguate(IngredientIndex ingredient, Revision reset_at,
                                                            uint64_t hash) {
  // Comes before the borrow, because recording the read borrows too and may throw a cycle.
  report_tracked_read(DependencyIndex::whole(ingredient), Durability::HIGH, reset_at);
  Borrow b(*local_);
  if (!local_->present) quern::panic("query stack taken");
  QueryStack& st = local_->stack;
  if (st.depth == 0) quern::panic("assertion failed: self.query_in_progress()");
  ActiveQuery& top = st.frames[st.depth - 1];
  for (auto& [h, next] : top.disambiguators)
    if (h == hash) return {top.database_key_index, next++};
  top.disambiguators.emplace_back(hash, 1);
  return {top.database_key_index, 0};
}

Runtime::EntityCreation Runtime::begin_entity(EntityBuilder* table, IngredientIndex ingredient, Revision reset_at) {
  // The hash is 0 whatever the table, so entities of different tables share one count within a
  // query. This call also stops when no query is running, which the frame access below relies on.
  auto [creator, disambiguator] = disambiguate(ingredient, reset_at, 0);
  Borrow b(*local_);
  std::vector<ActiveQuery::EntityTable>& builders = local_->stack.frames[local_->stack.depth - 1].builders;
  if (builders.empty() || builders.back().table != table) {
    auto it = std::find_if(builders.begin(), builders.end(), [&](const auto& e) { return e.table == table; });
    if (it == builders.end()) {
      builders.push_back({ingredient, table, nullptr});
    } else {
      std::swap(*it, builders.back());  // the table in use comes last
    }
  }
  // The note's address holds only until `builders` next changes: adding a table may move the
  // vector, and a swap puts another table in this place.
  return {creator, disambiguator, &builders.back().creator_note};
}

ActiveQueryGuard Runtime::push_active_query(DatabaseKeyIndex key) {
  Borrow b(*local_);
  if (!local_->present) quern::panic("local stack taken");
  QueryStack& st = local_->stack;
  // A popped frame is reset in place, so the vector grows only when the stack gets deeper than
  // before.
  if (st.depth == st.frames.size())
    st.frames.push_back(ActiveQuery::make(key));
  else
    st.frames[st.depth].reset(key);
  ++st.depth;
  // The guard keeps the depth it was made at; popping at any other depth stops, which enforces
  // last in, first out.
  return ActiveQueryGuard(this, st.depth, key);
}

// While the stack is lent, `present` is false, so a query call made in between stops instead of
// recording into the empty stack left here. Each loan must be matched by return_query_stack.
QueryStack Runtime::lend_query_stack() {
  Borrow b(*local_);
  if (!local_->present) quern::panic("query stack already taken");
  local_->present = false;
  QueryStack out = std::move(local_->stack);
  local_->stack = QueryStack{};
  return out;
}

void Runtime::return_query_stack(QueryStack stack) {
  Borrow b(*local_);
  if (local_->present) quern::panic("query stack not taken");
  local_->stack = std::move(stack);
  local_->present = true;
}

// Ends the entities of a query that stops early and remembers its key for stopped_here. The frame
// stays on the stack; with its builders cleared, the later pop does not end these entities again.
void Runtime::leave_innermost_entities() {
  ActiveQuery* top;
  {
    Borrow b(*local_);
    if (!local_->present) quern::panic("query stack taken");
    QueryStack& st = local_->stack;
    if (st.depth == 0) quern::panic("can only leave the entities of an active query");
    top = &st.frames[st.depth - 1];
    Revision now = current_revision();
    // The list holds for one revision only and is emptied at the first stop in a new one.
    if (local_->stopped_in != now) {
      local_->stopped.clear();
      local_->stopped_in = now;
    }
    local_->stopped.push_back(top->database_key_index);
  }
  // Outside the borrow, as this calls into the tables and may take the graph mutex.
  end_builds(*top, ActiveQuery::EntityEnd::Leave);
}

bool Runtime::stopped_here(DatabaseKeyIndex key) const {
  Borrow b(*local_);
  const std::vector<DatabaseKeyIndex>& s = local_->stopped;
  // Until the next stop the list may still be that of an earlier revision, so the revision is
  // compared as well.
  return local_->stopped_in == current_revision() && std::find(s.begin(), s.end(), key) != s.end();
}

// Names the assigner whose claim this runtime would rather give up than wait for in a circle;
// block_on_or_unwind compares the key. The outer value is restored on exit, so such checks can
// nest.
Runtime::YieldingClaim::YieldingClaim(Runtime& runtime, DatabaseKeyIndex assigner)
    : runtime_(runtime), outer_(std::exchange(runtime.local_->yielding, assigner)) {}

Runtime::YieldingClaim::~YieldingClaim() { runtime_.local_->yielding = outer_; }

// Call with the local state borrowed. Returns false when no query runs or the creator looks at its
// own build, which makes nothing provisional.
[[gnu::always_inline]] inline bool Runtime::mark_provisional(DatabaseKeyIndex creator) {
  if (!local_->present) quern::panic("query stack taken");
  QueryStack& st = local_->stack;
  if (st.depth == 0) return false;
  ActiveQuery& top = st.frames[st.depth - 1];
  if (top.database_key_index == creator) return false;
  int32_t at = ActiveQuery::kOtherRuntime;
  for (size_t i = st.depth - 1; i-- > 0;)
    if (st.frames[i].database_key_index == creator) {
      at = int32_t(i);
      break;
    }
  // The lowest position wins: the result depends on the outermost unfinished creator and stays
  // provisional up to that frame.
  top.unfinished_build = std::min(top.unfinished_build, at);
  return true;
}

void Runtime::report_unfinished_read(DependencyIndex input, DatabaseKeyIndex creator) {
  {
    Borrow b(*local_);
    if (!mark_provisional(creator)) return;
  }
  // Recorded as LOW and changed now, because the build may still change within this revision. The
  // borrow above has ended, as this call takes its own.
  report_tracked_read(input, Durability::LOW, current_revision());
}

// Verifications nest, so this is a stack: end_verifying must name the key begun last.
void Runtime::begin_verifying(DatabaseKeyIndex creator) { verifying_.push_back(creator); }

void Runtime::end_verifying(DatabaseKeyIndex creator) {
  if (verifying_.empty() || verifying_.back() != creator) quern::panic("the verification ending is not the innermost one");
  verifying_.pop_back();
}

// Matters only while the creator is being verified on this runtime. It marks the frame provisional
// without recording a read, and deep_verify_here then accepts the memo but does not mark it
// verified.
void Runtime::report_unsettled_observation(DatabaseKeyIndex creator) {
  if (std::find(verifying_.begin(), verifying_.end(), creator) == verifying_.end()) return;
  Borrow b(*local_);
  mark_provisional(creator);
}

bool Runtime::innermost_provisional() const {
  Borrow b(*local_);
  if (!local_->present) quern::panic("query stack taken");
  const QueryStack& st = local_->stack;
  return st.depth != 0 && st.frames[st.depth - 1].unfinished_build != ActiveQuery::kNoBuild;
}

// The entities are ended before the waiters are counted and woken, so a woken runtime finds the
// build over.
void Runtime::end_builds(ActiveQuery& q, ActiveQuery::EntityEnd end) {
  if (q.builders.empty()) return;
  q.finish_entities(current_revision(), end);
  // Both sides modify the count: either this sees a waiter counted, or that
  // waiter sees the build ended (see wait_for_build).
  if (shared_->build_waiters.fetch_add(0, std::memory_order_acq_rel) == 0) return;
  // Reached only with waiters counted; otherwise a build ends without touching the shared mutex.
  std::lock_guard g(shared_->graph_mutex);
  shared_->dependency_graph.wake_build_waiters(q.database_key_index);
}

// ---- ActiveQueryGuard

ActiveQuery& ActiveQueryGuard::pop_checked(Runtime* rt) {
  Runtime::LocalState& ls = *rt->local_;
  Runtime::Borrow b(ls);
  if (!ls.present) quern::panic("query stack taken");
  if (ls.stack.depth != len_)
    quern::panic(fmt::format("assertion `left == right` failed\n  left: {}\n right: {}", ls.stack.depth, len_));
  // The frame returned now lies just above the live ones. The reference is good until the next
  // push, which resets that frame or may move the vector.
  --ls.stack.depth;
  return ls.stack.frames[ls.stack.depth];
}

// Hands the mark down to the caller until the creator's own frame is reached. With the creator at
// position 2 and the read at position 5, frames 5, 4 and 3 become provisional; when 3 is popped
// its caller is 2, so the mark stops there.
void ActiveQueryGuard::pass_provisional(Runtime* rt, const ActiveQuery& q) {
  if (q.unfinished_build == ActiveQuery::kNoBuild) return;
  provisional_ = true;
  Runtime::LocalState& ls = *rt->local_;
  Runtime::Borrow b(ls);
  size_t caller = ls.stack.depth;  // the popped entry's position is depth; its caller's one below
  if (caller == 0 || q.unfinished_build >= int32_t(caller - 1)) return;
  ActiveQuery& c = ls.stack.frames[caller - 1];
  c.unfinished_build = std::min(c.unfinished_build, q.unfinished_build);
}

ActiveQuery ActiveQueryGuard::pop() {
  // Cleared first, so the destructor does not pop a second time even if a check below throws.
  Runtime* rt = std::exchange(runtime_, nullptr);
  ActiveQuery& q = pop_checked(rt);
  if (q.cycle) quern::panic("assertion failed: popped_query.cycle.is_none()");
  rt->end_builds(q, ActiveQuery::EntityEnd::Complete);
  pass_provisional(rt, q);
  ActiveQuery out = std::move(q);
  q = ActiveQuery{};
  return out;
}

QueryRevisions ActiveQueryGuard::pop_into_revisions() {
  Runtime* rt = std::exchange(runtime_, nullptr);
  ActiveQuery& q = pop_checked(rt);
  if (q.cycle) quern::panic("assertion failed: popped_query.cycle.is_none()");
  rt->end_builds(q, ActiveQuery::EntityEnd::Complete);
  pass_provisional(rt, q);
  // Copies out what the memo needs and leaves the frame in its slot, where the next push at this
  // depth resets it.
  return q.revisions(*rt);
}

ActiveQueryGuard::~ActiveQueryGuard() {
  if (!runtime_) return;
  ActiveQuery& q = pop_checked(runtime_);  // a mismatch here is an engine defect: terminate
  // Comparing with the count kept in the guard tells an exception leaving this query from one that
  // was already in flight. Only the former abandons the entities; a guard dropped after a
  // verification completes them.
  bool unwinding = std::uncaught_exceptions() > uncaught_;
  runtime_->end_builds(q, unwinding ? ActiveQuery::EntityEnd::Abandon : ActiveQuery::EntityEnd::Complete);
  // A verification that read or checked an unfinished build passes that on
  // to the query that asked for it.
  if (!unwinding) pass_provisional(runtime_, q);
}

// ---- Dependency graph

bool DependencyGraph::depends_on(RuntimeId from, RuntimeId to) const {
  // A runtime waits for at most one other, so this follows a single chain. If 1 waits for 2 and 2
  // for 3, then 1 depends on 3 but 3 does not depend on 1. A runtime depends on itself, which is
  // how its own claim shows up as a cycle.
  for (;;) {
    if (from == to) return true;
    auto it = blocked_on.find(from);
    if (it == blocked_on.end()) return false;
    from = it->second.awaited_runtime;
  }
}

std::shared_ptr<std::condition_variable> DependencyGraph::add_edge(RuntimeId from, DatabaseKeyIndex key, RuntimeId to,
                                                                   QueryStack stack) {
  if (from == to)
    quern::panic(fmt::format("assertion `left != right` failed\n  left: {}\n right: {}", debug(from), debug(to)));
  auto signal = std::make_shared<std::condition_variable>();
  // The waiter's stack moves into the edge, where unblock_cycle can reach it while its owner
  // sleeps. Call with the graph mutex held.
  blocked_on.insert_or_assign(from, BlockedEdge{to, key, std::move(stack), signal});
  waiters[key].push_back(from);
  return signal;
}

// The caller must take `id` out of `waiters` itself, or a later wake of that key would reach it
// again. Stack and result are stored before the signal, since the sleeper looks for them and not
// for the signal.
void DependencyGraph::wake_runtime(RuntimeId id, WakeResult result) {
  auto it = blocked_on.find(id);
  if (it == blocked_on.end()) quern::panic("not blocked");
  BlockedEdge edge = std::move(it->second);
  blocked_on.erase(it);
  wake_results.insert_or_assign(id, std::pair{std::move(edge.stack), std::move(result)});
  edge.signal->notify_one();
}

// Follows the waits from `from` towards `to` and releases the first one that yields, which breaks
// the chain. Returns false when none yields, and also when `from` is `to`, as there is no wait to
// release.
bool DependencyGraph::give_way(RuntimeId from, RuntimeId to) {
  for (RuntimeId id = from; id != to;) {
    auto it = blocked_on.find(id);
    if (it == blocked_on.end()) return false;
    if (it->second.yields) {
      auto w = waiters.find(it->second.awaited_key);
      if (w != waiters.end()) {
        std::erase(w->second, id);
        if (w->second.empty()) waiters.erase(w);
      }
      wake_runtime(id, WakeResult{WakeKind::GiveWay, std::nullopt});
      return true;
    }
    id = it->second.awaited_runtime;
  }
  return false;
}

// A key's list mixes runtimes waiting for its claim with those waiting for its entities. Only the
// latter are woken; the others stay until the claim is released.
void DependencyGraph::wake_build_waiters(DatabaseKeyIndex key) {
  auto it = waiters.find(key);
  if (it == waiters.end()) return;
  std::vector<RuntimeId>& ids = it->second;
  for (size_t i = 0; i < ids.size();) {
    auto b = blocked_on.find(ids[i]);
    if (b == blocked_on.end() || !b->second.build_wait) {
      ++i;
      continue;
    }
    RuntimeId id = ids[i];
    ids.erase(ids.begin() + long(i));
    wake_runtime(id, WakeResult{WakeKind::Completed, std::nullopt});
  }
  if (ids.empty()) waiters.erase(it);
}

void DependencyGraph::wake_waiters(DatabaseKeyIndex key, WakeResult result) {
  auto it = waiters.find(key);
  if (it == waiters.end()) return;
  // The list leaves the map before the first wake, so no woken runtime is still filed under the
  // key.
  std::vector<RuntimeId> ids = std::move(it->second);
  waiters.erase(it);
  for (RuntimeId id : ids) wake_runtime(id, result);
}

// ---- Blocking and cycles

void Runtime::wake_waiters_of(DatabaseKeyIndex key, WakeKind result) {
  std::lock_guard g(shared_->graph_mutex);
  shared_->dependency_graph.wake_waiters(key, WakeResult{result, std::nullopt});
}

void Runtime::block_on_or_unwind(Database& db, DatabaseKeyIndex key, RuntimeId other,
                                 std::unique_lock<std::mutex>& shard_lock, bool checking) {
  // Its own claim is a real cycle, whatever it waits for, but to a check.
  bool yields = key == local_->yielding && other != id_;
  std::unique_lock g(shared_->graph_mutex);
  DependencyGraph& dg = shared_->dependency_graph;
  // Tested under the graph mutex, before this runtime adds its own edge, so the graph does not
  // gain a circle. Waits that can do without the answer leave first, with their stack still in
  // place.
  if (dg.depends_on(other, id_)) {
    if (yields) throw AssignerBusy{};
    if (checking) throw CheckGivesWay{};
    // A runtime of the chain whose wait yields gives way rather than close a cycle.
    if (!dg.give_way(other, id_)) {
      // Returns only if a cycle was raised in some other runtime. The chain is then broken and
      // this one may wait as usual.
      unblock_cycle(db, dg, key, other);
      if (dg.depends_on(other, id_)) quern::panic("assertion failed: !dg.depends_on(other_id, self.id())");
    }
  }
  auto signal = dg.add_edge(id_, key, other, lend_query_stack());
  dg.blocked_on.at(id_).yields = yields || checking;
  // Released only once the edge is in the graph; a wake sent for the key after that finds this
  // runtime in the list.
  shard_lock.unlock();
  WakeResult result = wait_on_edge(g, std::move(signal));
  switch (result.kind) {
    // Tells that the wait is over, not what the value is; fetch and maybe_changed_after look at
    // the memo again.
    case WakeKind::Completed:
      return;
    case WakeKind::GiveWay:  // sent only to a wait that yields
      if (yields) throw AssignerBusy{};
      if (checking) throw CheckGivesWay{};
      [[fallthrough]];
    case WakeKind::Panicked:
      throw Cancelled{Cancelled::PeerPanicked};
    case WakeKind::Cycle:
      result.cycle->raise();
  }
}

// Waits for the entities of `creator` to be finished. True asks the caller to look again; false
// means that waiting cannot help now, because the builder waits for this runtime or the wait had
// to give way.
bool Runtime::wait_for_build(DatabaseKeyIndex creator, RuntimeId builder, const std::atomic<uint32_t>& word,
                             uint32_t seen) {
  // Counted before the build's end is tested again: a creator ending its
  // build after this wakes under the graph mutex, and one that ended before
  // is seen (end_builds).
  shared_->build_waiters.fetch_add(1, std::memory_order_acq_rel);
  struct Uncount {
    RuntimeShared& shared;
    ~Uncount() { shared.build_waiters.fetch_sub(1, std::memory_order_relaxed); }
  } uncount{*shared_};
  std::unique_lock g(shared_->graph_mutex);
  if (word.load(std::memory_order_acquire) != seen) return true;
  DependencyGraph& dg = shared_->dependency_graph;
  if (dg.depends_on(builder, id_)) return false;  // the builder waits for this runtime
  auto signal = dg.add_edge(id_, creator, builder, lend_query_stack());
  // Marks the edge as one that end_builds may wake, and as one that may be released to break a
  // cycle.
  dg.blocked_on.at(id_).build_wait = true;
  dg.blocked_on.at(id_).yields = true;
  WakeResult result = wait_on_edge(g, std::move(signal));
  switch (result.kind) {
    case WakeKind::Completed:
    case WakeKind::Panicked:
      return true;
    case WakeKind::GiveWay:
      return false;
    case WakeKind::Cycle:
      result.cycle->raise();
  }
  return true;
}

// Enter with the graph mutex locked in `g`; it is unlocked on return. The loop trusts only an
// entry in wake_results, so a spurious wake-up goes back to sleep.
WakeResult Runtime::wait_on_edge(std::unique_lock<std::mutex>& g, std::shared_ptr<std::condition_variable> signal) {
  DependencyGraph& dg = shared_->dependency_graph;
  QueryStack stack;
  WakeResult result{WakeKind::Completed, std::nullopt};
  for (;;) {
    auto it = dg.wake_results.find(id_);
    if (it != dg.wake_results.end()) {
      stack = std::move(it->second.first);
      result = std::move(it->second.second);
      dg.wake_results.erase(it);
      break;
    }
    signal->wait(g);
  }
  signal.reset();
  g.unlock();
  // The stack is back before the result is acted on, so a cycle or cancellation thrown by the
  // caller can pop its frames.
  return_query_stack(std::move(stack));
  return result;
}

// Resolves the cycle that waiting for `key` would close. It gathers the frames of all runtimes on
// the chain, marks those that take the cycle and wakes their owners. It raises the cycle here if a
// frame of this runtime was marked, and panics if none was marked anywhere. Call with the graph
// mutex held.
void Runtime::unblock_cycle(Database& db, DependencyGraph& graph, DatabaseKeyIndex key, RuntimeId other) {
  QueryStack own = lend_query_stack();
  // The stack goes back also when an invariant stop unwinds from here.
  struct ReturnOnExit {
    Runtime* rt;
    QueryStack* stack;
    ~ReturnOnExit() {
      if (stack) rt->return_query_stack(std::move(*stack));
    }
  } restore{this, &own};
  struct Link {
    RuntimeId id;
    DatabaseKeyIndex key;  // the query of `id`'s stack that the previous link waits for
    QueryStack* stack;
  };
  // The chain of runtimes from `other` back to this one.
  std::vector<Link> chain;
  {
    // Say this is runtime 1 and wants A, held by 2, which waits for B, held here: the links are
    // (2, A) and (1, B). If the claim is its own, the only link is this runtime with `key`.
    RuntimeId id = other;
    DatabaseKeyIndex k = key;
    while (id != id_) {
      auto it = graph.blocked_on.find(id);
      if (it == graph.blocked_on.end()) quern::panic("called `Option::unwrap()` on a `None` value");
      chain.push_back({id, k, &it->second.stack});
      k = it->second.awaited_key;
      id = it->second.awaited_runtime;
    }
    chain.push_back({id_, k, &own});
  }
  // Frames below the awaited query merely led to it and are not part of the cycle; a key not found
  // gives an empty span.
  auto from_entry = [](QueryStack& st, DatabaseKeyIndex k) {
    auto act = st.active();
    size_t i = 0;
    while (i < act.size() && act[i].database_key_index != k) ++i;
    return act.subspan(i);
  };

  // Sums up the cycle as if it were one query: the latest change, the lowest durability and the
  // union of the edges.
  ActiveQuery acc = ActiveQuery::make(key);
  std::vector<DatabaseKeyIndex> participants;
  for (Link& l : chain) {
    for (ActiveQuery& q : from_entry(*l.stack, l.key)) {
      if (q.changed_at > acc.changed_at) acc.changed_at = q.changed_at;
      if (q.durability < acc.durability) acc.durability = q.durability;
      acc.untracked |= q.untracked;
      for (const QueryEdge& e : q.edges.items()) acc.edges.insert(e);
      participants.push_back(q.database_key_index);
    }
  }
  if (participants.empty()) quern::panic("assertion failed: !participants.is_empty()");
  // Starts the list at the smallest key and keeps the order round the cycle, so (C, A, B) becomes
  // (A, B, C) whichever runtime closed it.
  auto smallest = std::min_element(participants.begin(), participants.end());
  std::rotate(participants.begin(), smallest, participants.end());
  Cycle cycle{std::make_shared<const std::vector<DatabaseKeyIndex>>(participants)};
  // Reads among the participants are dropped, or a marked query would list itself as an input.
  // What remains are the inputs from outside the cycle.
  for (const DatabaseKeyIndex& p : participants) acc.edges.remove({EdgeKind::Input, DependencyIndex(p)});

  // Entries from the first one that recovers from cycles upward take the cycle.
  for (Link& l : chain) {
    auto entries = from_entry(*l.stack, l.key);
    bool marking = false;
    for (ActiveQuery& q : entries) {
      if (!marking && db.cycle_recovery_strategy(q.database_key_index.ingredient_index) != CycleRecoveryStrategy::Panic)
        marking = true;
      if (!marking) continue;
      if (q.cycle) quern::panic("assertion failed: aq.cycle.is_none()");
      // Each marked frame takes the sum, since its outcome hangs on the inputs of the whole cycle
      // and not only on those it read itself.
      q.changed_at = acc.changed_at;
      q.durability = acc.durability;
      q.edges = acc.edges;
      q.cycle = cycle;
    }
  }
  bool woke = false;
  bool own_marked = false;
  for (Link& l : chain) {
    std::optional<Cycle> found;
    for (ActiveQuery& q : from_entry(*l.stack, l.key))
      if (q.cycle) found = q.cycle;
    // This runtime is not asleep, so there is nothing to wake; its cycle is raised below, after
    // the others have been dealt with.
    if (l.id == id_) {
      own_marked = found.has_value();
      continue;
    }
    if (!found) continue;
    DatabaseKeyIndex awaited = graph.blocked_on.at(l.id).awaited_key;
    auto w = graph.waiters.find(awaited);
    if (w == graph.waiters.end()) quern::panic("called `Option::unwrap()` on a `None` value");
    // Only this waiter leaves the list; others waiting for the same key without a marked frame
    // sleep on.
    std::erase(w->second, l.id);
    if (w->second.empty()) graph.waiters.erase(w);
    graph.wake_runtime(l.id, WakeResult{WakeKind::Cycle, found});
    woke = true;
  }
  // Needed before raising: the guards that unwind pop their frames from this stack. Clearing the
  // pointer keeps `restore` from returning it twice.
  return_query_stack(std::move(own));
  restore.stack = nullptr;
  if (own_marked) cycle.raise();
  if (!woke) cycle.panic();
}

}  // namespace quern
