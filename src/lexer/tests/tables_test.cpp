// The word tables against the lists they come from, written out here
// independently of the .def files.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "lexer/compiler_directive.h"
#include "lexer/keyword_table.h"
#include "lexer/lexer.h"
#include "lexer/token_kind.h"

namespace lexer {
namespace {

// Splits on whitespace, so each literal piece of the lists below must end in a space where another
// follows. Without it "DisabledText " and "SkippedToken" would fuse into one word, and the size
// checks would fail.
std::vector<std::string> words(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Plain ASCII arithmetic instead of std::tolower, so the locale plays no part and bytes from 0x80
// pass through unchanged, which the near-miss test relies on.
std::string lower(std::string s) {
  for (char& c : s) c = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
  return s;
}
std::string upper(std::string s) {
  for (char& c : s) c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
  return s;
}
// Flips the case of every other letter: "Begin" -> "bEgIn".
std::string mixed(std::string s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // Odd indices go up and even ones down, so a one-letter word comes out in lower case.
    bool up = i % 2 == 1;
    if (c >= 'a' && c <= 'z' && up) s[i] = char(c - 32);
    if (c >= 'A' && c <= 'Z' && !up) s[i] = char(c + 32);
  }
  return s;
}

// Position is meaning in these lists: a word's index is the enum value it is checked against. This
// part covers 0 (Whitespace) to 32 (StringLiteral), the reserved words follow at 33 to 96, and the
// tail at 97 to 104.
const std::string_view kTokenKinds =
    "Whitespace EndOfLine LineComment DocComment BlockComment CompilerDirective DisabledText "
    "SkippedToken Comma Colon Semicolon OpenParen CloseParen OpenBracket CloseBracket Dot DotDot "
    "At Caret Assign Plus Minus Multiply Divide Equal NotEqual GreaterThan GreaterThanOrEqual "
    "LessThan LessThanOrEqual IntegerLiteral FloatLiteral StringLiteral";
const std::string_view kReservedWords =
    "And Array As Asm Begin Case Class Const Constructor Destructor DispInterface Div Do DownTo "
    "Else End Except Exports File Finalization Finally For Function Goto If Implementation In "
    "Inherited Initialization Inline Interface Is Label Library Mod Nil Not Object Of Or Packed "
    "Procedure Program Property Raise Record Repeat ResourceString Set Shl Shr String Then "
    "ThreadVar To Try Type Unit Until Uses Var While With Xor";
const std::string_view kTokenTail =
    "Ident EscapedIdent Directive LabelId Illegal Kibitz EndOfDirective EndOfFile";
// Numbered from 0 on its own, as DirectiveKind: Absolute is 0, Forward 19, WriteOnly 61.
const std::string_view kDirectiveWords =
    "Absolute Abstract Align Assembler At Automated Cdecl Contains Default Delayed Dependency "
    "Deprecated DispId Dynamic Experimental Export External Far Final Forward Helper Implements "
    "Index Local Message Name Near NoDefault NonNull NoReturn On Operator Out Overload Override "
    "Package Pascal Platform Private Protected Public Published Read ReadOnly Reference Register "
    "Reintroduce Requires Resident Safecall Sealed Static Stdcall Stored Strict Unmanaged Unsafe "
    "VarArgs Virtual Winapi Write WriteOnly";

TEST(TokenVocabulary, KindsAreNumberedInOrder) {
  std::vector<std::string> all = words(kTokenKinds);
  for (auto& w : words(kReservedWords)) all.push_back(w);
  for (auto& w : words(kTokenTail)) all.push_back(w);
  // 33 kinds, 64 reserved words and 8 tail kinds. It is an ASSERT because a word lost or added
  // here would shift each later index and bury the cause under mismatches.
  ASSERT_EQ(all.size(), 105u);
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(token_kind_name(static_cast<TokenKind>(i)), all[i]) << i;
    // Runs through both edges of the range: StringLiteral (32) and Ident (97) must be outside, And
    // (33) and Xor (96) inside. Kinds below 33 depend on the byte subtraction wrapping, as 0 - 33
    // gives 223, which is not below 64.
    EXPECT_EQ(is_reserved_word(static_cast<TokenKind>(i)), i >= 33 && i <= 96) << all[i];
  }
  std::vector<std::string> dirs = words(kDirectiveWords);
  ASSERT_EQ(dirs.size(), 62u);
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    EXPECT_EQ(directive_kind_name(static_cast<DirectiveKind>(i)), dirs[i]) << i;
  }
}

TEST(KeywordTable, MatchesTheWordListsEntryForEntry) {
  std::vector<std::string> reserved = words(kReservedWords);
  std::vector<std::string> dirs = words(kDirectiveWords);
  // 64 reserved words, then 62 directive words. The loops below index the table without a bounds
  // check of their own, so a wrong size has to stop the test here.
  ASSERT_EQ(keyword_table.size(), 126u);
  for (std::size_t i = 0; i < reserved.size(); ++i) {
    const KeywordEntry& e = keyword_table[i];
    EXPECT_EQ(e.text, reserved[i]);
    EXPECT_EQ(static_cast<int>(e.kind), 33 + int(i));
    // Reserved words carry directive 0, which is the value of Absolute and not None (62). The
    // directive field therefore means something only when the kind is Directive.
    EXPECT_EQ(static_cast<int>(e.directive), 0);
  }
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    const KeywordEntry& e = keyword_table[64 + i];
    EXPECT_EQ(e.text, dirs[i]);
    EXPECT_EQ(e.kind, TokenKind::Directive);
    EXPECT_EQ(static_cast<int>(e.directive), int(i));
  }
}

TEST(KeywordTable, LookupInAnyCase) {
  std::vector<std::string> reserved = words(kReservedWords);
  std::vector<std::string> dirs = words(kDirectiveWords);
  for (std::size_t i = 0; i < reserved.size(); ++i) {
    // Absolute is the zero filler that reserved entries hold, so a match on "begin" is expected to
    // be {Begin, Absolute}.
    KeywordMatch want{static_cast<TokenKind>(33 + i), DirectiveKind::Absolute};
    for (const std::string& w : {reserved[i], lower(reserved[i]), upper(reserved[i]), mixed(reserved[i])}) {
      EXPECT_EQ(lookup_keyword(w), want) << w;
    }
  }
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    KeywordMatch want{TokenKind::Directive, static_cast<DirectiveKind>(i)};
    for (const std::string& w : {dirs[i], lower(dirs[i]), upper(dirs[i]), mixed(dirs[i])}) {
      EXPECT_EQ(lookup_keyword(w), want) << w;
    }
  }
}

TEST(KeywordTable, OtherWordsAreAbsent) {
  // Shortened and lengthened keywords, non-ASCII letters, blanks, and the characters next to the
  // letter range: '@' comes just before 'A' and '[' just after 'Z', where a careless case fold
  // would go wrong. The explicit lengths keep the NUL bytes, since a view made from the bare
  // literal would end at the first one. "in" plus a NUL equals "in" in a zero-padded key unless
  // lengths are compared too.
  const std::string_view kNotKeywords[] = {
      "", "x", "begi", "begins", "_begin", "begin_", "beg\xC3\xADn", "b\xC3\xA9gin", "Integer",
      "Result", "Self", "Exit", "Break", "Continue", std::string_view("in\0", 3),
      std::string_view("be\0in", 5), "begin ", " begin", "b@gin", "BEG[N", "resourcestrings",
      "ResourceStringX", "implementation1", "abstract_", "Native_Cpp_Interfaces"};
  for (std::string_view w : kNotKeywords) EXPECT_EQ(lookup_keyword(w), std::nullopt) << w;
}

// The keyword that `w` spells, found by walking the lists above.
std::optional<KeywordMatch> listed_keyword(std::string_view w) {
  // A plain linear search that shares no code with the lookup under test, so the two can disagree.
  // It splits both lists again on each call, which is slow but keeps it free of state.
  std::vector<std::string> reserved = words(kReservedWords);
  std::vector<std::string> dirs = words(kDirectiveWords);
  for (std::size_t i = 0; i < reserved.size(); ++i) {
    if (lower(reserved[i]) == lower(std::string(w))) return KeywordMatch{static_cast<TokenKind>(33 + i), DirectiveKind::Absolute};
  }
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    if (lower(dirs[i]) == lower(std::string(w))) return KeywordMatch{TokenKind::Directive, static_cast<DirectiveKind>(i)};
  }
  return std::nullopt;
}

// Every keyword in four spellings, and words one edit away from each: a
// changed letter (same length, often the same first and last letters), a
// letter turned into a digit, "_" or the byte with bit 7 added, a letter
// less or more. Looked up and lexed, at the end of a text and with text
// behind the word.
TEST(KeywordTable, KeywordsAndNearMissesInMixedCase) {
  std::vector<std::string> all = words(kReservedWords);
  for (auto& w : words(kDirectiveWords)) all.push_back(w);
  std::vector<std::string> cases;
  for (const std::string& w : all) {
    for (const std::string& v : {w, lower(w), upper(w), mixed(w)}) {
      cases.push_back(v);
      // The shortest listed words have two letters, so this never yields an empty word, for which
      // the token expected below would be wrong.
      cases.push_back(v.substr(0, v.size() - 1));
      cases.push_back(v + "x");
      cases.push_back(v + "0");
      for (std::size_t i = 0; i < v.size(); ++i) {
        std::string changed = v;
        char c = v[i];
        // Wraps z to a and Z to A so that the changed byte is still a letter of the same case; a
        // plain increment would give '{' or '['.
        changed[i] = c == 'z' ? 'a' : c == 'Z' ? 'A' : char(c + 1);
        cases.push_back(changed);
        // The first position gets only the letter change. A leading '7' would start a number, and
        // the Ident expected below would not hold.
        if (i == 0) continue;
        changed[i] = '_';
        cases.push_back(changed);
        changed[i] = '7';
        cases.push_back(changed);
        // Taken from the original letter: 'e' (0x65) becomes 0xE5. A comparison that dropped bit 7
        // would take the word for the keyword.
        changed[i] = char(c | 0x80);
        cases.push_back(changed);
      }
    }
  }
  int keywords = 0;
  for (const std::string& w : cases) {
    std::optional<KeywordMatch> want = listed_keyword(w);
    keywords += want.has_value();
    EXPECT_EQ(lookup_keyword(w), want) << w;
    Token want_token{TokenKind::Ident, 0};
    // Only directive words use the payload: "forward" must lex as {Directive, 19}, while "begin"
    // gives {Begin, 0} and a near miss {Ident, 0}.
    if (want) want_token = {want->kind, want->kind == TokenKind::Directive ? static_cast<std::uint8_t>(want->directive) : std::uint8_t(0)};
    for (const std::string& text : {w, w + ";                    "}) {
      Lexer lex(text);
      EXPECT_EQ(next_raw_token(lex, LexMode::Normal), want_token) << text;
      // The cursor must stop right behind the word, so the whole of it was consumed, including a
      // '_', digit or high byte inside, and the semicolon was not.
      EXPECT_EQ(lex.position().cursor, w.size()) << text;
    }
  }
  // 504 unedited spellings are the floor. It also shows that listed_keyword finds words at all; if
  // it returned nothing, the keyword half of the loop would go unchecked.
  EXPECT_GE(keywords, 126 * 4);  // a few edits spell another keyword (Asm less a letter is As)
}

TEST(TokenVocabulary, PayloadHelpers) {
  // Payload 5 would be Automated on a Directive token; on any other kind the payload must be
  // ignored.
  EXPECT_EQ(token_directive_kind(TokenKind::Ident, 5), DirectiveKind::None);
  EXPECT_EQ(token_directive_kind(TokenKind::Directive, 19), DirectiveKind::Forward);
  EXPECT_TRUE(token_is_directive(TokenKind::Directive, 31, DirectiveKind::Operator));
  EXPECT_FALSE(token_is_directive(TokenKind::Ident, 31, DirectiveKind::Operator));
  EXPECT_FALSE(token_is_directive(TokenKind::Directive, 30, DirectiveKind::Operator));
  // Goes one past the last word, so that None (62) is tested as not being a visibility word.
  for (int d = 0; d <= 62; ++d) {
    // Automated, Private, Protected, Public, Published and Strict, by their positions in
    // kDirectiveWords.
    bool vis = d == 5 || d == 38 || d == 39 || d == 40 || d == 41 || d == 54;
    EXPECT_EQ(is_visibility_directive(TokenKind::Directive, std::uint8_t(d)), vis) << d;
    EXPECT_FALSE(is_visibility_directive(TokenKind::Ident, std::uint8_t(d)));
  }
  // Closed adds 128 and form adds 1. The checks after these use values with just one of the bits
  // set, so a helper that tested the wrong bit would fail.
  EXPECT_EQ(token_flags(true, true), 0x81);
  EXPECT_EQ(token_flags(false, true), 0x80);
  EXPECT_EQ(token_flags(true, false), 0x01);
  EXPECT_TRUE(flag_form(0x81));
  EXPECT_FALSE(flag_form(0x80));
  EXPECT_TRUE(flag_closed(0x80));
  EXPECT_FALSE(flag_closed(0x01));
  EXPECT_EQ(string_literal_token(0x81), (Token{TokenKind::StringLiteral, 0x81}));
  EXPECT_TRUE(is_string_literal(TokenKind::StringLiteral));
  EXPECT_FALSE(is_string_literal(TokenKind::IntegerLiteral));
  int with_payload = 0;
  for (int k = 0; k < kTokenKindCount; ++k) with_payload += has_payload(static_cast<TokenKind>(k));
  EXPECT_EQ(with_payload, 5);
}

// Indices are CompilerDirectiveKind values again, with the conditional and option-stack directives
// at 0 to 11.
const std::string_view kCompilerDirectives =
    "If IfDef IfNDef IfOpt ElseIf Else EndIf IfEnd Define UnDef PushOpt PopOpt "
    // switches, 12 to 67
    "Align AllowBind AllowIsolation Assertions BoolEval CompatibleLiterals DebugInfo "
    "DefinitionInfo DenyPackageUnit DesignOnly DuplicateEnable DynamicBase ExcessPrecision "
    "ExtendedCompatibility ExtendedSyntax FiniteFloat HighCharUnicode HighEntropyVa Hints "
    "ImplicitBuild ImportedData Inline IoChecks LargeAddressAware LegacyIfEnd LocalSymbols "
    "LongStrings MethodInfo Native_Cpp_Interfaces NxCompat ObjExportAll OldTypeLayout OpenStrings "
    "Optimization OverflowChecks PointerMath RangeChecks RealCompatibility ReferenceInfo RunOnly "
    "SafeDivide ScopedEnums StackChecks StackFrames StringChecks StrongLinkTypes TsAware "
    "TypedAddress TypeInfo VarPropSetter VarStringChecks Warnings WeakLinkRtti WeakPackageUnit "
    "WriteableConst ZeroBasedStrings "
    // parameter directives, 68 to 110
    "AppType AutoBox CodeAlign Description EndRegion Extension ExternalSym HppEmit ImageBase "
    "Include LibPrefix LibSuffix LibVersion Line Link MaxPageSize MaxStackSize Message "
    "MinEnumSize MinStackSize NoDefine NoInclude ObjPriority ObjTypeName OldObjWarn Region "
    "Resource ResourceReserve Rtti SetPeFlags SetPeOptFlags SetPeOsVersion SetPeSubSysVersion "
    "SetPeUserVersion SoName SoPrefix SoSuffix SoVersion TextBlock Unsafe UnsafeCode Warn YD";

TEST(DirectiveTable, MatchesTheListEntryForEntry) {
  std::vector<std::string> names = words(kCompilerDirectives);
  ASSERT_EQ(names.size(), 111u);
  ASSERT_EQ(directive_table.size(), 116u);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(directive_table[i].text, names[i]);
    EXPECT_EQ(static_cast<std::size_t>(directive_table[i].kind), i);
    EXPECT_EQ(compiler_directive_name(static_cast<CompilerDirectiveKind>(i)), names[i]);
    auto want = static_cast<CompilerDirectiveKind>(i);
    for (const std::string& w : {names[i], lower(names[i]), upper(names[i]), mixed(names[i])}) {
      EXPECT_EQ(lookup_compiler_directive(w), want) << w;
    }
  }
  const std::pair<std::string_view, int> kAliases[] = {
      {"D", 71}, {"E", 73}, {"I", 77}, {"L", 82}, {"R", 94}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(directive_table[111 + i].text, kAliases[i].first);
    EXPECT_EQ(static_cast<int>(directive_table[111 + i].kind), kAliases[i].second);
    EXPECT_EQ(static_cast<int>(lookup_compiler_directive(lower(std::string(kAliases[i].first)))),
              kAliases[i].second);
  }
  // "A", "X" and "Z" are switch letters but have no alias entry, so looking them up as names must
  // give None.
  const std::string_view kNotDirectives[] = {"", "X", "ifdefx", "if def", "Includ", "Native-Cpp-Interfaces",
                                             "\xC3\xA9", "A", "Z", "endif\x01", std::string_view("ifdef\0", 6),
                                             "IfDef\xC3\xA9", "Else\xFF"};
  for (std::string_view w : kNotDirectives) {
    EXPECT_EQ(lookup_compiler_directive(w), CompilerDirectiveKind::None) << w;
  }
}

TEST(DirectiveTable, SwitchLetters) {
  const std::pair<char, int> kSwitches[] = {
      {'A', 12}, {'B', 16}, {'C', 15}, {'D', 18}, {'E', 92}, {'G', 32}, {'H', 38}, {'I', 34},
      {'J', 66}, {'L', 37}, {'M', 60}, {'O', 45}, {'P', 44}, {'Q', 46}, {'R', 48}, {'S', 54},
      {'T', 59}, {'U', 52}, {'V', 62}, {'W', 55}, {'X', 26}, {'Y', 19}, {'Z', 86}};
  // One entry for each character from 'A' (65) to 'z' (122), including the six between 'Z' and
  // 'a', which must map to no switch.
  ASSERT_EQ(switch_letter_table.size(), 58u);
  int named = 0;
  for (int b = 0; b < 256; ++b) {
    // One past YD (110), the value expected for a byte that names no switch.
    int want = 111;
    for (auto [letter, kind] : kSwitches) {
      if (b == letter || b == letter + 32) want = kind;
    }
    named += want != 111;
    // All 256 byte values go in, so the function must also cope with bytes outside the table,
    // negative ones among them where char is signed.
    EXPECT_EQ(static_cast<int>(switch_letter_kind(char(b))), want) << b;
    if (b >= 'A' && b <= 'z') {
      EXPECT_EQ(static_cast<int>(switch_letter_table[b - 'A']), want);
    }
  }
  // 23 letters in two cases; F, K and N have no switch. This counts the expected values, so it
  // guards kSwitches itself against a lost or repeated letter.
  EXPECT_EQ(named, 46);
}

}  // namespace
}  // namespace lexer
