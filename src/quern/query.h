// Memoised queries: the memo table of one query and the generic operations on
// it (fetch, maybe-changed-after, verification, execute with backdating, set,
// specify, evict, marking validated outputs).
//
// A query is described by a struct `Q`:
//   static constexpr IngredientIndex kIndex;            // kind Query
//   static constexpr std::string_view kName;
//   using Key = ...;    // quern::Id, quern::NoKey, or a type with Q::to_id/Q::from_id
//   using Value = ...;
//   static bool equal(const Value&, const Value&);       // backdating
//   static Value execute(DbT& db, Key key);              // the body
//   static constexpr bool kSpecifiable = false;          // optional
//   static constexpr IngredientIndex kKeyIngredient;     // specifiable: the key's tracked table
// `DbT` derives from quern::Database; the body receives it as it is.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <span>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "quern/database.h"
#include "quern/deferred.h"
#include "quern/id.h"
#include "quern/runtime.h"
#include "quern/seg_vec.h"
#include "quern/sync.h"
#include "utils/log.h"
#include "utils/stack_room.h"

namespace quern {

// The key of a query without key: its single memo is filed under the first Id.
struct NoKey {
  friend bool operator==(NoKey, NoKey) = default;
};

template <class Q>
Id key_to_id(const typename Q::Key& key) {
  using K = typename Q::Key;
  if constexpr (requires { Q::to_id(key); })
    return Q::to_id(key);
  else if constexpr (std::is_same_v<K, Id>)
    return key;
  else if constexpr (std::is_same_v<K, NoKey>)
    return Id{1};
  else
    return Id{key.value};
}

template <class Q>
typename Q::Key id_to_key(Id id) {
  using K = typename Q::Key;
  if constexpr (requires { Q::from_id(id); })
    return Q::from_id(id);
  else if constexpr (std::is_same_v<K, Id>)
    return id;
  else if constexpr (std::is_same_v<K, NoKey>) {
    check_keyless_id(id);
    return NoKey{};
  } else
    return K{id.value};
}

// One memoised result. Immutable once published, but for `verified_at`.
template <class V>
struct Memo {
  std::optional<V> value;  // absent only after eviction
  AtomicRevision verified_at;
  QueryRevisions revisions;
  std::atomic<uint32_t> refs{1};

  Memo(std::optional<V> v, Revision verified, QueryRevisions r)
      : value(std::move(v)), verified_at(verified), revisions(std::move(r)) {}
};

// A counted reference to a memo.
template <class V>
class MemoRef {
 public:
  MemoRef() = default;
  static MemoRef adopt(Memo<V>* m) { return MemoRef(m); }
  static MemoRef share(Memo<V>* m) {
    if (m) m->refs.fetch_add(1, std::memory_order_relaxed);
    return MemoRef(m);
  }
  MemoRef(MemoRef&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
  MemoRef& operator=(MemoRef&& o) noexcept {
    std::swap(m_, o.m_);
    return *this;
  }
  ~MemoRef() {
    if (m_ && m_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete m_;
  }
  Memo<V>* get() const { return m_; }
  Memo<V>* operator->() const { return m_; }
  Memo<V>& operator*() const { return *m_; }
  explicit operator bool() const { return m_ != nullptr; }

 private:
  explicit MemoRef(Memo<V>* m) : m_(m) {}
  Memo<V>* m_ = nullptr;
};

// The storage of one query: the current memo per key (slots indexed by the
// key's Id, read without locks), the claims, and the memos replaced during
// this revision, which stay alive until the next write.
template <class Q>
class MemoTable {
 public:
  using Query = Q;
  using Value = typename Q::Value;
  using MemoT = Memo<Value>;

  explicit MemoTable(IngredientIndex index = Q::kIndex) : index_(index) {}
  MemoTable(const MemoTable&) = delete;
  ~MemoTable() {
    slots_.for_each_allocated([](std::atomic<MemoT*>& slot) { MemoRef<Value>::adopt(slot.load()); });
  }

  // Borrowed: valid for the rest of the revision (replaced memos are deferred).
  MemoT* peek(Id id) const {
    std::atomic<MemoT*>* slot = slots_.get(id.index());
    return slot ? slot->load(std::memory_order_acquire) : nullptr;
  }
  MemoRef<Value> get(Id id) const { return MemoRef<Value>::share(peek(id)); }

  // Publishes `memo` for `id`; returns the map's reference to the old memo.
  MemoRef<Value> swap(Id id, MemoT* memo) {
    return MemoRef<Value>::adopt(slots_.get_or_alloc(id.index())->exchange(memo, std::memory_order_acq_rel));
  }
  // Stores while readers may hold the old memo: it waits for the next write.
  const MemoT* store_deferred(Id id, MemoT* memo) {
    MemoRef<Value> old = swap(id, memo);
    if (old) deferred_.push(std::move(old));
    return memo;
  }
  // Keeps an unpublished memo alive until the next write.
  const MemoT* keep_unpublished(MemoT* memo) {
    deferred_.push(MemoRef<Value>::adopt(memo));
    return memo;
  }

  void reset_for_new_revision() { deferred_.clear(); }
  size_t deferred_count() { return deferred_.size(); }
  SyncMap& sync() { return sync_; }
  IngredientIndex ingredient_index() const { return index_; }

 private:
  SegVec<std::atomic<MemoT*>, true> slots_;
  SyncMap sync_;
  DeferredQueue<MemoRef<Value>> deferred_;
  IngredientIndex index_;
};

// The verified_at of a memo that may not be reused: no revision is 0, and a
// change after revision 0 is any change.
inline constexpr Revision kNeverVerified{0};

namespace detail {

inline constexpr std::string_view kMemoTarget = "tessit_quern::inc::query::memo";

template <class V>
bool check_durability(const Memo<V>& memo, const Runtime& rt) {
  Revision last_changed = rt.last_changed_revision(memo.revisions.durability);
  Revision verified = memo.verified_at.load_unchecked();
  bool result = last_changed <= verified;
  CORVANE_LOG(Debug, kMemoTarget, "check_durability(last_changed={} <= verified_at={}) = {}", debug(last_changed),
              debug(memo.verified_at), result);
  return result;
}

template <class V>
void mark_memo_validated(Memo<V>& memo, Database& db, Runtime& rt, DatabaseKeyIndex key) {
  memo.verified_at.store(rt.current_revision());
  for (const QueryEdge& e : memo.revisions.origin.edges_span())
    if (e.kind == EdgeKind::Output) db.mark_validated_output(key, e.index);
}

template <class V>
bool deep_verify_here(Database& db, Memo<V>& memo, DatabaseKeyIndex key) {
  Runtime& rt = db.runtime();
  Revision now = rt.current_revision();
  if (memo.verified_at.load_unchecked() == now) return true;
  if (check_durability(memo, rt)) {
    mark_memo_validated(memo, db, rt, key);
    return true;
  }
  const QueryOrigin& origin = memo.revisions.origin;
  switch (origin.kind) {
    case OriginKind::Assigned:
      // A specified value is valid only once its assigner marked it (the
      // callers check the assigner before they claim the key, `check_assigner`).
      return false;
    case OriginKind::BaseInput:
      return true;
    case OriginKind::Derived: {
      Revision v = memo.verified_at.load_unchecked();
      // From its first entity on, a creator being verified may still run
      // again and build its entities anew (see Runtime::begin_verifying).
      struct CreatorVerification {
        Runtime& rt;
        DatabaseKeyIndex key;
        bool on = false;
        ~CreatorVerification() {
          if (on) rt.end_verifying(key);
        }
      } creator{rt, key};
      for (const QueryEdge& e : origin.edges_span()) {
        if (e.kind == EdgeKind::Output) {
          if (!creator.on && e.index.ingredient_index.kind() == IngredientKind::Tracked) {
            rt.begin_verifying(key);
            creator.on = true;
          }
          db.mark_validated_output(key, e.index);
        } else if (db.maybe_changed_after(e.index, v)) {
          return false;
        }
      }
      // Valid now, but read or checked what may still change in this
      // revision: not marked, so verified again when next asked for.
      if (rt.innermost_provisional()) return true;
      mark_memo_validated(memo, db, rt, key);
      return true;
    }
    case OriginKind::DerivedUntracked:
      return false;
  }
  return false;
}

// Verifying a memo verifies what it read, down to the inputs: as deep as the
// queries that made it, each step with stack room for the next.
template <class V>
bool deep_verify(Database& db, Memo<V>& memo, DatabaseKeyIndex key) {
  return utils::with_stack_room([&] { return deep_verify_here(db, memo, key); });
}

// What the check of a specified value found of its assigner.
enum class AssignerCheck : uint8_t {
  NotAssigned,  // another memo
  Verified,     // the assigner is up to date: it marked the value, specified it again, or no longer makes it
  Pending,      // the assigner's run in this revision has not specified the value, or not yet
};

// A specified value lives as long as its assigner: verifying the assigner
// marks its outputs (this memo among them) or re-executes it, which specifies
// again. Done before the value's key is claimed, so that it waits for an
// assigner running elsewhere as for any dependency, holding nothing that
// assigner may need. An assigner that will not give the value before this
// read is not asked, and the value is pending: one running on this thread
// (asking it would wait for itself), one running elsewhere whose wait for
// this thread a wait for it would close (AssignerBusy), and one that
// stopped here in this revision with a result its caller reads (asking it
// would run it again, to stop again at the same place).
template <class V>
AssignerCheck check_assigner(Database& db, const Memo<V>& memo) {
  const QueryOrigin& origin = memo.revisions.origin;
  if (origin.kind != OriginKind::Assigned) return AssignerCheck::NotAssigned;
  Runtime& rt = db.runtime();
  if (rt.is_active(origin.assigner) || rt.stopped_here(origin.assigner)) return AssignerCheck::Pending;
  Runtime::YieldingClaim yielding(rt, origin.assigner);
  try {
    db.maybe_changed_after(DependencyIndex(origin.assigner), memo.verified_at.load_unchecked());
  } catch (const AssignerBusy&) {
    return AssignerCheck::Pending;
  }
  return AssignerCheck::Verified;
}

// Reports every output of the old origin that the new one no longer records,
// once each, in the old origin's order.
inline void compare_outputs(Database& db, DatabaseKeyIndex executor, const QueryOrigin& old_origin,
                            const QueryOrigin& new_origin) {
  std::span<const QueryEdge> old_edges = old_origin.edges_span(), new_edges = new_origin.edges_span();
  auto next_output = [](std::span<const QueryEdge> edges, size_t at) {
    while (at < edges.size() && edges[at].kind != EdgeKind::Output) ++at;
    return at;
  };
  // A re-execution that made the same outputs in the same order reports nothing.
  size_t i = next_output(old_edges, 0), j = next_output(new_edges, 0);
  while (i < old_edges.size() && j < new_edges.size() && old_edges[i].index == new_edges[j].index) {
    i = next_output(old_edges, i + 1);
    j = next_output(new_edges, j + 1);
  }
  if (i == old_edges.size()) return;
  auto pack = [](DependencyIndex d) { return (uint64_t(d.ingredient_index.value) << 32) | d.key_index.value; };
  std::unordered_set<uint64_t> produced;
  for (const QueryEdge& e : new_edges)
    if (e.kind == EdgeKind::Output) produced.insert(pack(e.index));
  std::unordered_set<uint64_t> reported;
  for (const QueryEdge& e : old_edges)
    if (e.kind == EdgeKind::Output && !produced.contains(pack(e.index)) && reported.insert(pack(e.index)).second)
      db.on_stale_output(executor, e.index);
}

// An equal value whose durability did not fall keeps the old change revision.
// The old one may be the later of the two (a specified value recomputed by the
// default body, a set value specified again): it is kept all the same.
template <class Q>
void backdate(const Memo<typename Q::Value>& old, const typename Q::Value& value, QueryRevisions& revisions) {
  if (old.value && revisions.durability >= old.revisions.durability && Q::equal(*old.value, value))
    revisions.changed_at = old.revisions.changed_at;
}

template <class V>
struct Fetched {
  const V* value;
  Revision changed_at;
  Durability durability;
};

// A body may fetch what runs another body (a unit's analysis asks for the
// units it uses, theirs for theirs): each body starts with stack room for
// its own frames, however deep the chain.
template <class Q, class DbT>
typename Q::Value invoke_body(DbT& db, Id id) {
  return utils::with_stack_room([&]() -> typename Q::Value {
    try {
      if constexpr (std::is_same_v<typename Q::Key, NoKey> && requires { Q::execute(db); })
        return Q::execute(db);
      else
        return Q::execute(db, id_to_key<Q>(id));
    } catch (const Cycle& cycle) {
      cycle.raise();  // the cycle passes every execute on its way out
    }
  });
}

template <class Q, class DbT>
Fetched<typename Q::Value> execute(MemoTable<Q>& table, DbT& db, ActiveQueryGuard guard,
                                   MemoRef<typename Q::Value> old) {
  using V = typename Q::Value;
  Runtime& rt = db.runtime();
  Revision start = rt.current_revision();
  DatabaseKeyIndex key = guard.key();
  V value = invoke_body<Q>(db, key.key_index);
  QueryRevisions revisions = guard.pop_into_revisions();
  Revision now = rt.current_revision();
  if (now != start)
    quern::panic(
        fmt::format("assertion `left == right` failed: revision altered during query execution\n  left: {}\n right: {}",
                    debug(now), debug(start)));
  if (old) {
    const Revision dated = revisions.changed_at;
    backdate<Q>(*old, value, revisions);
    // A new value that no input read dates after the old one's last check
    // (a body reading what the engine does not track) changed now.
    if (old->value && revisions.changed_at == dated && dated <= old->verified_at.load_unchecked() &&
        !Q::equal(*old->value, value))
      revisions.changed_at = start;
    compare_outputs(db, key, old->revisions.origin, revisions.origin);
  }
  Revision changed = revisions.changed_at;
  Durability durability = revisions.durability;
  // A value made from an unfinished build is verified in no revision: it is
  // made again when next asked for.
  Revision verified = guard.provisional() ? kNeverVerified : start;
  const Memo<V>* stored =
      table.store_deferred(key.key_index, new Memo<V>(std::move(value), verified, std::move(revisions)));
  return {&*stored->value, changed, durability};
}

// After an Assigned memo failed its own checks, its assigner may have stored a
// fresh one (specified again); that one is valid when verified now.
template <class Q>
MemoRef<typename Q::Value> respecified(MemoTable<Q>& table, Id id, const Memo<typename Q::Value>* old, Revision now) {
  if (old->revisions.origin.kind != OriginKind::Assigned) return {};
  MemoRef<typename Q::Value> cur = table.get(id);
  if (cur && cur.get() != old && cur->value && cur->verified_at.load_unchecked() == now) return cur;
  return {};
}

// A value specified by an earlier run of a query that runs again on this
// thread, or stopped here in this revision, and has not specified it in
// this run.
template <class V>
bool pending_output(const Memo<V>& memo, const Runtime& rt) {
  if (memo.revisions.origin.kind != OriginKind::Assigned) return false;
  DatabaseKeyIndex assigner = memo.revisions.origin.assigner;
  return rt.is_active(assigner) || rt.stopped_here(assigner);
}

// The value such a key has until its assigner specifies it again: the body's,
// computed on the reader's behalf (its reads are the reader's) and not
// published, so the assigner's old value stays for its stale-output check.
// Read by the assigner itself, the value is its own work, not an input;
// read by another query, it may still be specified in this revision.
template <class Q, class DbT>
const typename Q::Value& unspecified_value(MemoTable<Q>& table, DbT& db, Id id, DatabaseKeyIndex assigner) {
  using V = typename Q::Value;
  Runtime& rt = db.runtime();
  Revision now = rt.current_revision();
  auto* memo = new Memo<V>(invoke_body<Q>(db, id), now, QueryRevisions{now, Durability::LOW, QueryOrigin::base_input()});
  const V& value = *table.keep_unpublished(memo)->value;
  if (!rt.innermost_is(assigner)) rt.report_untracked_read();
  return value;
}

}  // namespace detail

// The value of `key` valid in the current revision; records the read on the
// query running on this thread.
template <class Q, class DbT>
const typename Q::Value& fetch(MemoTable<Q>& table, DbT& db, typename Q::Key key) {
  using V = typename Q::Value;
  Runtime& rt = db.runtime();
  if (rt.cancellation_pending()) rt.unwind_cancelled();
  Id id = key_to_id<Q>(key);
  DatabaseKeyIndex dki{table.ingredient_index(), id};
  detail::Fetched<V> got{};
  bool assigner_verified = false;
  for (;;) {
    if (Memo<V>* m = table.peek(id); m && m->value) {
      if (m->verified_at.load_unchecked() == rt.current_revision() || detail::check_durability(*m, rt)) {
        if (m->verified_at.load_unchecked() != rt.current_revision()) detail::mark_memo_validated(*m, db, rt, dki);
        got = {&*m->value, m->revisions.changed_at, m->revisions.durability};
        break;
      }
      if (!assigner_verified) {
        switch (detail::check_assigner(db, *m)) {
          case detail::AssignerCheck::NotAssigned: break;
          case detail::AssignerCheck::Verified: assigner_verified = true; continue;
          case detail::AssignerCheck::Pending:
            return detail::unspecified_value(table, db, id, m->revisions.origin.assigner);
        }
      }
    }
    std::optional<ClaimGuard> claim = table.sync().claim(db, dki);
    if (!claim) continue;
    ActiveQueryGuard guard = rt.push_active_query(dki);
    MemoRef<V> old = table.get(id);
    if (old && old->value) {
      if (detail::deep_verify(db, *old, dki)) {
        got = {&*old->value, old->revisions.changed_at, old->revisions.durability};
        { ActiveQueryGuard drop = std::move(guard); }
        break;
      }
      if (MemoRef<V> cur = detail::respecified(table, id, old.get(), rt.current_revision())) {
        got = {&*cur->value, cur->revisions.changed_at, cur->revisions.durability};
        { ActiveQueryGuard drop = std::move(guard); }
        break;
      }
      if (detail::pending_output(*old, rt)) {
        { ActiveQueryGuard drop = std::move(guard); }
        return detail::unspecified_value(table, db, id, old->revisions.origin.assigner);
      }
    }
    got = detail::execute(table, db, std::move(guard), std::move(old));
    break;
  }
  rt.report_tracked_read(DependencyIndex(dki), got.durability, got.changed_at);
  return *got.value;
}

// Whether a fetch of `key` would now wait for another runtime: it holds the
// claim (computing or verifying the key) and no memo valid in this revision
// is there. A caller with other keys to read may read those first.
template <class Q, class DbT>
bool claimed_elsewhere(MemoTable<Q>& table, DbT& db, typename Q::Key key) {
  Id id = key_to_id<Q>(key);
  if (auto* m = table.peek(id); m && m->value && m->verified_at.load_unchecked() == db.runtime().current_revision())
    return false;
  return table.sync().is_claimed(id);
}

// May the value of `key` have changed after revision `after`?
template <class Q, class DbT>
bool maybe_changed_after(MemoTable<Q>& table, DbT& db, typename Q::Key key, Revision after) {
  using V = typename Q::Value;
  Runtime& rt = db.runtime();
  if (rt.cancellation_pending()) rt.unwind_cancelled();
  Id id = key_to_id<Q>(key);
  DatabaseKeyIndex dki{table.ingredient_index(), id};
  bool assigner_verified = false;
  for (;;) {
    Memo<V>* m = table.peek(id);
    if (!m) return true;
    if (m->verified_at.load_unchecked() == rt.current_revision()) return m->revisions.changed_at > after;
    if (detail::check_durability(*m, rt)) {
      detail::mark_memo_validated(*m, db, rt, dki);
      return m->revisions.changed_at > after;
    }
    if (!assigner_verified) {
      switch (detail::check_assigner(db, *m)) {
        case detail::AssignerCheck::NotAssigned: break;
        case detail::AssignerCheck::Verified: assigner_verified = true; continue;
        case detail::AssignerCheck::Pending: return true;
      }
    }
    bool gave_way = false;
    std::optional<ClaimGuard> claim = [&]() -> std::optional<ClaimGuard> {
      try {
        return table.sync().claim(db, dki, true);
      } catch (const CheckGivesWay&) {
        gave_way = true;
        return std::nullopt;
      }
    }();
    if (gave_way) {
      rt.note_check_gave_way();
      return true;
    }
    if (!claim) continue;
    ActiveQueryGuard guard = rt.push_active_query(dki);
    MemoRef<V> old = table.get(id);
    if (!old) return true;
    const uint32_t given_way = rt.checks_given_way();
    if (detail::deep_verify(db, *old, dki)) return old->revisions.changed_at > after;
    if (MemoRef<V> cur = detail::respecified(table, id, old.get(), rt.current_revision()))
      return cur->revisions.changed_at > after;
    if (!old->value || detail::pending_output(*old, rt)) return true;
    // Out of date only as far as a check below could tell: running the query
    // now might need the very query that check would not wait for.
    if (rt.checks_given_way() != given_way) return true;
    return detail::execute(table, db, std::move(guard), std::move(old)).changed_at > after;
  }
}

// The executor was validated without running: its specified value `key` is too.
template <class Q>
void mark_validated_output(MemoTable<Q>& table, Database& db, DatabaseKeyIndex executor, typename Q::Key key) {
  Id id = key_to_id<Q>(key);
  Memo<typename Q::Value>* m = table.peek(id);
  if (!m) return;
  const QueryOrigin& origin = m->revisions.origin;
  if (origin.kind != OriginKind::Assigned)
    quern::panic(fmt::format("expected a query assigned by `{}`, not `{}`", debug(executor), debug(origin)));
  if (origin.assigner != executor)
    quern::panic(fmt::format("assertion `left == right` failed\n  left: {}\n right: {}", debug(origin.assigner),
                             debug(executor)));
  detail::mark_memo_validated(*m, db, db.runtime(), DatabaseKeyIndex{table.ingredient_index(), id});
}

// Sets `key` from outside; call under Storage::get_mut. No backdating.
template <class Q>
void set(MemoTable<Q>& table, Runtime& rt, typename Q::Key key, typename Q::Value value,
         Durability durability = Durability::LOW) {
  Revision r = rt.current_revision();
  auto* memo =
      new Memo<typename Q::Value>(std::move(value), r, QueryRevisions{r, durability, QueryOrigin::base_input()});
  MemoRef<typename Q::Value> old = table.swap(key_to_id<Q>(key), memo);
  if (old) rt.report_tracked_write(old->revisions.durability);
}

// Undoes a `set`: the key is computed again when next fetched, and readers
// of the set value see a change unless the body gives an equal value. A
// computed value is left alone. Call under Storage::get_mut.
template <class Q>
void unset(MemoTable<Q>& table, Runtime& rt, typename Q::Key key) {
  using V = typename Q::Value;
  Id id = key_to_id<Q>(key);
  Memo<V>* m = table.peek(id);
  if (!m || m->revisions.origin.kind != OriginKind::BaseInput) return;
  // The set value stays as the old value to compare with, last valid in the
  // previous revision; an untracked origin makes the next fetch execute.
  const Revision previous{rt.current_revision().value - 1};
  QueryRevisions revisions{m->revisions.changed_at, m->revisions.durability,
                           QueryOrigin{OriginKind::DerivedUntracked, {}, {}}};
  MemoRef<V> old = table.swap(id, new Memo<V>(m->value, previous, std::move(revisions)));
  rt.report_tracked_write(old->revisions.durability);
}

// Assigns the value of `key`, an entity the running query created in this execution.
template <class Q, class DbT>
requires(Q::kSpecifiable) void specify(MemoTable<Q>& table, DbT& db, typename Q::Key key, typename Q::Value value) {
  using V = typename Q::Value;
  Runtime& rt = db.runtime();
  auto active = rt.active_query();
  if (!active) quern::panic("can only use `specify` with an active query");
  Id id = key_to_id<Q>(key);
  DatabaseKeyIndex entity{Q::kKeyIngredient, id};
  if (!rt.is_output_of_active_query(DependencyIndex(entity)))
    quern::panic("can only use `specfiy` on entities created during current query");
  Revision r = rt.current_revision();
  QueryRevisions revisions{active->changed_at, active->durability, QueryOrigin::assigned(active->key)};
  if (MemoRef<V> old = table.get(id)) {
    detail::backdate<Q>(*old, value, revisions);
    detail::compare_outputs(db, entity, old->revisions.origin, revisions.origin);
  }
  table.store_deferred(id, new Memo<V>(std::move(value), r, std::move(revisions)));
  rt.add_output(DependencyIndex(table.ingredient_index(), id));
}

// Drops the value of a computed memo, keeping its revisions and edges; call
// under Storage::get_mut.
template <class Q>
void evict(MemoTable<Q>& table, typename Q::Key key) {
  using V = typename Q::Value;
  Id id = key_to_id<Q>(key);
  Memo<V>* m = table.peek(id);
  if (!m || m->revisions.origin.kind != OriginKind::Derived) return;
  auto* evicted = new Memo<V>(std::nullopt, m->verified_at.load_unchecked(), m->revisions);
  MemoRef<V> old = table.swap(id, evicted);
}

}  // namespace quern
