#include "corvane/main_body.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <execinfo.h>
#include <unistd.h>

#include <fmt/format.h>

#include "corvane/cli.h"
#include "server/logging.h"
#include "utils/log.h"
#include "utils/panic.h"

namespace cli {
namespace {

constexpr std::string_view kTarget = "corvane";
constexpr auto kWriterWait = std::chrono::seconds(1);

void write_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

bool backtrace_enabled() {
  const char* value = std::getenv("CORVANE_BACKTRACE");
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

std::string capture_backtrace() {
  void* frames[64];
  int n = ::backtrace(frames, 64);
  char** symbols = ::backtrace_symbols(frames, n);
  std::string out;
  for (int i = 0; i < n; ++i)
    out += fmt::format("{:>4}: {}\n", i, symbols ? symbols[i] : "?");
  std::free(symbols);
  return out;
}

int run(int argc, const char* const* argv, const RunServer& run_server) {
  auto parsed =
      Args::parse(argc, argv, colours_for(::isatty(STDOUT_FILENO), ::isatty(STDERR_FILENO), std::getenv("NO_COLOR")));
  if (auto* exit = std::get_if<ParseExit>(&parsed)) {
    std::fwrite(exit->out.data(), 1, exit->out.size(), stdout);
    std::fflush(stdout);
    write_stderr(exit->err);
    return exit->status;
  }
  const Args& args = std::get<Args>(parsed);

  utils::set_panic_hook(&panic_hook);
  // A client that goes away shows as a failed write, not as a signal.
  std::signal(SIGPIPE, SIG_IGN);

  auto [log_sender, log_receiver] = server::make_channel<server::trace::LogRecord>();
  auto trace = std::make_shared<server::trace::TraceCell>();

  std::optional<server::logging::WriterGuard> log_guard;
  if (args.cmd.log.log_file) {
    auto setup = server::logging::setup_logging(*args.cmd.log.log_file, args.cmd.log.log_level,
                                                std::move(log_sender), trace);
    if (!setup) {
      write_stderr(error_report(RunError{setup.error().message, {}}));
      return kExitServerError;
    }
    log_guard.emplace(std::move(setup).value());
  } else {
    log_sender.reset();  // the forwarding thread finds the channel closed
  }

  auto [connection, io_threads] = server::open_stdio_transport();
  std::optional<RunError> result = run_server(connection, std::move(log_receiver), trace);
  if (result) CORVANE_LOG(Error, kTarget, "{}", result->message);

  // The writer gets a bounded time to send the last messages; the reader may
  // be blocked on input and is released.
  io_threads.finish(kWriterWait);
  connection = server::Connection{};
  log_guard.reset();

  if (result) {
    write_stderr(error_report(*result));
    return kExitServerError;
  }
  return kExitOk;
}

}  // namespace

void panic_hook(std::string_view description) {
  // A panic raised while this thread logs a panic is only written to stderr,
  // so a fault in the log path cannot recurse.
  thread_local bool in_hook = false;
  std::string trace;
  bool with_trace = backtrace_enabled();
  if (with_trace) trace = capture_backtrace();
  write_stderr(fmt::format("{}\n", description));
  if (in_hook) return;
  in_hook = true;
  std::string trace_text = with_trace ? "\n\nStack backtrace:\n" + trace : std::string();
  try {
    CORVANE_LOG(Error, kTarget, "{}{}", description, trace_text);
  } catch (...) {
    // The panic itself goes on unwinding from its own point.
  }
  in_hook = false;
}

std::string error_report(const RunError& error) {
  std::string out = fmt::format("Error: {}\n", error.message);
  if (!error.causes.empty()) {
    out += "\nCaused by:\n";
    for (const std::string& cause : error.causes) out += fmt::format("    {}\n", cause);
  }
  return out;
}

int main_body(int argc, const char* const* argv, const RunServer& run_server) {
  try {
    return run(argc, argv, run_server);
  } catch (const utils::Panic&) {
    return kExitPanic;  // the hook has reported it
  } catch (const std::exception& e) {
    utils::panic_hook()(fmt::format("panicked at the main thread:\n{}", e.what()));
    return kExitPanic;
  } catch (...) {
    utils::panic_hook()("panicked at the main thread:\nunknown exception");
    return kExitPanic;
  }
}

}  // namespace cli
