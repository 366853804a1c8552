#include "types/unit_source_map.h"

#include <algorithm>
#include <bit>

#include "utils/panic.h"

namespace types::loc {

namespace {

constexpr uint32_t kNoDecl = ~0u;
// The window's size when it opens.
constexpr std::size_t kWindowStart = 64;
// The window spans at most this many ids per entry beyond its starting size;
// the symbols past that reach go to the hash index.
constexpr std::size_t kWindowSpread = 4;
// While the map holds at most this many entries, a symbol out of the window's
// reach opens a new window (a unit's own symbol is made before those its used
// units make, and its declarations' after them).
constexpr std::size_t kReopenWithin = 16;

std::size_t home_slot(Sym sym, std::size_t mask) { return id_home_slot(sym.value) & mask; }

// Puts position `pos` + 1 into the first free slot from `sym`'s home.
inline void place(uint32_t* slots, std::size_t mask, Sym sym, uint32_t pos) {
  std::size_t i = home_slot(sym, mask);
  while (slots[i] != 0) i = (i + 1) & mask;
  slots[i] = pos + 1;
}

}  // namespace

bool UnitSourceMap::in_window(uint32_t pos) const {
  const uint32_t offset = decls_[pos].sym.value - window_base_;
  return offset < window_.size() && window_[offset] == pos + 1;
}

uint32_t UnitSourceMap::indexed_position(Sym sym) const {
  if (indexed_count_ == 0) return kNoDecl;
  const std::size_t mask = decl_index_.size() - 1;
  for (std::size_t i = home_slot(sym, mask);; i = (i + 1) & mask) {
    uint32_t v = decl_index_[i];
    if (v == 0) return kNoDecl;
    if (decls_[v - 1].sym == sym) return v - 1;
  }
}

uint32_t UnitSourceMap::position(Sym sym) const {
  // Ids below the window wrap past its size.
  const uint32_t offset = sym.value - window_base_;
  if (offset < window_.size()) {
    if (window_[offset] != 0) return window_[offset] - 1;
    if (index_floor_ >= window_.size()) return kNoDecl;
  }
  return indexed_position(sym);
}

DeclEntry* UnitSourceMap::entry(Sym sym) {
  uint32_t pos = position(sym);
  return pos == kNoDecl ? nullptr : &decls_[pos].entry;
}

void UnitSourceMap::rebuild_index(std::size_t size) {
  // One loop over raw slots: a call per entry cost more than the probe it made.
  decl_index_.assign(size, 0);
  index_floor_ = kNoDecl;
  uint32_t* slots = decl_index_.data();
  for (uint32_t pos = 0; pos < decls_.size(); ++pos) {
    if (in_window(pos)) continue;
    place(slots, size - 1, decls_[pos].sym, pos);
    index_floor_ = std::min(index_floor_, decls_[pos].sym.value - window_base_);
  }
}

void UnitSourceMap::index_decl(uint32_t pos) {
  ++indexed_count_;
  if (indexed_count_ * 2 > decl_index_.size()) {
    rebuild_index(std::max<std::size_t>(64, decl_index_.size() * 2));
    return;
  }
  place(decl_index_.data(), decl_index_.size() - 1, decls_[pos].sym, pos);
  index_floor_ = std::min(index_floor_, decls_[pos].sym.value - window_base_);
}

void UnitSourceMap::reopen_window(uint32_t pos) {
  window_base_ = decls_[pos].sym.value;
  window_.assign(kWindowStart, 0);
  window_[0] = pos + 1;
  // Every earlier entry moves to the hash index.
  indexed_count_ = pos;
  index_floor_ = kNoDecl;
  if (pos != 0) rebuild_index(std::max<std::size_t>(64, std::bit_ceil(std::size_t{pos} * 2)));
}

void UnitSourceMap::add_decl(Sym sym, DeclEntry entry) {
  decls_.emplace_back(sym, entry);
  const uint32_t pos = decls_.size() - 1;
  const std::size_t offset = sym.value - window_base_;
  if (offset < window_.size()) {
    window_[offset] = pos + 1;
    return;
  }
  const bool reaches = offset < kWindowStart + kWindowSpread * decls_.size();
  if (window_.empty() || (!reaches && decls_.size() <= kReopenWithin)) {
    reopen_window(pos);
  } else if (reaches) {
    window_.resize(std::max(window_.size() * 2, std::bit_ceil(offset + 1)), 0);
    window_[offset] = pos + 1;
  } else {
    index_decl(pos);
  }
}

bool UnitSourceMap::enter_last_span(Sym sym) {
  const uint32_t i = spans_.size();
  if (const uint32_t pos = indexed_position(sym); pos != kNoDecl) {
    redeclare(decls_[pos].entry, i);
    return true;
  }
  add_decl(sym, DeclEntry{i, 0});
  return false;
}

uint32_t UnitSourceMap::push_entry(UnitItem item, source::SourcePos start, source::SourcePos end,
                                   source::SourcePos name_start, uint32_t name_len) {
  spans_.emplace_back(start, end, name_start, name_len, Sym{});
  const uint32_t i = spans_.size();
  items_.push_back(ItemEntry{std::move(item), i});
  return i;
}

Sym UnitSourceMap::lookup_pair(Sym a, Sym b) {
  const DeclEntry* from = entry(a);
  if (!from) return a;
  const DeclEntry copy = *from;
  if (DeclEntry* existing = entry(b)) {
    *existing = copy;
  } else {
    add_decl(b, copy);
  }
  aliases_.insert(b);
  return a;
}

const DeclEntry* UnitSourceMap::find(Sym sym) const {
  uint32_t pos = position(sym);
  return pos == kNoDecl ? nullptr : &decls_[pos].entry;
}

const Span& UnitSourceMap::get(uint32_t index) const {
  if (index == 0 || index > spans_.size())
    utils::panic(fmt::format("index out of range: the len is {} but the index is {}", spans_.size(),
                             index));
  return spans_[index - 1];
}

}  // namespace types::loc
