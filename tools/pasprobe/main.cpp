/*
 * Dispatches the command line to the subcommands. Each ProbeCommand constructor adds an entry to
 * one shared registry while static objects are initialised; main then looks up the first argument
 * there and passes on the ones after it. The command's return value becomes the exit status, and a
 * missing or unknown name lists the registered usages and returns 2.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "probe.h"

namespace pasprobe {
namespace {

// Holds views, not copies, so the name and usage passed to ProbeCommand have to outlive the
// registry.
struct Entry {
  std::string_view name;
  std::string_view usage;
  ProbeMain main;
};

// A local static is built on first use, so a command can register whatever the order in which the
// source files' static objects are initialised.
std::vector<Entry>& registry() {
  static std::vector<Entry> entries;
  return entries;
}

int print_usage() {
  std::fputs("usage: pasprobe COMMAND [ARGS...]\ncommands:\n", stderr);
  for (const Entry& e : registry()) {
    std::fprintf(stderr, "  %.*s\n", int(e.usage.size()), e.usage.data());
  }
  return 2;
}

}  // namespace

ProbeCommand::ProbeCommand(std::string_view name, std::string_view usage, ProbeMain main) {
  registry().push_back({name, usage, main});
}

int usage_error(std::string_view usage) {
  std::fprintf(stderr, "usage: pasprobe %.*s\n", int(usage.size()), usage.data());
  return 2;
}

}  // namespace pasprobe

int main(int argc, char** argv) {
  using namespace pasprobe;
  if (argc < 2) return print_usage();
  std::string_view name = argv[1];
  std::vector<std::string_view> args(argv + 2, argv + argc);
  for (const Entry& e : registry()) {
    if (e.name == name) return e.main(args);
  }
  std::fprintf(stderr, "pasprobe: unknown command '%s'\n", argv[1]);
  return print_usage();
}
