// pasprobe decode [--codepage N] [--hex] FILE: the file's text as the
// database decodes it. The legacy code page defaults to the ANSI code page
// setting; --codepage 0 decodes without one.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "platform/ansi_code_page.h"
#include "probe.h"
#include "probe_io.h"
#include "utils/text_encoding.h"

namespace {

// Reads a file, decodes its bytes to text and writes that text, or a hex dump of it, to stdout.
// The arguments are checked in full before a decoder is chosen, and the decoder is chosen before
// the file is read.
constexpr std::string_view kDecodeUsage = "decode [--codepage N] [--hex] FILE";

int run_decode(std::span<const std::string_view> args) {
  using utils::text_encoding::LegacyDecoder;
  // Three states matter later: unset takes the platform's decoder, 0 leaves the decoder empty, and
  // another number must have a decoder of its own or the command fails.
  std::optional<int> code_page;
  bool as_hex = false;
  std::optional<std::string_view> file;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--hex") {
      as_hex = true;
    } else if (args[i] == "--codepage") {
      if (++i == args.size()) return pasprobe::usage_error(kDecodeUsage);
      int n = 0;
      auto [end, ec] = std::from_chars(args[i].data(), args[i].data() + args[i].size(), n);
      // from_chars stops at the first character that is not a digit, so "1252x" parses as 1252 and
      // only the end check rejects it. "-1" parses too and fails on the sign.
      if (ec != std::errc() || end != args[i].data() + args[i].size() || n < 0) {
        return pasprobe::usage_error(kDecodeUsage);
      }
      code_page = n;
    } else if (!file && !args[i].starts_with("--")) {
      file = args[i];
    } else {
      return pasprobe::usage_error(kDecodeUsage);
    }
  }
  if (!file) return pasprobe::usage_error(kDecodeUsage);

  std::optional<LegacyDecoder> decoder;
  if (!code_page) {
    decoder = platform::ansi_decoder();
  } else if (*code_page != 0) {
    decoder = LegacyDecoder::for_code_page(*code_page);
    if (!decoder) {
      fmt::print(stderr, "pasprobe decode: no decoder for code page {}\n", *code_page);
      return 1;
    }
  }
  std::optional<std::string> bytes = pasprobe::read_file_bytes(*file);
  if (!bytes) return 1;
  std::string text = utils::text_encoding::decode_source_text(std::move(*bytes), decoder);
  if (as_hex) {
    std::string out;
    // The dump shows the decoded text, not the bytes on disk. Unsigned char keeps bytes from 0x80
    // up from turning negative where char is signed.
    for (unsigned char c : text) {
      if (!out.empty()) out += ' ';
      out += fmt::format("{:02X}", c);
    }
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  return 0;
}

const pasprobe::ProbeCommand kDecodeCmd{"decode", kDecodeUsage, &run_decode};

}  // namespace
