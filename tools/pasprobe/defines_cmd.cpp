// pasprobe defines: the conditional symbols the compiler predefines for one
// version and platform, one a line; nothing for a pair it does not support.
#include <fmt/format.h>

#include "probe.h"
#include "sema/conditional_defines.h"
#include "toolchain_args.h"

namespace {

constexpr std::string_view kDefinesUsage = "defines [--version NAME] [--platform NAME]";

int run_defines(std::span<const std::string_view> args) {
  auto parsed = pasprobe::parse_toolchain_args(args, true);
  if (!parsed || parsed->reg_key) return pasprobe::usage_error(kDefinesUsage);
  for (std::string_view symbol :
       sema::conditional_defines::predefined_conditionals(parsed->version, parsed->platform)) {
    fmt::print("{}\n", symbol);
  }
  return 0;
}

const pasprobe::ProbeCommand kDefinesCmd{"defines", kDefinesUsage, &run_defines};

}  // namespace
