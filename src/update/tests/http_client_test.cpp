/*
 * Tests the HTTP client where it has to refuse or give up. One test tries addresses of other
 * schemes on both the GET and the POST call; the other connects to a local port that stays silent
 * and expects the stop flag to end the wait.
 */
#include "update/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include <gtest/gtest.h>

#include "update/download.h"

namespace update {
namespace {

// Accepts each chunk, so the receiver is not what ends an exchange.
bool keep(std::span<const char>) { return true; }

TEST(HttpClient, RefusesEveryAddressButHttps) {
  const HttpOptions options = download_options("");
  // The upper-case scheme shows that spelling does not get round the rule.
  for (std::string url : {"http://127.0.0.1:1/Setup.exe", "HTTP://127.0.0.1:1/Setup.exe", "file:///etc/hostname",
                          "ftp://127.0.0.1:1/Setup.exe"}) {
    auto got = http_get(url, options, &keep);
    ASSERT_FALSE(got) << url;
    EXPECT_EQ(got.error().kind, HttpFailureKind::NotHttps) << url << ": " << got.error().description;
    EXPECT_EQ(got.error().description, "only https addresses are allowed") << url;
    auto posted = http_post_json(url, "{}", options);
    ASSERT_FALSE(posted) << url;
    EXPECT_EQ(posted.error().kind, HttpFailureKind::NotHttps) << url;
  }
}

// A port that accepts connections (in the kernel's backlog) and never answers.
struct SilentPort {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int port = 0;
  SilentPort() {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    // Binding to port 0 lets the kernel choose a free port, which getsockname reads back. If a
    // step fails, `port` stays 0 and the test stops at its first assertion.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd, 4) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
      port = ntohs(addr.sin_port);
  }
  ~SilentPort() { close(fd); }
};

TEST(HttpClient, AStopFlagEndsTheExchange) {
  SilentPort silent;
  ASSERT_NE(silent.port, 0);
  // Set before the request starts, so no second thread is needed. The five-minute limit keeps a
  // timeout from being the cause.
  std::atomic<bool> stop{true};
  HttpOptions options = download_options("");
  options.time_limit = std::chrono::minutes(5);
  options.stop = &stop;
  auto got = http_get("https://127.0.0.1:" + std::to_string(silent.port) + "/Setup.exe", options, &keep);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, HttpFailureKind::Stopped) << got.error().description;
}

}  // namespace
}  // namespace update
