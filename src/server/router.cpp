#include "server/router.h"

#include <exception>

#include <fmt/format.h>

#include "utils/panic.h"

namespace server::routing {

namespace {

// The text of the unwind in flight; reports it through the panic hook unless
// it is a panic, which reported itself when it was raised.
std::string describe_current_exception(std::string_view method) {
  try {
    throw;
  } catch (const utils::Panic& p) {
    return p.message;
  } catch (const std::exception& e) {
    std::string text = e.what();
    if (auto hook = utils::panic_hook()) hook(fmt::format("handler of {} failed: {}", method, text));
    return text;
  } catch (...) {
    std::string text = "internal error";
    if (auto hook = utils::panic_hook()) hook(fmt::format("handler of {} failed: {}", method, text));
    return text;
  }
}

}  // namespace

ResponseError error_from_failure(const Failure& failure) {
  if (failure.is_canceled() || (failure.cause() && failure.cause()->is_canceled()))
    return ResponseError{kRequestCancelled, "Request canceled", std::nullopt};
  return ResponseError{kInternalError, failure.text(), std::nullopt};
}

ResponseError error_from_current_exception(std::string_view method) {
  return ResponseError{kInternalError, describe_current_exception(method), std::nullopt};
}

void report_current_exception(std::string_view method) { describe_current_exception(method); }

}  // namespace server::routing
