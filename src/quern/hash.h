// The engine's fast non-cryptographic hasher (multiply-rotate, fixed seed),
// fed field by field by the key types of interned tables.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

#include "utils/ascii.h"

namespace quern {

class Hasher {
 public:
  void write_u64(uint64_t v) { h_ = (std::rotl(h_, 5) ^ v) * kSeed; }
  void write_u32(uint32_t v) { write_u64(v); }
  void write_u8(uint8_t v) { write_u64(v); }
  // The bytes with their length, case kept.
  void write_bytes(std::string_view s) {
    write_u64(s.size());
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      uint64_t w;
      __builtin_memcpy(&w, s.data() + i, 8);
      write_u64(w);
    }
    uint64_t tail = 0;
    for (size_t k = 0; i < s.size(); ++i, ++k) tail |= uint64_t(uint8_t(s[i])) << (8 * k);
    write_u64(tail);
  }
  // Every byte with ASCII letters folded to lower case, without the length:
  // names equal ignoring ASCII case hash equally.
  void write_bytes_folded(std::string_view s) {
    for (char c : s) write_u8(uint8_t(utils::ascii::lower(c)));
  }
  uint64_t finish() const { return h_ ^ (h_ >> 32); }

 private:
  static constexpr uint64_t kSeed = 0x517CC1B727220A95ull;
  uint64_t h_ = 0;
};

inline bool ascii_iequal(std::string_view a, std::string_view b) { return utils::ascii::eq_ignore_case(a, b); }

}  // namespace quern
