/*
 * Keeps symbols in a vector in insertion order and, from the ninth entry on, a linear-probing
 * index of hashes and positions beside it. Inserts hash the key, probe once, then either overwrite
 * the symbol found or append; an empty index_ tells lookups to walk the entries instead. Any step
 * that shifts entries must rebuild the index, because its slots hold positions. Inserts and
 * whole-table assignments are also reported through the generation hooks.
 */
#include "types/sym_table.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>

#include "types/table_generations.h"
#include "utils/ascii.h"

namespace types {

namespace {

constexpr std::string_view kAttributeSuffix = "attribute";

using utils::ascii::eq_ignore_case;

}  // namespace

// Serves tables without an index. Arity and length are compared before the text, and the first
// match is the only one, since inserts keep keys unique.
uint32_t SymTable::scan(std::string_view name, uint8_t arity) const {
  // Names of another length are passed over without a call to compare them.
  for (uint32_t i = 0; i < entries_.size(); ++i) {
    const NameKey& k = entries_[i].key;
    if (k.arity == arity && k.name.size() == name.size() && eq_ignore_case(k.name, name)) return i;
  }
  return kNone;
}

// Takes the first empty slot from the hash's home slot onward, wrapping at the end. This relies on
// a power-of-two slot count for the mask and on at least one empty slot to end the loop. It does
// not look for duplicates.
void SymTable::index_insert(uint32_t hash, uint32_t pos) {
  const uint32_t mask = static_cast<uint32_t>(index_.size() - 1);
  uint32_t slot = hash & mask;
  while (index_[slot] != 0) slot = (slot + 1) & mask;
  // The position is stored plus one so that position 0 with hash 0 still differs from an empty
  // slot.
  index_[slot] = (uint64_t{hash} << 32) | (pos + 1);
}

void SymTable::rebuild_index(std::size_t min_slots) {
  index_.clear();
  // Leaving the index empty here is what sends small tables down the scanning path.
  if (entries_.size() <= kScanLimit) return;
  // Load factor at most one half.
  index_.assign(std::max(std::bit_ceil(entries_.size() * 2), min_slots), 0);
  // Stored hashes are reused, so no name is hashed again.
  for (uint32_t i = 0; i < entries_.size(); ++i) index_insert(entries_[i].hash, i);
}

template <class Name>
void SymTable::append(Name&& name, uint8_t arity, Sym value, uint32_t hash, uint32_t free_slot) {
  // Room for the scanned entries at once: a table that gets a second entry
  // mostly gets several (a type's members, a routine's locals). One that
  // outgrows them mostly keeps growing (a class's members): room, and index
  // slots, for four times as many before the next move.
  if (entries_.size() == 1) entries_.reserve(kScanLimit);
  if (entries_.size() == kScanLimit) entries_.reserve(kScanLimit * 4);
  entries_.emplace_back(std::forward<Name>(name), arity, value, hash);
  const std::size_t n = entries_.size();
  if (n <= kScanLimit) return;
  // The ninth entry asks for bit_ceil(18) = 32 slots but gets the minimum of 64. Those last
  // through 32 entries; the 33rd gives 66 > 64 and a rebuild to 128. A rebuild already covers the
  // new entry, so free_slot is ignored then.
  if (index_.empty() || n * 2 > index_.size()) {
    rebuild_index(kScanLimit * 8);
  } else if (free_slot != kNone) {
    // The slot is still free because the index has not changed since the probe. The low half is n,
    // which is the new position n - 1 plus one.
    index_[free_slot] = (uint64_t{hash} << 32) | n;
  } else {
    index_insert(hash, static_cast<uint32_t>(n - 1));
  }
}

SymTable& SymTable::operator=(const SymTable& other) {
  // Only assignment reports this; constructing a table by copy or move does not.
  note_structure_change();
  entries_ = other.entries_;
  index_ = other.index_;
  return *this;
}

SymTable& SymTable::operator=(SymTable&& other) noexcept {
  note_structure_change();
  entries_ = std::move(other.entries_);
  index_ = std::move(other.index_);
  return *this;
}

template <class Name>
Sym SymTable::insert_named(Name&& name, uint8_t arity, Sym value) {
  uint32_t hash = name_key_hash(name, arity);
  // Reported even when the key exists, since its symbol is about to be replaced.
  note_table_insert(hash);
  // One probe finds the key or the index slot a new entry takes.
  uint32_t free_slot = kNone;
  uint32_t pos = find_hashed(name, arity, hash, &free_slot);
  if (pos != kNone) {
    Sym old = entries_[pos].value;
    // Only the symbol changes: inserting TLIST over TList keeps the spelling TList and its place
    // in the order.
    entries_[pos].value = value;
    return old;
  }
  append(std::forward<Name>(name), arity, value, hash, free_slot);
  return Sym{};
}

std::size_t SymTable::insert_new(const runestr::RuneStr& name, uint8_t arity, Sym value) {
  uint32_t hash = name_key_hash(name, arity);
  uint32_t free_slot = kNone;
  uint32_t pos = find_hashed(name, arity, hash, &free_slot);
  if (pos != kNone) return pos;
  // Reported only once the key is known to be new; a hit leaves the table untouched.
  note_table_insert(hash);
  append(name, arity, value, hash, free_slot);
  return kAbsent;
}

Sym SymTable::insert(NameKey key, Sym value) { return insert_named(std::move(key.name), key.arity, value); }

Sym SymTable::insert(const runestr::RuneStr& name, uint8_t arity, Sym value) {
  return insert_named(name, arity, value);
}

Sym SymTable::insert_as_last(NameKey key, Sym value) {
  uint32_t hash = name_key_hash(key.name, key.arity);
  note_table_insert(hash);
  uint32_t pos = find_hashed(key.name, key.arity, hash);
  if (pos == kNone) {
    append(std::move(key.name), key.arity, value, hash);
    return Sym{};
  }
  Sym old = entries_[pos].value;
  Entry moved = std::move(entries_[pos]);
  moved.value = value;
  // Erasing shifts each later entry down by one, so their indexed positions become wrong until the
  // rebuild below. The moved entry keeps its stored spelling and hash.
  entries_.erase(entries_.begin() + pos);
  entries_.push_back(std::move(moved));
  rebuild_index();
  return old;
}

// The slot remembers the probe's result, so the table must outlive it and must not gain this key
// or be reordered before set() is called.
SymTable::Slot SymTable::entry(NameKey key) {
  uint32_t hash = name_key_hash(key.name, key.arity);
  uint32_t pos = find_hashed(key.name, key.arity, hash);
  return Slot(this, std::move(key), hash, pos);
}

void SymTable::Slot::set(Sym value) {
  note_table_insert(hash_);
  if (occupied()) {
    table_->entries_[pos_].value = value;
    return;
  }
  table_->append(key_.name, key_.arity, value, hash_);
  // Marks the slot occupied, so a second set() replaces the symbol instead of appending the key
  // twice.
  pos_ = static_cast<uint32_t>(table_->entries_.size() - 1);
}

const SymTable::Entry* SymTable::find_entry(std::string_view name, uint8_t arity) const {
  // Small tables (one entry included) compare directly and never hash.
  uint32_t pos = index_.empty() ? scan(name, arity) : find_hashed(name, arity, name_key_hash(name, arity));
  return pos == kNone ? nullptr : &entries_[pos];
}

const Sym* SymTable::find(std::string_view name, uint8_t arity) const {
  const Entry* e = find_entry(name, arity);
  return e ? &e->value : nullptr;
}

namespace {

bool is_attribute_name(const NameKey& k, std::string_view name) {
  std::string_view t = k.name;
  // The length test comes first so that both substr calls split exactly: Foo (3) plus the suffix
  // (9) matches only 12-character names such as FooAttribute.
  return k.arity == 0 && t.size() == name.size() + kAttributeSuffix.size() &&
         eq_ignore_case(t.substr(0, name.size()), name) && eq_ignore_case(t.substr(name.size()), kAttributeSuffix);
}

}  // namespace

uint32_t SymTable::attribute_hash(std::string_view name) {
  // The probe hash covers name + "attribute" as one text; names this long
  // only exist in generated code, so the rare long one may allocate.
  char buffer[256];
  // Names of up to 247 bytes fit the buffer with the 9-byte suffix.
  if (name.size() + kAttributeSuffix.size() > sizeof buffer) return name_key_hash(std::string(name).append(kAttributeSuffix), 0);
  std::memcpy(buffer, name.data(), name.size());
  std::memcpy(buffer + name.size(), kAttributeSuffix.data(), kAttributeSuffix.size());
  return name_key_hash(std::string_view(buffer, name.size() + kAttributeSuffix.size()), 0);
}

Sym SymTable::get_attribute(std::string_view name, uint32_t hash) const {
  auto match = [&](const NameKey& k) { return is_attribute_name(k, name); };
  // locate() needs a non-empty index, as its mask is taken from the slot count, so small tables
  // are walked here.
  if (index_.empty()) {
    for (const Entry& e : entries_)
      if (e.hash == hash && match(e.key)) return e.value;
    return Sym{};
  }
  uint32_t pos = locate(hash, match);
  return pos == kNone ? Sym{} : entries_[pos].value;
}

Sym SymTable::get_attribute(std::string_view name) const {
  if (index_.empty()) {
    for (const Entry& e : entries_)
      if (is_attribute_name(e.key, name)) return e.value;
    return Sym{};
  }
  return get_attribute(name, attribute_hash(name));
}

bool operator==(const SymTable& a, const SymTable& b) {
  // Keys are unique within a table, so with equal sizes finding each entry of a in b is enough.
  if (a.size() != b.size()) return false;
  for (const auto& e : a.entries_) {
    const Sym* other = b.find(e.key.name, e.key.arity);
    if (!other || *other != e.value) return false;
  }
  return true;
}

}  // namespace types
