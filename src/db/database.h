// Database: the code database over the quern engine. It owns the storage of
// every ingredient and implements `types::Db`, through which the front end
// and the analysis reach them, and `quern::Database`, through which the
// engine calls back. A `DatabaseSnapshot` (`Database::snapshot()`) is a
// read-only handle for request bodies on other threads: it shares the
// storage, answers queries of its revision and has no write entries; a write
// waits until every snapshot is gone. Query bodies get a `QueryDb`, the part
// the two have in common.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/records.h"
#include "db/schema.h"
#include "quern/database.h"
#include "quern/storage.h"
#include "types/db.h"
#include "utils/result.h"

namespace quern {
template <class T>
class SingletonCell;
}  // namespace quern

namespace db {

// The tables (db/ingredients.h, for the module's own sources).
struct Ingredients;

// The existing entry `path` names (made absolute against the working
// directory), as the disk spells it: each component is found in any ASCII
// letter case, as on Windows. Every path the database takes from a project
// resolves so; the error is the system's text.
utils::Result<std::string> path_on_disk(std::string_view path);

class Database;
class DatabaseSnapshot;
class FilePathMap;
enum class QueryConcern : std::uint8_t;  // db/query_concerns.h

// What the database and its snapshots have in common: reads, interning,
// entities, fetch and specify of every query, the engine's interface. No
// input is written through it.
class QueryDb : public types::Db, public quern::Database {
 public:
  QueryDb(QueryDb&&) noexcept;
  QueryDb(const QueryDb&) = delete;
  QueryDb& operator=(const QueryDb&) = delete;
  ~QueryDb() override;

  // Generic entry points of every query (the named ones below call these),
  // compiled once for every query in the query_ops_*.cpp files.
  template <Query Q>
  const typename Q::Value& fetch(const typename Q::Key& key);
  template <Keyless Q>
  const typename Q::Value& fetch() {
    return fetch<Q>(NoKey{});
  }
  // Whether fetching `key` would now wait for another thread's work on it.
  template <Query Q>
  bool claimed_elsewhere(const typename Q::Key& key);
  // Only inside the query that created the key's entity; a refusing query does not compile.
  template <Specifiable Q>
  void specify(const typename Q::Key& key, typename Q::Value value);

  bool is_snapshot() const { return storage_.is_snapshot(); }

  // types::Db
  void check_cancelled() override { storage_.runtime().check_cancelled(); }
  // Checks made back to back: one test of the flag stands for them all.
  void check_cancelled(std::uint32_t) override { storage_.runtime().check_cancelled(); }
  types::UnitInfo find_unit_in_group(std::string_view name, types::Package package) override;
  // A path as written in `file` of `unit`: next to that file, and a bare
  // name also through the package's directories.
  std::optional<types::SourceFile> resolve_path_in_dir(types::Unit unit, std::string_view path,
                                                       types::SourceFile file) override;

#define INTERNED(name, key, rule, side, id_kind)                                                            \
  types::name intern_##name(types::InternedKey<key>::Arg key_) CORVANE_DB_OVERRIDE_##side;         \
  types::InternedKey<key>::View name##_data(types::name id) CORVANE_DB_OVERRIDE_##side;
#define TRACKED(name, data, side, id_kind)                                                \
  types::name new_##name(data fields) CORVANE_DB_OVERRIDE_##side;                \
  const data& name##_data(types::name id) CORVANE_DB_OVERRIDE_##side;            \
  data& name##_data_mut(types::name id) CORVANE_DB_OVERRIDE_##side;              \
  quern::DatabaseKeyIndex name##_key(types::name id) const;
#define SINGLETON(name, data) const data& name();
#define INPUT(name, data, id_kind) const data& name##_data(types::name id);
#include "types/ingredients.def"

#define QUERY(name, key, value, slot, side)                          \
  CORVANE_DB_SIDE_##side(types::QueryResult<value> name(key k) override; \
                         CORVANE_DB_SPECIFY_##slot(void specify_##name(key k, value v) override;))
#include "types/queries.def"

  // The unit's name from its key record.
  std::string_view unit_name(types::Unit unit);

  // The generation of the disk as the disk-reading queries see it; records the read.
  uint64_t disk_stamp();

  // Source files by path. Both lookups try the registered paths first; the
  // error is the system's text.
  utils::Result<types::SourceFile> source_file_for_path(std::string_view path);
  utils::Result<types::SourceFile> existing_source_file(std::string_view path);
  // The file's decoded text from disk; empty (and one error event) when it cannot be read.
  std::string read_source_text(types::SourceFile file);
  // The file's text as the client holds it: with the byte-order mark that
  // `set_SourceFile_client_text` dropped from it.
  std::string SourceFile_client_text(types::SourceFile file);

  // Fields of the database itself.
  std::optional<Kibitz> kibitz() const {
    return kibitz_.mode == kNoKibitzMode ? std::nullopt : std::optional<Kibitz>(kibitz_);
  }
  // The cursor as the parse modes see it (mode 7: none); records the read.
  Kibitz kibitz_cursor();
  bool default_parse_flag() const { return default_parse_flag_; }

  // How often each query's body ran on this database and its snapshots.
  uint64_t executions(QueryKind kind) const { return (*executions_)[std::size_t(kind)].load(); }
  void count_execution(QueryKind kind) { (*executions_)[std::size_t(kind)].fetch_add(1); }

  // The entries that close a circular reference are those of the unit's
  // cycle breaks, and any that the readings of its uses did not see
  // (db/unit_cycles.cpp).
  bool closes_unit_cycle(types::UnitInfo user, types::UnitInfo used) override;
  // Interfaces being analysed on this handle, innermost last: a unit that
  // reaches back into one of them by a way the cycle breaks do not know gets
  // no unit instead of a cycle.
  bool unit_in_progress(types::UnitInfo info) const;
  struct UnitInProgress {
    QueryDb& db;
    UnitInProgress(QueryDb& db, types::UnitInfo info) : db(db) { db.units_in_progress_.push_back(info); }
    ~UnitInProgress() { db.units_in_progress_.pop_back(); }
  };

  // quern::Database
  quern::Runtime& runtime() override { return storage_.runtime(); }
  // Stops on a snapshot: the engine's own check against writes through one.
  quern::Runtime& runtime_mut() override;
  bool maybe_changed_after(quern::DependencyIndex input, quern::Revision revision) override;
  quern::CycleRecoveryStrategy cycle_recovery_strategy(quern::IngredientIndex ingredient) override;
  void mark_validated_output(quern::DatabaseKeyIndex executor, quern::DependencyIndex output) override;
  void on_stale_output(quern::DatabaseKeyIndex executor, quern::DependencyIndex output) override;

  // The engine's interface of this database (the per-query operations hand it on).
  quern::Database& as_quern_database() { return *this; }
  const Ingredients& tables() const { return storage_.ingredients(); }

 protected:
  QueryDb();
  // A handle on `storage` with the fields of `from`.
  QueryDb(const QueryDb& from, quern::Storage<Ingredients> storage);

  Ingredients& t() { return storage_.tables(); }
  // The change question of a query of one concern (changed_queries.h).
  template <QueryConcern C>
  bool query_changed_after(quern::DependencyIndex input, quern::Revision revision);
  quern::Runtime& rt() { return storage_.runtime(); }
  // A singleton's value, or none before its first write: a read either way,
  // so that the first write reaches the reader.
  template <class T>
  const T* read_singleton(const quern::SingletonCell<T>& cell) {
    if (cell.is_set()) return &cell.get(rt());
    rt().report_tracked_read(quern::DependencyIndex(cell.ingredient_index(), quern::Id{1}), cell.durability(),
                             quern::Revision{1});
    return nullptr;
  }

  Kibitz kibitz_;
  quern::Storage<Ingredients> storage_;
  // Paths the server has registered; a shortcut shared with snapshots, read by no query.
  std::shared_ptr<FilePathMap> file_paths_;
  bool default_parse_flag_ = true;
  std::shared_ptr<std::array<std::atomic<uint64_t>, kQueryCount>> executions_;
  std::vector<types::UnitInfo> units_in_progress_;
};

// A read-only handle of the database for another thread.
class DatabaseSnapshot final : public QueryDb {
 public:
  DatabaseSnapshot(DatabaseSnapshot&&) noexcept = default;
  ~DatabaseSnapshot() override;

 private:
  friend class db::Database;
  DatabaseSnapshot(const QueryDb& from, quern::Storage<Ingredients> storage)
      : QueryDb(from, std::move(storage)) {}
};

// The database the server owns: a QueryDb with the write entries. Each write
// starts a revision of its own and waits until no snapshot lives.
class Database final : public QueryDb {
 public:
  Database();
  Database(Database&&) noexcept = default;
  ~Database() override;

  // A read-only handle for another thread; refused while a query runs here.
  DatabaseSnapshot snapshot();

  // A write with durability LOW.
  template <Query Q>
  void set(const typename Q::Key& key, typename Q::Value value);
  template <Query Q>
  void evict(const typename Q::Key& key);

#define QUERY(name, key, value, slot, side) CORVANE_DB_SIDE_##side(void set_##name(key k, value v);)
#include "types/queries.def"

#define SINGLETON(name, data) void set_##name(data value);
#define INPUT(name, data, id_kind) types::name new_##name(data fields);
#include "types/ingredients.def"
  void set_Project_main_source(types::Project id, types::SourceFile file);
  // Replaces the project's configurations with the one given.
  void set_Project_configuration(types::Project id, BuildConfiguration configuration);
  // A client's text of the file (one write): a single leading byte-order
  // mark is dropped from the Pascal text, as decoding drops a file's, and
  // kept in the line map, whose line 0 the client counts it on.
  void set_SourceFile_client_text(types::SourceFile file, std::string text);
  // Drops the text the server set for the file, so that it is read from the
  // disk again when next asked for (one write).
  void revert_SourceFile_text(types::SourceFile file);

  // Makes the next reads see the disk again: one write that moves the stamp,
  // so that the disk-read texts (not those the server set) and the directory
  // listings are read afresh when next asked for; equal results keep their
  // revision.
  void refresh_disk();

  void register_file_path(std::string_view path, types::SourceFile file);
  void clear_file_paths();

  // Replaces the cursor. It is mirrored into the engine as the input that
  // `unit_parse_mode` reads: leaving a unit and naming one are one write each.
  void set_kibitz(std::optional<Kibitz> cursor);

  void clear_default_parse_flag() { default_parse_flag_ = false; }
};

}  // namespace db
