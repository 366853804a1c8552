/*
 * Runs each blocking HTTPS exchange on a libcurl handle of its own. A POST or GET first goes
 * through configure, which sets the limits, the https-only rule and the stop flag, then adds its
 * own write callback and performs the transfer. The callbacks run on the calling thread inside
 * curl_easy_perform and can end the transfer by their return value. A transfer that libcurl cannot
 * complete becomes an HttpFailure, while an answer with an error status such as 404 counts as a
 * success and hands that status to the caller.
 */
#include "update/http_client.h"

#include <memory>
#include <mutex>

#include <curl/curl.h>

#include "utils/panic.h"

namespace update {
namespace {

// Threads that arrive during the first initialisation wait for it, so a handle is created only
// once libcurl's global state is ready. A failure panics instead of becoming an HttpFailure.
void ensure_curl() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) utils::panic("libcurl cannot be initialised");
  });
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// libcurl keeps a raw pointer to error once configure has run, so a Transfer must stay at the same
// address while its handle is in use.
struct Transfer {
  std::unique_ptr<CURL, CurlDeleter> handle;
  char error[CURL_ERROR_SIZE] = {};
};

// libcurl calls it about once a second and whenever data moves; non-zero aborts.
int check_stop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // The flag guards no other data, so a relaxed load is enough; the transfer ends at the next
  // callback that sees the change, not at once.
  return static_cast<const std::atomic<bool>*>(user)->load(std::memory_order_relaxed) ? 1 : 0;
}

bool configure(Transfer& t, const std::string& url, const HttpOptions& options) {
  ensure_curl();
  t.handle.reset(curl_easy_init());
  CURL* c = t.handle.get();
  if (!c) return false;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, t.error);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Covers the whole exchange, from name lookup to the last body byte, redirects included; libcurl
  // takes 0 as no limit.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(options.time_limit.count()));
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
  if (options.stop) {
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &check_stop);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<void*>(static_cast<const void*>(options.stop)));
    // libcurl does not call the progress callback unless NOPROGRESS is switched off; without this
    // line the stop flag would have no effect.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }
  return true;
}

// NotHttps and Stopped return early with a fixed text. The other kinds get libcurl's general text
// for the code, followed by the detail from the error buffer if libcurl wrote one there.
HttpFailure failure(CURLcode code, const Transfer& t) {
  HttpFailure f;
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: f.kind = HttpFailureKind::TimedOut; break;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: f.kind = HttpFailureKind::Connect; break;
    case CURLE_UNSUPPORTED_PROTOCOL:
      f.kind = HttpFailureKind::NotHttps;
      f.description = "only https addresses are allowed";
      return f;
    case CURLE_ABORTED_BY_CALLBACK:
      f.kind = HttpFailureKind::Stopped;
      f.description = "the transfer was stopped";
      return f;
    default: f.kind = HttpFailureKind::Other;
  }
  f.description = curl_easy_strerror(code);
  if (t.error[0] != '\0') f.description += std::string(": ") + t.error;
  return f;
}

struct Collected {
  std::string body;
  size_t limit = 0;
  bool too_long = false;
};

// Keeps body.size() at or below limit, so the subtraction cannot wrap. With limit 10 and 8 bytes
// held, a piece of 3 exceeds the 2 left: none of it is stored, too_long is set and the 0 returned
// makes libcurl fail the transfer. A piece of 2 still fits.
size_t collect(char* data, size_t size, size_t count, void* user) {
  auto& c = *static_cast<Collected*>(user);
  if (size * count > c.limit - c.body.size()) return (c.too_long = true), 0;
  c.body.append(data, size * count);
  return size * count;
}

// Returning the full size tells libcurl to go on; 0 for a piece that holds bytes makes it fail
// with a write error, which failure reports as Other.
size_t forward(char* data, size_t size, size_t count, void* user) {
  const auto& sink = *static_cast<const std::function<bool(std::span<const char>)>*>(user);
  return sink(std::span<const char>(data, size * count)) ? size * count : 0;
}

HttpFailure no_client() { return HttpFailure{HttpFailureKind::Setup, "the HTTP client cannot be created"}; }

}  // namespace

utils::Result<HttpResponse, HttpFailure> http_post_json(const std::string& url, std::string_view body,
                                                       const HttpOptions& options) {
  Transfer t;
  if (!configure(t, url, options)) return no_client();
  CURL* c = t.handle.get();
  // libcurl does not copy the list, so it must live until curl_easy_perform returns.
  std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Content-Type: application/json"));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  // Also turns the request into a POST. The bytes are not copied, and a string_view need not end
  // in NUL, hence the explicit size on the next line.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
  Collected collected{{}, options.max_body};
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &collected);
  if (CURLcode code = curl_easy_perform(c); code != CURLE_OK) {
    // Checked first because libcurl reports only a write error here; the flag alone tells that the
    // size limit was the cause.
    if (collected.too_long)
      return HttpFailure{HttpFailureKind::Other,
                         "the response body is longer than " + std::to_string(options.max_body) + " bytes"};
    return failure(code, t);
  }
  HttpResponse response;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(collected.body);
  return response;
}

utils::Result<long, HttpFailure> http_get(const std::string& url, const HttpOptions& options,
                                          const std::function<bool(std::span<const char>)>& sink) {
  Transfer t;
  if (!configure(t, url, options)) return no_client();
  CURL* c = t.handle.get();
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &forward);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, const_cast<void*>(static_cast<const void*>(&sink)));
  if (CURLcode code = curl_easy_perform(c); code != CURLE_OK) return failure(code, t);
  // By now the sink has received the body, even that of an error answer, so the caller must check
  // the status before using what it collected.
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

// A code outside the table keeps its number: 425 gives "425 <unknown status code>".
std::string status_text(long status) {
  std::string_view phrase;
  switch (status) {
    case 100: phrase = "Continue"; break;
    case 101: phrase = "Switching Protocols"; break;
    case 102: phrase = "Processing"; break;
    case 200: phrase = "OK"; break;
    case 201: phrase = "Created"; break;
    case 202: phrase = "Accepted"; break;
    case 203: phrase = "Non Authoritative Information"; break;
    case 204: phrase = "No Content"; break;
    case 205: phrase = "Reset Content"; break;
    case 206: phrase = "Partial Content"; break;
    case 207: phrase = "Multi-Status"; break;
    case 208: phrase = "Already Reported"; break;
    case 226: phrase = "IM Used"; break;
    case 300: phrase = "Multiple Choices"; break;
    case 301: phrase = "Moved Permanently"; break;
    case 302: phrase = "Found"; break;
    case 303: phrase = "See Other"; break;
    case 304: phrase = "Not Modified"; break;
    case 305: phrase = "Use Proxy"; break;
    case 307: phrase = "Temporary Redirect"; break;
    case 308: phrase = "Permanent Redirect"; break;
    case 400: phrase = "Bad Request"; break;
    case 401: phrase = "Unauthorized"; break;
    case 402: phrase = "Payment Required"; break;
    case 403: phrase = "Forbidden"; break;
    case 404: phrase = "Not Found"; break;
    case 405: phrase = "Method Not Allowed"; break;
    case 406: phrase = "Not Acceptable"; break;
    case 407: phrase = "Proxy Authentication Required"; break;
    case 408: phrase = "Request Timeout"; break;
    case 409: phrase = "Conflict"; break;
    case 410: phrase = "Gone"; break;
    case 411: phrase = "Length Required"; break;
    case 412: phrase = "Precondition Failed"; break;
    case 413: phrase = "Payload Too Large"; break;
    case 414: phrase = "URI Too Long"; break;
    case 415: phrase = "Unsupported Media Type"; break;
    case 416: phrase = "Range Not Satisfiable"; break;
    case 417: phrase = "Expectation Failed"; break;
    case 418: phrase = "I'm a teapot"; break;
    case 421: phrase = "Misdirected Request"; break;
    case 422: phrase = "Unprocessable Entity"; break;
    case 423: phrase = "Locked"; break;
    case 424: phrase = "Failed Dependency"; break;
    case 426: phrase = "Upgrade Required"; break;
    case 428: phrase = "Precondition Required"; break;
    case 429: phrase = "Too Many Requests"; break;
    case 431: phrase = "Request Header Fields Too Large"; break;
    case 451: phrase = "Unavailable For Legal Reasons"; break;
    case 500: phrase = "Internal Server Error"; break;
    case 501: phrase = "Not Implemented"; break;
    case 502: phrase = "Bad Gateway"; break;
    case 503: phrase = "Service Unavailable"; break;
    case 504: phrase = "Gateway Timeout"; break;
    case 505: phrase = "HTTP Version Not Supported"; break;
    case 506: phrase = "Variant Also Negotiates"; break;
    case 507: phrase = "Insufficient Storage"; break;
    case 508: phrase = "Loop Detected"; break;
    case 510: phrase = "Not Extended"; break;
    case 511: phrase = "Network Authentication Required"; break;
    default: phrase = "<unknown status code>";
  }
  return std::to_string(status) + " " + std::string(phrase);
}

}  // namespace update
