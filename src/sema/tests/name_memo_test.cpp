#include "sema/name_memo.h"

#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "types/tests/test_db.h"

namespace sema {
namespace {

TEST(NameMemo, AnswersAsTheInterners) {
  // Names that share a slot (length, first and last bytes), differ in case
  // only or in one byte of a whole word, fill whole words, or are too long
  // to be kept; each twice, interleaved, asked for as spelling, name or both.
  const std::string_view names[] = {
      "A", "Integer", "AxB", "AyB", "integer", "INTEGER", "a", "Integer", "A",
      "TWordsW8", "TWordsX8", "TSixteen_bytes_0", "TSixteen_bytes_1", "TSixteen_byteZ_1",
      "TTwentyFour_bytes_long_", "TTwentyFour_bytes_long_x", "TTwentyFour_bytes_long_xy",
      "TTwentyFour_bytes_long_xy", "AyB", "AxB", "\xC3\x91", "\xC3\xB1", "Integer",
  };
  types::testing::TestDb db;
  NameMemo memo;
  std::set<std::string_view> distinct;
  std::set<std::string, std::less<>> folded;
  for (int round = 0; round < 2; ++round) {
    int i = 0;
    for (std::string_view name : names) {
      const int ask = (i++ + round) % 3;  // 0: spelling, 1: name, 2: both
      if (ask != 1) {
        types::SymSpelling id = memo.spelling(db, name);
        EXPECT_EQ(db.SymSpelling_data(id).view(), name);
        EXPECT_EQ(id, db.intern_SymSpelling(name)) << name;
      }
      if (ask != 0) {
        types::SymName id = memo.name(db, name);
        EXPECT_TRUE(utils::ascii::eq_ignore_case(db.SymName_data(id).view(), name)) << name;
        EXPECT_EQ(id, db.intern_SymName(name)) << name;
      }
      distinct.insert(name);
      std::string lower(name);
      for (char& c : lower) c = utils::ascii::lower(c);
      folded.insert(lower);
    }
  }
  EXPECT_EQ(db.SymSpelling_keys.size(), distinct.size());
  EXPECT_EQ(db.SymName_keys.size(), folded.size());
}

}  // namespace
}  // namespace sema
