// The tables' construction, destruction and revision reset, compiled once.
#include "db/ingredients.h"

namespace db {

namespace {

template <class Q>
void table_reset(quern::MemoTable<Q>& table) {
  table.reset_for_new_revision();
}
void table_reset(int) {}

}  // namespace

Ingredients::Ingredients() = default;
Ingredients::~Ingredients() = default;

// The tracked and memo tables defer frees (replaced records and memos a reader may still hold).
void Ingredients::reset_for_new_revision() {
#define TRACKED(name, ...) name.reset_for_new_revision();
#include "types/ingredients.def"
  std::apply([](auto&... table) { (table_reset(table), ...); }, memos);
}

}  // namespace db
