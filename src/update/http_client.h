// A blocking HTTPS client over libcurl for the update requests: TLS peer and
// host verification always on, an optional CA file, a limit on the whole
// exchange, https only for the address and every redirect, and a flag that
// stops a running exchange from another thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "utils/result.h"

namespace update {

struct HttpOptions {
  std::chrono::milliseconds time_limit{5000};
  std::string ca_file;                   // empty: the system's authorities
  size_t max_body = 4 << 20;             // bytes kept of a collected answer
  const std::atomic<bool>* stop = nullptr;  // when it turns true, the exchange ends (Stopped)
};

// Setup: the client could not be built; nothing was sent. NotHttps: the
// address, or a redirect, named another scheme; nothing went there.
enum class HttpFailureKind : uint8_t { Setup, TimedOut, Connect, NotHttps, Stopped, Other };

struct HttpFailure {
  HttpFailureKind kind = HttpFailureKind::Other;
  std::string description;
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

// POSTs `body` as "application/json" and collects the answer; an answer
// longer than `max_body` fails (Other) once that much has arrived.
utils::Result<HttpResponse, HttpFailure> http_post_json(const std::string& url, std::string_view body,
                                                       const HttpOptions& options);

// GETs `url`, handing each piece of the body to `sink`; a sink that returns
// false stops the transfer (the result is then an Other failure).
utils::Result<long, HttpFailure> http_get(const std::string& url, const HttpOptions& options,
                                          const std::function<bool(std::span<const char>)>& sink);

// "503 Service Unavailable"; "599 <unknown status code>" without a phrase.
std::string status_text(long status);

}  // namespace update
