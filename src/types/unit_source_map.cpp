#include "types/unit_source_map.h"

#include "utils/panic.h"

namespace types::loc {

uint32_t UnitSourceMap::append(Span span) {
  if (spans_.size() >= kMaxIdIndex) id_index_overflow();
  spans_.push_back(std::move(span));
  return static_cast<uint32_t>(spans_.size());
}

DeclEntry* UnitSourceMap::entry(Sym sym) {
  auto it = decl_index_.find(sym);
  return it == decl_index_.end() ? nullptr : &decls_[it->second].second;
}

void UnitSourceMap::push_span(Sym sym, source::SourcePos start, source::SourcePos end,
                              source::SourcePos name_start, uint32_t name_len) {
  uint32_t i = append(Span{start, end, name_start, name_len, sym});
  if (DeclEntry* e = entry(sym)) {
    if (e->first == 0) e->first = e->last;
    e->last = i;
    return;
  }
  decl_index_.emplace(sym, static_cast<uint32_t>(decls_.size()));
  decls_.emplace_back(sym, DeclEntry{i, 0});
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
    decl_index_.emplace(b, static_cast<uint32_t>(decls_.size()));
    decls_.emplace_back(b, copy);
  }
  aliases_.insert(b);
  return a;
}

const DeclEntry* UnitSourceMap::find(Sym sym) const {
  auto it = decl_index_.find(sym);
  return it == decl_index_.end() ? nullptr : &decls_[it->second].second;
}

const Span& UnitSourceMap::get(uint32_t index) const {
  if (index == 0 || index > spans_.size())
    utils::panic(fmt::format("index out of range: the len is {} but the index is {}", spans_.size(),
                             index));
  return spans_[index - 1];
}

}  // namespace types::loc
