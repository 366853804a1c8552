// Shared helpers of the lexer tests: lex a whole text into (kind, text,
// payload) triples while checking that the tokens tile the range.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/lexer.h"

namespace lexer::testing {

struct Lexed {
  TokenKind kind;
  std::string text;
  std::uint8_t payload = 0;
  friend bool operator==(const Lexed&, const Lexed&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Lexed& t) {
    return os << token_kind_name(t.kind) << "(" << int(t.payload) << ") '" << t.text << "'";
  }
};

// Every token of the lexer's range; a gtest failure when a token is empty or
// the tokens leave a gap.
inline std::vector<Lexed> lex_range(Lexer& lex, LexMode mode) {
  std::vector<Lexed> out;
  std::string_view text = lex.text();
  std::uint32_t end = lex.position().end;
  for (;;) {
    std::uint32_t start = lex.position().cursor;
    std::optional<Token> t = next_raw_token(lex, mode);
    if (!t) {
      EXPECT_EQ(start, end) << "no token before the range end";
      break;
    }
    std::uint32_t stop = lex.position().cursor;
    if (stop <= start || stop > end) {
      ADD_FAILURE() << "token " << token_kind_name(t->kind) << " at " << start << " ends at "
                    << stop << " (range end " << end << ")";
      break;
    }
    out.push_back({t->kind, std::string(text.substr(start, stop - start)),
                   has_payload(t->kind) ? t->payload : std::uint8_t(0)});
  }
  return out;
}

inline std::vector<Lexed> lex_all(std::string_view text, LexMode mode = LexMode::Normal) {
  Lexer lex(text);
  return lex_range(lex, mode);
}

}  // namespace lexer::testing
