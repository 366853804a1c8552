/*
 * Checks how positions are handed out to a unit's own file and to included texts, how they resolve
 * back, and where the 32-bit position space ends. Each test builds its own map, so its regions
 * start again at 0x80000001. Tests that expect an include to fit go through the add helper; the
 * one about refusals calls add_file itself.
 */
#include <gtest/gtest.h>

#include "source/source_map.h"
#include "utils/panic_testing.h"

namespace source {
namespace {

constexpr SourceFile kMain{1};
constexpr SourceFile kInc{2};
constexpr SourceFile kNested{3};

// Every include gets directive position 5 and length 12, which RegionsFollowEachOther reads back.
// A refusal fails the test and yields position 0, so the failed result is not dereferenced.
SourcePos add(SourceMap& map, SourceFile file, std::uint64_t length) {
  utils::Result<SourcePos> r = map.add_file(file, length, SourcePos{5}, 12);
  EXPECT_TRUE(r.ok()) << r.error().message;
  return r.ok() ? *r : SourcePos{};
}

TEST(SourceMap, OwnFilePositions) {
  SourceMap map(kMain, 100);
  EXPECT_EQ(map.resolve(SourcePos{1}), (FileOffset{kMain, 0}));
  EXPECT_EQ(map.resolve(SourcePos{101}), (FileOffset{kMain, 100}));  // the end of the text
  // The offset is not compared with the text's length of 100: positions up to 0x80000000 all
  // resolve to the unit's own file.
  EXPECT_EQ(map.resolve(SourcePos{0x80000000u}), (FileOffset{kMain, 0x7FFFFFFFu}));
  EXPECT_EQ(map.main_file(), kMain);
  EXPECT_EQ(pos_at_offset(kMainFileBase, 41), SourcePos{42});
}

TEST(SourceMap, RegionsFollowEachOther) {
  SourceMap map(kMain, 100);
  SourcePos first = add(map, kInc, 10);
  EXPECT_EQ(first, SourcePos{0x80000001u});
  ASSERT_EQ(map.regions().size(), 1u);
  EXPECT_EQ(map.regions()[0].end, SourcePos{0x8000000Bu});
  EXPECT_EQ(map.regions()[0].directive_pos, SourcePos{5});
  EXPECT_EQ(map.regions()[0].directive_length, 12u);
  EXPECT_EQ(map.regions()[0].extent, (FileExtent{10, kInc}));
  EXPECT_EQ(map.resolve(SourcePos{0x80000001u}), (FileOffset{kInc, 0}));
  EXPECT_EQ(map.resolve(SourcePos{0x8000000Bu}), (FileOffset{kInc, 10}));
  SourcePos empty = add(map, kNested, 0);
  EXPECT_EQ(empty, SourcePos{0x8000000Cu});
  EXPECT_EQ(map.regions()[1].end, empty);  // an empty text holds one position
  EXPECT_EQ(map.resolve(empty), (FileOffset{kNested, 0}));
  EXPECT_EQ(add(map, kInc, 3), SourcePos{0x8000000Du});  // a file included twice: two regions
  // 0x8000000D + 3 is the end position of this region, so it still resolves, to offset 3.
  EXPECT_EQ(map.resolve(SourcePos{0x80000010u}), (FileOffset{kInc, 3}));
}

TEST(SourceMap, NestedIncludeKeepsParentPositions) {
  SourceMap map(kMain, 50);
  SourcePos parent = add(map, kInc, 20);
  // The parent's region already covers its full 20 bytes, 0x80000001 to 0x80000015, so the nested
  // one starts at 0x80000016 instead of splitting it.
  SourcePos nested = add(map, kNested, 4);
  // The parent's text after the nested include is still resolved through the parent's region.
  EXPECT_EQ(map.resolve(pos_at_offset(parent.value, 15)), (FileOffset{kInc, 15}));
  EXPECT_EQ(map.resolve(pos_at_offset(nested.value, 2)), (FileOffset{kNested, 2}));
  EXPECT_EQ(map.resolve_pos_len(pos_at_offset(parent.value, 3), 7), (FileSpan{kInc, 3, 7}));
  EXPECT_EQ(map.resolve_span({SourcePos{11}, 4}), (FileSpan{kMain, 10, 4}));
}

TEST(SourceMap, MainFileSpan) {
  SourceMap map(kMain, 50);
  SourcePos inc = add(map, kInc, 20);
  // Positions 3 and 9 are offsets 2 and 8, hence length 6.
  EXPECT_EQ(map.main_file_span(SourceRange::from_start_len(SourcePos{3}, 6)),
            std::make_pair(SourcePos{3}, 6u));
  // Only the position is compared, as a difference of offsets in two files measures nothing.
  EXPECT_EQ(map.main_file_span(SourceRange{SourcePos{3}, pos_at_offset(inc.value, 2)}).first,
            SourcePos{});
  // A range wholly inside one include keeps its start as well; the check is for the same file, not
  // for the unit's own file.
  EXPECT_EQ(map.main_file_span(SourceRange::from_start_len(inc, 5)), std::make_pair(inc, 5u));
}

TEST(SourceMap, UnheldPositionStops) {
  SourceMap map(kMain, 50);
  add(map, kInc, 10);
  const char* text = "source position outside every text of the source map";
  // 0 - 1 wraps to 0xFFFFFFFF, which fails the inline test in resolve, and no region holds
  // position 0.
  EXPECT_PANIC(map.resolve(SourcePos{0}), text);
  // The region ends at 0x8000000B, so this is the first position past it.
  EXPECT_PANIC(map.resolve(SourcePos{0x8000000Cu}), text);
  EXPECT_PANIC(map.main_file_span(SourceRange{SourcePos{1}, SourcePos{0xFFFFFFFFu}}), text);
}

TEST(SourceMap, RefusesRegionsPastThePositionSpace) {
  SourceMap map(kMain, 50);
  // One region may use the whole space: lengths plus one per region up to 0x7FFFFFFF.
  utils::Result<SourcePos> whole = map.add_file(kInc, 0x7FFFFFFEu, SourcePos{1}, 1);
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(map.regions().back().end, SourcePos{0xFFFFFFFFu});
  EXPECT_EQ(map.resolve(SourcePos{0xFFFFFFFFu}), (FileOffset{kInc, 0x7FFFFFFEu}));
  // The next base is now 0x100000000, so even an empty text has no position left for its end.
  utils::Result<SourcePos> more = map.add_file(kNested, 0, SourcePos{1}, 1);
  ASSERT_FALSE(more.ok());
  EXPECT_NE(more.error().message.find("does not fit"), std::string::npos);
  EXPECT_EQ(map.regions().size(), 1u);  // unchanged

  struct Case {
    std::uint64_t first, second;
    bool second_fits;
  };
  const Case cases[] = {
      {0x7FFFFFFFu, 0, false},  // the first already passes alone
      {0x40000000u, 0x3FFFFFFDu, true},  // (0x40000000 + 1) + (0x3FFFFFFD + 1) = 0x7FFFFFFF
      {0x40000000u, 0x3FFFFFFEu, false},
      {10, 0x100000000ull, false},  // lengths of 4 GiB and more never wrap
  };
  for (const Case& c : cases) {
    SourceMap m(kMain, 1);
    bool first_fits = m.add_file(kInc, c.first, SourcePos{1}, 1).ok();
    EXPECT_EQ(first_fits, c.first <= 0x7FFFFFFEu);
    // After a refused first include there is no sum left to test.
    if (!first_fits) continue;
    EXPECT_EQ(m.add_file(kNested, c.second, SourcePos{1}, 1).ok(), c.second_fits) << c.first << "+" << c.second;
  }
}

}  // namespace
}  // namespace source
