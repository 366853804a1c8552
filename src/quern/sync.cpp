/*
 * Holds one record per claimed key in a sharded table: `claim` adds a record and returns a guard,
 * or waits through the runtime; the guard's destructor removes the record, then wakes waiters.
 */
#include "quern/sync.h"

namespace quern {

std::optional<ClaimGuard> SyncMap::claim(Database& db, DatabaseKeyIndex key, bool checking) {
  Runtime& runtime = db.runtime();
  Shard& shard = shard_of(key.key_index);
  std::unique_lock lock(shard.mutex);
  auto* claimed = shard.find(key.key_index.value);
  if (!claimed) {
    shard.claims.emplace_back(key.key_index.value, ClaimRecord{runtime.id(), false});
    lock.unlock();
    return ClaimGuard(this, key, &runtime);
  }
  // Set under the shard mutex, so a release that finds this record also sees the flag.
  claimed->second.anyone_waiting = true;
  RuntimeId other = claimed->second.runtime_id;
  runtime.block_on_or_unwind(db, key, other, lock, checking);
  return std::nullopt;
}

bool SyncMap::is_claimed(Id key) {
  Shard& shard = shard_of(key);
  std::lock_guard lock(shard.mutex);
  return shard.find(key.value) != nullptr;
}

ClaimGuard::~ClaimGuard() {
  if (!map_) return;
  // A guard made while one exception was already unwinding stored 1, so it reports Panicked only
  // from a count of 2.
  WakeKind result = std::uncaught_exceptions() > uncaught_ ? WakeKind::Panicked : WakeKind::Completed;
  SyncMap::Shard& shard = map_->shard_of(key_.key_index);
  bool waiting;
  {
    std::lock_guard lock(shard.mutex);
    auto* claimed = shard.find(key_.key_index.value);
    if (!claimed) std::terminate();  // a claim released twice: engine defect
    waiting = claimed->second.anyone_waiting;
    *claimed = shard.claims.back();
    shard.claims.pop_back();
  }
  if (waiting) runtime_->wake_waiters_of(key_, result);
}

}  // namespace quern
