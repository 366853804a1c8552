// LookupCache: the answers of earlier scope walks of one analysis, for names
// resolved again and again (a parameter type in every heading). Only walks
// without a qualifier, used units or attribute names are kept. An answer is
// keyed by the scope stack it was found on and holds while the generations of
// the structure and of its name's bucket (types/table_generations.h) stand
// where they stood when the walk ran.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runestr/rune_str.h"
#include "types/ids.h"
#include "types/table_generations.h"
#include "utils/ascii.h"

namespace sema {

class LookupCache {
 public:
  struct Answer {
    types::Ty container;
    types::Sym sym;
    std::uint8_t origin = 0;  // lookup::Origin
  };

  // The scope stack: a scope whose contents its type fixes (object, enumeration,
  // container, unit) gets the same id each time it opens over the same stack;
  // any other (routine, type parameters) a new one.
  void push_typed(std::uint8_t kind, std::uint32_t value) {
    // Ids are never dropped, so the last key's id stands: a scope opened
    // again and again over the same stack (a class's container for each of
    // its method headings) is found without the map.
    if (!stack_.empty() && stack_.back() != 0 && last_typed_id_ != 0 &&
        typed_key(stack_.back(), kind, value) == last_typed_key_) {
      stack_.push_back(last_typed_id_);
      return;
    }
    push_typed_by_map(kind, value);
  }
  void push_fresh();
  void pop() {
    if (!stack_.empty()) stack_.pop_back();
  }
  // A with or block level of the top routine scope opened or closed.
  void renew_top();

  // The answer kept for the walk, or nullptr. `depth` is the scope count,
  // `hash` the name's name_key_hash.
  const Answer* find(std::size_t depth, std::string_view name, std::uint8_t arity, std::uint16_t flags,
                     std::uint32_t hash);
  // The generations a walk starts from; store() keeps its answer only when
  // they still stand.
  struct Stamp {
    std::uint64_t structure = 0;
    std::uint64_t bucket = 0;
  };
  static Stamp stamp(std::uint32_t hash) {
    const types::TableGenerations& g = types::table_generations();
    return {g.structure, g.bucket(hash)};
  }
  // False when the answer is not kept (the generations moved, or the stack
  // is not one the cache follows).
  bool store(std::size_t depth, std::string_view name, std::uint8_t arity, std::uint16_t flags, std::uint32_t hash,
             Stamp before, Answer answer);

  // The last answer held for a type name, kept whole for the same name asked
  // again at once (the type of every parameter in a run of headings):
  // recent() answers as find() would, comparing the name's bytes instead of
  // hashing it.
  struct Recent {
    std::uint32_t stack = 0;  // 0: none held
    std::uint32_t hash = 0;
    std::uint16_t flags = 0;
    std::uint8_t arity = 0;
    utils::ascii::PackedText<3> text;  // the name's bytes
    Answer answer;
    types::SymName name;  // the name interned, once a caller did
    Stamp stamp;
  };
  static constexpr std::size_t kMaxRecentLength = utils::ascii::PackedText<3>::kMaxLength;
  Recent* recent(std::size_t depth, std::string_view name, std::uint8_t arity, std::uint16_t flags);
  // recent() as it would answer with a scope of `kind` and `value` opened by
  // push_typed over the stack, when push_typed would give it the id it gave
  // last; the stack is left as it is.
  const Recent* recent_above(std::uint8_t kind, std::uint32_t value, std::string_view name, std::uint8_t arity,
                             std::uint16_t flags) const;
  // Holds an answer find() gave or store() kept just now for the walk; null
  // for a name too long to be held.
  Recent* hold_recent(std::string_view name, std::uint8_t arity, std::uint16_t flags, std::uint32_t hash,
                      Answer answer);

  // Where the answer find() gives for a walk is kept, for a caller that asks
  // for one name again and again with other walks in between (the type named
  // in every method heading): find_kept answers as find() would, without
  // hashing the name. The last name kept is also held whole, as recent()
  // holds a type name, and asked again in the same bytes is answered without
  // the entry. While the cache's check runs it answers nothing.
  struct Kept {
    std::uint32_t slot = 0;
    std::uint32_t hash = 0;
    bool held = false;
  };
  Kept keep(std::size_t depth, std::string_view name, std::uint8_t arity, std::uint16_t flags);
  const Answer* find_kept(Kept kept, std::size_t depth, std::string_view name, std::uint8_t arity,
                          std::uint16_t flags);

 private:
  struct Entry {
    std::uint32_t stack = 0;  // 0: empty
    std::uint32_t hash = 0;
    std::uint16_t flags = 0;
    std::uint8_t arity = 0;
    Answer answer;
    Stamp stamp;
    runestr::RuneStr name;
  };
  static constexpr std::size_t kEntries = 1024;
  // Ids past this are not given: the cache answers nothing from then on.
  static constexpr std::uint32_t kMaxStackId = (1u << 28) - 1;

  bool usable(std::size_t depth) const;
  std::uint32_t slot_index(std::uint32_t stack, std::uint32_t hash, std::uint16_t flags, std::uint8_t arity) const;
  Entry& slot(std::uint32_t stack, std::uint32_t hash, std::uint16_t flags, std::uint8_t arity);
  // The entry's answer for the walk when its generations stand, else nullptr.
  const Answer* answer_of(const Entry& e, std::uint32_t hash, std::string_view name, std::uint8_t arity,
                          std::uint16_t flags) const;
  std::uint32_t next_id();
  static std::uint64_t typed_key(std::uint32_t parent, std::uint8_t kind, std::uint32_t value) {
    return (std::uint64_t{parent} << 36) | (std::uint64_t{kind & 0xFu} << 32) | value;
  }
  // push_typed for a key other than the last.
  [[gnu::noinline]] void push_typed_by_map(std::uint8_t kind, std::uint32_t value);
  // `r` when it holds the answer for the walk and its generations stand.
  const Recent* held(const Recent& r, std::size_t depth, std::string_view name, std::uint8_t arity,
                     std::uint16_t flags) const;
  // The generations `r` was held under stand.
  bool stands(const Recent& r) const;
  // Holds the answer in the slot; nullptr for a name too long to be held.
  template <Recent LookupCache::*Slot>
  Recent* hold(std::string_view name, std::uint8_t arity, std::uint16_t flags, std::uint32_t hash, Answer answer);
  const Answer* find_kept_entry(Kept kept, std::size_t depth, std::string_view name, std::uint8_t arity,
                                std::uint16_t flags);

  std::vector<std::uint32_t> stack_;  // one id per open scope
  std::unordered_map<std::uint64_t, std::uint32_t> typed_ids_;
  std::uint64_t last_typed_key_ = 0;
  std::uint32_t last_typed_id_ = 0;  // 0: none kept
  std::uint32_t last_id_ = 0;
  std::unique_ptr<Entry[]> entries_;  // made on first store
  // The thread whose generations the entries were stamped with.
  const types::TableGenerations* owner_ = nullptr;
  Recent recent_;
  Recent kept_;  // the name keep() kept last
};

// A check of the cache for tests: while `verify` is set, every answer the
// cache gives is compared with a walk's, and the walk's is used; `stale`
// counts the answers kept for a walk that a generation turned down.
struct LookupCacheCheck {
  bool verify = false;
  std::uint64_t hits = 0;
  std::uint64_t mismatches = 0;
  std::uint64_t stale = 0;
};
inline constinit thread_local LookupCacheCheck tls_lookup_cache_check{};
inline LookupCacheCheck& lookup_cache_check() { return tls_lookup_cache_check; }  // this thread's

inline bool LookupCache::stands(const Recent& r) const {
  const types::TableGenerations& g = types::table_generations();
  return owner_ == &g && g.structure == r.stamp.structure && g.bucket(r.hash) == r.stamp.bucket;
}

inline const LookupCache::Recent* LookupCache::held(const Recent& r, std::size_t depth, std::string_view name,
                                                    std::uint8_t arity, std::uint16_t flags) const {
  if (r.stack == 0 || stack_.empty() || stack_.size() != depth || stack_.back() != r.stack || r.flags != flags ||
      r.arity != arity || !r.text.equals(name)) {
    return nullptr;
  }
  return stands(r) ? &r : nullptr;
}

inline const LookupCache::Answer* LookupCache::find_kept(Kept kept, std::size_t depth, std::string_view name,
                                                         std::uint8_t arity, std::uint16_t flags) {
  if (const Recent* r = held(kept_, depth, name, arity, flags); r && !tls_lookup_cache_check.verify) {
    return &r->answer;
  }
  return find_kept_entry(kept, depth, name, arity, flags);
}

inline LookupCache::Recent* LookupCache::recent(std::size_t depth, std::string_view name, std::uint8_t arity,
                                                std::uint16_t flags) {
  return held(recent_, depth, name, arity, flags) ? &recent_ : nullptr;
}

inline const LookupCache::Recent* LookupCache::recent_above(std::uint8_t kind, std::uint32_t value,
                                                            std::string_view name, std::uint8_t arity,
                                                            std::uint16_t flags) const {
  // push_typed's test for the last key.
  if (stack_.empty() || stack_.back() == 0 || last_typed_id_ == 0 ||
      typed_key(stack_.back(), kind, value) != last_typed_key_) {
    return nullptr;
  }
  const Recent& r = recent_;
  if (r.stack != last_typed_id_ || r.flags != flags || r.arity != arity || !r.text.equals(name)) return nullptr;
  return stands(r) ? &r : nullptr;
}

}  // namespace sema
