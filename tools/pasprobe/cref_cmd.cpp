// pasprobe cref TEXT: the parsed cross-reference of a documentation comment,
// or the grammar's message (status 1).
#include <fmt/format.h>

#include "probe.h"
#include "xmldoc/cref.h"

namespace {

constexpr std::string_view kCrefUsage = "cref TEXT";

int run_cref(std::span<const std::string_view> args) {
  if (args.size() != 1) return pasprobe::usage_error(kCrefUsage);
  utils::Result<xmldoc::cref::Cref> cref = xmldoc::cref::parse_cref_entry(args[0]);
  if (!cref) {
    fmt::print("{}\n", cref.error().message);
    fmt::print(stderr, "pasprobe cref: not a cross-reference\n");
    return 1;
  }
  fmt::print("{}\n", xmldoc::cref::cref_debug(*cref));
  return 0;
}

const pasprobe::ProbeCommand kCrefCmd{"cref", kCrefUsage, &run_cref};

}  // namespace
