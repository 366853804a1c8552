/*
 * Remembers the answers of scope walks in a table of 1024 slots, addressed by the top scope's id,
 * the name's hash, the flags and the arity. Pushes and pops keep a stack of ids in step with the
 * caller's scopes, and an answer is given only while the two depths agree and the generations
 * stamped on it still stand. A caller takes a stamp before its walk and hands it to store(), which
 * drops the answer if either generation moved meanwhile. Beside the table, two holders keep one
 * whole name apiece: the last type name and the last name given to keep().
 */
#include "sema/lookup_cache.h"

#include "types/sym_table.h"
#include "utils/ascii.h"

namespace sema {

// Ids stay within 28 bits because typed_key shifts the parent id left by 36, which leaves it
// exactly the top 28 bits of the key.
std::uint32_t LookupCache::next_id() {
  // Past the last id every scope gets 0, which find() never answers for.
  return last_id_ < kMaxStackId ? ++last_id_ : 0;
}

template <LookupCache::Recent LookupCache::*Slot>
LookupCache::Recent* LookupCache::hold(std::string_view name, std::uint8_t arity, std::uint16_t flags,
                                       std::uint32_t hash, Answer answer) {
  Recent& r = this->*Slot;
  // Cleared before the length test, so a name too long to hold leaves the holder empty instead of
  // still answering for the previous one.
  r.stack = 0;
  if (stack_.empty() || name.size() > kMaxRecentLength) return nullptr;
  r.text.assign(name);
  r.hash = hash;
  r.flags = flags;
  r.arity = arity;
  r.answer = answer;
  // The interned name belongs to the text held before; left in place, it would be taken for the
  // new one's.
  r.name = {};
  r.stamp = stamp(hash);
  r.stack = stack_.back();
  return &r;
}

void LookupCache::push_typed_by_map(std::uint8_t kind, std::uint32_t value) {
  std::uint32_t parent = stack_.empty() ? 0 : stack_.back();
  // Id 0 stands for a scope that cannot be told from others, so whatever opens above it gets 0
  // too. An empty stack also yields parent 0, but there it is a real root and is keyed as usual.
  if (parent == 0 && !stack_.empty()) {
    stack_.push_back(0);
    return;
  }
  // Parent 5, kind 2 and value 7 give 0x5200000007.
  std::uint64_t key = typed_key(parent, kind, value);
  if (last_typed_id_ != 0 && key == last_typed_key_) {
    stack_.push_back(last_typed_id_);
    return;
  }
  auto [it, added] = typed_ids_.try_emplace(key, 0);
  if (added) it->second = next_id();
  last_typed_key_ = key;
  last_typed_id_ = it->second;
  stack_.push_back(it->second);
}

void LookupCache::push_fresh() { stack_.push_back(next_id()); }

// With a new id on top, answers found before the block opened or closed no longer match from this
// scope.
void LookupCache::renew_top() {
  if (!stack_.empty()) stack_.back() = next_id();
}

bool LookupCache::usable(std::size_t depth) const {
  // A stack changed other than through push and pop is not trusted.
  return !stack_.empty() && stack_.size() == depth && stack_.back() != 0;
}

std::uint32_t LookupCache::slot_index(std::uint32_t stack, std::uint32_t hash, std::uint16_t flags,
                                      std::uint8_t arity) const {
  // The slot is taken from bits 32 to 41 of the product, which the hash, flags, arity and low bits
  // of the stack id all reach. Walks that share a slot replace one another.
  std::uint64_t h = (std::uint64_t{hash} ^ (std::uint64_t{stack} << 32) ^ (std::uint64_t{flags} << 8) ^ arity) *
                    0x9E3779B97F4A7C15ull;
  return static_cast<std::uint32_t>((h >> 32) & (kEntries - 1));
}

LookupCache::Entry& LookupCache::slot(std::uint32_t stack, std::uint32_t hash, std::uint16_t flags,
                                      std::uint8_t arity) {
  return entries_[slot_index(stack, hash, flags, arity)];
}

inline const LookupCache::Answer* LookupCache::answer_of(const Entry& e, std::uint32_t hash,
                                                         std::string_view name, std::uint8_t arity,
                                                         std::uint16_t flags) const {
  if (e.stack != stack_.back() || e.hash != hash || e.flags != flags || e.arity != arity) return nullptr;
  if (!utils::ascii::eq_ignore_case(e.name, name)) return nullptr;
  // Compared after the whole key has matched, so `stale` counts refused answers to this very walk
  // and not slot collisions.
  Stamp now = stamp(hash);
  if (e.stamp.structure != now.structure || e.stamp.bucket != now.bucket) {
    if (tls_lookup_cache_check.verify) ++tls_lookup_cache_check.stale;
    return nullptr;
  }
  return &e.answer;
}

const LookupCache::Answer* LookupCache::find(std::size_t depth, std::string_view name, std::uint8_t arity,
                                             std::uint16_t flags, std::uint32_t hash) {
  if (!entries_ || !usable(depth)) return nullptr;
  if (owner_ != &types::table_generations()) {
    // Moved to another thread: its generations say nothing about these entries.
    entries_.reset();
    return nullptr;
  }
  return answer_of(slot(stack_.back(), hash, flags, arity), hash, name, arity, flags);
}

LookupCache::Kept LookupCache::keep(std::size_t depth, std::string_view name, std::uint8_t arity,
                                    std::uint16_t flags) {
  kept_.stack = 0;
  if (tls_lookup_cache_check.verify) return {};
  std::uint32_t hash = types::name_key_hash(name, arity);
  const Answer* found = find(depth, name, arity, flags, hash);
  if (!found) return {};
  hold<&LookupCache::kept_>(name, arity, flags, hash, *found);
  return {slot_index(stack_.back(), hash, flags, arity), hash, true};
}

// The slot holds the entry find() reads: one of this stack, hash, flags and
// arity is stored nowhere else.
const LookupCache::Answer* LookupCache::find_kept_entry(Kept kept, std::size_t depth, std::string_view name,
                                                        std::uint8_t arity, std::uint16_t flags) {
  if (!kept.held || tls_lookup_cache_check.verify || !entries_ || !usable(depth) ||
      owner_ != &types::table_generations()) {
    return nullptr;
  }
  // Another walk may have taken the slot since keep(); the full key is compared again, so that is
  // a miss.
  return answer_of(entries_[kept.slot], kept.hash, name, arity, flags);
}

bool LookupCache::store(std::size_t depth, std::string_view name, std::uint8_t arity, std::uint16_t flags,
                        std::uint32_t hash, Stamp before, Answer answer) {
  if (!usable(depth)) return false;
  Stamp now = stamp(hash);
  // Something the walk read may have changed while it ran.
  if (now.structure != before.structure || now.bucket != before.bucket) return false;
  if (!entries_ || owner_ != &types::table_generations()) {
    // New entries have stack 0, which a usable stack never has on top, so an unwritten slot cannot
    // match.
    entries_ = std::make_unique<Entry[]>(kEntries);
    owner_ = &types::table_generations();
  }
  Entry& e = slot(stack_.back(), hash, flags, arity);
  e.stack = stack_.back();
  e.hash = hash;
  e.flags = flags;
  e.arity = arity;
  e.answer = answer;
  e.stamp = now;
  e.name = runestr::RuneStr(name);
  return true;
}

// The stack is usable and the entries are this thread's: find() or store()
// has just answered for it.
LookupCache::Recent* LookupCache::hold_recent(std::string_view name, std::uint8_t arity, std::uint16_t flags,
                                              std::uint32_t hash, Answer answer) {
  return hold<&LookupCache::recent_>(name, arity, flags, hash, answer);
}

}  // namespace sema
