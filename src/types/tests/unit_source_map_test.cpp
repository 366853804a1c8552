#include "types/unit_source_map.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "types/tests/test_db.h"
#include "utils/panic_testing.h"

namespace types::loc {
namespace {

using source::SourcePos;

SourcePos pos(uint32_t v) { return SourcePos{v}; }

// A declaration of `sym` at [p, p + 10) whose name starts at p + 2.
void declare(UnitSourceMap& map, Sym sym, uint32_t p) {
  map.push_span(sym, pos(p), pos(p + 10), pos(p + 2), 4);
}

TEST(UnitSourceMap, FirstAndLastDeclarations) {
  const Sym routine = Sym::from_value(5), other = Sym::from_value(6), once = Sym::from_value(7);
  UnitSourceMap map;
  declare(map, routine, 100);  // interface heading: span 1
  declare(map, once, 120);     // span 2
  declare(map, routine, 400);  // implementation: span 3
  ASSERT_NE(map.find(routine), nullptr);
  EXPECT_EQ(*map.find(routine), (DeclEntry{3, 1}));
  EXPECT_EQ(*map.find(once), (DeclEntry{2, 0}));
  declare(map, routine, 900);  // a third declaration moves only `last`
  EXPECT_EQ(*map.find(routine), (DeclEntry{4, 1}));
  EXPECT_EQ(map.find(other), nullptr);

  const Span& impl = map.get(3);
  EXPECT_EQ(impl, (Span{pos(400), pos(410), pos(402), 4, routine}));
  std::vector<uint32_t> visited(map.iter().begin(), map.iter().end());
  EXPECT_EQ(visited, (std::vector<uint32_t>{1, 2, 3, 4}));
  std::vector<uint32_t> starts;
  for (uint32_t i : map.iter()) starts.push_back(map.get(i).start.value);
  EXPECT_EQ(starts, (std::vector<uint32_t>{100, 120, 400, 900}));
  EXPECT_PANIC(map.get(0), "index out of range: the len is 4 but the index is 0");
  EXPECT_PANIC(map.get(5), "index out of range: the len is 4 but the index is 5");
}

// Thousands of symbols, with ids scattered, consecutive (as a parse makes
// them), a power of two apart, in two runs far apart, descending, one far
// below a run, and a run that grows over ids entered before it reached them:
// each keeps its own first and last declaration through every growth of the
// window and the hash index, absent ones are not found, and maps with the
// same declarations compare equal.
TEST(UnitSourceMap, ManySymbolsGrowTheIndex) {
  using IdOf = uint32_t (*)(uint32_t);
  const struct {
    const char* shape;
    IdOf id_of;
  } kShapes[] = {
      {"scattered", [](uint32_t i) { return i * 7919 + 1; }},
      {"consecutive", [](uint32_t i) { return i + 1; }},
      {"power-of-two stride", [](uint32_t i) { return i * 4096 + 1; }},
      {"two far runs", [](uint32_t i) { return i % 2 ? i + 1 : (1u << 24) + i; }},
      {"descending", [](uint32_t i) { return 5000 - i; }},
      {"one far below a run", [](uint32_t i) { return i == 0 ? 7 : (1u << 20) + i; }},
      {"run grows over earlier ids", [](uint32_t i) {
         if (i < 100) return i + 1;
         if (i < 200) return 2500 + i;
         return i - 99 < 2600 ? i - 99 : i + 1;
       }},
  };
  constexpr uint32_t kCount = 3000;
  for (const auto& shape : kShapes) {
    SCOPED_TRACE(shape.shape);
    auto build = [&](UnitSourceMap& map, uint32_t count) {
      for (uint32_t i = 0; i < count; ++i) declare(map, Sym::from_value(shape.id_of(i)), 10 * i);
      for (uint32_t i = 0; i < count; i += 3) declare(map, Sym::from_value(shape.id_of(i)), 100000 + i);
    };
    UnitSourceMap map;
    build(map, kCount);
    std::unordered_set<uint32_t> ids;
    for (uint32_t i = 0; i < kCount; ++i) ids.insert(shape.id_of(i));
    for (uint32_t i = 0; i < kCount; ++i) {
      if (!ids.contains(shape.id_of(i) + 1)) {
        EXPECT_EQ(map.find(Sym::from_value(shape.id_of(i) + 1)), nullptr) << i;
      }
      const DeclEntry* e = map.find(Sym::from_value(shape.id_of(i)));
      ASSERT_NE(e, nullptr) << i;
      uint32_t first_span = i + 1;
      EXPECT_EQ(map.get(e->first ? e->first : e->last).start.value, 10 * i) << i;
      EXPECT_EQ(e->first ? e->first : e->last, first_span) << i;
      if (i % 3 == 0) EXPECT_EQ(map.get(e->last).start.value, 100000 + i) << i;
      else EXPECT_EQ(e->first, 0u) << i;
      EXPECT_EQ(map.find(Sym::from_value(shape.id_of(i) + (1u << 28))), nullptr) << i;
    }
    EXPECT_EQ(map.find(Sym::from_value(shape.id_of(kCount))), nullptr);
    UnitSourceMap same, shorter;
    build(same, kCount);
    build(shorter, kCount - 1);
    EXPECT_EQ(map, same);
    EXPECT_FALSE(map == shorter);
  }
}

// Spans are held in segments of doubling size: a map of any length, copied,
// moved or assigned, keeps every span and entry, and the copy takes further
// declarations without touching the original.
TEST(UnitSourceMap, CopiesAcrossSegments) {
  for (uint32_t count : {0u, 1u, 31u, 32u, 33u, 95u, 96u, 97u, 224u, 3000u}) {
    SCOPED_TRACE(count);
    UnitSourceMap map;
    for (uint32_t i = 0; i < count; ++i) declare(map, Sym::from_value(i + 1), 10 * i);
    UnitSourceMap copy = map;
    EXPECT_EQ(copy, map);
    UnitSourceMap assigned;
    declare(assigned, Sym::from_value(count + 7), 5);
    assigned = copy;
    EXPECT_EQ(assigned, map);
    for (uint32_t i = 0; i < 40; ++i) declare(copy, Sym::from_value(i % 2 ? i + 1 : count + 1000 + i), 50000 + i);
    EXPECT_FALSE(copy == map);
    ASSERT_EQ(copy.span_count(), count + 40);
    ASSERT_EQ(map.span_count(), count);
    for (uint32_t i = 0; i < count; ++i) {
      EXPECT_EQ(map.get(i + 1), (Span{pos(10 * i), pos(10 * i + 10), pos(10 * i + 2), 4, Sym::from_value(i + 1)}));
      EXPECT_EQ(copy.get(i + 1), map.get(i + 1)) << i;
      EXPECT_EQ(*map.find(Sym::from_value(i + 1)), (DeclEntry{i + 1, 0})) << i;
    }
    for (uint32_t i = 0; i < 40; ++i) {
      const Sym sym = Sym::from_value(i % 2 ? i + 1 : count + 1000 + i);
      EXPECT_EQ(copy.get(count + i + 1).start.value, 50000 + i) << i;
      const bool again = i % 2 && i + 1 <= count;
      EXPECT_EQ(*copy.find(sym), (DeclEntry{count + i + 1, again ? i + 1 : 0})) << i;
      if (!again) {
        EXPECT_EQ(map.find(sym), nullptr) << i;
      }
    }
    UnitSourceMap moved = std::move(copy);
    EXPECT_EQ(moved.span_count(), count + 40);
    for (uint32_t i = 0; i < 40; ++i) declare(map, Sym::from_value(i % 2 ? i + 1 : count + 1000 + i), 50000 + i);
    EXPECT_EQ(moved, map);
    EXPECT_EQ(assigned.span_count(), count);
  }
}

TEST(UnitSourceMap, ItemsAndAliases) {
  const Sym element = Sym::from_value(3), alias = Sym::from_value(4), unknown = Sym::from_value(9);
  UnitSourceMap map;
  EXPECT_TRUE(map.iter().empty());
  // A uses entry recorded at position p with length n: the span {p, p + n, p, n}.
  uint32_t uses = map.push_entry(UnitItem{4, 0, "SysUtils"}, pos(30), pos(38), pos(30), 8);
  declare(map, element, 60);
  uint32_t impl = map.push_entry(UnitItem{12, 0, ""}, pos(80), pos(94), pos(80), 14);
  EXPECT_EQ(uses, 1u);
  EXPECT_EQ(impl, 3u);
  ASSERT_EQ(map.items().size(), 2u);
  EXPECT_EQ(map.items()[0], (ItemEntry{UnitItem{4, 0, "SysUtils"}, 1}));
  EXPECT_EQ(map.items()[1].span, 3u);
  EXPECT_EQ(map.get(uses).sym, Sym{});
  EXPECT_EQ(map.find(Sym{}), nullptr);  // items leave no declaration entry

  // The alias constant of an enumeration element goes to the element's declaration.
  EXPECT_EQ(map.lookup_pair(element, alias), element);
  ASSERT_NE(map.find(alias), nullptr);
  EXPECT_EQ(*map.find(alias), *map.find(element));
  EXPECT_TRUE(map.is_alias(alias));
  EXPECT_FALSE(map.is_alias(element));
  // Nothing to copy from a symbol never recorded.
  EXPECT_EQ(map.lookup_pair(unknown, Sym::from_value(10)), unknown);
  EXPECT_EQ(map.find(Sym::from_value(10)), nullptr);
  EXPECT_FALSE(map.is_alias(Sym::from_value(10)));
}

TEST(UnitSourceMap, LivesInTheUnitRecord) {
  testing::TestDb db;
  Unit unit = db.add_unit(db.add_unit_info(UnitInfoData{{}, "Main", Package{}, 0}));
  declare(db.Unit_data_mut(unit).decl_map, Sym::from_value(1), 10);
  const UnitData& record = db.Unit_data(unit);
  ASSERT_NE(record.decl_map.find(Sym::from_value(1)), nullptr);
  EXPECT_EQ(record.decl_map.span_count(), 1u);
  UnitData copy = record;
  EXPECT_EQ(copy, record);
  declare(copy.decl_map, Sym::from_value(1), 20);
  EXPECT_NE(copy, record);
}

}  // namespace
}  // namespace types::loc
