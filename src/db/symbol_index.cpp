/*
 * Builds and reads a unit's searchable name index. Entries are sorted by lowered key text, and
 * each run of equal keys goes into the map as one value that packs the run's bounds. A reader
 * opens the map, finds a value and passes it to symbol_slice with the same index, which unpacks
 * the bounds and returns that run.
 */
#include "db/symbol_index.h"

#include <fmt/format.h>

#include "db/database.h"
#include "quern/panic.h"
#include "utils/ascii.h"
#include "utils/parallel_sort.h"

namespace db {

utils::fst::Map UnitSymbolIndex::map() const {
  auto m = utils::fst::Map::open(map_bytes);
  if (!m) quern::panic(fmt::format("symbol index map: {}", m.error().message));
  return *m;
}

std::string symbol_key_text(const UnitSymbol& symbol) {
  std::string key;
  if (symbol.container) {
    key.reserve(symbol.container->size() + 1 + symbol.name.size());
    key += symbol.container->view();
    key += '.';
  }
  key += symbol.name.view();
  // The whole key is lowered, container included: TFoo and Bar give "tfoo.bar".
  for (char& c : key) c = utils::ascii::lower(c);
  return key;
}

std::span<const UnitSymbol> symbol_slice(const UnitSymbolIndex& index, uint64_t value) {
  // The value 0x200000005 unpacks to first 2 and end 5, which is entries 2, 3 and 4.
  uint64_t first = value >> 32, end = value & 0xffffffffu;
  if (first > end || end > index.entries.size()) {
    quern::panic(fmt::format("symbol index value {:#x} names entries outside 0..{}", value, index.entries.size()));
  }
  return std::span<const UnitSymbol>(index.entries).subspan(first, end - first);
}

UnitSymbolIndex build_symbol_index(std::vector<UnitSymbol> entries) {
  std::vector<std::string> keys(entries.size());
  std::vector<uint32_t> order(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    keys[i] = symbol_key_text(entries[i]);
    order[i] = uint32_t(i);
  }
  // Only indices move, so the comparator's keys stay put during the sort; stability keeps equal
  // keys in collection order.
  utils::parallel_stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });

  UnitSymbolIndex index;
  index.entries.reserve(entries.size());
  for (uint32_t i : order) index.entries.push_back(std::move(entries[i]));
  utils::fst::Builder builder(10240);
  // The keys still follow the original positions, so they are read through order, whereas first
  // and end count sorted positions. The builder gets each distinct key once, in ascending order.
  for (size_t first = 0; first < order.size();) {
    size_t end = first + 1;
    while (end < order.size() && keys[order[end]] == keys[order[first]]) ++end;
    if (auto error = builder.insert(keys[order[first]], (uint64_t(first) << 32) | end)) quern::panic(error->message);
    first = end;
  }
  index.map_bytes = builder.finish();
  return index;
}

std::optional<int64_t> fuzzy_score(utils::FuzzyMatcher& matcher, std::string_view text, std::string_view pattern) {
  return matcher.score(text, pattern);
}

namespace queries {

UnitSymbolIndex unit_symbol_index::execute(QueryDb& db, types::Unit unit) {
  return build_symbol_index(unit_symbols(db, unit));
}

}  // namespace queries
}  // namespace db
