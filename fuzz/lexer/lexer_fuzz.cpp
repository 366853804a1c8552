// libFuzzer target: every input is lexed in every mode; the tokens must tile
// it, string literals are decoded and directive bodies read, and nothing may
// read outside the text (the sanitizers watch).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lexer/compiler_directive.h"
#include "lexer/lexer.h"
#include "syntax/string_literal.h"

namespace {

void read_directive(std::string_view text, std::uint32_t start, std::uint32_t len,
                    std::uint8_t payload) {
  std::string_view body = lexer::directive_body(text.substr(start, len), payload);
  // The body is a view into text, so the pointer difference is its offset there. The lexer gets
  // the whole text and is then narrowed to the body, which keeps its positions relative to the
  // full input.
  auto from = static_cast<std::uint32_t>(body.data() - text.data());
  lexer::Lexer lex(text);
  lex.set_range(from, from + static_cast<std::uint32_t>(body.size()));
  lexer::SwitchLetter s = lexer::read_switch_letter(lex);
  // Without a valid switch letter the body is read as a named directive. The readers run one after
  // another whatever the earlier ones returned.
  if (s.arg == lexer::SwitchArg::Invalid) {
    (void)lexer::lookup_compiler_directive(lexer::read_word(lex));
    lex.skip_blanks();
    (void)lexer::read_on_off(lex);
    (void)lexer::read_ident_or_number(lex);
    (void)lexer::read_quoted_text(lex);
    (void)lexer::read_file_name(lex, 0);
  }
  while (lexer::next_raw_token(lex, lexer::LexMode::DirectiveBody)) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (int mode = 0; mode <= 4; ++mode) {
    lexer::Lexer lex(text);
    std::uint32_t covered = 0;
    for (;;) {
      std::uint32_t start = lex.position().cursor;
      auto t = lexer::next_raw_token(lex, static_cast<lexer::LexMode>(mode));
      if (!t) break;
      std::uint32_t stop = lex.position().cursor;
      // Each token must start where the last one ended and must not be empty. After a token 0 to 3
      // the next has to start at 3; an empty one could repeat forever.
      if (start != covered || stop <= start) std::abort();
      covered = stop;
      if (t->kind == lexer::TokenKind::StringLiteral) {
        (void)syntax::decode_string_literal(text.substr(start, stop - start));
      } else if (t->kind == lexer::TokenKind::CompilerDirective) {
        read_directive(text, start, stop - start, t->payload);
      }
    }
    // Catches a lexer that stops before the end of the input.
    if (covered != size) std::abort();
  }
  return 0;
}
