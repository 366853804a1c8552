#include "runestr/rune_str.h"

#include <new>

namespace runestr {

char* RuneStr::allocate_block(std::size_t len) {
  void* mem = ::operator new(sizeof(Block) + len);
  auto* block = new (mem) Block{};
  block->refs.store(1, std::memory_order_relaxed);
  return reinterpret_cast<char*>(block) + sizeof(Block);
}

RuneStr::RuneStr(std::string_view text) {
  if (text.size() <= kInlineCapacity) {
    if (!text.empty()) std::memcpy(rep_.inline_bytes, text.data(), text.size());
    set_inline_len(text.size());
    return;
  }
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

RuneStr::RuneStr(const RuneStr& other) noexcept : rep_(other.rep_) {
  if (is_shared()) block_of(rep_.ref.ptr)->refs.fetch_add(1, std::memory_order_relaxed);
}

RuneStr::RuneStr(RuneStr&& other) noexcept : rep_(other.rep_) { other.set_inline_len(0); }

RuneStr& RuneStr::operator=(const RuneStr& other) noexcept {
  if (this != &other) {
    if (other.is_shared()) block_of(other.rep_.ref.ptr)->refs.fetch_add(1, std::memory_order_relaxed);
    release();
    rep_ = other.rep_;
  }
  return *this;
}

RuneStr& RuneStr::operator=(RuneStr&& other) noexcept {
  if (this != &other) {
    release();
    rep_ = other.rep_;
    other.set_inline_len(0);
  }
  return *this;
}

void RuneStr::release() noexcept {
  if (!is_shared()) return;
  Block* block = block_of(rep_.ref.ptr);
  if (block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    block->~Block();
    ::operator delete(block);
  }
}

std::size_t RuneStr::share_count() const noexcept {
  return is_shared() ? block_of(rep_.ref.ptr)->refs.load(std::memory_order_relaxed) : 0;
}

bool eq_ignore_ascii_case(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold_ascii(a[i]) != fold_ascii(b[i])) return false;
  }
  return true;
}

int compare_ignore_ascii_case(std::string_view a, std::string_view b) noexcept {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(fold_ascii(a[i]));
    auto y = static_cast<unsigned char>(fold_ascii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

namespace {
// FNV-1a over 64 bits; `Fold` decides whether ASCII letters are folded first.
template <bool Fold>
std::size_t fnv1a(std::string_view text) noexcept {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (char c : text) {
    h ^= static_cast<unsigned char>(Fold ? fold_ascii(c) : c);
    h *= 0x100000001b3ull;
  }
  return static_cast<std::size_t>(h);
}
}  // namespace

std::size_t hash_ignore_ascii_case(std::string_view text) noexcept { return fnv1a<true>(text); }
std::size_t hash_bytes(std::string_view text) noexcept { return fnv1a<false>(text); }

}  // namespace runestr
