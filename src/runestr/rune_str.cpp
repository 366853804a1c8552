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

namespace {

std::uint64_t load_word(const char* p) noexcept {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// A tail of 0..7 bytes as one word, zero-padded.
std::uint64_t load_tail(const char* p, std::size_t n) noexcept {
  std::uint64_t w = 0;
  if (n) std::memcpy(&w, p, n);
  return w;
}

// Folds the ASCII letters A-Z of eight bytes at once to a-z.
std::uint64_t fold_word(std::uint64_t w) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  std::uint64_t low7 = w & (0x7F * kOnes);
  std::uint64_t above_z = low7 + (0x80 - 'Z' - 1) * kOnes;  // high bit set where byte > 'Z'
  std::uint64_t from_a = low7 + (0x80 - 'A') * kOnes;       // high bit set where byte >= 'A'
  std::uint64_t upper = (from_a ^ above_z) & ~w & (0x80 * kOnes);
  return w | (upper >> 2);
}

std::uint64_t mix(std::uint64_t h, std::uint64_t w) noexcept {
  h = (h ^ w) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 29);
}

template <bool Fold>
std::size_t hash_words(std::string_view text) noexcept {
  const char* p = text.data();
  std::size_t n = text.size();
  std::uint64_t h = 0x2545F4914F6CDD1Dull ^ n;
  for (; n >= 8; p += 8, n -= 8) h = mix(h, Fold ? fold_word(load_word(p)) : load_word(p));
  if (n) h = mix(h, Fold ? fold_word(load_tail(p, n)) : load_tail(p, n));
  return static_cast<std::size_t>(h ^ (h >> 32));
}

}  // namespace

bool eq_ignore_ascii_case(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  std::size_t n = a.size();
  for (; n >= 8; p += 8, q += 8, n -= 8) {
    if (fold_word(load_word(p)) != fold_word(load_word(q))) return false;
  }
  return fold_word(load_tail(p, n)) == fold_word(load_tail(q, n));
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

std::size_t hash_ignore_ascii_case(std::string_view text) noexcept { return hash_words<true>(text); }
std::size_t hash_bytes(std::string_view text) noexcept { return hash_words<false>(text); }

}  // namespace runestr
