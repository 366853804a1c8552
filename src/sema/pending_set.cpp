/*
 * Linear probing with wraparound, where insert, erase and contains each start from slot_of. That
 * search ends at a free slot and masks by the table size, so erase and contains turn away an empty
 * set before it, and insert grows the table first.
 */
#include "sema/pending_set.h"

namespace sema {

// The slot holding `value`, else the free slot that ends its probe run.
std::size_t PendingSet::slot_of(std::uint32_t value) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = types::id_home_slot(value) & mask;
  while (slots_[i] != 0 && slots_[i] != value) i = (i + 1) & mask;
  return i;
}

void PendingSet::grow() {
  std::vector<std::uint32_t> old = std::move(slots_);
  slots_.assign(old.empty() ? 16 : old.size() * 2, 0);
  for (std::uint32_t v : old)
    if (v != 0) slots_[slot_of(v)] = v;
}

bool PendingSet::insert(types::Sym sym) {
  if (sym.value == 0) return false;
  if ((count_ + 1) * 2 > slots_.size()) grow();
  std::size_t i = slot_of(sym.value);
  if (slots_[i] == sym.value) return false;
  slots_[i] = sym.value;
  ++count_;
  return true;
}

bool PendingSet::erase(types::Sym sym) {
  if (count_ == 0 || sym.value == 0) return false;
  const std::size_t mask = slots_.size() - 1;
  std::size_t hole = slot_of(sym.value);
  if (slots_[hole] == 0) return false;
  slots_[hole] = 0;
  --count_;
  // Moves back every later entry of the run whose home lies at or before the hole.
  for (std::size_t j = (hole + 1) & mask; slots_[j] != 0; j = (j + 1) & mask) {
    std::size_t home = types::id_home_slot(slots_[j]) & mask;
    // An entry moves when its distance from home reaches back to the hole. With homes 3, 4, 3 in
    // slots 3, 4, 5, erasing slot 3 leaves slot 4 (0 < 1) and moves slot 5 into slot 3 (2 >= 2).
    if (((j - home) & mask) >= ((j - hole) & mask)) {
      slots_[hole] = slots_[j];
      slots_[j] = 0;
      hole = j;
    }
  }
  return true;
}

bool PendingSet::contains(types::Sym sym) const {
  if (count_ == 0 || sym.value == 0) return false;
  return slots_[slot_of(sym.value)] == sym.value;
}

// Values are distinct within a table, so equal counts and inclusion one way suffice.
bool operator==(const PendingSet& a, const PendingSet& b) {
  if (a.count_ != b.count_) return false;
  for (std::uint32_t v : a.slots_)
    if (v != 0 && !b.contains(types::Sym::from_value(v))) return false;
  return true;
}

}  // namespace sema
