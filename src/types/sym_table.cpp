#include "types/sym_table.h"

#include <bit>

namespace types {

namespace {

constexpr std::string_view kAttributeSuffix = "attribute";

}  // namespace

namespace {

constexpr uint64_t kFnvBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

// FNV-1a over the ASCII-lowercased bytes; resumable, so a probe for
// name + suffix needs no concatenated copy.
uint64_t fold_hash(uint64_t h, std::string_view text) {
  for (char c : text) h = (h ^ static_cast<uint8_t>(runestr::fold_ascii(c))) * kFnvPrime;
  return h;
}

uint32_t finish_hash(uint64_t h, uint8_t arity) {
  h = (h ^ arity) * kFnvPrime;
  return static_cast<uint32_t>(h ^ (h >> 32));
}

}  // namespace

uint32_t name_key_hash(std::string_view name, uint8_t arity) {
  return finish_hash(fold_hash(kFnvBasis, name), arity);
}

template <class Match>
uint32_t SymTable::locate(uint32_t hash, Match&& match) const {
  if (index_.empty()) {
    for (uint32_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].hash == hash && match(entries_[i].key)) return i;
    return kNone;
  }
  const uint32_t mask = static_cast<uint32_t>(index_.size() - 1);
  for (uint32_t slot = hash & mask;; slot = (slot + 1) & mask) {
    uint32_t v = index_[slot];
    if (v == 0) return kNone;
    const Entry& e = entries_[v - 1];
    if (e.hash == hash && match(e.key)) return v - 1;
  }
}

uint32_t SymTable::position(std::string_view name, uint8_t arity, uint32_t hash) const {
  return locate(hash, [&](const NameKey& k) {
    return k.arity == arity && runestr::eq_ignore_ascii_case(k.name, name);
  });
}

void SymTable::index_insert(uint32_t hash, uint32_t pos) {
  const uint32_t mask = static_cast<uint32_t>(index_.size() - 1);
  uint32_t slot = hash & mask;
  while (index_[slot] != 0) slot = (slot + 1) & mask;
  index_[slot] = pos + 1;
}

void SymTable::rebuild_index() {
  index_.clear();
  if (entries_.size() <= kScanLimit) return;
  // Load factor at most one half.
  index_.assign(std::bit_ceil(entries_.size() * 2), 0);
  for (uint32_t i = 0; i < entries_.size(); ++i) index_insert(entries_[i].hash, i);
}

void SymTable::append(NameKey key, Sym value, uint32_t hash) {
  entries_.push_back(Entry{std::move(key), value, hash});
  const std::size_t n = entries_.size();
  if (n <= kScanLimit) return;
  if (index_.empty() || n * 2 > index_.size()) {
    rebuild_index();
  } else {
    index_insert(hash, static_cast<uint32_t>(n - 1));
  }
}

Sym SymTable::insert(NameKey key, Sym value) {
  uint32_t hash = name_key_hash(key.name, key.arity);
  uint32_t pos = position(key.name, key.arity, hash);
  if (pos != kNone) {
    Sym old = entries_[pos].value;
    entries_[pos].value = value;
    return old;
  }
  append(std::move(key), value, hash);
  return Sym{};
}

Sym SymTable::insert_as_last(NameKey key, Sym value) {
  uint32_t hash = name_key_hash(key.name, key.arity);
  uint32_t pos = position(key.name, key.arity, hash);
  if (pos == kNone) {
    append(std::move(key), value, hash);
    return Sym{};
  }
  Sym old = entries_[pos].value;
  Entry moved = std::move(entries_[pos]);
  moved.value = value;
  entries_.erase(entries_.begin() + pos);
  entries_.push_back(std::move(moved));
  rebuild_index();
  return old;
}

SymTable::Slot SymTable::entry(NameKey key) {
  uint32_t hash = name_key_hash(key.name, key.arity);
  uint32_t pos = position(key.name, key.arity, hash);
  return Slot(this, std::move(key), hash, pos);
}

void SymTable::Slot::set(Sym value) {
  if (occupied()) {
    table_->entries_[pos_].value = value;
    return;
  }
  table_->append(key_, value, hash_);
  pos_ = static_cast<uint32_t>(table_->entries_.size() - 1);
}

const Sym* SymTable::find(std::string_view name, uint8_t arity) const {
  if (entries_.size() == 1) {
    const Entry& e = entries_[0];
    return e.key.arity == arity && runestr::eq_ignore_ascii_case(e.key.name, name) ? &e.value
                                                                                   : nullptr;
  }
  uint32_t pos = position(name, arity, name_key_hash(name, arity));
  return pos == kNone ? nullptr : &entries_[pos].value;
}

Sym SymTable::get_attribute(std::string_view name) const {
  // Hash name + "attribute" as a NameKey would, without building the text.
  uint32_t hash = finish_hash(fold_hash(fold_hash(kFnvBasis, name), kAttributeSuffix), 0);
  uint32_t pos = locate(hash, [&](const NameKey& k) {
    std::string_view t = k.name;
    return k.arity == 0 && t.size() == name.size() + kAttributeSuffix.size() &&
           runestr::eq_ignore_ascii_case(t.substr(0, name.size()), name) &&
           runestr::eq_ignore_ascii_case(t.substr(name.size()), kAttributeSuffix);
  });
  return pos == kNone ? Sym{} : entries_[pos].value;
}

bool operator==(const SymTable& a, const SymTable& b) {
  if (a.size() != b.size()) return false;
  for (const auto& e : a.entries_) {
    const Sym* other = b.find(e.key.name, e.key.arity);
    if (!other || *other != e.value) return false;
  }
  return true;
}

}  // namespace types
