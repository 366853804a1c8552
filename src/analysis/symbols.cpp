/*
 * Answers a symbol query in two stages: a walk over used units gathers pointers to their symbol
 * indexes, then one search runs over all of them together. The search merges the matching keys of
 * the indexes, scores the entries behind each key and keeps the best in a heap that is sorted at
 * the end. The cancel flag is polled at each unit and at each hit, and a cancelled stage gives no
 * value rather than a partial list. The search reads the indexes through borrowed pointers, so
 * they have to stay alive until it returns.
 */
#include "analysis/symbols.h"

#include <algorithm>

#include "db/database.h"
#include "types/unit.h"
#include "utils/log.h"

namespace analysis {
namespace {
// Marks a unit key among the file ids of the visited set.
constexpr uint64_t kNoFile = uint64_t(1) << 32;
}  // namespace

// The numbers work relative to one another: a match earns 16, while the bonuses run from 8 at the
// head down to 4 for consecutive characters. Since the search evicts by score, changing one can
// alter which entries survive a limit, not just their order.
utils::FuzzySettings workspace_symbol_matcher_settings() {
  utils::FuzzySettings s;
  s.score_match = 16;
  s.gap_start = -3;
  s.gap_extension = -1;
  s.bonus_first_char_multiplier = 2;
  s.bonus_head = 8;
  s.bonus_break = 7;
  s.bonus_camel = 6;
  s.bonus_consecutive = 4;
  s.penalty_case_mismatch = -2;
  s.ignore_case = true;
  return s;
}

// A unit seen before returns false just like a finished one, so callers carry on with the next. It
// is marked as visited before the recursion, which is what ends the walk when units use each
// other.
bool visit_unit_indexes(db::QueryDb& db, types::UnitInfo unit, std::unordered_set<uint64_t>& visited,
                        const std::atomic<bool>& cancel, std::vector<const db::UnitSymbolIndex*>& list) {
  if (cancel.load(std::memory_order_relaxed)) return true;
  const types::UnitInfoData& info = db.UnitInfo_data(unit);
  if (info.file.kind == types::UnitFileKind::Source) {
    // Keyed by file, so two unit keys with the same source file count once. A unit key gets bit 32
    // added: key 5 becomes 4294967301 and stays apart from file id 5.
    if (!visited.insert(info.file.file.value).second) return false;
    CORVANE_LOG(Trace, kSymbolsTarget, "Collect symbols from file SourceFile({}) `{}`", info.file.file.value,
                db.SourceFile_data(info.file.file).view());
  } else if (!visited.insert(kNoFile | unit.value).second) {
    // A unit without a source file (System in most set-ups) is reached from
    // every unit; searching it each time would repeat its symbols.
    return false;
  }
  types::Unit intf = db.unit(unit);
  types::Unit impl = db.UnitModule_data(db.fetch<db::queries::unit_module>(intf)).unit;
  // The index comes from the module's unit, not from the interface unit the module was fetched
  // with.
  list.push_back(&db.fetch<db::queries::unit_symbol_index>(impl));
  // Without a separate interface only the module unit's own list of used units is followed, below.
  if (types::Unit own_intf = db.Unit_intf(impl)) {
    for (types::UnitInfo used : db.Unit_data(own_intf).used_units) {
      if (visit_unit_indexes(db, used, visited, cancel, list)) return true;
    }
  }
  for (types::UnitInfo used : db.Unit_data(impl).used_units) {
    if (visit_unit_indexes(db, used, visited, cancel, list)) return true;
  }
  return false;
}

std::optional<std::vector<const db::UnitSymbolIndex*>> collect_symbol_indexes(db::QueryDb& db, types::Project project,
                                                                              const std::atomic<bool>& cancel) {
  types::Package package = db.fetch<db::queries::Project_package>(project);
  std::unordered_set<uint64_t> visited;
  std::vector<const db::UnitSymbolIndex*> list;
  for (const auto& [_, info] : db.fetch<db::queries::package_units>(package).units) {
    // Units already reached through an earlier one add nothing. A package without units gives an
    // empty list, which differs from the missing value of a cancelled walk.
    if (visit_unit_indexes(db, info, visited, cancel, list)) return std::nullopt;
  }
  return list;
}

std::optional<std::vector<db::UnitSymbol>> search_workspace_symbols(std::span<const db::UnitSymbolIndex* const> indexes,
                                                                    std::string_view query,
                                                                    std::optional<uint32_t> limit,
                                                                    const std::atomic<bool>& cancel) {
  CORVANE_LOG(Info, kSymbolsTarget, "Search '{}' in {} units", query, indexes.size());
  using Automaton = utils::fst::SubsequenceAutomaton;
  // Maps and streams are built one per index, in the same order, because `hit.stream` is used
  // below to index back into `indexes`. Leaving one out would pair hits with the wrong unit.
  std::vector<utils::fst::Map> maps;
  maps.reserve(indexes.size());
  for (const db::UnitSymbolIndex* index : indexes) maps.push_back(index->map());
  std::vector<utils::fst::Stream<Automaton>> streams;
  streams.reserve(maps.size());
  for (const utils::fst::Map& map : maps) streams.emplace_back(map, Automaton(query));
  utils::fst::Union<Automaton> keys(std::move(streams));

  // A min-heap on the score; among equal scores the latest pushed is on top,
  // so the earliest entries stay and the answer's order is reproducible.
  struct Scored {
    const db::UnitSymbol* entry;
    int64_t score;
    uint64_t seq;
  };
  // Reversed on purpose: the standard heap keeps its greatest element in front, so "greater" has
  // to mean worse. Of 50, 30 and a later 30, the later 30 is in front and goes first.
  auto lower = [](const Scored& a, const Scored& b) { return a.score != b.score ? a.score > b.score : a.seq < b.seq; };
  std::vector<Scored> heap;
  // One extra place, since an entry is pushed before the limit is tested.
  heap.reserve(size_t(limit.value_or(kDefaultSymbolLimit)) + 1);
  utils::FuzzyMatcher matcher(workspace_symbol_matcher_settings());
  uint64_t seq = 0;

  std::string_view key;
  std::span<const utils::fst::Union<Automaton>::Hit> hits;
  bool full = false;
  while (!full && keys.next(key, hits)) {
    for (const auto& hit : hits) {
      if (cancel.load(std::memory_order_relaxed)) return std::nullopt;
      for (const db::UnitSymbol& entry : db::symbol_slice(*indexes[hit.stream], hit.value)) {
        // An entry the matcher gives no score is kept with 0, as its key already matched the
        // query.
        int64_t score = query.empty() ? 0 : db::fuzzy_score(matcher, entry.name.view(), query).value_or(0);
        heap.push_back({&entry, score, seq++});
        std::push_heap(heap.begin(), heap.end(), lower);
        // With a limit of 2 and scores 5, 9, 7, the third push makes three entries and 5 is
        // removed.
        if (limit && heap.size() > *limit) {
          std::pop_heap(heap.begin(), heap.end(), lower);
          heap.pop_back();
          // With an empty query all scores are 0, so the entry just removed was the newest one.
          // Later entries would fare the same, and `full` ends the outer loops too.
          if (query.empty()) {
            full = true;
            break;
          }
        }
      }
      if (full) break;
    }
  }

  // `seq` is unique, so no two entries compare equal and an unstable sort still gives one fixed
  // order.
  std::sort(heap.begin(), heap.end(), [](const Scored& a, const Scored& b) {
    return a.score != b.score ? a.score > b.score : a.seq < b.seq;
  });
  std::vector<db::UnitSymbol> out;
  out.reserve(heap.size());
  for (const Scored& s : heap) out.push_back(*s.entry);
  return out;
}

std::optional<std::vector<db::UnitSymbol>> workspace_symbols(db::QueryDb& db, types::Project project,
                                                             std::string_view query, std::optional<uint32_t> limit,
                                                             const std::atomic<bool>& cancel) {
  auto indexes = collect_symbol_indexes(db, project, cancel);
  if (!indexes) return std::nullopt;
  return search_workspace_symbols(*indexes, query, limit, cancel);
}

}  // namespace analysis
