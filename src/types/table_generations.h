// Generations of this thread's symbol tables, which let a cache of lookup
// answers tell that nothing it depends on changed: every insert into any
// SymTable bumps the generation of its key's hash bucket, and every other
// change a lookup can see (scopes, ancestors, helpers, uses, type parameters,
// retargeted pointer types) bumps the structure generation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace types {

struct TableGenerations {
  static constexpr std::size_t kBuckets = 1024;
  std::uint64_t structure = 0;
  // Indexed by the low bits of name_key_hash; 64 bits never wrap.
  std::array<std::uint64_t, kBuckets> buckets{};

  std::uint64_t bucket(std::uint32_t hash) const { return buckets[hash & (kBuckets - 1)]; }
};

// Per thread: an analysis reads and writes its tables on one thread.
inline constinit thread_local TableGenerations tls_table_generations{};

inline TableGenerations& table_generations() { return tls_table_generations; }
inline void note_table_insert(std::uint32_t hash) { ++tls_table_generations.buckets[hash & (TableGenerations::kBuckets - 1)]; }
inline void note_structure_change() { ++tls_table_generations.structure; }

}  // namespace types
