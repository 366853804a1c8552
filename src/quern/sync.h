// Claims: which runtime is computing or deeply verifying which key of one
// query. A second runtime that needs a claimed key waits for its holder
// (recorded in the dependency graph, which detects cycles) and then retries.
#pragma once

#include <array>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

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
  // A guard when the key was free; none after waiting for the runtime that
  // held it. A claim made to check the key (`checking`) unwinds with
  // CheckGivesWay where its wait would close a cycle.
  std::optional<ClaimGuard> claim(Database& db, DatabaseKeyIndex key, bool checking = false);
  bool is_claimed(Id key);

 private:
  friend class ClaimGuard;
  struct ClaimRecord {
    RuntimeId runtime_id;
    bool anyone_waiting;
  };
  // Few keys are claimed at once: a short vector per shard, no allocation per claim.
  struct alignas(64) Shard {
    std::mutex mutex;
    std::vector<std::pair<uint32_t, ClaimRecord>> claims;
    std::pair<uint32_t, ClaimRecord>* find(uint32_t key) {
      for (auto& c : claims)
        if (c.first == key) return &c;
      return nullptr;
    }
  };
  Shard& shard_of(Id key) { return shards_[(key.value * 0x9E3779B9u) >> 28]; }
  std::array<Shard, 16> shards_;
};

}  // namespace quern
