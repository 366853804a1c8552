#include "server/url.h"

#include <gtest/gtest.h>

namespace server {
namespace {

std::string href_or_error(std::string_view text) {
  auto r = Url::parse(text);
  if (auto* e = std::get_if<UrlError>(&r)) return "error: " + std::string(url_error_text(*e));
  return std::get<Url>(r).href();
}

struct ParseCase {
  std::string_view input;
  std::string_view expected;  // serialised URL, or "error: <reason>"
};

TEST(UrlParse, SerialisesAbsoluteUrls) {
  const ParseCase cases[] = {
      {"file:///C:/Work/My%20Unit.pas", "file:///C:/Work/My%20Unit.pas"},
      {"file:///C:/Work/My Unit.pas", "file:///C:/Work/My%20Unit.pas"},
      {"FILE:///c|/x", "file:///c:/x"},
      {"file://localhost/C:/x", "file:///C:/x"},
      {"file://LocalHost/tmp/a", "file:///tmp/a"},
      {"file://C:/x", "file:///C:/x"},
      {"file:C:\\a\\b", "file:///C:/a/b"},
      {"file:", "file:///"},
      {"file:///C:/..", "file:///C:/"},
      {"file:///C:/a/../../b", "file:///C:/b"},
      {"file:///tmp/./a/%2e%2E/b", "file:///tmp/b"},
      {"file://srv/share/A.pas", "file://srv/share/A.pas"},
      {"file://SRV/share", "file://srv/share"},
      {"  http://Example.COM:80/a b?q=1 2#f g\t", "http://example.com/a%20b?q=1%202#f%20g"},
      {"https://example.com:8443", "https://example.com:8443/"},
      {"http://user:pa:ss@host/", "http://user:pa%3Ass@host/"},
      {"http://h\\a\\b", "http://h/a/b"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://[0:0::1]/", "http://[::1]/"},
      {"http://[1:0:0:2::3:0]/", "http://[1::2:0:0:3:0]/"},
      {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
      {"http://b\xC3\xBC" "cher.de/", "http://xn--bcher-kva.de/"},
      {"http://%41.com/", "http://a.com/"},
      {"mailto:Someone@Example.com", "mailto:Someone@Example.com"},
      {"urn:a b", "urn:a b"},
      {"foo://Host/x?'#", "foo://Host/x?'#"},
      {"http://h/?'", "http://h/?%27"},
      {"web+demo:/.//not-a-host/", "web+demo:/.//not-a-host/"},
      {"foo:///x", "foo:///x"},
      {"Unit1.pas", "error: relative URL without a base"},
      {"", "error: relative URL without a base"},
      {"/tmp/a.pas", "error: relative URL without a base"},
      {"C", "error: relative URL without a base"},
      {"1abc:x", "error: relative URL without a base"},
      {"http://", "error: empty host"},
      {"http://user@/", "error: empty host"},
      {"http://h:99999/", "error: invalid port number"},
      {"http://h:8x/", "error: invalid port number"},
      {"http://1.2.3.256/", "error: invalid IPv4 address"},
      {"http://1.2.3.4.5/", "error: invalid IPv4 address"},
      {"http://[::1/", "error: invalid IPv6 address"},
      {"http://[1:2:3:4:5:6:7:8:9]/", "error: invalid IPv6 address"},
      {"http://a<b/", "error: invalid domain character"},
      {"http://a%25b/", "error: invalid domain character"},
      {"foo://a b/", "error: invalid domain character"},
      {"http://xn--a.com/", "error: invalid international domain name"},
  };
  for (const auto& c : cases) EXPECT_EQ(href_or_error(c.input), c.expected) << c.input;
}

TEST(UrlParse, ExposesComponents) {
  auto r = Url::parse("https://u:p@[::1]:8080/a/b%20c?x=1#top");
  ASSERT_TRUE(std::holds_alternative<Url>(r));
  const Url& u = std::get<Url>(r);
  EXPECT_EQ(u.scheme(), "https");
  EXPECT_EQ(u.username(), "u");
  EXPECT_EQ(u.password(), "p");
  EXPECT_EQ(u.host_kind(), HostKind::Ipv6);
  EXPECT_EQ(u.host(), "[::1]");
  EXPECT_EQ(u.port(), std::optional<uint16_t>(8080));
  EXPECT_EQ(u.path_segments(), (std::vector<std::string>{"a", "b%20c"}));
  EXPECT_EQ(u.query(), std::optional<std::string_view>("x=1"));
  EXPECT_EQ(u.fragment(), std::optional<std::string_view>("top"));
  EXPECT_FALSE(u.has_opaque_path());

  auto m = std::get<Url>(Url::parse("mailto:x@y"));
  EXPECT_TRUE(m.has_opaque_path());
  EXPECT_EQ(m.host_kind(), HostKind::None);
}

TEST(UrlParse, ReparsingTheSerialisationIsStable) {
  const std::string_view inputs[] = {
      "file:///C:/a b/%7Bx%7D", "http://EXAMPLE.com/./a/../b?c d#e",
      "file://srv/s/../t",      "web+x:/.//p",
      "http://[::]:0/",         "file:///C:",
  };
  for (auto in : inputs) {
    std::string once = href_or_error(in);
    EXPECT_EQ(href_or_error(once), once) << in;
  }
}

}  // namespace
}  // namespace server
