// URLs parsed and serialised by the WHATWG URL rules (no base URL: every
// accepted text is absolute). The protocol carries document, project and
// toolchain locations as such URLs; uri_path.h converts "file" URLs to paths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace server {

enum class UrlError : uint8_t {
  EmptyHost,
  IdnaError,
  InvalidPort,
  InvalidIpv4Address,
  InvalidIpv6Address,
  InvalidDomainCharacter,
  RelativeUrlWithoutBase,
  Overflow,
};

// "relative URL without a base", "empty host", ...
std::string_view url_error_text(UrlError error);

enum class HostKind : uint8_t { None, Empty, Domain, Opaque, Ipv4, Ipv6 };

class Url {
 public:
  // The parsed URL, or why the text is not an absolute URL.
  static std::variant<Url, UrlError> parse(std::string_view input);

  // The serialised text.
  const std::string& href() const { return href_; }
  std::string_view scheme() const { return scheme_; }
  std::string_view username() const { return username_; }
  std::string_view password() const { return password_; }
  HostKind host_kind() const { return host_kind_; }
  // The serialised host ("[::1]" for IPv6); empty for None and Empty.
  std::string_view host() const { return host_; }
  std::optional<uint16_t> port() const { return port_; }
  bool has_opaque_path() const { return opaque_path_; }
  // Segments of a hierarchical path (one element, the whole text, for an opaque path).
  const std::vector<std::string>& path_segments() const { return path_; }
  std::optional<std::string_view> query() const {
    return query_ ? std::optional<std::string_view>(*query_) : std::nullopt;
  }
  std::optional<std::string_view> fragment() const {
    return fragment_ ? std::optional<std::string_view>(*fragment_) : std::nullopt;
  }
  bool is_special() const;

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  friend class UrlParser;
  void serialize();

  std::string href_;
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::string host_;
  HostKind host_kind_ = HostKind::None;
  bool opaque_path_ = false;
  std::optional<uint16_t> port_;
  std::vector<std::string> path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

}  // namespace server
