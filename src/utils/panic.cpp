/*
 * Builds the panic, reports it through an atomically stored hook unless this thread has reporting
 * off, then throws it by value. A null hook restores the default, so the stored pointer can be
 * called without a check.
 */
#include "utils/panic.h"

#include <atomic>
#include <cstdio>

namespace utils {
namespace {

void default_hook(std::string_view description) {
  std::fprintf(stderr, "%.*s\n", int(description.size()), description.data());
  std::fflush(stderr);
}

std::atomic<PanicHook> g_hook{&default_hook};
// A count, not a flag, so nested guards work.
thread_local int t_reporting_off = 0;

}  // namespace

void set_panic_hook(PanicHook hook) { g_hook.store(hook ? hook : &default_hook); }
PanicHook panic_hook() { return g_hook.load(); }

bool panic_reporting_on() { return t_reporting_off == 0; }

PanicReportingOff::PanicReportingOff() { ++t_reporting_off; }
PanicReportingOff::~PanicReportingOff() { --t_reporting_off; }

void panic(std::string_view message, SourceLocation where) {
  Panic p;
  p.message = std::string(message);
  p.description = fmt::format("panicked at {}:{}:\n{}", where.file_name(), where.line(), message);
  if (t_reporting_off == 0) g_hook.load()(p.description);
  throw p;
}

}  // namespace utils
