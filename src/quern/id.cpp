/*
 * Renders the engine's keys, revisions and durabilities as text. The texts of compound keys are
 * built from those of their parts, so a change to one format shows in the others that nest it.
 */
#include "quern/id.h"

#include "quern/panic.h"

namespace quern {

// Lets the inline code of id.h panic without including quern/panic.h, which itself includes id.h.
void panic_text(const char* text) { quern::panic(text); }

std::string_view ingredient_kind_name(IngredientKind kind) {
  switch (kind) {
    case IngredientKind::Interned:
      return "Interned";
    case IngredientKind::Input:
      return "Input";
    case IngredientKind::Singleton:
      return "Singleton";
    case IngredientKind::Tracked:
      return "Tracked";
    case IngredientKind::Query:
      return "Query";
  }
  // Reached when IngredientIndex::kind() casts bits that match no enumerator: index 0x50000 gives
  // kind 5.
  return "Invalid";
}

std::string debug(Id id) { return fmt::format("Id {{ value: {} }}", id.value); }
std::string debug(IngredientIndex i) { return fmt::format("IngredientIndex({})", i.value); }
std::string debug(const DatabaseKeyIndex& k) {
  return fmt::format("DatabaseKeyIndex {{ ingredient_index: {}, key_index: {} }}", debug(k.ingredient_index),
                     debug(k.key_index));
}
std::string debug(const DependencyIndex& d) {
  // Key value 0 prints as None, key 7 as Some(Id { value: 7 }).
  std::string key = d.key_index.present() ? fmt::format("Some({})", debug(d.key_index)) : "None";
  return fmt::format("DependencyIndex {{ ingredient_index: {}, key_index: {} }}", debug(d.ingredient_index), key);
}
std::string debug(Durability d) { return fmt::format("Durability({})", unsigned(d)); }
std::string debug(Revision r) { return fmt::format("R{}", r.value); }
std::string debug(const AtomicRevision& r) {
  // load() would panic on a zero word, while this prints it as R0.
  return fmt::format("AtomicCell {{ value: {} }}", debug(r.load_unchecked()));
}
std::string debug(RuntimeId r) { return fmt::format("RuntimeId {{ counter: {} }}", r.counter); }

}  // namespace quern
