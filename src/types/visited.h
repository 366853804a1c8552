// Visited: the set every walk up ancestors, helped types or interface parents
// keeps, so that a cycle in wrong source (TFoo = class(TFoo)) ends the walk.
// Chains are short: the first ids sit inline (no allocation); a long chain
// spills into a hash set.
#pragma once

#include <iterator>
#include <optional>
#include <unordered_set>

#include "types/ids.h"

namespace types {

template <EntityId Id>
class Visited {
 public:
  // False when `id` was already visited.
  bool insert(Id id) {
    if (count_ > kInline) return spill_->insert(id).second;
    for (std::size_t i = 0; i < count_; ++i)
      if (inline_.ids[i] == id) return false;
    if (count_ < kInline) {
      inline_.ids[count_++] = id;
      return true;
    }
    spill_.emplace(std::begin(inline_.ids), std::end(inline_.ids));
    spill_->insert(id);
    ++count_;
    return true;
  }

 private:
  static constexpr std::size_t kInline = 16;
  // Only the first count_ ids are ever read, so the rest stay unwritten.
  union Slots {
    Slots() {}
    Id ids[kInline];
  } inline_;
  std::size_t count_ = 0;
  // Made only by a long chain, so a short walk neither builds nor destroys a set.
  std::optional<std::unordered_set<Id>> spill_;
};

}  // namespace types
