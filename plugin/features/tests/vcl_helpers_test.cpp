#include "features/vcl_helpers.h"

#include <gtest/gtest.h>

#include <memory>

#include "host/clock.h"

namespace halvik {
namespace {

// "text|" marks the caret; the result is shown the same way.
std::u16string with_caret(const TEdit& e) {
  const std::u16string& t = e.Text();
  size_t caret = static_cast<size_t>(e.SelStart());
  return t.substr(0, caret) + u'|' + t.substr(caret);
}

TEdit& edit_from(TEdit& e, std::u16string marked) {
  size_t caret = marked.find(u'|');
  marked.erase(caret, 1);
  e.SetText(marked);
  e.SetSelStart(static_cast<int>(caret));
  return e;
}

TEST(DeletePreviousWord, Cases) {
  struct Case {
    std::u16string before, after;
  } cases[] = {
      {u"ab cd  |", u"ab |"},        // the word and the blanks after it
      {u"x a_b1|", u"x a_|"},        // '_' and digits are no letters
      {u"ab cd|", u"ab |"},
      {u"ab c|d", u"ab |d"},         // only up to the caret
      {u"|abc", u"|abc"},            // caret at the start
      {u"  12|", u"|"},              // no letter: everything before the caret
      {u"a|", u"|"},
      {u"x \u00e9t\u00e9|", u"x |"},  // non-ASCII letters are letters
      // Only Unicode letters are letters: digits and letter numbers of any
      // script are not, so the word before them goes with them.
      {u"ab 3|", u"|"},
      {u"ab \u0663|", u"|"},         // ARABIC-INDIC DIGIT THREE
      {u"ab \u0966|", u"|"},         // DEVANAGARI DIGIT ZERO
      {u"ab \u2160|", u"|"},         // ROMAN NUMERAL ONE
      {u"x \u0663ab|", u"x \u0663|"},
      {u"x \u03b1\u4e00\u02c6|", u"x |"},  // Ll, Lo and Lm are letters
  };
  for (const Case& c : cases) {
    TEdit e;
    DeletePreviousWord(edit_from(e, c.before));
    EXPECT_EQ(with_caret(e), c.after);
  }
}

TEST(IsLetter, TheUnicodeLetterCategoriesOnly) {
  const std::pair<char16_t, bool> cases[] = {
      {u'a', true},     {u'Z', true},     {u'_', false},    {u'5', false},    {u'\u00e9', true},
      {u'\u01c5', true}, {u'\u02c6', true}, {u'\u4e00', true}, {u'\u0663', false}, {u'\u0966', false},
      {u'\u2160', false}, {u'\u00b2', false}, {u'\u0300', false}, {char16_t{0xD800}, false}, {u'\uffff', false},
  };
  for (auto [c, letter] : cases) EXPECT_EQ(IsLetter(c), letter) << std::hex << static_cast<int>(c);
}

TEST(DeletePreviousWord, NothingWithASelectionOrEmptyText) {
  TEdit e;
  e.SetText(u"ab cd");
  e.SetSelStart(3);
  e.SetSelLength(2);
  DeletePreviousWord(e);
  EXPECT_EQ(e.Text(), u"ab cd");
  EXPECT_EQ(e.SelLength(), 2);
  TEdit empty;
  DeletePreviousWord(empty);
  EXPECT_EQ(empty.Text(), u"");
}

TEST(SetEditTextAndCaret, CaretAfterTheLastCharacter) {
  TEdit e;
  e.SetText(u"old text");
  e.SetSelStart(1);
  e.SetSelLength(3);
  SetEditTextAndCaret(e, u"new");
  EXPECT_EQ(e.Text(), u"new");
  EXPECT_EQ(e.SelStart(), 3);
  EXPECT_EQ(e.SelLength(), 0);
}

TEST(SetHotKey, ExtendedKeysGetTheMark) {
  struct Case {
    TShortCut key;
    uint8_t modifiers;
  } cases[] = {
      {TShortCut(ide::kCtrl | 0x24), hkCtrl | hkExt},          // Ctrl+Home
      {TShortCut(ide::kCtrl | 'A'), hkCtrl},                   // Ctrl+A
      {TShortCut(ide::kShift | ide::kAlt | 0x2E), hkShift | hkAlt | hkExt},  // Delete
      {0x6F, hkExt},                                           // numeric-pad divide
      {0x70, 0},                                               // F1
  };
  for (const Case& c : cases) {
    THotKey hk;
    SetHotKey(hk, c.key);
    EXPECT_EQ(hk.HotKey, c.key);
    EXPECT_EQ(hk.Modifiers, c.modifiers) << std::hex << c.key;
  }
  for (int vk = 0; vk < 256; ++vk) {
    bool expected = vk == 0x13 || (vk >= 0x21 && vk <= 0x28) || vk == 0x2A || vk == 0x2D || vk == 0x2E ||
                    vk == 0x6F || vk == 0x90;
    EXPECT_EQ(IsExtendedKey(static_cast<uint8_t>(vk)), expected) << vk;
  }
}

TEST(NavigationKeyHandler, HandledNavigationKeysDoNotReachTheControl) {
  TEdit e;
  std::vector<uint16_t> offered;
  {
    TNavigationKeyHandler h;
    h.SetControl(&e);
    h.OnNavigationKey = [&](void* sender, uint16_t key, bool& handled) {
      EXPECT_EQ(sender, &h);
      offered.push_back(key);
      handled = key == 13;
    };
    EXPECT_TRUE(e.KeyDown(13));   // Enter, handled
    EXPECT_FALSE(e.KeyDown('A'));  // a letter is never offered
    EXPECT_FALSE(e.KeyDown(40));  // Down, offered but not handled
  }
  EXPECT_FALSE(e.KeyDown(13));  // the handler is gone: the edit gets Enter
  EXPECT_EQ(offered, (std::vector<uint16_t>{13, 40}));
  EXPECT_EQ(e.ReceivedKeys(), (std::vector<uint16_t>{'A', 40, 13}));
}

TEST(NavigationKeyHandler, ControlFreedFirstDetaches) {
  TNavigationKeyHandler h;
  h.OnNavigationKey = [](void*, uint16_t, bool& handled) { handled = true; };
  {
    TEdit e;
    h.SetControl(&e);
    EXPECT_TRUE(e.KeyDown(27));
  }
  EXPECT_EQ(h.Control(), nullptr);
  TEdit other;
  h.SetControl(&other);
  h.SetControl(nullptr);
  EXPECT_FALSE(other.KeyDown(27));
}

struct DelayFixture : ::testing::Test {
  host::ManualClock clock;
  host::MainLoop loop{clock};
  void advance(int ms) {
    clock.advance(host::Millis(ms));
    loop.process_idle();
  }
};

TEST_F(DelayFixture, ThreeChangesGiveOneEventAfterTheLast) {
  TEdit e;
  int own_changes = 0;
  e.OnChange = [&](void*) { ++own_changes; };
  TEditChangeDelayHandler h(loop);
  h.SetEdit(&e);
  std::vector<std::pair<long, void*>> events;
  h.OnDelayedChange = [&](void* sender) { events.emplace_back(clock.now().count(), sender); };
  e.SetText(u"a");
  advance(100);
  e.SetText(u"ab");
  advance(100);
  e.SetText(u"abc");  // at 200 ms
  advance(299);
  EXPECT_TRUE(events.empty());
  advance(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (std::pair<long, void*>{500, &e}));
  advance(1000);
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ(own_changes, 0);  // the edit's own handler waits while attached
  h.SetEdit(nullptr);
  e.SetText(u"x");
  EXPECT_EQ(own_changes, 1);
}

TEST_F(DelayFixture, ZeroIntervalRaisesAtOnceAndFreedEditStopsTheTimer) {
  TEditChangeDelayHandler h(loop);
  int events = 0;
  h.OnDelayedChange = [&](void*) { ++events; };
  {
    TEdit e;
    h.Interval = host::Millis(0);
    h.SetEdit(&e);
    e.SetText(u"a");
    EXPECT_EQ(events, 1);
    h.Interval = host::Millis(300);
    e.SetText(u"ab");
    EXPECT_TRUE(h.Pending());
  }
  EXPECT_EQ(h.Edit(), nullptr);
  EXPECT_FALSE(h.Pending());
  advance(1000);
  EXPECT_EQ(events, 1);
}

}  // namespace
}  // namespace halvik
