// The engine's interface to a concrete database: the seven operations through
// which generic engine code (claims, cycles, the per-query operations) reaches
// a database without knowing its tables. The database answers the change and
// validation questions by dispatching on the ingredient's kind and member.
#pragma once

#include <string_view>

#include "quern/id.h"
#include "quern/runtime.h"

namespace quern {

enum class CycleRecoveryStrategy : uint8_t { Panic = 0, Fallback = 1 };

class Database {
 public:
  virtual ~Database() = default;
  // Unwinds with Cancelled{WritePending} while a writer waits.
  virtual void check_cancelled() { runtime().check_cancelled(); }
  virtual Runtime& runtime() = 0;
  // The runtime after a new revision has begun (main database only).
  virtual Runtime& runtime_mut() = 0;
  virtual bool maybe_changed_after(DependencyIndex input, Revision revision) = 0;
  virtual CycleRecoveryStrategy cycle_recovery_strategy(IngredientIndex ingredient) = 0;
  virtual void mark_validated_output(DatabaseKeyIndex executor, DependencyIndex output) = 0;
  virtual void on_stale_output(DatabaseKeyIndex executor, DependencyIndex output) = 0;
};

// Stops of the dispatch, with their fixed texts.
[[noreturn]] void invalid_ingredient_kind(uint32_t kind);                          // "Invalid ingredient kind {}"
[[noreturn]] void unreachable_mark_validated_output(std::string_view ingredient);  // e.g. "Input(Project)"
[[noreturn]] void missing_key(DependencyIndex input);
// The key of a keyless query must be the first Id.
void check_keyless_id(Id id);

// The panic strategy for every valid kind; stops on a kind of 5 or more.
inline CycleRecoveryStrategy panic_strategy_for(IngredientIndex ingredient) {
  if (ingredient.kind_number() > 4) invalid_ingredient_kind(ingredient.kind_number());
  return CycleRecoveryStrategy::Panic;
}

}  // namespace quern
