/*
 * Turns the source text of a string literal into its UTF-8 value, or none when it is malformed.
 * decode_string_literal looks at the opening quotes and the line end after them to choose between
 * two readers: decode_text_block for multi-line blocks, and decode_chain for quoted pieces, "#"
 * codes and "^" characters written one after another. Both must account for the text up to its
 * last byte.
 */
#include "syntax/string_literal.h"

#include <cstdint>

#include "utils/ascii.h"

namespace syntax {
namespace {

constexpr std::size_t kMaxTextBlockQuotes = 63;

using utils::ascii::hex_value;

// Three bytes suffice because decode_char_code refuses values above 0xFFFF. For example, 0xE9
// becomes 0xC3 0xA9.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// "#" and its number, starting after the "#"; false when malformed.
bool decode_char_code(std::string_view text, std::size_t& i, std::string& out) {
  bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  std::size_t start = i;
  std::uint32_t value = 0;
  bool underscore = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int digit = hex ? hex_value(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (c == '_') {
      underscore = true;
      continue;
    }
    if (digit < 0) break;
    // Growth stops once the value passes 0xFFFF, so a long run of digits cannot wrap round to a
    // valid code.
    if (value <= 0xFFFF) value = value * (hex ? 16 : 10) + std::uint32_t(digit);
  }
  if (i == start || underscore || value > 0xFFFF) return false;
  // Surrogate values have no valid UTF-8 form, so such a code makes the whole literal none.
  if (value >= 0xD800 && value <= 0xDFFF) return false;
  append_utf8(out, value);
  return true;
}

std::optional<std::string> decode_chain(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i++];
    if (c == '\'') {
      for (;;) {
        std::size_t close = text.find('\'', i);
        if (close == std::string_view::npos) return std::nullopt;
        out.append(text.substr(i, close - i));
        i = close + 1;
        // A doubled quote stands for one quote and the piece goes on: 'it''s' gives it's.
        if (i < text.size() && text[i] == '\'') {
          out += '\'';
          ++i;
          continue;
        }
        break;
      }
    } else if (c == '#') {
      if (!decode_char_code(text, i, out)) return std::nullopt;
    } else if (c == '^') {
      if (i == text.size()) return std::nullopt;
      auto b = static_cast<unsigned char>(text[i++]);
      if (b >= 0x80) return std::nullopt;
      // Flipping bit 0x40 of the upper-case letter gives the control character: ^A and ^a are both
      // 0x01.
      out += static_cast<char>(utils::ascii::upper(static_cast<char>(b)) ^ 0x40);
    } else {
      return std::nullopt;
    }
  }
  return out;
}

std::size_t line_end_length(std::string_view text, std::size_t i) {
  if (i >= text.size()) return 0;
  if (text[i] == '\n') return 1;
  if (text[i] == '\r') return (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
  return 0;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A text block's value; `quotes` is the length of the opening run and
// `body` the text after the opening line end.
std::optional<std::string> decode_text_block(std::string_view body, std::size_t quotes) {
  std::size_t close = body.find(std::string(quotes, '\''));
  // The first run of that many quotes must end the literal; one found earlier in the body gives
  // none.
  if (close == std::string_view::npos || close + quotes != body.size()) return std::nullopt;
  std::string_view content = body.substr(0, close);

  // The closing line: after the last line end. Blank, it is only the
  // indentation and goes with the line end before it.
  std::size_t last = content.find_last_of("\r\n");
  std::size_t closing_start = last == std::string_view::npos ? 0 : last + 1;
  std::string_view closing = content.substr(closing_start);
  std::size_t indent = 0;
  while (indent < closing.size() && is_blank(closing[indent])) ++indent;
  // A closing line with text before the quotes stays in the content, and its leading blanks still
  // serve as the indentation.
  if (indent == closing.size()) {
    std::size_t cut = closing_start;
    if (cut > 0) {
      --cut;
      // A CR LF pair is removed whole, or a stray CR would end the value.
      if (content[cut] == '\n' && cut > 0 && content[cut - 1] == '\r') --cut;
    }
    content = content.substr(0, cut);
  }
  std::string_view indentation = closing.substr(0, indent);

  std::string out;
  std::size_t i = 0;
  // i equals content.size() for empty content or after a final line end; that pass appends nothing
  // and stops.
  while (i <= content.size()) {
    std::size_t strip = 0;
    // Only the matching prefix is removed: with four spaces of indentation, a line that has two
    // loses two and is not an error.
    while (strip < indentation.size() && i + strip < content.size() &&
           content[i + strip] == indentation[strip]) {
      ++strip;
    }
    std::size_t j = i + strip;
    while (j < content.size() && content[j] != '\n' && content[j] != '\r') ++j;
    out.append(content.substr(i + strip, j - i - strip));
    std::size_t eol = line_end_length(content, j);
    if (eol == 0) break;
    // Line ends are copied as written, so a CR LF in the source stays CR LF in the value.
    out.append(content.substr(j, eol));
    i = j + eol;
  }
  return out;
}

}  // namespace

std::optional<std::string> decode_string_literal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t quotes = 0;
  while (quotes < text.size() && text[quotes] == '\'') ++quotes;
  std::size_t eol = line_end_length(text, quotes);
  // An even run is left to decode_chain, where four quotes give one quote character. So is an odd
  // run with no line end after it: '''a' gives 'a.
  if (quotes >= 3 && quotes % 2 == 1 && quotes <= kMaxTextBlockQuotes && eol > 0) {
    return decode_text_block(text.substr(quotes + eol), quotes);
  }
  return decode_chain(text);
}

}  // namespace syntax
