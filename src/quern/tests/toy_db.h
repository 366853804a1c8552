// A toy schema over the engine, used by the query tests and by the
// quern_script driver: file texts (set from outside), their length and
// parity, a configurable graph of nodes, items created and labelled by a
// query, queries that create entities (one per word of a text, or as a
// configurable maker) and queries that read them, and a few queries that
// misbehave on purpose (cycles, throws).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "quern/quern.h"
#include "quern/testing.h"

namespace quern_toy {

using quern::Id;
using quern::IngredientIndex;
using quern::IngredientKind;

struct FileNameTraits {
  static uint64_t hash(const std::string& s) {
    quern::Hasher h;
    h.write_bytes(s);
    return h.finish();
  }
  static bool eq(const std::string& a, const std::string& b) { return a == b; }
};

class ToyDb;

// A stop with a result the caller reads, as a parse stopped at a cursor.
struct ToyStop {};

constexpr IngredientIndex query_index(uint16_t member) { return IngredientIndex::of(IngredientKind::Query, member); }
constexpr IngredientIndex kFiles = IngredientIndex::of(IngredientKind::Interned, 0);
constexpr IngredientIndex kItems = IngredientIndex::of(IngredientKind::Tracked, 0);

// One node of the graph query: its value is `base` plus the sum of its inputs'
// texts' lengths and of its dependencies' values, taken modulo `modulus`
// (a small modulus makes equal values, hence backdating, frequent).
struct Node {
  std::vector<uint32_t> deps;    // node keys (Id values) below this one
  std::vector<uint32_t> inputs;  // file Ids whose text it reads
  int64_t modulus = 0;           // 0: no modulo
};

// A maker creates 1 + total % 3 entities, total being the summed lengths of
// its inputs' texts; entity e holds (total + e) % modulus as text. Even
// entities are created complete, odd ones empty and completed afterwards.
struct MakerSpec {
  std::vector<uint32_t> inputs;  // file Ids
  int64_t modulus = 2;
};

// A reader adds its key, one plus the number held by each entity it reads
// (entity `position` of maker `maker`, when there is one; directly or through
// thing_text) and the values of the readers below it, modulo `modulus`.
struct EntityRead {
  uint32_t maker;
  uint32_t position;
  bool through_query;
};
struct ReaderSpec {
  std::vector<EntityRead> reads;
  std::vector<uint32_t> deps;  // reader keys below this one
  int64_t modulus = 0;         // 0: no modulo
};

#define TOY_QUERY(Name, Member, KeyT, ValueT)                            \
  struct Name {                                                          \
    static constexpr IngredientIndex kIndex = query_index(Member);       \
    static constexpr std::string_view kName = #Name;                     \
    using Key = KeyT;                                                    \
    using Value = ValueT;                                                \
    static bool equal(const Value& a, const Value& b) { return a == b; } \
    static Value execute(ToyDb& db, Key key);                            \
  }

TOY_QUERY(text, 0, Id, std::string);
TOY_QUERY(length, 1, Id, int64_t);
TOY_QUERY(parity, 2, Id, int64_t);
TOY_QUERY(node, 3, Id, int64_t);
TOY_QUERY(items, 4, Id, std::vector<Id>);
TOY_QUERY(selfish, 6, Id, int64_t);
TOY_QUERY(ring, 7, Id, int64_t);
TOY_QUERY(steady, 8, Id, int64_t);
TOY_QUERY(fragile, 9, Id, int64_t);
TOY_QUERY(group_total, 10, quern::NoKey, int64_t);
TOY_QUERY(maker, 11, Id, std::vector<Id>);
TOY_QUERY(reader, 12, Id, int64_t);
TOY_QUERY(thing_text, 13, Id, std::string);  // key: an item entity
TOY_QUERY(things, 14, Id, std::vector<Id>);
TOY_QUERY(stamped, 15, Id, std::vector<Id>);
TOY_QUERY(noted, 16, Id, std::string);  // key: an item entity
TOY_QUERY(gate, 17, Id, int64_t);
TOY_QUERY(labelled, 18, Id, std::string);  // key: an item entity

// The label of an item, specified by `items` for the items it creates.
struct item_label {
  static constexpr IngredientIndex kIndex = query_index(5);
  static constexpr std::string_view kName = "item_label";
  static constexpr bool kSpecifiable = true;
  static constexpr IngredientIndex kKeyIngredient = kItems;
  using Key = Id;
  using Value = std::string;
  static bool equal(const Value& a, const Value& b) { return a == b; }
  static Value execute(ToyDb& db, Key key);
};
#undef TOY_QUERY

struct ToyTables {
  quern::InternedTable<std::string, FileNameTraits> files{kFiles, "File"};
  quern::TrackedTable<std::string> item_entities{kItems, "Item"};
  std::tuple<quern::MemoTable<text>, quern::MemoTable<length>, quern::MemoTable<parity>, quern::MemoTable<node>,
             quern::MemoTable<items>, quern::MemoTable<item_label>, quern::MemoTable<selfish>, quern::MemoTable<ring>,
             quern::MemoTable<steady>, quern::MemoTable<fragile>, quern::MemoTable<group_total>,
             quern::MemoTable<maker>, quern::MemoTable<reader>, quern::MemoTable<thing_text>,
             quern::MemoTable<things>, quern::MemoTable<stamped>, quern::MemoTable<noted>, quern::MemoTable<gate>,
             quern::MemoTable<labelled>>
      memos;

  void reset_for_new_revision() {
    item_entities.reset_for_new_revision();
    std::apply([](auto&... table) { (table.reset_for_new_revision(), ...); }, memos);
  }
};

// What the bodies did, shared by a database and its snapshots.
struct ExecutionLog {
  std::mutex mutex;
  std::vector<std::string> entries;  // "length(f1)"
  std::vector<quern::DependencyIndex> stale;
  std::map<uint32_t, Node> graph;  // node key -> node
  std::map<uint32_t, MakerSpec> makers;
  std::map<uint32_t, ReaderSpec> readers;
  std::map<uint32_t, uint32_t> stamps;  // stamped's file -> the file whose text stamps its first entity
  uint32_t note_file = 0;               // the file whose text noted adds; 0: none
  uint32_t gate_file = 0;               // the file labelled reads through gate first
  std::function<void(ToyDb&)> on_gate;  // called by gate's body
  bool fragile_throws = false;
  bool fragile_waits_for_peer = false;
  int64_t steady_calls = 0;
  // Called by `items` and `things` with each entity they create, before they
  // specify or complete it.
  std::function<void(ToyDb&, Id)> on_entity;
  // `items` stops (ToyStop) before it labels its n-th item; 0: never.
  size_t items_stop_before = 0;

  void note(std::string e) {
    std::lock_guard l(mutex);
    entries.push_back(std::move(e));
  }
  std::vector<std::string> take() {
    std::lock_guard l(mutex);
    return std::exchange(entries, {});
  }
  std::function<void(ToyDb&, Id)> entity_hook() {
    std::lock_guard l(mutex);
    return on_entity;
  }
  // A copy of the spec of `key` in one of the maps above.
  template <class Spec>
  Spec spec(const std::map<uint32_t, Spec>& specs, uint32_t key) {
    std::lock_guard l(mutex);
    return specs.at(key);
  }
};

class ToyDb final : public quern::Database {
 public:
  ToyDb() : log_(std::make_shared<ExecutionLog>()) {}
  ToyDb(ToyDb&&) = default;

  ToyDb snapshot() { return ToyDb(storage_.snapshot(), log_); }

  quern::Runtime& runtime() override { return storage_.runtime(); }
  quern::Runtime& runtime_mut() override { return storage_.runtime_mut(); }
  ToyTables& tables() { return storage_.tables(); }
  quern::Storage<ToyTables>& storage() { return storage_; }
  ExecutionLog& log() { return *log_; }

  // Entry points.
  Id file(const std::string& name) { return tables().files.intern(runtime(), name); }
  const std::string& file_name(Id id) { return tables().files.data(runtime(), id); }
  void set_text(Id f, std::string value) {
    auto [t, rt] = storage_.get_mut();
    quern::set(std::get<quern::MemoTable<text>>(t.memos), rt, f, std::move(value));
  }
  template <class Q>
  const typename Q::Value& get(typename Q::Key key) {
    return quern::fetch(table<Q>(), *this, key);
  }
  template <class Q>
  void evict(typename Q::Key key) {
    storage_.get_mut();
    quern::evict(table<Q>(), key);
  }

  template <class Q>
  quern::MemoTable<Q>& table() {
    return std::get<quern::MemoTable<Q>>(tables().memos);
  }

  bool maybe_changed_after(quern::DependencyIndex input, quern::Revision r) override;
  quern::CycleRecoveryStrategy cycle_recovery_strategy(IngredientIndex i) override {
    return quern::panic_strategy_for(i);
  }
  void mark_validated_output(quern::DatabaseKeyIndex executor, quern::DependencyIndex output) override;
  void on_stale_output(quern::DatabaseKeyIndex, quern::DependencyIndex output) override {
    if (output.ingredient_index == kItems) tables().item_entities.mark_gone(runtime(), output.key_index);
    std::lock_guard l(log_->mutex);
    log_->stale.push_back(output);
  }

 private:
  ToyDb(quern::Storage<ToyTables> s, std::shared_ptr<ExecutionLog> log)
      : storage_(std::move(s)), log_(std::move(log)) {}
  quern::Storage<ToyTables> storage_;
  std::shared_ptr<ExecutionLog> log_;
};

// Calls `f(table)` with the memo table of query member `member`.
template <class F>
void with_query_table(ToyDb& db, uint16_t member, F&& f) {
  bool found = false;
  std::apply(
      [&](auto&... table) {
        ((!found && table.ingredient_index().member() == member ? (found = true, f(table)) : void()), ...);
      },
      db.tables().memos);
  if (!found) quern::panic(fmt::format("no toy query {}", member));
}

inline bool ToyDb::maybe_changed_after(quern::DependencyIndex input, quern::Revision r) {
  switch (input.ingredient_index.kind_number()) {
    case 0:
      return tables().files.maybe_changed_after(r);
    case 3:
      if (!input.key_index.present()) return tables().item_entities.maybe_changed_after(r);
      return tables().item_entities.maybe_changed_after(runtime(), input.key_index, r);
    case 4: {
      if (!input.key_index.present()) quern::missing_key(input);
      bool changed = false;
      with_query_table(*this, input.ingredient_index.member(), [&](auto& table) {
        using Q = typename std::remove_reference_t<decltype(table)>::Query;
        changed = quern::maybe_changed_after(table, *this, quern::id_to_key<Q>(input.key_index), r);
      });
      return changed;
    }
    case 1:
    case 2:
      quern::panic("the toy schema has no inputs or singletons");
  }
  quern::invalid_ingredient_kind(input.ingredient_index.kind_number());
}

inline void ToyDb::mark_validated_output(quern::DatabaseKeyIndex executor, quern::DependencyIndex output) {
  uint32_t kind = output.ingredient_index.kind_number();
  if (kind > 4) quern::invalid_ingredient_kind(kind);
  if (!output.key_index.present()) quern::missing_key(output);
  if (kind == 3) return;
  if (kind == 4) {
    with_query_table(*this, output.ingredient_index.member(), [&](auto& table) {
      using Q = typename std::remove_reference_t<decltype(table)>::Query;
      quern::mark_validated_output(table, *this, executor, quern::id_to_key<Q>(output.key_index));
    });
    return;
  }
  quern::unreachable_mark_validated_output("Interned(File)");
}

// Whether the runtime `id` waits for another one (a claim or a build).
inline bool is_blocked(ToyDb& db, quern::RuntimeId id) {
  std::lock_guard g(db.runtime().shared().graph_mutex);
  return db.runtime().shared().dependency_graph.blocked_on.contains(id);
}

// The memo currently stored for a key, for tests that look inside.
template <class Q>
quern::Memo<typename Q::Value>* memo_of(ToyDb& db, typename Q::Key key) {
  return db.table<Q>().peek(quern::key_to_id<Q>(key));
}

// ---- bodies

inline std::string text::execute(ToyDb& db, Id f) {
  db.log().note("text(" + db.file_name(f) + ")");
  return "";
}
inline int64_t length::execute(ToyDb& db, Id f) {
  db.log().note("length(" + db.file_name(f) + ")");
  return int64_t(db.get<text>(f).size());
}
inline int64_t parity::execute(ToyDb& db, Id f) {
  db.log().note("parity(" + db.file_name(f) + ")");
  return db.get<length>(f) % 2;
}
inline int64_t node::execute(ToyDb& db, Id n) {
  db.log().note("node(" + std::to_string(n.value) + ")");
  Node spec = db.log().spec(db.log().graph, n.value);
  int64_t v = n.value;
  for (uint32_t f : spec.inputs) v += int64_t(db.get<text>(Id{f}).size());
  for (uint32_t d : spec.deps) v += db.get<node>(Id{d});
  return spec.modulus ? v % spec.modulus : v;
}
// One item per character of the file's text, each labelled with its character.
inline std::vector<Id> items::execute(ToyDb& db, Id f) {
  db.log().note("items(" + db.file_name(f) + ")");
  const std::string& t = db.get<text>(f);
  std::vector<Id> out;
  auto hook = db.log().entity_hook();
  size_t stop;
  {
    std::lock_guard l(db.log().mutex);
    stop = db.log().items_stop_before;
  }
  for (char c : t) {
    Id item = db.tables().item_entities.new_entity(db.runtime(), std::string(1, c));
    if (hook) hook(db, item);
    if (out.size() + 1 == stop) {
      db.runtime().leave_innermost_entities();
      throw ToyStop{};
    }
    quern::specify(db.table<item_label>(), db, item, std::string("label ") + c);
    out.push_back(item);
  }
  return out;
}
inline std::string item_label::execute(ToyDb& db, Id item) {
  db.log().note("item_label(" + std::to_string(item.value) + ")");
  return "unlabelled";
}
inline int64_t selfish::execute(ToyDb& db, Id k) { return db.get<selfish>(k) + 1; }
// ring(1) -> ring(2) -> ring(3) -> ring(1)
inline int64_t ring::execute(ToyDb& db, Id k) { return db.get<ring>(Id{k.value % 3 + 1}) + 1; }
// Reads nothing: durability HIGH, never re-executed.
inline int64_t steady::execute(ToyDb& db, Id k) {
  db.log().note("steady(" + std::to_string(k.value) + ")");
  return k.value * 10;
}
inline int64_t fragile::execute(ToyDb& db, Id f) {
  db.log().note("fragile(" + db.file_name(f) + ")");
  int64_t n = int64_t(db.get<text>(f).size());
  bool throws, wait_for_peer;
  {
    std::lock_guard l(db.log().mutex);
    throws = db.log().fragile_throws;
    wait_for_peer = db.log().fragile_waits_for_peer;
  }
  if (throws) {
    // Fail only once another runtime waits for this key, to test its wake-up.
    for (bool waiting = false; !waiting && wait_for_peer;) {
      std::lock_guard g(db.runtime().shared().graph_mutex);
      waiting = !db.runtime().shared().dependency_graph.blocked_on.empty();
    }
    throw std::runtime_error("fragile body failed");
  }
  return n;
}
inline std::vector<Id> maker::execute(ToyDb& db, Id k) {
  db.log().note("maker(" + std::to_string(k.value) + ")");
  MakerSpec spec = db.log().spec(db.log().makers, k.value);
  int64_t total = 0;
  for (uint32_t f : spec.inputs) total += int64_t(db.get<text>(Id{f}).size());
  auto& table = db.tables().item_entities;
  std::vector<Id> out;
  for (int64_t e = 0; e < 1 + total % 3; ++e) {
    std::string held = std::to_string((total + e) % spec.modulus);
    if (e % 2 == 0) {
      out.push_back(table.new_entity(db.runtime(), held));
    } else {
      out.push_back(table.new_entity(db.runtime(), ""));
      table.data_mut(db.runtime(), out.back()) = held;
    }
  }
  return out;
}
inline int64_t reader::execute(ToyDb& db, Id r) {
  db.log().note("reader(" + std::to_string(r.value) + ")");
  ReaderSpec spec = db.log().spec(db.log().readers, r.value);
  int64_t v = r.value;
  for (const EntityRead& read : spec.reads) {
    const std::vector<Id>& ids = db.get<maker>(Id{read.maker});
    if (read.position >= ids.size()) continue;
    Id item = ids[read.position];
    const std::string& held =
        read.through_query ? db.get<thing_text>(item) : db.tables().item_entities.data(db.runtime(), item);
    v += 1 + std::stoll(held);
  }
  for (uint32_t d : spec.deps) v += db.get<reader>(Id{d});
  return spec.modulus ? v % spec.modulus : v;
}
inline std::string thing_text::execute(ToyDb& db, Id item) {
  db.log().note("thing_text(" + std::to_string(item.value) + ")");
  return db.tables().item_entities.data(db.runtime(), item);
}
// One entity per space-separated word, created empty and completed afterwards.
inline std::vector<Id> things::execute(ToyDb& db, Id f) {
  db.log().note("things(" + db.file_name(f) + ")");
  std::string t = db.get<text>(f);
  auto& table = db.tables().item_entities;
  std::vector<Id> out;
  auto hook = db.log().entity_hook();
  for (size_t at = 0; at < t.size();) {
    size_t end = t.find(' ', at);
    if (end == std::string::npos) end = t.size();
    if (end > at) {
      Id thing = table.new_entity(db.runtime(), "");
      if (hook) hook(db, thing);
      table.data_mut(db.runtime(), thing) = t.substr(at, end - at);
      out.push_back(thing);
    }
    at = end + 1;
  }
  return out;
}
// One entity per space-separated word, created complete. The first one is
// then read through `noted` and stamped with the text of the file
// `stamps[f]`, so that it is completed after a query read it.
inline std::vector<Id> stamped::execute(ToyDb& db, Id f) {
  db.log().note("stamped(" + db.file_name(f) + ")");
  std::string t = db.get<text>(f);
  uint32_t stamp = db.log().spec(db.log().stamps, f.value);
  auto& table = db.tables().item_entities;
  std::vector<Id> out;
  for (size_t at = 0; at < t.size();) {
    size_t end = t.find(' ', at);
    if (end == std::string::npos) end = t.size();
    if (end > at) out.push_back(table.new_entity(db.runtime(), t.substr(at, end - at)));
    at = end + 1;
  }
  if (!out.empty()) {
    db.get<noted>(out[0]);
    table.data_mut(db.runtime(), out[0]) += db.get<text>(Id{stamp});
  }
  return out;
}
// The entity's text, "/" and the text of the log's note file.
inline std::string noted::execute(ToyDb& db, Id item) {
  db.log().note("noted(" + std::to_string(item.value) + ")");
  std::string out = db.tables().item_entities.data(db.runtime(), item) + "/";
  uint32_t file;
  {
    std::lock_guard l(db.log().mutex);
    file = db.log().note_file;
  }
  if (file) out += db.get<text>(Id{file});
  return out;
}
// The length of the file's text, calling the log's gate hook on the way.
inline int64_t gate::execute(ToyDb& db, Id f) {
  db.log().note("gate(" + db.file_name(f) + ")");
  int64_t n = int64_t(db.get<text>(f).size());
  std::function<void(ToyDb&)> hook;
  {
    std::lock_guard l(db.log().mutex);
    hook = db.log().on_gate;
  }
  if (hook) hook(db);
  return n;
}
// The item's label in brackets, read after gate(gate_file) when there is one.
inline std::string labelled::execute(ToyDb& db, Id item) {
  db.log().note("labelled(" + std::to_string(item.value) + ")");
  uint32_t file;
  {
    std::lock_guard l(db.log().mutex);
    file = db.log().gate_file;
  }
  if (file) db.get<gate>(Id{file});
  return "[" + db.get<item_label>(item) + "]";
}
inline int64_t group_total::execute(ToyDb& db, quern::NoKey) {
  db.log().note("group_total");
  int64_t total = 0;
  for (uint32_t i = 1; i <= db.tables().files.size(); ++i) total += db.get<length>(Id{i});
  return total;
}

}  // namespace quern_toy
