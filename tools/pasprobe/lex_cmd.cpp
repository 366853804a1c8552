// pasprobe lex: prints the raw tokens of a file, one a line, as
// KIND [PAYLOAD] OFFSET LENGTH "TEXT". The tokens tile the input exactly.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "lexer/lexer.h"
#include "probe.h"
#include "utils/quoted_text.h"

namespace {

constexpr std::string_view kLexUsage = "lex [--mode N] FILE|-";

// Reads standard input for "-", else the named file, into `out`. False means the input could not
// be opened or read.
bool read_input(std::string_view path, std::string& out) {
  if (path == "-") {
    out.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return !std::cin.bad();
  }
  // Binary mode keeps CR LF pairs as they are stored, so the printed offsets and lengths match the
  // bytes on disk.
  std::ifstream in{std::string(path), std::ios::binary};
  if (!in) return false;
  std::ostringstream buf;
  buf << in.rdbuf();
  out = std::move(buf).str();
  // Tests the input stream, not `buf`: inserting an empty file sets the fail bit on `buf`, yet an
  // empty file is valid input.
  return !in.bad();
}

std::string payload_text(lexer::Token t) {
  using lexer::TokenKind;
  switch (t.kind) {
    case TokenKind::EndOfLine: {
      constexpr std::string_view kEndings[] = {"Lf", "CrLf", "Cr"};
      // The payload indexes the table, so 1 gives "CrLf"; a value of 3 or more prints "?" instead
      // of reading past it.
      return std::string(t.payload < 3 ? kEndings[t.payload] : "?");
    }
    case TokenKind::Directive:
      return std::string(lexer::directive_kind_name(static_cast<lexer::DirectiveKind>(t.payload)));
    default:
      return fmt::format("0x{:02x}", t.payload);
  }
}

using utils::append_quoted;

int run_lex(std::span<const std::string_view> args) {
  int mode = 0;
  std::string_view path;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--mode") {
      if (i + 1 == args.size()) return pasprobe::usage_error(kLexUsage);
      std::string_view m = args[++i];
      // Only a single digit from 0 to 4 is accepted, so "05" is refused and the subtraction below
      // yields a value in that range.
      if (m.size() != 1 || m[0] < '0' || m[0] > '4') return pasprobe::usage_error(kLexUsage);
      mode = m[0] - '0';
    } else if (path.empty()) {
      path = args[i];
    } else {
      return pasprobe::usage_error(kLexUsage);
    }
  }
  if (path.empty()) return pasprobe::usage_error(kLexUsage);

  std::string text;
  if (!read_input(path, text)) {
    std::fprintf(stderr, "pasprobe lex: cannot read '%.*s'\n", int(path.size()), path.data());
    return 1;
  }
  // Offsets and lengths are 32-bit, so a longer text could not be addressed.
  if (text.size() > 0xFFFFFFFFu) {
    std::fprintf(stderr, "pasprobe lex: input longer than 4 GiB\n");
    return 1;
  }
  lexer::Lexer lex(text);
  std::string out;
  for (;;) {
    std::uint32_t start = lex.position().cursor;
    std::optional<lexer::Token> t = lexer::next_raw_token(lex, static_cast<lexer::LexMode>(mode));
    if (!t) break;
    // The length is how far the cursor moved: from 3 to 7 it prints "3 4", and the same pair cuts
    // the token's text out of the input.
    std::uint32_t len = lex.position().cursor - start;
    out += lexer::token_kind_name(t->kind);
    if (lexer::has_payload(t->kind)) {
      out += ' ';
      out += payload_text(*t);
    }
    out += fmt::format(" {} {} ", start, len);
    append_quoted(out, std::string_view(text).substr(start, len));
    out += '\n';
    // Writing out whenever more than 65536 bytes have gathered keeps memory use low on large
    // inputs; the write after the loop sends what is left.
    if (out.size() > (1 << 16)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

const pasprobe::ProbeCommand kLexCmd{"lex", kLexUsage, &run_lex};

}  // namespace
