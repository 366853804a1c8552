// PendingSet: the routines declared without a body yet. One flat
// open-addressed table of symbol ids (0 marks a free slot), at most half
// full; a removal shifts the rest of its probe run back, so no tombstones
// build up while a unit's implementation removes what its interface added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "types/ids.h"

namespace sema {

class PendingSet {
 public:
  // False when the symbol was already there.
  bool insert(types::Sym sym);
  // False when the symbol was not there.
  bool erase(types::Sym sym);
  bool contains(types::Sym sym) const;
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  // The same symbols, whatever the order they were added in.
  friend bool operator==(const PendingSet& a, const PendingSet& b);

 private:
  std::size_t slot_of(std::uint32_t value) const;
  void grow();

  std::vector<std::uint32_t> slots_;  // Sym values; size a power of two or 0
  std::size_t count_ = 0;
};

}  // namespace sema
