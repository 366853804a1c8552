/*
 * Runs a thread's body under a catch-all, so a failure becomes at most one panic-hook report and
 * the thread then ends normally.
 */
#include "server/transport_thread.h"

#include <exception>

#include <fmt/format.h>

#include "utils/panic.h"

namespace server {

void run_guarded(std::string_view thread_name, const std::function<void()>& body) noexcept {
  try {
    body();
  } catch (const utils::Panic&) {
    // Already reported by the hook at the point of the panic.
  } catch (const std::exception& e) {
    utils::panic_hook()(fmt::format("thread '{}' panicked:\n{}", thread_name, e.what()));
  } catch (...) {
    utils::panic_hook()(fmt::format("thread '{}' panicked:\nunknown exception", thread_name));
  }
}

std::thread spawn_guarded(std::string thread_name, std::function<void()> body) {
  // Both values are moved into the closure, so the new thread depends on nothing in its creator's
  // frame.
  return std::thread([name = std::move(thread_name), body = std::move(body)] {
    run_guarded(name, body);
  });
}

}  // namespace server
