#include "types/unit_source_map.h"

#include <algorithm>

#include "utils/panic.h"

namespace types::loc {

uint32_t UnitSourceMap::append(Span span) {
  if (spans_.size() >= kMaxIdIndex) id_index_overflow();
  spans_.push_back(std::move(span));
  return static_cast<uint32_t>(spans_.size());
}

namespace {

constexpr uint32_t kNoDecl = ~0u;

std::size_t home_slot(Sym sym, std::size_t mask) { return id_home_slot(sym.value) & mask; }

// Puts position `pos` + 1 into the first free slot from `sym`'s home.
inline void place(uint32_t* slots, std::size_t mask, Sym sym, uint32_t pos) {
  std::size_t i = home_slot(sym, mask);
  while (slots[i] != 0) i = (i + 1) & mask;
  slots[i] = pos + 1;
}

}  // namespace

uint32_t UnitSourceMap::position(Sym sym) const {
  if (decl_index_.empty()) return kNoDecl;
  const std::size_t mask = decl_index_.size() - 1;
  for (std::size_t i = home_slot(sym, mask);; i = (i + 1) & mask) {
    uint32_t v = decl_index_[i];
    if (v == 0) return kNoDecl;
    if (decls_[v - 1].first == sym) return v - 1;
  }
}

DeclEntry* UnitSourceMap::entry(Sym sym) {
  uint32_t pos = position(sym);
  return pos == kNoDecl ? nullptr : &decls_[pos].second;
}

void UnitSourceMap::index_decl(uint32_t pos) {
  place(decl_index_.data(), decl_index_.size() - 1, decls_[pos].first, pos);
}

void UnitSourceMap::add_decl(Sym sym, DeclEntry entry) {
  decls_.emplace_back(sym, entry);
  const auto count = static_cast<uint32_t>(decls_.size());
  if (count * 2 <= decl_index_.size()) {
    index_decl(count - 1);
    return;
  }
  // The whole index is rebuilt in one loop over raw slots: a call per
  // entry cost more than the probe it made.
  const std::size_t size = std::max<std::size_t>(64, decl_index_.size() * 2);
  decl_index_.assign(size, 0);
  uint32_t* slots = decl_index_.data();
  for (uint32_t pos = 0; pos < count; ++pos) place(slots, size - 1, decls_[pos].first, pos);
}

void UnitSourceMap::push_span(Sym sym, source::SourcePos start, source::SourcePos end,
                              source::SourcePos name_start, uint32_t name_len) {
  // Written field by field into its place: a span built on the stack and
  // passed on is read back whole before its narrow stores have landed.
  if (spans_.size() >= kMaxIdIndex) id_index_overflow();
  Span& span = spans_.emplace_back();
  span.start = start;
  span.end = end;
  span.name_start = name_start;
  span.name_len = name_len;
  span.sym = sym;
  const auto i = static_cast<uint32_t>(spans_.size());
  // One probe finds the entry or the free slot a new one takes.
  if (!decl_index_.empty()) {
    const std::size_t mask = decl_index_.size() - 1;
    std::size_t slot = home_slot(sym, mask);
    for (; decl_index_[slot] != 0; slot = (slot + 1) & mask) {
      auto& [owner, e] = decls_[decl_index_[slot] - 1];
      if (owner != sym) continue;
      if (e.first == 0) e.first = e.last;
      e.last = i;
      return;
    }
    if ((decls_.size() + 1) * 2 <= decl_index_.size()) {
      decls_.emplace_back(sym, DeclEntry{i, 0});
      decl_index_[slot] = static_cast<uint32_t>(decls_.size());
      return;
    }
  }
  add_decl(sym, DeclEntry{i, 0});
}

uint32_t UnitSourceMap::push_entry(UnitItem item, source::SourcePos start, source::SourcePos end,
                                   source::SourcePos name_start, uint32_t name_len) {
  uint32_t i = append(Span{start, end, name_start, name_len, Sym{}});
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
  return pos == kNoDecl ? nullptr : &decls_[pos].second;
}

const Span& UnitSourceMap::get(uint32_t index) const {
  if (index == 0 || index > spans_.size())
    utils::panic(fmt::format("index out of range: the len is {} but the index is {}", spans_.size(),
                             index));
  return spans_[index - 1];
}

}  // namespace types::loc
