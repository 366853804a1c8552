#include "sema/name_memo.h"

#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "types/tests/test_db.h"

namespace sema {
namespace {

TEST(NameMemo, AnswersAsTheInternerByteExactly) {
  // Names that share a slot (length, first and last bytes), differ in case
  // only or in one byte of a whole word, fill whole words, or are too long
  // to be kept; each twice, interleaved.
  const std::string_view names[] = {
      "A", "Integer", "AxB", "AyB", "integer", "INTEGER", "a", "Integer", "A",
      "TWordsW8", "TWordsX8", "TSixteen_bytes_0", "TSixteen_bytes_1", "TSixteen_byteZ_1",
      "TTwentyFour_bytes_long_", "TTwentyFour_bytes_long_x", "TTwentyFour_bytes_long_xy",
      "TTwentyFour_bytes_long_xy", "AyB", "AxB", "\xC3\x91", "\xC3\xB1", "Integer",
  };
  types::testing::TestDb db;
  NameMemo memo;
  std::set<std::string_view> distinct;
  for (int round = 0; round < 2; ++round) {
    for (std::string_view name : names) {
      types::SymName id = memo.intern(db, name);
      EXPECT_EQ(db.SymName_data(id).view(), name);
      EXPECT_EQ(id, db.intern_SymName(name)) << name;
      distinct.insert(name);
    }
  }
  EXPECT_EQ(db.SymName_keys.size(), distinct.size());
}

}  // namespace
}  // namespace sema
