/*
 * Parses absolute URLs into their parts and writes them back in one normalized spelling. A state
 * machine walks over the cleaned input once, byte by byte, collecting text in a buffer that the
 * state ending a part checks, encodes and stores in the Url. Hosts go through a separate chain:
 * percent-decoding, conversion to ASCII, then a decision between domain and IPv4, with bracketed
 * IPv6 and opaque hosts branching off first. The href is built from the stored parts when parsing
 * has succeeded, so they must all be final by then; any failure returns an error code and no Url.
 */
#include "server/url.h"

#include <array>
#include <cstring>

#include <unicode/uidna.h>

#include "server/json_record.h"
#include "utils/ascii.h"

namespace server {

namespace {

using utils::ascii::hex_value;
using utils::ascii::is_digit;
using utils::ascii::is_letter;
using utils::ascii::lower;
constexpr bool is_hex(char c) { return utils::ascii::is_hex_digit(c); }

// Percent-encode sets, as bit tables over ASCII; every byte from 0x7F up is
// always encoded.
struct EncodeSet {
  std::array<bool, 128> bits{};
  // Starts from a copy of the base set, if given, then adds the control characters and `extra`.
  // The characters in `extra` must be ASCII, because the table has 128 entries.
  constexpr EncodeSet(std::string_view extra, const EncodeSet* base = nullptr) {
    if (base) bits = base->bits;
    for (int c = 0; c < 0x20; ++c) bits[c] = true;
    for (char c : extra) bits[uint8_t(c)] = true;
  }
  // The range test comes first and keeps bytes from 0x80 up from indexing past the table.
  bool contains(uint8_t c) const { return c >= 0x7F || bits[c]; }
};

// None of these sets contains '%', so escapes already in the input pass through unchanged and
// "%20" does not turn into "%2520". A base has to be defined before the set that builds on it.
constexpr EncodeSet kC0Control{""};
constexpr EncodeSet kFragment{" \"<>`"};
constexpr EncodeSet kQuery{" \"#<>"};
constexpr EncodeSet kSpecialQuery{"'", &kQuery};
constexpr EncodeSet kPath{"?`{}", &kQuery};
constexpr EncodeSet kUserinfo{"/:;=@[\\]^|", &kPath};

void encode_byte(std::string& out, uint8_t c, const EncodeSet& set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (set.contains(c)) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  } else {
    out += char(c);
  }
}

void encode(std::string& out, std::string_view s, const EncodeSet& set) {
  for (char c : s) encode_byte(out, uint8_t(c), set);
}

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // An incomplete or malformed escape is copied as it stands: "%4" and "%zz" survive.
    if (s[i] == '%' && i + 2 < s.size() && is_hex(s[i + 1]) && is_hex(s[i + 2])) {
      out += char(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// For these schemes a backslash counts as a slash, the host may not be empty (except for "file")
// and is treated as a domain name, and the path has at least one segment.
bool special_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

bool forbidden_host_byte(uint8_t c) {
  switch (c) {
    case 0: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// Applied after decoding, so a '%' here means the host was escaped twice: "%2541" decodes to "%41"
// and is rejected.
bool forbidden_domain_byte(uint8_t c) {
  return forbidden_host_byte(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// A Windows drive letter: an ASCII letter then ':' or '|' (normalized: ':' only).
bool windows_drive_letter(std::string_view s, bool normalized = false) {
  return s.size() == 2 && is_letter(s[0]) && (s[1] == ':' || (!normalized && s[1] == '|'));
}

bool single_dot(std::string_view s) {
  return s == "." || s == "%2e" || s == "%2E";
}

bool double_dot(std::string_view s) {
  if (s == "..") return true;
  // The encoded spellings are 4 or 6 characters long, so other segments are dismissed without
  // making a lowercase copy.
  if (s.size() != 4 && s.size() != 6) return false;
 const std::string l = utils::ascii::to_lower(s);
  return l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// ---- hosts ----

struct Host {
  HostKind kind = HostKind::None;
  std::string text;
};

using HostResult = std::variant<Host, UrlError>;

// An IPv4 number: decimal, 0x hexadecimal or 0 octal; nullopt on failure.
std::optional<uint64_t> ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  uint64_t v = 0;
  for (char c : s) {
    int d;
    if (radix == 16 && is_hex(c)) d = hex_value(c);
    else if (is_digit(c) && c - '0' < radix) d = c - '0';
    else return std::nullopt;
    v = v * uint64_t(radix) + uint64_t(d);
    // The cap also keeps the next multiplication far from overflowing 64 bits, however many digits
    // follow.
    if (v > (uint64_t(1) << 40)) v = uint64_t(1) << 40;  // saturates: anything this large fails
  }
  return v;
}

// Returns at least one part, an empty one for empty input, so callers may use back() without a
// check.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == '.') {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Decides whether a host must be an IPv4 address. One trailing dot is ignored.
bool ends_in_number(std::string_view s) {
  auto parts = split_dots(s);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty()) {
    bool digits = true;
    for (char c : last) digits = digits && is_digit(c);
    // Digits are enough even if they are no valid number: "a.09" is sent to parse_ipv4 and fails
    // there, and is not accepted as a domain.
    if (digits) return true;
  }
  return ipv4_number(last).has_value();
}

HostResult parse_ipv4(std::string_view s) {
  auto parts = split_dots(s);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return UrlError::InvalidIpv4Address;
  std::vector<uint64_t> numbers;
  for (auto p : parts) {
    auto n = ipv4_number(p);
    if (!n) return UrlError::InvalidIpv4Address;
    numbers.push_back(*n);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return UrlError::InvalidIpv4Address;
  uint64_t limit = uint64_t(1) << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return UrlError::InvalidIpv4Address;
  uint64_t ip = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) ip += numbers[i] << (8 * (3 - i));
  std::string text;
  for (int i = 3; i >= 0; --i) {
    text += std::to_string((ip >> (8 * i)) & 255);
    if (i) text += '.';
  }
  return Host{HostKind::Ipv4, text};
}

// `index` is the next of the eight pieces to fill and `compress` the index just after the "::", or
// -1 when there was none. Embedded dotted IPv4 fills the last two pieces read. The result is
// written in lowercase with brackets.
HostResult parse_ipv6(std::string_view s) {
  std::array<uint16_t, 8> pieces{};
  int index = 0;
  int compress = -1;
  size_t p = 0;
  // Reads past the end give NUL, which matches none of the characters tested for, so look-ahead
  // needs no bounds check.
  auto at = [&](size_t i) { return i < s.size() ? s[i] : '\0'; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return UrlError::InvalidIpv6Address;
    p += 2;
    // Counts one piece as zero for the "::", which therefore stands for at least one piece.
    compress = ++index;
  }
  while (p < s.size()) {
    if (index == 8) return UrlError::InvalidIpv6Address;
    if (s[p] == ':') {
      // A second "::" would leave the number of zeros in each ambiguous.
      if (compress != -1) return UrlError::InvalidIpv6Address;
      ++p;
      compress = ++index;
      continue;
    }
    uint32_t value = 0;
    int length = 0;
    while (length < 4 && p < s.size() && is_hex(s[p])) {
      value = value * 16 + uint32_t(hex_value(s[p]));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return UrlError::InvalidIpv6Address;
      // The digits just read as hexadecimal were the first decimal part; step back and read them
      // again as such.
      p -= size_t(length);
      // Four decimal parts need two free pieces.
      if (index > 6) return UrlError::InvalidIpv6Address;
      int seen = 0;
      while (p < s.size()) {
        int ipv4_piece = -1;
        if (seen > 0) {
          if (s[p] == '.' && seen < 4) ++p;
          else return UrlError::InvalidIpv6Address;
        }
        if (!is_digit(at(p))) return UrlError::InvalidIpv6Address;
        while (is_digit(at(p))) {
          int n = s[p] - '0';
          // A part that begins with 0 may have no further digit, so "01" is refused here, unlike
          // in parse_ipv4.
          if (ipv4_piece == -1) ipv4_piece = n;
          else if (ipv4_piece == 0) return UrlError::InvalidIpv6Address;
          else ipv4_piece = ipv4_piece * 10 + n;
          if (ipv4_piece > 255) return UrlError::InvalidIpv6Address;
          ++p;
        }
        pieces[size_t(index)] = uint16_t(pieces[size_t(index)] * 0x100 + ipv4_piece);
        ++seen;
        if (seen == 2 || seen == 4) ++index;
      }
      if (seen != 4) return UrlError::InvalidIpv6Address;
      break;
    } else if (at(p) == ':') {
      ++p;
      // A single colon at the end has no piece after it. In "1::" the second colon is still ahead
      // at this point, so that form passes.
      if (p >= s.size()) return UrlError::InvalidIpv6Address;
    } else if (p < s.size()) {
      return UrlError::InvalidIpv6Address;
    }
    pieces[size_t(index)] = uint16_t(value);
    ++index;
  }
  if (compress != -1) {
    // Moves the pieces read after the "::" to the end, last one first, leaving zeros in the gap.
    // For "1::2", compress is 2 and index 3, so one swap carries the 2 from piece 2 to piece 7.
    int swaps = index - compress;
    index = 7;
    while (index != 0 && swaps > 0) {
      std::swap(pieces[size_t(index)], pieces[size_t(compress + swaps - 1)]);
      --index;
      --swaps;
    }
  } else if (index != 8) {
    return UrlError::InvalidIpv6Address;
  }
  // Serialise, compressing the first longest run of two or more zero pieces.
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && pieces[size_t(j)] == 0) ++j;
    // Starting from a length of 1 excludes a single zero, and the strict comparison keeps the
    // first of equally long runs.
    if (j - i > best_len) best = i, best_len = j - i;
    i = j == i ? i + 1 : j;
  }
  std::string text = "[";
  bool ignore0 = false;
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && pieces[size_t(i)] == 0) continue;
    ignore0 = false;
    if (i == best) {
      // After an earlier piece its colon is already written, so one more completes the "::".
      text += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    uint16_t v = pieces[size_t(i)];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      int d = (v >> shift) & 15;
      // Skips leading zeros, but the last digit is written regardless so that a zero piece shows
      // as "0".
      if (d || started || shift == 0) text += kHex[d], started = true;
    }
    if (i != 7) text += ':';
  }
  text += ']';
  return Host{HostKind::Ipv6, text};
}

// UTS #46 to-ASCII with the URL rules' flags (no hyphen and no DNS length checks).
std::optional<std::string> domain_to_ascii(const std::string& domain) {
  bool plain = true;
  for (char c : domain) plain = plain && uint8_t(c) < 0x80;
  // ASCII names only need lowercasing and skip ICU, unless a label starts with "xn--": such a
  // label holds encoded Unicode that has to be validated.
  if (plain) {
    std::string l = utils::ascii::to_lower(domain);
    bool punycode = l.rfind("xn--", 0) == 0 || l.find(".xn--") != std::string::npos;
    if (!punycode) return l;
  }
  UErrorCode status = U_ZERO_ERROR;
  // Opened once and kept for the life of the process. If opening fails, the null stays, and later
  // names that need ICU fail as well.
  static UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                           UIDNA_NONTRANSITIONAL_TO_ASCII |
                                           UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                       &status);
  if (!idna) return std::nullopt;
  status = U_ZERO_ERROR;
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  std::string out(domain.size() * 4 + 64, '\0');
  int32_t n = uidna_nameToASCII_UTF8(idna, domain.data(), int32_t(domain.size()), out.data(),
                                     int32_t(out.size()), &info, &status);
  // ICU reports the length it needs in n, so one retry with that size is enough. The info record
  // is reset with it, because it gathers errors per call.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(size_t(n) + 1, '\0');
    status = U_ZERO_ERROR;
    info = UIDNA_INFO_INITIALIZER;
    n = uidna_nameToASCII_UTF8(idna, domain.data(), int32_t(domain.size()), out.data(),
                               int32_t(out.size()), &info, &status);
  }
  if (U_FAILURE(status)) return std::nullopt;
  constexpr uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  // Problems with the name itself are reported in info.errors while status still says success, so
  // both need checking.
  if (info.errors & ~kIgnored) return std::nullopt;
  out.resize(size_t(n));
  // Mapping can remove characters, which may leave nothing of a name that was not empty.
  if (out.empty()) return std::nullopt;
  return out;
}

// `opaque` is set for schemes that are not special: their host is kept as written, with only
// controls and bytes from 0x7F up encoded, and is neither decoded nor read as IPv4.
HostResult parse_host(std::string_view input, bool opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return UrlError::InvalidIpv6Address;
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (opaque) {
    for (char c : input)
      if (forbidden_host_byte(uint8_t(c))) return UrlError::InvalidDomainCharacter;
    Host h{input.empty() ? HostKind::Empty : HostKind::Opaque, {}};
    encode(h.text, input, kC0Control);
    return h;
  }
  // Decoding comes before the forbidden-byte check, so "a%2Fb" is caught as a host containing '/'.
  // The IPv4 test comes after the ASCII mapping, so that full-width digits are recognized too.
  std::string domain = percent_decode(input);
  if (!json::is_valid_utf8(domain)) return UrlError::IdnaError;
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return UrlError::IdnaError;
  for (char c : *ascii)
    if (forbidden_domain_byte(uint8_t(c))) return UrlError::InvalidDomainCharacter;
  if (ends_in_number(*ascii)) return parse_ipv4(*ascii);
  return Host{HostKind::Domain, std::move(*ascii)};
}

}  // namespace

std::string_view url_error_text(UrlError error) {
  switch (error) {
    case UrlError::EmptyHost: return "empty host";
    case UrlError::IdnaError: return "invalid international domain name";
    case UrlError::InvalidPort: return "invalid port number";
    case UrlError::InvalidIpv4Address: return "invalid IPv4 address";
    case UrlError::InvalidIpv6Address: return "invalid IPv6 address";
    case UrlError::InvalidDomainCharacter: return "invalid domain character";
    case UrlError::RelativeUrlWithoutBase: return "relative URL without a base";
    case UrlError::Overflow: return "URLs more than 4 GB are not supported";
  }
  return "invalid URL";
}

bool Url::is_special() const { return special_scheme(scheme_); }

void Url::serialize() {
  href_ = scheme_;
  href_ += ':';
  if (host_kind_ != HostKind::None) {
    href_ += "//";
    if (!username_.empty() || !password_.empty()) {
      href_ += username_;
      if (!password_.empty()) href_ += ':', href_ += password_;
      href_ += '@';
    }
    href_ += host_;
    if (port_) href_ += ':', href_ += std::to_string(*port_);
  }
  if (opaque_path_) {
    href_ += path_.empty() ? std::string() : path_[0];
  } else {
    // A path that starts with an empty segment needs "/." without a host,
    // or it would read back as an authority.
    if (host_kind_ == HostKind::None && path_.size() > 1 && path_[0].empty()) href_ += "/.";
    for (const auto& seg : path_) href_ += '/', href_ += seg;
  }
  if (query_) href_ += '?', href_ += *query_;
  if (fragment_) href_ += '#', href_ += *fragment_;
}

// The basic URL parser's state machine, without a base URL and without a
// state override.
class UrlParser {
 public:
  enum class State {
    SchemeStart, Scheme, SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes,
    PathOrAuthority, Authority, Host, Port, File, FileSlash, FileHost, PathStart, Path,
    OpaquePath, Query, Fragment,
  };

  // Each round hands the byte at p to the current state and then advances. A state that switches
  // and steps p back passes the same byte on to the next state, and the end of input is delivered
  // as kEof in the same way.
  static std::variant<Url, UrlError> run(std::string_view raw) {
    if (raw.size() > 0xFFFFFFFFu) return UrlError::Overflow;
    // Leading and trailing C0 controls and spaces go, and so does every tab and newline.
    const std::string_view kept = utils::ascii::trim_if(raw, [](char c) { return uint8_t(c) <= 0x20; });
    std::string input;
    input.reserve(kept.size());
    for (char c : kept)
      if (c != '\t' && c != '\n' && c != '\r') input += c;

    Url url;
    State state = State::SchemeStart;
    std::string buffer;
    bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
    const int64_t n = int64_t(input.size());
    constexpr int kEof = -1;

    uint32_t port = 0;
    // Signed: a state may step back before the first byte.
    for (int64_t p = 0;;) {
      const int c = p < n ? uint8_t(input[size_t(p)]) : kEof;
      auto remaining = [&](int64_t k) -> int { return p + k < n ? uint8_t(input[size_t(p + k)]) : kEof; };
      // Computed afresh each round, because the scheme is known only once its state has ended.
      const bool special = url.is_special();
      // A slash (either kind) moves on to `next`; anything else starts the path.
      auto slash_or_path = [&](State next) {
        if (c == '/' || c == '\\') {
          state = next;
        } else {
          state = State::Path;
          --p;
        }
      };
      switch (state) {
        case State::SchemeStart:
          if (c != kEof && is_letter(char(c))) {
            buffer += lower(char(c));
            state = State::Scheme;
          } else {
            return UrlError::RelativeUrlWithoutBase;
          }
          break;
        case State::Scheme:
          if (c != kEof && (is_letter(char(c)) || is_digit(char(c)) || c == '+' || c == '-' || c == '.')) {
            buffer += lower(char(c));
          } else if (c == ':') {
            // `special` was computed before this assignment, so the branches below ask the url
            // again.
            url.scheme_ = buffer;
            buffer.clear();
            if (url.scheme_ == "file") {
              state = State::File;
            } else if (url.is_special()) {
              state = State::SpecialAuthoritySlashes;
            } else if (remaining(1) == '/') {
              state = State::PathOrAuthority;
              ++p;
            } else {
              url.opaque_path_ = true;
              // An opaque path lives entirely in path_[0], which must exist before OpaquePath
              // appends to it.
              url.path_.assign(1, std::string());
              state = State::OpaquePath;
            }
          } else {
            return UrlError::RelativeUrlWithoutBase;
          }
          break;
        case State::SpecialAuthoritySlashes:
          state = State::SpecialAuthorityIgnoreSlashes;
          if (c == '/' && remaining(1) == '/') ++p;
          else --p;
          break;
        case State::SpecialAuthorityIgnoreSlashes:
          if (c != '/' && c != '\\') {
            state = State::Authority;
            --p;
          }
          break;
        case State::PathOrAuthority:
          if (c == '/') {
            state = State::Authority;
          } else {
            state = State::Path;
            --p;
          }
          break;
        case State::Authority:
          if (c == '@') {
            // An earlier '@' turns out to belong to the credentials. In "a@b@h" the user name
            // becomes "a%40b" and the host is "h".
            if (at_sign_seen) buffer.insert(0, "%40");
            at_sign_seen = true;
            for (char ch : buffer) {
              // Only the first colon separates the name from the password; later ones are encoded
              // as %3A.
              if (ch == ':' && !password_token_seen) {
                password_token_seen = true;
                continue;
              }
              encode_byte(password_token_seen ? url.password_ : url.username_, uint8_t(ch), kUserinfo);
            }
            buffer.clear();
          } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
            if (at_sign_seen && buffer.empty()) return UrlError::EmptyHost;
            // Goes back to the first byte after the last '@', or to the start of the authority, so
            // that Host reads it again. The extra 1 offsets the increment at the end of the round.
            p -= int64_t(buffer.size()) + 1;
            buffer.clear();
            state = State::Host;
          } else {
            buffer += char(c);
          }
          break;
        case State::Host:
          if (c == ':' && !inside_brackets) {
            // A port needs a host before it, whatever the scheme.
            if (buffer.empty()) return UrlError::EmptyHost;
            auto h = parse_host(buffer, !special);
            if (auto* err = std::get_if<UrlError>(&h)) return *err;
            set_host(url, std::get<Host>(std::move(h)));
            buffer.clear();
            state = State::Port;
          } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
            --p;
            if (special && buffer.empty()) return UrlError::EmptyHost;
            auto h = parse_host(buffer, !special);
            if (auto* err = std::get_if<UrlError>(&h)) return *err;
            set_host(url, std::get<Host>(std::move(h)));
            buffer.clear();
            state = State::PathStart;
          } else {
            // Inside brackets a colon is part of an IPv6 address and does not start a port.
            if (c == '[') inside_brackets = true;
            if (c == ']') inside_brackets = false;
            buffer += char(c);
          }
          break;
        case State::Port:
          if (c != kEof && is_digit(char(c))) {
            port = port * 10 + uint32_t(c - '0');
            // Checked at each digit, so the value cannot overflow however long the number is.
            if (port > 65535) return UrlError::InvalidPort;
            buffer += char(c);
          } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
            if (!buffer.empty()) {
              if (default_port(url.scheme_) == uint16_t(port)) url.port_.reset();
              else url.port_ = uint16_t(port);
              buffer.clear();
            }
            state = State::PathStart;
            --p;
          } else {
            return UrlError::InvalidPort;
          }
          break;
        case State::File:
          url.scheme_ = "file";
          url.host_kind_ = HostKind::Empty;
          url.host_.clear();
          slash_or_path(State::FileSlash);
          break;
        case State::FileSlash:
          slash_or_path(State::FileHost);
          break;
        case State::FileHost:
          if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
            // The byte that ended the host is passed to the next state, which needs it to find the
            // path, query or fragment.
            --p;
            if (windows_drive_letter(buffer)) {
              // The drive letter stays in the buffer and becomes the first segment.
              state = State::Path;
            } else if (buffer.empty()) {
              url.host_kind_ = HostKind::Empty;
              url.host_.clear();
              state = State::PathStart;
            } else {
              auto h = parse_host(buffer, false);
              if (auto* err = std::get_if<UrlError>(&h)) return *err;
              Host host = std::get<Host>(std::move(h));
              if (host.kind == HostKind::Domain && host.text == "localhost") host = {HostKind::Empty, {}};
              set_host(url, std::move(host));
              buffer.clear();
              state = State::PathStart;
            }
          } else {
            buffer += char(c);
          }
          break;
        case State::PathStart:
          if (special) {
            state = State::Path;
            if (c != '/' && c != '\\') --p;
          } else if (c == '?') {
            url.query_.emplace();
            state = State::Query;
          } else if (c == '#') {
            url.fragment_.emplace();
            state = State::Fragment;
          } else if (c != kEof) {
            state = State::Path;
            if (c != '/') --p;
          }
          break;
        case State::Path:
          if (c == kEof || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
            const bool slash = c == '/' || (special && c == '\\');
            // The buffer is already encoded here, but dots and '%' are left alone by the encoding,
            // so the dot tests see the segment as typed.
            if (double_dot(buffer)) {
              shorten_path(url);
              // As the last segment, ".." names a directory and keeps its slash: "/a/b/.." drops b
              // and becomes "/a/". A final "." is handled likewise.
              if (!slash) url.path_.emplace_back();
            } else if (single_dot(buffer) && !slash) {
              url.path_.emplace_back();
            } else if (!single_dot(buffer)) {
              // Only the first segment of a file URL can be a drive; "C|" is rewritten as "C:".
              if (url.scheme_ == "file" && url.path_.empty() && windows_drive_letter(buffer))
                buffer[1] = ':';
              url.path_.push_back(buffer);
            }
            buffer.clear();
            if (c == '?') {
              url.query_.emplace();
              state = State::Query;
            } else if (c == '#') {
              url.fragment_.emplace();
              state = State::Fragment;
            }
          } else {
            encode_byte(buffer, uint8_t(c), kPath);
          }
          break;
        case State::OpaquePath:
          if (c == '?') {
            url.query_.emplace();
            state = State::Query;
          } else if (c == '#') {
            url.fragment_.emplace();
            state = State::Fragment;
          } else if (c != kEof) {
            encode_byte(url.path_[0], uint8_t(c), kC0Control);
          }
          break;
        case State::Query:
          if (c == kEof || c == '#') {
            encode(*url.query_, buffer, special ? kSpecialQuery : kQuery);
            buffer.clear();
            if (c == '#') {
              url.fragment_.emplace();
              state = State::Fragment;
            }
          } else {
            buffer += char(c);
          }
          break;
        case State::Fragment:
          if (c != kEof) encode_byte(*url.fragment_, uint8_t(c), kFragment);
          break;
      }
      // A state that stepped back at the end of input is below n here, so the loop goes on and the
      // next state also gets to see kEof.
      if (p >= n) break;  // the pointer is at the end of the input
      ++p;
    }
    if (state == State::Scheme || state == State::SchemeStart) return UrlError::RelativeUrlWithoutBase;
    url.serialize();
    // Encoding can triple the length, so input within the limit may still exceed it as an href.
    if (url.href_.size() > 0xFFFFFFFFu) return UrlError::Overflow;
    return url;
  }

 private:
  static void set_host(Url& url, Host host) {
    url.host_kind_ = host.kind;
    url.host_ = std::move(host.text);
  }

  static void shorten_path(Url& url) {
    if (url.scheme_ == "file" && url.path_.size() == 1 && windows_drive_letter(url.path_[0], true))
      return;
    if (!url.path_.empty()) url.path_.pop_back();
  }
};

std::variant<Url, UrlError> Url::parse(std::string_view input) { return UrlParser::run(input); }

}  // namespace server
