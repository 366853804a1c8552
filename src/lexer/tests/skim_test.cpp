#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lexer/lexer.h"
#include "lexer/tests/skim_paths.h"
#include "utils/fs.h"

namespace lexer {
namespace {

using K = TokenKind;
using testing::on_every_skim_path;

bool is_pump(K k) { return k == K::CompilerDirective || k == K::DocComment; }

// The block reading the skim replaces: token by token with the depth scanner,
// the rule applied to each token that is not trivia.
SkimStop block_by_tokens(Lexer& lx, BlockSkim& s, SemicolonHook hook) {
  while (!lx.at_end()) {
    Lexer::Position before = lx.position();
    auto k = static_cast<K>(detail::scan_depth_token(lx) & 0xFF);
    const std::uint32_t end = lx.position().cursor;
    // A word after "." is a name, unless a line end lies between them.
    const bool name = s.after_dot && lx.text().substr(s.dot_end, end - s.dot_end).find('\n') == std::string_view::npos;
    bool stops = is_pump(k) || (!is_trivia(k) && !name && (k == K::Asm || (k == K::End && s.depth == 1)));
    if (stops) {
      lx.set_range(before.cursor, before.end);
      return SkimStop::Token;
    }
    if (is_trivia(k)) continue;
    if (!name && k == K::End) --s.depth;
    if (!name && (k == K::Begin || k == K::Case || k == K::Record || k == K::Try)) ++s.depth;
    bool semicolon = k == K::Semicolon && !s.after_dot;
    s.after_dot = k == K::Dot;
    s.dot_end = s.after_dot ? end : 0;
    if (semicolon) hook.call(hook.context);
  }
  return SkimStop::RangeEnd;
}

// The same for a reading that stops at a set of kinds.
SkimStop until_by_tokens(Lexer& lx, const TokenKindSet& stops, SemicolonHook hook) {
  while (!lx.at_end()) {
    Lexer::Position before = lx.position();
    auto k = static_cast<K>(detail::scan_token(lx, LexMode::Normal) & 0xFF);
    if (is_pump(k) || (!is_trivia(k) && stops.has(k))) {
      lx.set_range(before.cursor, before.end);
      return SkimStop::Token;
    }
    if (k == K::Semicolon) hook.call(hook.context);
  }
  return SkimStop::RangeEnd;
}

enum class What { Semicolon, Token, RangeEnd };

struct Event {
  What what;
  std::uint32_t at;
  std::uint32_t depth = 0;
  bool after_dot = false;
  friend bool operator==(const Event&, const Event&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Event& e) {
    return os << "event " << int(e.what) << " at " << e.at << " depth " << e.depth << " dot " << e.after_dot;
  }
};

What what_of(SkimStop stop) { return stop == SkimStop::Token ? What::Token : What::RangeEnd; }

// Records each ";" with the lexer's position and the depth count.
struct Recorder {
  const Lexer* lexer;
  const BlockSkim* state;  // none for a skim without depth
  std::vector<Event>* events;
  SemicolonHook hook() {
    return {[](void* self) {
              auto& r = *static_cast<Recorder*>(self);
              r.events->push_back({What::Semicolon, r.lexer->position().cursor, r.state ? r.state->depth : 0,
                                   r.state ? r.state->after_dot : false});
            },
            this};
  }
  // A hook told the count of ";"s: an event without a place for each.
  SemicolonHook counting_hook() {
    return {.call = nullptr, .context = this, .count = [](void* self, std::uint32_t semicolons) {
              auto& r = *static_cast<Recorder*>(self);
              r.events->insert(r.events->end(), semicolons, Event{What::Semicolon, 0});
            }};
  }
  SemicolonHook hook(bool counting) { return counting ? counting_hook() : hook(); }
};

// The events with the places of the ";"s left out, as a counting hook sees them.
std::vector<Event> counted(std::vector<Event> events) {
  for (Event& e : events) {
    if (e.what == What::Semicolon) e = {What::Semicolon, 0};
  }
  return events;
}

// The skim of a block from `start` as the parser drives it: after a stop at
// a token the token pump reads that token whole, and the block is over at
// "asm" (assembler text is the pump's) and at the last "end".
template <class Step>
std::vector<Event> drive_block(std::string_view text, std::uint32_t start, std::uint32_t end, Step step,
                               bool counting = false) {
  Lexer lx(text);
  lx.set_range(start, end);
  BlockSkim s;
  std::vector<Event> out;
  Recorder recorder{&lx, &s, &out};
  while (true) {
    SkimStop stop = step(lx, s, recorder.hook(counting));
    out.push_back({what_of(stop), lx.position().cursor, s.depth, s.after_dot});
    if (stop == SkimStop::RangeEnd) return out;
    auto k = static_cast<K>(detail::scan_token(lx, LexMode::Normal) & 0xFF);
    if (k == K::Asm || k == K::End) return out;
  }
}

std::vector<Event> skimmed_block(std::string_view text, std::uint32_t start, std::uint32_t end,
                                 bool counting = false) {
  return drive_block(text, start, end, skim_block_tokens, counting);
}
std::vector<Event> block_read_by_tokens(std::string_view text, std::uint32_t start, std::uint32_t end) {
  return drive_block(text, start, end, block_by_tokens);
}

template <class Step>
std::vector<Event> drive_until(std::string_view text, std::uint32_t start, const TokenKindSet& stops, Step step,
                               bool counting = false) {
  Lexer lx(text);
  lx.set_range(start, static_cast<std::uint32_t>(text.size()));
  std::vector<Event> out;
  Recorder recorder{&lx, nullptr, &out};
  while (true) {
    SkimStop stop = step(lx, stops, recorder.hook(counting));
    out.push_back({what_of(stop), lx.position().cursor});
    if (stop == SkimStop::RangeEnd) return out;
    auto k = static_cast<K>(detail::scan_token(lx, LexMode::Normal) & 0xFF);
    if (!is_pump(k)) return out;
  }
}

// Local declarations and, after a "begin" that ends them, the block: in
// one skim, or as the parser read them before, a skim to the stops, the
// word and a block skim. The last event's depth is the block's, or 0.
template <bool kFused>
std::vector<Event> then_block(std::string_view text, std::uint32_t start, const TokenKindSet& stops,
                              bool counting = false) {
  Lexer lx(text);
  lx.set_range(start, static_cast<std::uint32_t>(text.size()));
  BlockSkim s;
  std::vector<Event> out;
  Recorder recorder{&lx, &s, &out};
  const SkimStops to(stops);
  bool in_block = false;
  SkimStop stop;
  if constexpr (kFused) {
    stop = skim_tokens_then_block(lx, to, s, recorder.hook(counting), in_block);
  } else {
    stop = skim_tokens_until(lx, to, recorder.hook());
    if (stop == SkimStop::Token && pass_word(lx, "begin")) {
      in_block = true;
      s = {1, false};
      stop = skim_block_tokens(lx, s, recorder.hook());
      // The skim stops before no other "end" than the one that closes the block.
      if (stop == SkimStop::Token && pass_word(lx, "end")) s.depth = 0;
    }
  }
  out.push_back({what_of(stop), lx.position().cursor, in_block ? s.depth : 0, in_block && s.after_dot});
  return out;
}

// What local declarations may hold: the words that open a level, a routine
// or a structured type, or end the declarations.
TokenKindSet declaration_ends() {
  TokenKindSet set;
  for (K k : {K::Asm, K::Assign, K::Begin, K::Case, K::Class, K::Constructor, K::Destructor, K::DispInterface,
              K::End, K::Finalization, K::Function, K::Implementation, K::Initialization, K::Interface,
              K::Library, K::Object, K::Procedure, K::Program, K::Record, K::Try, K::Unit, K::Uses}) {
    set.add(k);
  }
  return set;
}

// Where a skim first stopped other than past a ";".
std::uint32_t first_stop(const std::vector<Event>& events) {
  for (const Event& e : events) {
    if (e.what != What::Semicolon) return e.at;
  }
  ADD_FAILURE() << "no stop";
  return 0;
}

struct BlockCase {
  std::string_view body;  // the text after a block's "begin"
  std::string_view rest;  // the text from where the skim ends
  std::uint32_t cut = 0;  // bytes cut off the end of the range (a cursor)
};

TEST(Skim, BlockEndsWhereTheTokenReadingEnds) {
  const BlockCase cases[] = {
      {"A; B; end; X", "end; X"},
      {"X.End; Y.Begin := 1; Z.case; end", "end"},
      {"case A of 1: B; eNd; END", "END"},
      {"try A; finally B; End; x.end; End.", "End."},
      {"R: record A: Integer; end; end", "end"},
      {"S := 'end'' begin'; end", "end"},
      {"S := '''\nbegin\n'''; end", "end"},
      {"{ end } (* end *) // end\n end", "end"},
      {"(*) end *) end", "end"},
      {"{$IFDEF X} end", "{$IFDEF X} end"},
      {"(*$R+*) end", "(*$R+*) end"},
      {"/// doc\n end", "/// doc\n end"},
      {"//// not doc\n end", "end"},
      {"C := #13#10'end'^M; end", "end"},
      {"&begin := &end; &&End; end", "end"},
      {"asm mov eax, 1 end", "asm mov eax, 1 end"},
      {"X.asm; end", "end"},
      {"1.5end end", "end"},  // "1.5e" is a number, "nd" a name
      {"1..end", "end"},            // ".." is not ".": the "end" closes the block
      {"1.end end", "end"},
      {"S := 'x'end; end", "end; end"},  // a word right after a string is a token
      {"X := #13begin end end", "end"},
      {"12begin end end", "end"},
      {"$BEGIN end", "end"},         // "$BE" is a number, "GIN" a name
      {"%1end end", "end end"},      // "%1" is a number: "end" closes
      {"_end end_ beginx end\xC3\xA9 \xC3\xA9nd end", "end"},
      {"X. { c } End; (. .) end", "end"},
      // A word after "." and a line end is no member name: a half-typed "X.".
      {"X.\n end; Y", "end; Y"},
      {"X.\r\n  End; Y", "End; Y"},
      {"X. // c\n end; Y", "end; Y"},
      {"X.{\n} end; Y", "end; Y"},
      {"X.\n begin Y end; end", "end"},
      {"X.\n record A: Integer; end; end", "end"},
      {"X.\n\n  asm end", "asm end"},
      {"X.; end", "end"},
      {"X..end", "end"},
      {"'end", ""},                 // a string left open at the line end
      {"{ end", ""},                // the end of the file inside a comment
      {"(* end", ""},
      {"A; 'en", "", 2},            // the cursor inside a string
      {"A; { en", "", 3},           // the cursor inside a comment
      {"A; // en", "", 1},
      {"A := B; en", "", 1},
      {"\"x\" ! ? @A ^B end", "end"},
      // Bytes that look like the first of a pair: "(/", "/*" and "/." open nothing.
      {"A := B(/C/*D/.end; E := (.1.); end", "end"},
      {"Dos := Quit + Sub(Used); end", "end"},
      // Names longer than a block of the skim, so that one fills a whole block.
      {"LongName_____________________________________________________________________1 := "
       "B_____________________________________________________________________________begin; end",
       "end"},
  };
  // Plain statements around the body put its tokens at every place of the
  // skim's blocks of text.
  std::string plain;
  while (plain.size() < 160) plain += "  Name := Other[1] + Fn(X) - 2;\n";
  const std::string after = "\n" + plain;
  on_every_skim_path([&] {
    for (const BlockCase& c : cases) {
      for (std::size_t pad = 0; pad < plain.size(); ++pad) {
        std::string text = "begin " + plain.substr(0, pad) + " " + std::string(c.body);
        auto end = static_cast<std::uint32_t>(text.size() - c.cut);
        if (c.cut == 0) end += static_cast<std::uint32_t>(after.size());
        text += after;
        SCOPED_TRACE(text.substr(0, end));
        std::vector<Event> skimmed = skimmed_block(text, 5, end);
        ASSERT_EQ(skimmed, block_read_by_tokens(text, 5, end));
        ASSERT_EQ(skimmed_block(text, 5, end, true), counted(skimmed));
        std::uint32_t at = first_stop(skimmed);
        std::string_view rest = std::string_view(text).substr(at, end - at);
        ASSERT_EQ(rest, c.rest.empty() || c.cut ? std::string(c.rest) : std::string(c.rest) + after);
      }
    }
  });
}

TEST(Skim, SemicolonsAfterADotAreNotCounted) {
  std::string text = "begin A; X.; B;; end";
  std::vector<Event> events = skimmed_block(text, 5, static_cast<std::uint32_t>(text.size()));
  std::vector<Event> expected = {
      {What::Semicolon, 8, 1, false},
      {What::Semicolon, 15, 1, false},
      {What::Semicolon, 16, 1, false},
      {What::Token, 17, 1, false},
  };
  EXPECT_EQ(events, expected);
}

TEST(Skim, NestedLevelsAreCounted) {
  std::string text = "begin case X of 1: begin try Y; except end; end; end; end";
  std::vector<Event> events = skimmed_block(text, 5, static_cast<std::uint32_t>(text.size()));
  std::vector<std::uint32_t> depths;
  for (const Event& e : events) depths.push_back(e.depth);
  EXPECT_EQ(depths, (std::vector<std::uint32_t>{4, 3, 2, 1, 1}));
  EXPECT_EQ(std::string_view(text).substr(events.back().at), "end");
}

TEST(Skim, DeclarationsEndWhereTheTokenReadingEnds) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"var I: Integer; J: string; begin end", "begin end"},
      {"const C = 1; D: array[0..1] of Byte = (1, 2); procedure P;", "procedure P;"},
      {"var X: Integer := 5;", ":= 5;"},
      {"type T = Record end;", "Record end;"},
      {"var O: TObject; F: function: Integer;", "function: Integer;"},
      {"var A: Integer; {$IFDEF X} B: Byte; {$ENDIF} begin", "{$IFDEF X} B: Byte; {$ENDIF} begin"},
      {"var /// doc\n A: Byte;", "/// doc\n A: Byte;"},
      {"var S: string; // class\n { end } (* try *) &Class: Byte; BEGIN", "BEGIN"},
      {"var S: string = 'begin'#13; B: Byte; begIN", "begIN"},
      {"var L: Longint", ""},
      // ";"s after the stop, in the block of text it stops in.
      {"var A: Byte; function F: Integer; begin Result := 1; end; procedure P; begin end; var B: Byte;",
       "function F: Integer; begin Result := 1; end; procedure P; begin end; var B: Byte;"},
      {"const C = A==B; D = (/E/*F) / G; var X ::= 1;", ":= 1;"},
      {"const C = A =:= B;", ":= B;"},
      {"var Bytes: TBytes; Begun: Boolean; bEgIn", "bEgIn"},  // words of the shape of "begin"
      {"var LongName____________________________________________________________________1: "
       "T_____________________________________________________________________________Record; begin",
       "begin"},
  };
  // Plain declarations before each case put its tokens at every place of
  // the skim's blocks of text.
  std::string plain;
  while (plain.size() < 160) plain += "  Name: Integer; Other: array[0..1] of Byte = (1, 2);\n";
  const TokenKindSet ends = declaration_ends();
  on_every_skim_path([&] {
    for (const auto& [body, rest] : cases) {
      for (std::size_t pad = 0; pad < plain.size(); ++pad) {
        std::string text = plain.substr(0, pad) + " " + std::string(body);
        SCOPED_TRACE(text);
        std::vector<Event> skimmed = drive_until(text, 0, ends, skim_tokens_until);
        ASSERT_EQ(skimmed, drive_until(text, 0, ends, until_by_tokens));
        ASSERT_EQ(drive_until(text, 0, ends, skim_tokens_until, true), counted(skimmed));
        std::uint32_t at = first_stop(skimmed);
        ASSERT_EQ(std::string_view(text).substr(at), rest);
        ASSERT_EQ(then_block<true>(text, 0, ends), then_block<false>(text, 0, ends));
        ASSERT_EQ(then_block<true>(text, 0, ends, true), counted(then_block<false>(text, 0, ends)));
      }
    }
  });
}

// The byte path is always there; a path is taken once chosen, and one the
// CPU lacks leaves the choice as it was.
TEST(Skim, PathsAreChosenWhereTheCpuHasThem) {
  const SkimPath widest = detail::skim_path();
  for (SkimPath path : {SkimPath::Bytes, SkimPath::Sse2, SkimPath::Avx2, SkimPath::Avx512}) {
    ASSERT_TRUE(detail::set_skim_path(SkimPath::Bytes));
    bool taken = detail::set_skim_path(path);
    EXPECT_EQ(taken, path <= widest) << int(path);
    EXPECT_EQ(detail::skim_path(), taken ? path : SkimPath::Bytes) << int(path);
  }
  EXPECT_TRUE(detail::set_skim_path(widest));
}

// A word passed at a token's start is the keyword the token reading gives there.
TEST(Skim, PassWordTakesOnlyTheWholeWord) {
  struct Case {
    std::string_view text;
    std::uint32_t end;  // the range end
    std::string_view word;
    bool passed;
  };
  const Case cases[] = {
      {"begin x", 7, "begin", true},   {"BeGiN;", 6, "begin", true},     {"begin", 5, "begin", true},
      {"end.", 4, "end", true},        {"beginx", 6, "begin", false},    {"begin_", 6, "begin", false},
      {"begin1", 6, "begin", false},   {"begin\xC3\xA9", 7, "begin", false}, {"begi", 4, "begin", false},
      {"begin x", 3, "begin", false},  {"begun", 5, "begin", false},     {"&end", 4, "end", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Lexer lx(c.text);
    lx.set_range(0, c.end);
    Lexer read = lx;
    auto k = static_cast<K>(detail::scan_token(read, LexMode::Normal) & 0xFF);
    const K expected = c.word == "begin" ? K::Begin : K::End;
    EXPECT_EQ(k == expected, c.passed);
    EXPECT_EQ(pass_word(lx, c.word), c.passed);
    EXPECT_EQ(lx.position().cursor, c.passed ? read.position().cursor : 0u);
  }
}

// Texts of pieces that meet in every order: words, names, strings, comments
// and directives cut anywhere.
TEST(SkimRandom, AgreesWithTheTokenReadingOnRandomText) {
  const std::string_view pieces[] = {
      "begin", "End", "END", "case", "Record", "try", "asm", "x", "_e", "\xC3\xA9", ".", "..", ";", " ",
      "\n", "\r\n", "'", "''", "'''\n", "#13", "^M", "{", "}", "{$", "(*", "*)", "(*$", "//", "///", "(",
      ")", "(.", ".)", "1", "1.5", "e", "$", "%1", "&", "&&", ":=", "\"", "@", "var", "class", "\t",
  };
  std::mt19937 rng(21);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  const TokenKindSet ends = declaration_ends();
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    int n = 1 + round % 150;
    for (int i = 0; i < n; ++i) text += pieces[pick(rng)];
    SCOPED_TRACE(text);
    auto size = static_cast<std::uint32_t>(text.size());
    std::uint32_t end = size - static_cast<std::uint32_t>(rng() % std::min<std::uint32_t>(size, 4));
    on_every_skim_path([&] {
      ASSERT_EQ(skimmed_block(text, 0, end), block_read_by_tokens(text, 0, end));
      ASSERT_EQ(drive_until(text, 0, ends, skim_tokens_until), drive_until(text, 0, ends, until_by_tokens));
      ASSERT_EQ(then_block<true>(text, 0, ends), then_block<false>(text, 0, ends));
      // A hook that counts is told of the same ";"s before each stop.
      ASSERT_EQ(skimmed_block(text, 0, end, true), counted(block_read_by_tokens(text, 0, end)));
      ASSERT_EQ(then_block<true>(text, 0, ends, true), counted(then_block<false>(text, 0, ends)));
    });
    if (HasFatalFailure()) return;
  }
}

// Stop sets other than the declarations' ends: names, directive words, a
// single keyword, punctuation only; words of every length among the pieces.
TEST(SkimRandom, AgreesForStopsOfEveryKind) {
  const std::string_view pieces[] = {
      "begin", "Of", "string", "x", "Name", "ABSOLUTE", "writeonly", "implementation", "Implementations",
      "initializationX", "_e", "\xC3\xA9", "a\xC3\xA9", ";", " ", "\n", "'s'", "{ c }", "(* c *)", "// c\n",
      "1", ":=", ":", "=", ",", "&of", ".", "(", ")",
  };
  std::vector<TokenKindSet> sets(4);
  sets[0].add(K::Ident);
  sets[0].add(K::Semicolon);
  sets[1].add(K::Directive);
  sets[2].add(K::Implementation);
  sets[3].add(K::Assign);
  sets[3].add(K::Comma);
  std::mt19937 rng(34);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    int n = 1 + round % 60;
    for (int i = 0; i < n; ++i) text += pieces[pick(rng)];
    SCOPED_TRACE(text);
    on_every_skim_path([&] {
      for (const TokenKindSet& stops : sets) {
        ASSERT_EQ(drive_until(text, 0, stops, skim_tokens_until), drive_until(text, 0, stops, until_by_tokens));
      }
    });
    if (HasFatalFailure()) return;
  }
}

std::vector<std::string> corpus_texts() {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  std::vector<fs::path> paths = utils::fs::files_with_extensions(CORVANE_CORPUS_DIR, {".pas", ".inc", ".dpr", ".dpk"});
  for (const fs::path& p : paths) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream buf;
    buf << in.rdbuf();
    out.push_back(std::move(buf).str());
  }
  return out;
}

// Every block of real code from each "begin", and the declarations from each
// "var", "const", "type" and "label".
TEST(SkimCorpusSlow, AgreesWithTheTokenReadingOnEveryBlock) {
  std::vector<std::string> texts = corpus_texts();
  if (texts.empty()) GTEST_SKIP() << "corpus not found at " << CORVANE_CORPUS_DIR;
  const TokenKindSet ends = declaration_ends();
  std::size_t blocks = 0;
  std::size_t declarations = 0;
  for (const std::string& text : texts) {
    auto size = static_cast<std::uint32_t>(text.size());
    Lexer lx(text);
    K prev = K::Semicolon;
    while (!lx.at_end()) {
      auto k = static_cast<K>(detail::scan_token(lx, LexMode::Normal) & 0xFF);
      std::uint32_t after = lx.position().cursor;
      if (k == K::Begin && prev != K::Dot) {
        ++blocks;
        std::vector<Event> read = block_read_by_tokens(text, after, size);
        on_every_skim_path([&] { ASSERT_EQ(skimmed_block(text, after, size), read) << text.substr(after, 200); });
      } else if (k == K::Var || k == K::Const || k == K::Type || k == K::Label) {
        ++declarations;
        std::vector<Event> read = drive_until(text, after, ends, until_by_tokens);
        std::vector<Event> parts = then_block<false>(text, after, ends);
        on_every_skim_path([&] {
          ASSERT_EQ(drive_until(text, after, ends, skim_tokens_until), read) << text.substr(after, 200);
          ASSERT_EQ(then_block<true>(text, after, ends), parts) << text.substr(after, 200);
        });
      }
      if (HasFatalFailure()) return;
      if (!is_trivia(k)) prev = k;
    }
  }
  EXPECT_GT(blocks, 1000u);
  EXPECT_GT(declarations, 1000u);
}

}  // namespace
}  // namespace lexer
