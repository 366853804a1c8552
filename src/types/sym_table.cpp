#include "types/sym_table.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace types {

namespace {

constexpr std::string_view kAttributeSuffix = "attribute";

}  // namespace

namespace {

static_assert(std::endian::native == std::endian::little, "tail loads assume little-endian");

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;

// ASCII A-Z to a-z in all eight bytes at once; other bytes unchanged.
inline uint64_t fold8(uint64_t x) {
  uint64_t low7 = x & (0x7F * kOnes);
  uint64_t ge_a = low7 + (0x80 - 'A') * kOnes;
  uint64_t gt_z = low7 + (0x80 - 'Z' - 1) * kOnes;
  uint64_t upper = (ge_a ^ gt_z) & ~x & (0x80 * kOnes);
  return x | (upper >> 2);
}

inline uint64_t load8(const char* p) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  return x;
}

// The last n (1..7) bytes of a text of `size` bytes ending at `end`, zero-extended.
inline uint64_t load_tail(const char* end, std::size_t n, std::size_t size) {
  if (size >= 8) return load8(end - 8) >> ((8 - n) * 8);  // little-endian: wanted bytes are high
  uint64_t x = 0;
  for (std::size_t i = 0; i < n; ++i) x |= uint64_t(static_cast<uint8_t>(end[i - n])) << (8 * i);
  return x;
}

// Hash of the folded bytes, eight at a time, then the arity.
uint32_t fold_hash(std::string_view text, uint8_t arity) {
  uint64_t h = text.size() * kMul;
  const char* p = text.data();
  std::size_t n = text.size();
  for (; n >= 8; p += 8, n -= 8) h = std::rotl((h ^ fold8(load8(p))) * kMul, 29);
  if (n) h = std::rotl((h ^ fold8(load_tail(p + n, n, text.size()))) * kMul, 29);
  h = (h ^ arity) * kMul;
  return static_cast<uint32_t>(h ^ (h >> 32));
}

// ASCII-case-insensitive equality, eight bytes at a time.
bool fold_eq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  std::size_t n = a.size();
  for (; n >= 8; p += 8, q += 8, n -= 8)
    if (fold8(load8(p)) != fold8(load8(q))) return false;
  return n == 0 ||
         fold8(load_tail(p + n, n, a.size())) == fold8(load_tail(q + n, n, b.size()));
}

}  // namespace

uint32_t name_key_hash(std::string_view name, uint8_t arity) { return fold_hash(name, arity); }

template <class Match>
uint32_t SymTable::locate(uint32_t hash, Match&& match) const {
  const uint32_t mask = static_cast<uint32_t>(index_.size() - 1);
  for (uint32_t slot = hash & mask;; slot = (slot + 1) & mask) {
    uint32_t v = index_[slot];
    if (v == 0) return kNone;
    const Entry& e = entries_[v - 1];
    if (e.hash == hash && match(e.key)) return v - 1;
  }
}

uint32_t SymTable::scan(std::string_view name, uint8_t arity) const {
  for (uint32_t i = 0; i < entries_.size(); ++i) {
    const NameKey& k = entries_[i].key;
    if (k.arity == arity && fold_eq(k.name, name)) return i;
  }
  return kNone;
}

uint32_t SymTable::position(std::string_view name, uint8_t arity, uint32_t hash) const {
  if (index_.empty()) return scan(name, arity);
  return locate(hash, [&](const NameKey& k) { return k.arity == arity && fold_eq(k.name, name); });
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
  // Small tables (one entry included) compare directly and never hash.
  uint32_t pos = index_.empty() ? scan(name, arity) : position(name, arity, name_key_hash(name, arity));
  return pos == kNone ? nullptr : &entries_[pos].value;
}

Sym SymTable::get_attribute(std::string_view name) const {
  auto match = [&](const NameKey& k) {
    std::string_view t = k.name;
    return k.arity == 0 && t.size() == name.size() + kAttributeSuffix.size() &&
           fold_eq(t.substr(0, name.size()), name) &&
           fold_eq(t.substr(name.size()), kAttributeSuffix);
  };
  if (index_.empty()) {
    for (const Entry& e : entries_)
      if (match(e.key)) return e.value;
    return Sym{};
  }
  // The probe hash covers name + "attribute" as one text; names this long
  // only exist in generated code, so the rare long one may allocate.
  char buffer[256];
  std::string long_text;
  std::string_view text;
  if (name.size() + kAttributeSuffix.size() <= sizeof buffer) {
    std::memcpy(buffer, name.data(), name.size());
    std::memcpy(buffer + name.size(), kAttributeSuffix.data(), kAttributeSuffix.size());
    text = std::string_view(buffer, name.size() + kAttributeSuffix.size());
  } else {
    long_text = std::string(name).append(kAttributeSuffix);
    text = long_text;
  }
  uint32_t pos = locate(name_key_hash(text, 0), match);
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
