#include "quern/sync.h"

namespace quern {

std::optional<ClaimGuard> SyncMap::claim(Database& db, DatabaseKeyIndex key) {
  Runtime& runtime = db.runtime();
  Shard& shard = shard_of(key.key_index);
  std::unique_lock lock(shard.mutex);
  auto [it, inserted] = shard.claims.try_emplace(key.key_index.value, ClaimRecord{runtime.id(), false});
  if (inserted) {
    lock.unlock();
    return ClaimGuard(this, key, &runtime);
  }
  it->second.anyone_waiting = true;
  RuntimeId other = it->second.runtime_id;
  runtime.block_on_or_unwind(db, key, other, lock);
  return std::nullopt;
}

bool SyncMap::is_claimed(Id key) {
  Shard& shard = shard_of(key);
  std::lock_guard lock(shard.mutex);
  return shard.claims.contains(key.value);
}

ClaimGuard::~ClaimGuard() {
  if (!map_) return;
  WakeKind result = std::uncaught_exceptions() > uncaught_ ? WakeKind::Panicked : WakeKind::Completed;
  SyncMap::Shard& shard = map_->shard_of(key_.key_index);
  bool waiting;
  {
    std::lock_guard lock(shard.mutex);
    auto it = shard.claims.find(key_.key_index.value);
    if (it == shard.claims.end()) std::terminate();  // a claim released twice: engine defect
    waiting = it->second.anyone_waiting;
    shard.claims.erase(it);
  }
  if (waiting) runtime_->wake_waiters_of(key_, result);
}

}  // namespace quern
