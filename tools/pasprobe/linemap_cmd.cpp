// pasprobe linemap FILE: the line-start offsets of the file's decoded text.
#include <cstdio>
#include <string>

#include "platform/ansi_code_page.h"
#include "probe.h"
#include "probe_io.h"
#include "source/line_map.h"
#include "utils/text_encoding.h"

namespace {

constexpr std::string_view kLinemapUsage = "linemap FILE";

int run_linemap(std::span<const std::string_view> args) {
  if (args.size() != 1) return pasprobe::usage_error(kLinemapUsage);
  std::optional<std::string> bytes = pasprobe::read_file_bytes(args[0]);
  // read_file_bytes has already written the message, so only the status is left to return.
  if (!bytes) return 1;
  // Decoding comes before the map is built, so the offsets count in the decoded text and can
  // differ from positions in the raw file.
  std::string text = utils::text_encoding::decode_source_text(std::move(*bytes), platform::ansi_decoder());
  source::LineMap map = source::LineMap::from_text(text);
  std::string out;
  for (std::uint32_t start : map.line_starts()) {
    // The separator goes before every number but the first, so the line has no trailing space.
    if (!out.empty()) out += ' ';
    out += std::to_string(start);
  }
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

const pasprobe::ProbeCommand kLinemapCmd{"linemap", kLinemapUsage, &run_linemap};

}  // namespace
