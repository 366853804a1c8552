// Visited: the set every walk up ancestors, helped types or interface parents
// keeps, so that a cycle in wrong source (TFoo = class(TFoo)) ends the walk.
// Chains are short: a flat scan serves them; a long one switches to a hash set.
#pragma once

#include <unordered_set>
#include <vector>

#include "types/ids.h"

namespace types {

template <EntityId Id>
class Visited {
 public:
  // False when `id` was already visited.
  bool insert(Id id) {
    if (!set_.empty()) return set_.insert(id).second;
    for (Id seen : flat_)
      if (seen == id) return false;
    flat_.push_back(id);
    if (flat_.size() > kFlatLimit) set_.insert(flat_.begin(), flat_.end());
    return true;
  }

 private:
  static constexpr std::size_t kFlatLimit = 32;
  std::vector<Id> flat_;
  std::unordered_set<Id> set_;
};

}  // namespace types
