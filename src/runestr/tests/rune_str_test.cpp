/*
 * Checks the compact string, its name comparisons and the formatter through effects that can be
 * observed: allocation counts, data pointers and share counts. Global operator new is replaced for
 * the whole program by one that bumps a counter, and allocations_during reads that counter before
 * and after running a callable. Inputs that allocate must therefore be built outside the callable,
 * or they count too. The namespace is closed and reopened around the fmt specialisation, which
 * cannot be declared inside runestr.
 */
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "runestr/format.h"
#include "runestr/rune_str.h"
#include "utils/panic_testing.h"

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Counts every global allocation so the tests can see which operations allocate.
namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like a failed allocation, so an empty request asks
  // for one byte.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace runestr {
namespace {

// The result is a difference of running totals: frees do not lower it, and allocations by other
// threads in the meantime are included.
long allocations_during(auto&& fn) {
  long before = g_allocations.load();
  fn();
  return g_allocations.load() - before;
}

TEST(RuneStr, IsTwentyFourBytes) { EXPECT_EQ(sizeof(RuneStr), 24u); }

TEST(RuneStr, StorageByLength) {
  struct Case {
    std::size_t length;
    bool inline_text;
    long allocations;
  };
  // 23 and 24 bracket the inline limit: 23 bytes fit beside the length byte, one more needs a heap
  // block.
  const Case cases[] = {{0, true, 0}, {1, true, 0}, {22, true, 0}, {23, true, 0},
                        {24, false, 1}, {100, false, 1}, {5000, false, 1}};
  for (const Case& c : cases) {
    // Built outside the measured lambda, because a long std::string allocates too.
    std::string text(c.length, 'x');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    long n = allocations_during([&] {
      RuneStr s(text);
      EXPECT_EQ(s.view(), text);
      EXPECT_EQ(s.size(), c.length);
      EXPECT_EQ(s.is_inline(), c.inline_text) << c.length;
      EXPECT_EQ(s.is_shared(), !c.inline_text) << c.length;
      // A copy and a move never allocate: inline bytes are copied, heap text shared.
      RuneStr copy = s;
      RuneStr moved = std::move(copy);
      EXPECT_EQ(moved.view(), text);
    });
    EXPECT_EQ(n, c.allocations) << "length " << c.length;
  }
}

TEST(RuneStr, StaticTextIsNotCopied) {
  // from_static keeps this pointer, so the array needs static storage to outlive both values.
  static constexpr char kText[] = "a static text that is much longer than twenty-three bytes";
  long n = allocations_during([&] {
    RuneStr s = RuneStr::from_static(kText);
    RuneStr copy = s;
    EXPECT_EQ(s.data(), kText);
    EXPECT_EQ(copy.data(), kText);
    EXPECT_TRUE(copy.is_static());
    EXPECT_EQ(copy.share_count(), 0u);
  });
  EXPECT_EQ(n, 0);
}

TEST(RuneStr, LongTextIsSharedByReferenceCount) {
  RuneStr a(std::string(40, 'q'));
  EXPECT_EQ(a.share_count(), 1u);
  {
    RuneStr b = a;
    RuneStr c;
    c = b;
    EXPECT_EQ(b.data(), a.data());
    EXPECT_EQ(c.data(), a.data());
    // a, b and c hold one reference each: b by copy construction, c by assignment over empty
    // inline text.
    EXPECT_EQ(a.share_count(), 3u);
    // Inline text replaces c's reference, so 3 drops to 2; b's goes at the closing brace, leaving
    // 1.
    c = RuneStr("short");
    EXPECT_EQ(a.share_count(), 2u);
    EXPECT_EQ(c, "short");
  }
  EXPECT_EQ(a.share_count(), 1u);
  const RuneStr& same = a;
  a = same;  // self-assignment keeps the text alive
  EXPECT_EQ(a.view(), std::string(40, 'q'));
  RuneStr moved = std::move(a);
  // The move takes over the reference without adding one and leaves its source as empty inline
  // text, so a may still be read.
  EXPECT_EQ(moved.share_count(), 1u);
  EXPECT_TRUE(a.empty());
}

TEST(RuneStr, ConcurrentCopiesKeepTheCountRight) {
  RuneStr shared(std::string(64, 'z'));
  std::vector<std::thread> threads;
  // Each copy pairs one added reference with one release, so after 40,000 copies and the joins
  // only the reference held by shared remains.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        RuneStr copy = shared;
        ASSERT_EQ(copy.size(), 64u);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(shared.share_count(), 1u);
}

TEST(RuneStr, ExactComparison) {
  EXPECT_EQ(RuneStr("Foo"), RuneStr("Foo"));
  EXPECT_NE(RuneStr("Foo"), RuneStr("foo"));
  // One side is a heap block, the other static text: equality looks at the bytes, not at how they
  // are stored.
  EXPECT_EQ(RuneStr(std::string(30, 'a')), RuneStr::from_static(std::string_view("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa")));
  EXPECT_LT(RuneStr("abc"), RuneStr("abd"));
  EXPECT_NE(std::hash<RuneStr>{}(RuneStr("Foo")), std::hash<RuneStr>{}(RuneStr("foo")));
  // Against every text type, from either side.
  RuneStr unit("Unit1");
  std::string owned = "Unit1";
  std::string_view view = "Unit2";
  // RuneStr declares its operators with itself on the left; C++20 supplies the swapped forms by
  // reversing them.
  EXPECT_TRUE(unit == owned && owned == unit && unit == "Unit1" && "Unit1" == unit);
  EXPECT_TRUE(unit != view && view != unit && unit < view && view > unit);
  EXPECT_FALSE(unit < owned);
}

TEST(RuneStr, NamesIgnoreAsciiCaseOnly) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {"SysUtils", "sysutils", true},
      {"SYSTEM.CLASSES", "System.Classes", true},
      {"", "", true},
      {"a_1", "A_1", true},
      {"Foo", "Fo", false},
      {"[", "{", false},        // differ by 0x20 but are not letters
      {"@", "`", false},
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", false},  // É vs é: non-ASCII is exact
      {"Foo", "Bar", false},
  };
  for (const Case& c : cases) {
    RuneStr a(c.a), b(c.b);
    EXPECT_EQ(NameEq{}(a, b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(compare_ignore_ascii_case(a, b) == 0, c.equal) << c.a << " / " << c.b;
    // Unequal names may still share a hash, so only equal pairs are checked.
    if (c.equal) {
      EXPECT_EQ(NameHash{}(a), NameHash{}(b)) << c.a;
    }
  }
  // By raw bytes 'B' (0x42) would sort before 'a' (0x61); folding puts "apple" first.
  EXPECT_LT(compare_ignore_ascii_case("apple", "Banana"), 0);
  EXPECT_GT(compare_ignore_ascii_case("ab", "A"), 0);
}

// Every byte pair at positions inside and across eight-byte words against a
// byte-at-a-time reference.
TEST(RuneStr, CaseFoldingMatchesByteReference) {
  // The lengths give a partial word, whole words, and words with a remainder: 9 is 8 + 1, 23 is 2
  // * 8 + 7.
  for (std::size_t length : {1u, 8u, 9u, 16u, 23u}) {
    for (std::size_t pos : {std::size_t{0}, length / 2, length - 1}) {
      std::string a(length, 'k'), b(length, 'k');
      for (int x = 0; x < 256; ++x) {
        for (int y = 0; y < 256; ++y) {
          a[pos] = static_cast<char>(x);
          b[pos] = static_cast<char>(y);
          // The strings can differ only at pos, so this one folded pair decides the result for the
          // whole text.
          bool expected = fold_ascii(a[pos]) == fold_ascii(b[pos]);
          ASSERT_EQ(eq_ignore_ascii_case(a, b), expected) << length << " " << pos << " " << x << " " << y;
          if (expected) {
            ASSERT_EQ(hash_ignore_ascii_case(a), hash_ignore_ascii_case(b)) << x << " " << y;
          }
        }
      }
    }
  }
  // Trailing bytes beyond the text never take part.
  std::string text = "SysUtilsX";
  EXPECT_TRUE(eq_ignore_ascii_case(std::string_view(text).substr(0, 8), "sysutils"));
  EXPECT_EQ(hash_ignore_ascii_case(std::string_view(text).substr(0, 3)), hash_ignore_ascii_case("SYS"));
  EXPECT_NE(hash_ignore_ascii_case("abc"), hash_ignore_ascii_case("abd"));
  EXPECT_NE(hash_bytes("abc"), hash_bytes("Abc"));
}

TEST(RuneStr, NameKeyedMap) {
  std::unordered_map<RuneStr, int, NameHash, NameEq> map;
  map.emplace("System.SysUtils", 1);
  map.emplace("SYSTEM.SYSUTILS", 2);  // same key: not inserted
  map.emplace("Vcl.Forms", 3);
  EXPECT_EQ(map.size(), 2u);
  // The rejected emplace left both the first value and the first spelling in place.
  EXPECT_EQ(map.find(RuneStr("system.sysutils"))->second, 1);
  EXPECT_EQ(map.find(RuneStr("system.sysutils"))->first, "System.SysUtils");
  EXPECT_EQ(map.count(RuneStr("Vcl.Form")), 0u);
}

TEST(RuneStrFormat, BuilderStaysInlineWhileShort) {
  // Zero covers the builder as well as the result: the five bytes of "ab:12" fit inline in both.
  long n = allocations_during([] {
    RuneStr s = format("{}:{}", "ab", 12);
    EXPECT_EQ(s, "ab:12");
    EXPECT_TRUE(s.is_inline());
  });
  EXPECT_EQ(n, 0);
  // 20 + 1 + 20 is 41 bytes, past the limit of 23, so the builder spills and the result gets a
  // shared block.
  RuneStr long_text = format("{}-{}", std::string(20, 'a'), std::string(20, 'b'));
  EXPECT_EQ(long_text.view(), std::string(20, 'a') + "-" + std::string(20, 'b'));
  EXPECT_TRUE(long_text.is_shared());
}

TEST(RuneStrFormat, FormatIntoEachValueType) {
  std::string owned = "owned text";
  std::string_view slice = std::string_view("a slice of text").substr(2, 5);
  // Must exceed 23 bytes: inline copies carry their own bytes, so the pointer comparison below
  // would fail.
  RuneStr compact(std::string(30, 'c'));
  EXPECT_EQ(format_into(owned), "owned text");
  EXPECT_EQ(format_into(slice), "slice");
  RuneStr again = format_into(compact);
  EXPECT_EQ(again, compact);
  EXPECT_EQ(again.data(), compact.data());  // a compact text is shared, not re-rendered
  EXPECT_EQ(format_into(42), "42");
}

struct Faulty {};

}  // namespace
}  // namespace runestr

// Parsing is inherited from the string_view formatter, so "{}" is accepted and only the rendering
// throws.
template <>
struct fmt::formatter<runestr::Faulty> : fmt::formatter<std::string_view> {
  auto format(const runestr::Faulty&, format_context&) const -> format_context::iterator {
    throw fmt::format_error("display failed");
  }
};

namespace runestr {
namespace {
TEST(RuneStrFormat, DisplayErrorStopsTheProgram) {
  // format() catches the format_error and calls format_failed(), which panics with this message.
  EXPECT_PANIC(format_into(Faulty{}), "a formatting trait implementation returned an error");
}
}  // namespace
}  // namespace runestr
