// Claims: which runtime is computing or deeply verifying which key of one
// query. A second runtime that needs a claimed key waits for its holder
// (recorded in the dependency graph, which detects cycles) and then retries.
#pragma once

#include <array>
#include <exception>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "quern/database.h"
#include "quern/runtime.h"

namespace quern {

class SyncMap;

// Proof of a claim; releasing it wakes the waiters (Panicked when unwinding).
class ClaimGuard {
 public:
  ClaimGuard(SyncMap* map, DatabaseKeyIndex key, Runtime* runtime)
      : map_(map), key_(key), runtime_(runtime), uncaught_(std::uncaught_exceptions()) {}
  ClaimGuard(ClaimGuard&& o) noexcept
      : map_(std::exchange(o.map_, nullptr)), key_(o.key_), runtime_(o.runtime_), uncaught_(o.uncaught_) {}
  ClaimGuard& operator=(ClaimGuard&&) = delete;
  ~ClaimGuard();

 private:
  SyncMap* map_;
  DatabaseKeyIndex key_;
  Runtime* runtime_;
  int uncaught_;
};

class SyncMap {
 public:
  // A guard when the key was free; none after waiting for the runtime that held it.
  std::optional<ClaimGuard> claim(Database& db, DatabaseKeyIndex key);
  bool is_claimed(Id key);

 private:
  friend class ClaimGuard;
  struct ClaimRecord {
    RuntimeId runtime_id;
    bool anyone_waiting;
  };
  struct alignas(64) Shard {
    std::mutex mutex;
    std::unordered_map<uint32_t, ClaimRecord> claims;
  };
  Shard& shard_of(Id key) { return shards_[(key.value * 0x9E3779B9u) >> 28]; }
  std::array<Shard, 16> shards_;
};

}  // namespace quern
