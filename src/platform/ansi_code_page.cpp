/*
 * Turns an environment variable into a code page number and that number into a decoder.
 * ansi_code_page reads the variable on each call, parse_ansi_code_page checks its text, and
 * ansi_decoder looks up the result.
 */
#include "platform/ansi_code_page.h"

#include <charconv>
#include <cstdlib>
#include <string>

#include "utils/log.h"

namespace platform {

int parse_ansi_code_page(std::optional<std::string_view> setting) {
  if (!setting) return kDefaultAnsiCodePage;
  int value = 0;
  const char* first = setting->data();
  const char* last = first + setting->size();
  auto [end, ec] = std::from_chars(first, last, value);
  // from_chars skips no blanks and takes no "+", and the test on end refuses trailing text, so
  // "1252x", " 1252" and an empty value all give the default.
  if (ec != std::errc() || end != last || value < 1 || value > 65535) {
    CORVANE_LOG(Warn, "tessit_platform::code_page",
                "Ignoring {}={:?}: not a code page number, using {}", kAnsiCodePageVariable,
                std::string(*setting), kDefaultAnsiCodePage);
    return kDefaultAnsiCodePage;
  }
  return value;
}

int ansi_code_page() {
  const char* value = std::getenv(std::string(kAnsiCodePageVariable).c_str());
  return parse_ansi_code_page(value ? std::optional<std::string_view>(value) : std::nullopt);
}

std::optional<utils::text_encoding::LegacyDecoder> ansi_decoder() {
  int code_page = ansi_code_page();
  auto decoder = utils::text_encoding::LegacyDecoder::for_code_page(code_page);
  if (!decoder) {
    CORVANE_LOG(Warn, "tessit_platform::code_page",
                "No decoder for code page {}: such files decode as UTF-8 with replacement",
                code_page);
  }
  return decoder;
}

}  // namespace platform
