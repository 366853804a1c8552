#include "server/json_reader.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "utils/ascii.h"
#include "utils/text_encoding.h"

namespace server::json {
namespace {

// Objects with more members than this find duplicates through a hash map.
constexpr size_t kLinearMembers = 16;
// Strings longer than this are reserved whole before they are read.
constexpr size_t kReserveFrom = 256;
// The first string at least this long is decoded where it stands by `read_json_in_place`.
constexpr size_t kInPlaceFrom = 64 * 1024;

// The first quote at or after `from` that no backslash escapes, or `end`.
const char* closing_quote(const char* from, const char* end) {
  for (const char* q = from;;) {
    const void* hit = std::memchr(q, '"', size_t(end - q));
    if (!hit) return end;
    const char* quote = static_cast<const char*>(hit);
    size_t slashes = 0;
    for (const char* b = quote; b != from && b[-1] == '\\'; --b) ++slashes;
    if (slashes % 2 == 0) return quote;
    q = quote + 1;
  }
}

// The first byte at or after `p` that a string cannot take as it stands: a
// quote, a backslash, a control byte or a non-ASCII byte. Eight bytes a step.
const char* plain_run_end(const char* p, const char* end) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  while (end - p >= 8) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    const uint64_t quote = x ^ (kOnes * '"'), slash = x ^ (kOnes * '\\');
    const uint64_t special =
        ((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash) | ((x - kOnes * 0x20) & ~x) | x;
    if (special & kHighs) break;
    p += 8;
  }
  for (; p != end; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
  }
  return p;
}

// Where a string's decoded bytes go: a string of their own, or back into the
// text they are read from (never longer than their source, so writing stays
// behind reading).
class StringSink {
 public:
  explicit StringSink(std::string& out) : out_(&out) {}
  explicit StringSink(char* at) : at_(at), start_(at) {}

  void append(const char* s, size_t n) {
    if (out_) {
      out_->append(s, n);
    } else {
      if (at_ != s) std::memmove(at_, s, n);
      at_ += n;
    }
  }
  void push(char c) { append(&c, 1); }
  void code_point(char32_t cp) {
    std::string bytes;  // at most four: no allocation
    utils::text_encoding::append_utf8(bytes, cp);
    append(bytes.data(), bytes.size());
  }
  size_t written() const { return size_t(at_ - start_); }

 private:
  std::string* out_ = nullptr;
  char* at_ = nullptr;
  char* start_ = nullptr;
};

class Reader {
 public:
  // With `writable`, the first long string is decoded where it stands.
  Reader(char* text, size_t size, bool writable) : base_(text), p_(text), end_(text + size), writable_(writable) {}

  // The string decoded in place: its bytes in the text; the value that
  // stands for it is the one binary value, which the caller replaces.
  struct InPlace {
    size_t offset = 0;
    size_t length = 0;
    bool taken = false;
  };
  const InPlace& in_place() const { return in_place_; }

  std::optional<Json> whole() {
    Json value;
    skip_blanks();
    if (!read_value(value)) return std::nullopt;
    skip_blanks();
    if (p_ != end_) return std::nullopt;
    return value;
  }

 private:
  void skip_blanks() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool literal(std::string_view word) {
    if (size_t(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) return false;
    p_ += word.size();
    return true;
  }

  bool read_value(Json& out) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{': return read_object(out);
      case '[': return read_array(out);
      case '"': return read_string_value(out);
      case 't': return literal("true") ? (out = true, true) : false;
      case 'f': return literal("false") ? (out = false, true) : false;
      case 'n': return literal("null") ? (out = nullptr, true) : false;
      default: return read_number(out);
    }
  }

  bool read_string_value(Json& out) {
    ++p_;  // opening quote
    const size_t source = size_t(closing_quote(p_, end_) - p_);
    if (writable_ && !in_place_.taken && source >= kInPlaceFrom) {
      char* at = const_cast<char*>(p_);
      StringSink sink(at);
      if (!read_string(sink)) return false;
      // A binary value marks the place: JSON text never makes one, and it
      // survives the copies that growing an object's member list makes.
      out = Json::binary({});
      in_place_ = InPlace{size_t(at - base_), sink.written(), true};
      return true;
    }
    std::string s;
    if (source > kReserveFrom) s.reserve(source);
    StringSink sink(s);
    if (!read_string(sink)) return false;
    out = std::move(s);
    return true;
  }

  bool read_array(Json& out) {
    ++p_;  // [
    out = Json::array();
    auto& items = out.get_ref<Json::array_t&>();
    skip_blanks();
    if (p_ != end_ && *p_ == ']') return ++p_, true;
    while (true) {
      skip_blanks();
      if (!read_value(items.emplace_back())) return false;
      skip_blanks();
      if (p_ == end_) return false;
      if (*p_ == ']') return ++p_, true;
      if (*p_ != ',') return false;
      ++p_;
    }
  }

  bool read_object(Json& out) {
    ++p_;  // {
    out = Json::object();
    // The ordered map is a vector of pairs; members are appended to it
    // directly and duplicates replaced in place, as its own insertion does.
    auto& members = static_cast<std::vector<std::pair<const std::string, Json>>&>(
        out.get_ref<Json::object_t&>());
    std::unordered_map<std::string, size_t> index;  // built once the object grows
    skip_blanks();
    if (p_ != end_ && *p_ == '}') return ++p_, true;
    std::string key;
    while (true) {
      skip_blanks();
      if (p_ == end_ || *p_ != '"') return false;
      key.clear();
      ++p_;  // opening quote
      StringSink key_sink(key);
      if (!read_string(key_sink)) return false;
      skip_blanks();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      skip_blanks();
      Json value;
      if (!read_value(value)) return false;
      std::optional<size_t> found;
      if (members.size() <= kLinearMembers) {
        for (size_t i = 0; i < members.size() && !found; ++i)
          if (members[i].first == key) found = i;
      } else {
        if (index.empty())
          for (size_t i = 0; i < members.size(); ++i) index.emplace(members[i].first, i);
        if (auto it = index.find(key); it != index.end()) found = it->second;
        else index.emplace(key, members.size());
      }
      if (found) members[*found].second = std::move(value);
      else members.emplace_back(std::move(key), std::move(value));
      skip_blanks();
      if (p_ == end_) return false;
      if (*p_ == '}') return ++p_, true;
      if (*p_ != ',') return false;
      ++p_;
    }
  }

  bool read_hex4(uint32_t& out) {
    if (end_ - p_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      int d = utils::ascii::hex_value(p_[i]);
      if (d < 0) return false;
      out = out * 16 + uint32_t(d);
    }
    p_ += 4;
    return true;
  }

  // Length of the valid UTF-8 sequence at `s` (a non-ASCII lead byte), or 0.
  static size_t utf8_sequence(const unsigned char* s, const unsigned char* end) {
    auto cont = [&](size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
      return s + i < end && s[i] >= lo && s[i] <= hi;
    };
    unsigned char c = s[0];
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1) && cont(2) ? 3 : 0;
    if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
  }

  // Reads the rest of a string (after its opening quote) into `out`.
  bool read_string(StringSink& out) {
    while (true) {
      const char* run = p_;
      p_ = plain_run_end(p_, end_);
      out.append(run, size_t(p_ - run));
      if (p_ == end_) return false;
      unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"') return ++p_, true;
      if (c < 0x20) return false;
      if (c >= 0x80) {
        size_t n = utf8_sequence(reinterpret_cast<const unsigned char*>(p_),
                                 reinterpret_cast<const unsigned char*>(end_));
        if (n == 0) return false;
        out.append(p_, n);
        p_ += n;
        continue;
      }
      // An escape.
      if (++p_ == end_) return false;
      char e = *p_++;
      switch (e) {
        case '"': out.push('"'); break;
        case '\\': out.push('\\'); break;
        case '/': out.push('/'); break;
        case 'b': out.push('\b'); break;
        case 'f': out.push('\f'); break;
        case 'n': out.push('\n'); break;
        case 'r': out.push('\r'); break;
        case 't': out.push('\t'); break;
        case 'u': {
          uint32_t cp;
          if (!read_hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate alone
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t low;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            if (!read_hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          out.code_point(char32_t(cp));
          break;
        }
        default: return false;
      }
    }
  }

  bool read_number(Json& out) {
    const char* start = p_;
    bool negative = false;
    if (p_ != end_ && *p_ == '-') negative = true, ++p_;
    auto digit = [&] { return p_ != end_ && *p_ >= '0' && *p_ <= '9'; };
    if (!digit()) return false;
    if (*p_ == '0') {
      ++p_;
    } else {
      while (digit()) ++p_;
    }
    bool integral = true;
    if (p_ != end_ && *p_ == '.') {
      integral = false;
      ++p_;
      if (!digit()) return false;
      while (digit()) ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      integral = false;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digit()) return false;
      while (digit()) ++p_;
    }
    std::string text(start, p_);
    if (integral) {
      errno = 0;
      char* stop = nullptr;
      if (negative) {
        long long v = std::strtoll(text.c_str(), &stop, 10);
        if (errno == 0 && stop == text.c_str() + text.size()) return out = int64_t(v), true;
      } else {
        unsigned long long v = std::strtoull(text.c_str(), &stop, 10);
        if (errno == 0 && stop == text.c_str() + text.size()) return out = uint64_t(v), true;
      }
      // Out of range: read as floating point, as nlohmann does.
    }
    errno = 0;
    char* stop = nullptr;
    double d = std::strtod(text.c_str(), &stop);
    if (stop != text.c_str() + text.size() || !std::isfinite(d)) return false;
    out = d;
    return true;
  }

  char* base_;
  const char* p_;
  const char* end_;
  bool writable_;
  InPlace in_place_;
};

}  // namespace

JsonShape scan_shape(std::string_view text, int depth_limit) {
  JsonShape shape;
  int depth = 0;
  bool any = false;
  const char* end = text.data() + text.size();
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '"': {
        const char* quote = closing_quote(text.data() + i + 1, end);
        i = quote == end ? text.size() : size_t(quote - text.data());
        break;
      }
      case '{':
      case '[':
        ++shape.values;
        if (++depth > shape.depth) shape.depth = depth;
        if (shape.depth > depth_limit) return shape;
        break;
      case '}':
      case ']': --depth; break;
      case ',':
      case ':': ++shape.values; break;
      default: break;
    }
    any = true;
  }
  if (any) ++shape.values;
  return shape;
}

size_t parsed_size_estimate(std::string_view text, const JsonShape& shape) {
  return shape.values * sizeof(Json) + text.size();
}

std::optional<Json> read_json(std::string_view text) {
  // Never written through: the reader is not writable.
  return Reader(const_cast<char*>(text.data()), text.size(), false).whole();
}

namespace {

// The binary value that marks the string decoded in place, or none (a later
// duplicate member replaced it).
Json* in_place_marker(Json& value) {
  if (value.is_binary()) return &value;
  if (!value.is_structured()) return nullptr;
  for (Json& item : value)
    if (Json* found = in_place_marker(item)) return found;
  return nullptr;
}

}  // namespace

std::optional<Json> read_json_in_place(std::string& text) {
  Reader reader(text.data(), text.size(), true);
  std::optional<Json> value = reader.whole();
  const Reader::InPlace& in_place = reader.in_place();
  if (!value || !in_place.taken) return value;
  Json* marker = in_place_marker(*value);
  if (!marker) return value;
  // Kept as the text's own buffer unless that holds much more than the string.
  if (text.capacity() / 2 > in_place.length) {
    *marker = text.substr(in_place.offset, in_place.length);
  } else {
    text.erase(0, in_place.offset);
    text.resize(in_place.length);
    *marker = Json(std::move(text));
  }
  return value;
}

}  // namespace server::json
