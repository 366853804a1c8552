// RuneStr: the compact immutable string of the language core. 24 bytes; text
// of up to 23 bytes is held inline, static text is referenced without a copy,
// longer text lives in one reference-counted heap block shared by its copies.
// Equality and std::hash are byte-exact; Pascal names use the ASCII
// case-insensitive comparisons and hashers below.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "utils/ascii.h"

namespace runestr {

class RuneStr {
 public:
  static constexpr std::size_t kInlineCapacity = 23;

  RuneStr() noexcept { set_inline_len(0); }
  // Copies the text (inline when short, else into a fresh shared block).
  RuneStr(std::string_view text) {
    if (text.size() <= kInlineCapacity) {
      if (!text.empty()) std::memcpy(rep_.inline_bytes, text.data(), text.size());
      set_inline_len(text.size());
    } else {
      init_shared(text);
    }
  }
  RuneStr(const char* text) : RuneStr(std::string_view(text)) {}
  RuneStr(const std::string& text) : RuneStr(std::string_view(text)) {}

  // Text that outlives every copy (string literals, static tables): no copy.
  static RuneStr from_static(std::string_view text) noexcept;

  // Inline: names are copied and moved all through the front end, and most
  // are inline text, which needs no reference count.
  RuneStr(const RuneStr& other) noexcept : rep_(other.rep_) {
    if (is_shared()) add_ref();
  }
  RuneStr(RuneStr&& other) noexcept : rep_(other.rep_) { other.set_inline_len(0); }
  RuneStr& operator=(const RuneStr& other) noexcept;
  RuneStr& operator=(RuneStr&& other) noexcept {
    if (this != &other) {
      release();
      rep_ = other.rep_;
      other.set_inline_len(0);
    }
    return *this;
  }
  ~RuneStr() { release(); }

  const char* data() const noexcept {
    return is_inline() ? rep_.inline_bytes : rep_.ref.ptr;
  }
  std::size_t size() const noexcept { return is_inline() ? tag() : rep_.ref.len; }
  bool empty() const noexcept { return size() == 0; }
  std::string_view view() const noexcept { return {data(), size()}; }
  operator std::string_view() const noexcept { return view(); }
  std::string str() const { return std::string(view()); }

  bool is_inline() const noexcept { return tag() <= kInlineCapacity; }
  bool is_static() const noexcept { return tag() == kStaticTag; }
  bool is_shared() const noexcept { return tag() == kHeapTag; }
  // Number of RuneStr values sharing a heap block; 0 for inline and static text.
  std::size_t share_count() const noexcept;

  friend bool operator==(const RuneStr& a, const RuneStr& b) noexcept {
    return a.view() == b.view();
  }
  friend bool operator==(const RuneStr& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const RuneStr& a, const char* b) noexcept {
    return a.view() == std::string_view(b);
  }
  friend bool operator==(const RuneStr& a, const std::string& b) noexcept {
    return a.view() == std::string_view(b);
  }
  friend auto operator<=>(const RuneStr& a, const RuneStr& b) noexcept {
    return a.view() <=> b.view();
  }
  friend auto operator<=>(const RuneStr& a, std::string_view b) noexcept {
    return a.view() <=> b;
  }
  friend auto operator<=>(const RuneStr& a, const char* b) noexcept {
    return a.view() <=> std::string_view(b);
  }
  friend auto operator<=>(const RuneStr& a, const std::string& b) noexcept {
    return a.view() <=> std::string_view(b);
  }

 private:
  friend class Builder;
  static constexpr std::uint8_t kStaticTag = 0x40;
  static constexpr std::uint8_t kHeapTag = 0x80;

  // A heap block: the count, then the bytes.
  struct Block {
    std::atomic<std::uint32_t> refs;
  };
  static Block* block_of(const char* bytes) noexcept {
    return reinterpret_cast<Block*>(const_cast<char*>(bytes) - sizeof(Block));
  }
  // Allocates a block for `len` bytes with one reference; returns its bytes.
  static char* allocate_block(std::size_t len);

  std::uint8_t tag() const noexcept { return rep_.raw[kInlineCapacity]; }
  void set_inline_len(std::size_t len) noexcept {
    rep_.raw[kInlineCapacity] = static_cast<std::uint8_t>(len);
  }
  void init_shared(std::string_view text);
  void release() noexcept {
    if (is_shared()) release_shared();
  }
  void release_shared() noexcept;
  void add_ref() const noexcept;

  union Rep {
    char inline_bytes[kInlineCapacity + 1];
    std::uint8_t raw[kInlineCapacity + 1];
    struct {
      const char* ptr;
      std::size_t len;
      std::uint8_t pad[7];
      std::uint8_t tag;
    } ref;
  } rep_;
};

static_assert(sizeof(RuneStr) == 24);

// The folding rule of utils/ascii.h: A-Z fold to a-z, every other byte
// compares exactly.
constexpr char fold_ascii(char c) noexcept { return utils::ascii::lower(c); }
inline bool eq_ignore_ascii_case(std::string_view a, std::string_view b) noexcept {
  return utils::ascii::eq_ignore_case(a, b);
}
// Three-way comparison of the folded bytes.
constexpr int compare_ignore_ascii_case(std::string_view a, std::string_view b) noexcept {
  return utils::ascii::compare_ignore_case(a, b);
}
// Hash of the folded bytes: names equal under eq_ignore_ascii_case hash alike.
inline std::size_t hash_ignore_ascii_case(std::string_view text) noexcept {
  return utils::ascii::hash_ignore_case(text);
}
inline std::size_t hash_bytes(std::string_view text) noexcept { return utils::ascii::hash_words<false>(text); }

// Hasher and equality for maps keyed by Pascal names (transparent: a
// std::string_view finds a RuneStr key without building one).
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return hash_ignore_ascii_case(text);
  }
};
struct NameEq {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept {
    return eq_ignore_ascii_case(a, b);
  }
};
// Ordering for sorted containers of Pascal names.
struct NameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept {
    return compare_ignore_ascii_case(a, b) < 0;
  }
};

}  // namespace runestr

template <>
struct std::hash<runestr::RuneStr> {
  std::size_t operator()(const runestr::RuneStr& s) const noexcept {
    return runestr::hash_bytes(s.view());
  }
};

template <>
struct fmt::formatter<runestr::RuneStr> : fmt::formatter<std::string_view> {
  auto format(const runestr::RuneStr& s, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(s.view(), ctx);
  }
};
