/*
 * Manages the heap blocks behind long text: a block starts with one reference, each copy adds one,
 * and the release that drops the last frees it. The handle points at the bytes, just past the
 * count, and block_of steps back to reach it.
 */
#include "runestr/rune_str.h"

#include <new>

namespace runestr {

char* RuneStr::allocate_block(std::size_t len) {
  void* mem = ::operator new(sizeof(Block) + len);
  auto* block = new (mem) Block{};
  block->refs.store(1, std::memory_order_relaxed);
  return reinterpret_cast<char*>(block) + sizeof(Block);
}

void RuneStr::init_shared(std::string_view text) {
  char* bytes = allocate_block(text.size());
  std::memcpy(bytes, text.data(), text.size());
  rep_.ref.ptr = bytes;
  rep_.ref.len = text.size();
  rep_.ref.tag = kHeapTag;
}

RuneStr RuneStr::from_static(std::string_view text) noexcept {
  RuneStr s;
  s.rep_.ref.ptr = text.data();
  s.rep_.ref.len = text.size();
  s.rep_.ref.tag = kStaticTag;
  return s;
}

void RuneStr::add_ref() const noexcept { block_of(rep_.ref.ptr)->refs.fetch_add(1, std::memory_order_relaxed); }

RuneStr& RuneStr::operator=(const RuneStr& other) noexcept {
  if (this != &other) {
    if (other.is_shared()) other.add_ref();
    release();
    rep_ = other.rep_;
  }
  return *this;
}

void RuneStr::release_shared() noexcept {
  Block* block = block_of(rep_.ref.ptr);
  // fetch_sub returns the count before the subtraction, so 1 means this was the last owner.
  if (block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    block->~Block();
    ::operator delete(block);
  }
}

std::size_t RuneStr::share_count() const noexcept {
  return is_shared() ? block_of(rep_.ref.ptr)->refs.load(std::memory_order_relaxed) : 0;
}

}  // namespace runestr
