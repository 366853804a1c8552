#include "types/sym_table.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace types {
namespace {

Sym S(uint32_t v) { return Sym::from_value(v); }

std::vector<std::string> order(const SymTable& t) {
  std::vector<std::string> out;
  for (const auto& e : t.iter()) out.push_back(e.key.name.str() + "/" + std::to_string(e.key.arity));
  return out;
}

struct KeyCase {
  NameKey a, b;
  bool equal;
};

TEST(NameKey, EqualityFoldsCaseAndKeepsArity) {
  const KeyCase cases[] = {
      {{"TList", 0}, {"tlist", 1}, false},
      {{"TList", 0}, {"TLIST", 0}, true},
      {{"TList", 1}, {"tList", 1}, true},
      {{"TList", 0}, {"TLists", 0}, false},
      {{"Ä", 0}, {"ä", 0}, false},  // only ASCII letters fold
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << ::fmt::format("{} vs {}", c.a, c.b);
    if (c.equal) { EXPECT_EQ(name_key_hash(c.a.name, c.a.arity), name_key_hash(c.b.name, c.b.arity)); }
  }
}

// Names of every length up to 24 bytes: a case change anywhere is the same key,
// a different byte anywhere (first, middle, last) is another. Bytes next to the
// letter ranges ('@' '[' '`' '{') and non-ASCII bytes never fold.
TEST(NameKey, FoldingAtEveryLengthAndPosition) {
  for (std::size_t len = 1; len <= 24; ++len) {
    std::string base;
    for (std::size_t i = 0; i < len; ++i) base.push_back(char('a' + i % 26));
    for (std::size_t pos = 0; pos < len; ++pos) {
      std::string upper = base, other = base;
      upper[pos] = char(upper[pos] - 32);
      other[pos] = base[pos] == 'z' ? 'y' : char(base[pos] + 1);
      SymTable t;
      t.insert({runestr::RuneStr(base), 0}, S(1));
      EXPECT_EQ(t.get(upper, 0), S(1)) << upper;
      EXPECT_EQ(t.get(other, 0), Sym{}) << other;
      EXPECT_EQ(name_key_hash(base, 0), name_key_hash(upper, 0));
    }
  }
  const std::pair<const char*, const char*> distinct[] = {
      {"Create@", "create`"}, {"A[", "a{"}, {"x@", "X`"}, {"\xc3\x84x", "\xc3\xa4x"}, {"abcdefgh@", "ABCDEFGH`"}};
  for (const auto& [a, b] : distinct) {
    SymTable t;
    t.insert({a, 0}, S(1));
    EXPECT_EQ(t.get(b, 0), Sym{}) << a << " vs " << b;
  }
}

TEST(NameKey, DebugForm) {
  EXPECT_EQ(::fmt::format("{}", NameKey{"TList", 1}), "NameKey { name: \"TList\", arity: 1 }");
  EXPECT_EQ(::fmt::format("{}", S(7)), "Sym(7)");
}

// Every behaviour is checked on a small (scanned) and a large (hashed) table.
class SymTableSizes : public ::testing::TestWithParam<int> {
 protected:
  // Fills "pad0".. so that the table has GetParam() entries before the ones under test.
  void pad(SymTable& t) {
    for (int i = 0; i < GetParam(); ++i)
      t.insert({runestr::RuneStr("pad" + std::to_string(i)), 0}, S(1000 + i));
  }
};

TEST_P(SymTableSizes, DistinguishesArityAndFoldsCase) {
  SymTable t;
  pad(t);
  EXPECT_EQ(t.insert({"TList", 0}, S(1)), Sym{});
  EXPECT_EQ(t.insert({"tlist", 1}, S(2)), Sym{});
  EXPECT_EQ(t.insert({"TLIST", 0}, S(3)), S(1));  // same key as TList/0
  EXPECT_EQ(t.size(), GetParam() + 2u);
  EXPECT_EQ(t.get("tList", 0), S(3));
  EXPECT_EQ(t.get("TLIST", 1), S(2));
  EXPECT_EQ(t.get("TList", 2), Sym{});
  EXPECT_EQ(t.find("Nope", 0), nullptr);
  // The stored spelling is the first one inserted.
  EXPECT_EQ(t.iter()[GetParam()].key.name, "TList");
  for (int i = 0; i < GetParam(); ++i)
    EXPECT_EQ(t.get("PAD" + std::to_string(i), 0), S(1000 + i));
}

TEST_P(SymTableSizes, InsertKeepsPlaceInsertAsLastMoves) {
  SymTable t;
  pad(t);
  t.insert({"A", 0}, S(1));
  t.insert({"B", 0}, S(2));
  t.insert({"C", 0}, S(3));
  EXPECT_EQ(t.insert({"a", 0}, S(4)), S(1));
  auto o = order(t);
  std::vector<std::string> tail(o.end() - 3, o.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"A/0", "B/0", "C/0"}));
  EXPECT_EQ(t.insert_as_last({"b", 0}, S(5)), S(2));
  o = order(t);
  tail.assign(o.end() - 3, o.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"A/0", "C/0", "B/0"}));
  EXPECT_EQ(t.insert_as_last({"D", 0}, S(6)), Sym{});
  EXPECT_EQ(order(t).back(), "D/0");
  // Lookups still work after the move (the hash index is rebuilt).
  EXPECT_EQ(t.get("A", 0), S(4));
  EXPECT_EQ(t.get("B", 0), S(5));
  EXPECT_EQ(t.get("C", 0), S(3));
  EXPECT_EQ(t.get("D", 0), S(6));
  EXPECT_EQ(t.size(), GetParam() + 4u);
}

// insert_new enters a new key as insert does and leaves an existing one as it is.
TEST_P(SymTableSizes, InsertNewEntersOnlyNewKeys) {
  SymTable t, same;
  pad(t);
  pad(same);
  const std::size_t base = GetParam();
  EXPECT_EQ(t.insert_new("TList", 0, S(1)), SymTable::kAbsent);
  EXPECT_EQ(t.insert_new("TList", 1, S(2)), SymTable::kAbsent);
  EXPECT_EQ(t.insert_new("tlist", 0, S(3)), base);
  EXPECT_EQ(t.insert_new("TLIST", 1, S(4)), base + 1);
  same.insert({"TList", 0}, S(1));
  same.insert({"TList", 1}, S(2));
  EXPECT_EQ(t, same);
  EXPECT_EQ(order(t), order(same));
  EXPECT_EQ(t.get("TLIST", 0), S(1));
  EXPECT_EQ(t.get("tList", 1), S(2));
  for (int i = 0; i < GetParam(); ++i) EXPECT_EQ(t.insert_new("PAD" + std::to_string(i), 0, S(1)), std::size_t(i));
}

TEST_P(SymTableSizes, EntrySlot) {
  SymTable t;
  pad(t);
  auto vacant = t.entry({"X", 0});
  EXPECT_FALSE(vacant.occupied());
  EXPECT_EQ(vacant.get(), Sym{});
  vacant.set(S(1));
  auto occupied = t.entry({"x", 0});
  ASSERT_TRUE(occupied.occupied());
  EXPECT_EQ(occupied.get(), S(1));
  occupied.set(S(2));
  EXPECT_EQ(t.get("X", 0), S(2));
  EXPECT_EQ(t.size(), GetParam() + 1u);
}

TEST_P(SymTableSizes, AttributeLookup) {
  SymTable t;
  pad(t);
  t.insert({"FOOATTRIBUTE", 0}, S(1));
  t.insert({"BarAttribute", 1}, S(2));
  t.insert({"Baz", 0}, S(3));
  EXPECT_EQ(t.get_attribute("Foo"), S(1));
  EXPECT_EQ(t.get_attribute("foo"), S(1));
  EXPECT_EQ(t.get_attribute("Bar"), Sym{});  // arity 1 does not count
  EXPECT_EQ(t.get_attribute("Baz"), Sym{});
  EXPECT_EQ(t.get_attribute("FooAttribute"), Sym{});
}

// Walks over many tables hash a name once and carry the hash: a lookup with
// it finds exactly what the plain lookup finds, before and after the order
// changes (the index is rebuilt), for hits, misses and attributes.
TEST_P(SymTableSizes, CarriedHashFindsWhatPlainLookupFinds) {
  SymTable t;
  pad(t);
  t.insert({"TList", 0}, S(1));
  t.insert({"TList", 1}, S(2));
  t.insert({"MyAttribute", 0}, S(3));
  struct Probe {
    const char* name;
    uint8_t arity;
  };
  const Probe probes[] = {{"TList", 0}, {"tlist", 1}, {"TLIST", 2}, {"TLis", 0}, {"TListX", 0},
                          {"myattribute", 0}, {"pad0", 0}, {"PAD39", 0}, {"pad999", 1}, {"", 0}};
  auto check = [&](const char* when) {
    for (const Probe& p : probes) {
      EXPECT_EQ(t.get(p.name, p.arity, name_key_hash(p.name, p.arity)), t.get(p.name, p.arity))
          << when << " " << p.name << "/" << int(p.arity);
      EXPECT_EQ(t.get_attribute(p.name, SymTable::attribute_hash(p.name)), t.get_attribute(p.name))
          << when << " " << p.name;
    }
    EXPECT_EQ(t.get("tList", 1, name_key_hash("tList", 1)), S(2));
    EXPECT_EQ(t.get_attribute("MY", SymTable::attribute_hash("MY")), S(3));
  };
  check("inserted");
  t.insert_as_last({"tlist", 0}, S(4));
  check("moved");
  EXPECT_EQ(t.get("TList", 0, name_key_hash("TList", 0)), S(4));
}

INSTANTIATE_TEST_SUITE_P(SmallAndLarge, SymTableSizes, ::testing::Values(0, 1, 7, 40, 1000));

TEST(SymTable, SingleEntryTable) {
  SymTable t;
  t.insert({"Only", 2}, S(9));
  EXPECT_EQ(t.get("ONLY", 2), S(9));
  EXPECT_EQ(t.get("ONLY", 0), Sym{});
  EXPECT_EQ(t.get("Other", 2), Sym{});
}

TEST(SymTable, EqualityIgnoresOrderAndNameCase) {
  SymTable a, b, c;
  a.insert({"X", 0}, S(1));
  a.insert({"Y", 1}, S(2));
  b.insert({"y", 1}, S(2));
  b.insert({"x", 0}, S(1));
  c.insert({"X", 0}, S(1));
  c.insert({"Y", 1}, S(3));
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(SymTable{}, SymTable{});
  EXPECT_NE(a, SymTable{});
}

TEST(TextMap, InsertReturnsPrevious) {
  TextMap<int> m;
  EXPECT_EQ(text_map_insert(m, "SysUtils", 1), std::nullopt);
  EXPECT_EQ(text_map_insert(m, "SYSUTILS", 2), std::optional<int>(1));
  EXPECT_EQ(m.size(), 1u);
  EXPECT_EQ(m.find(std::string_view("sysutils"))->second, 2);
}

}  // namespace
}  // namespace types
