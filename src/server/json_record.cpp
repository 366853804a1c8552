/*
 * Builds the fixed failure texts for JSON values and runs the loops that read and write records
 * through a table of per-member functions. The loops see a record only as an untyped pointer, so
 * the table passed in must belong to that record's type and to the right direction. A failing step
 * sets `err` and returns false, which is passed straight up: the first failure is the one
 * reported, and the output may be partly filled by then.
 */
#include "server/json_record.h"

#include <array>
#include <cmath>
#include <vector>

#include <fmt/format.h>

namespace server::json {

namespace {

// The finite test keeps ".0" off "inf" and "nan"; a text with an exponent, such as 1e+20, already
// differs from an integer.
std::string float_text(double d) {
  std::string s = fmt::format("{}", d);
  // Whole numbers keep a decimal point, so 1.0 does not read as an integer.
  if (std::isfinite(d) && s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

// Unsigned is tested first because a value above the int64_t range, such as 18446744073709551615,
// would come out negative through the signed read.
std::string detail::integer_text(const Json& v) {
  if (v.is_number_unsigned()) return fmt::format("integer `{}`", v.get<uint64_t>());
  return fmt::format("integer `{}`", v.get<int64_t>());
}

std::string describe_string(std::string_view text) { return "string " + quoted_text(text); }

std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return detail::integer_text(v);
    case Json::value_t::number_float: return "floating point `" + float_text(v.get<double>()) + "`";
    case Json::value_t::string: return describe_string(v.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    case Json::value_t::discarded: return "discarded value";
  }
  return "value";
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(value), expected);
}

std::string invalid_value(std::string_view unexpected, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", unexpected, expected);
}

std::string missing_field(std::string_view name) { return fmt::format("missing field `{}`", name); }

std::string duplicate_field(std::string_view name) { return fmt::format("duplicate field `{}`", name); }

std::string invalid_length(size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

// The wording follows the count: "nothing" for none, "`a`" for one, "`a` or `b`" for two, "one of
// `a`, `b`, `c`" from three on.
std::string unknown_variant(std::string_view text, std::span<const std::string_view> expected) {
  std::string out = fmt::format("unknown variant `{}`, expected ", text);
  if (expected.empty()) return out + "nothing";
  if (expected.size() == 1) return out + fmt::format("`{}`", expected[0]);
  if (expected.size() == 2) return out + fmt::format("`{}` or `{}`", expected[0], expected[1]);
  out += "one of ";
  for (size_t i = 0; i < expected.size(); ++i) {
    if (i) out += ", ";
    out += fmt::format("`{}`", expected[i]);
  }
  return out;
}

std::string array_text(std::string_view expecting, size_t members) {
  return fmt::format("{} with {} element{}", expecting, members, members == 1 ? "" : "s");
}

// Decodes each sequence to its code point, because the bit patterns alone do not show overlong
// forms or surrogates. Empty text is valid.
bool is_valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    uint8_t c = uint8_t(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n;
    uint32_t cp;
    // `n` is the number of continuation bytes and `cp` starts with the lead byte's payload bits:
    // E2 82 AC gives n = 2 and 0x2, then 0x82, then 0x20AC.
    if ((c & 0xE0) == 0xC0) n = 1, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) n = 2, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) n = 3, cp = c & 0x07;
    else return false;
    // The last continuation byte is at i + n, so a sequence cut off by the end of the text fails
    // before any read past it.
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      uint8_t d = uint8_t(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Indexed by `n`, the smallest code point that needs that many continuation bytes: C0 80
    // decodes to 0, below 0x80, and is refused as overlong.
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

bool Codec<Url>::read(const Json& v, Url& out, std::string& err) {
  if (!v.is_string()) return err = invalid_type(v, expecting()), false;
  const std::string& text = v.get_ref<const std::string&>();
  auto parsed = Url::parse(text);
  if (auto* e = std::get_if<UrlError>(&parsed)) {
    err = invalid_value(describe_string(text), url_error_text(*e));
    return false;
  }
  out = std::get<Url>(std::move(parsed));
  return true;
}

// Checked here because nlohmann's serialiser throws on invalid UTF-8 by default; this way the
// caller gets an ordinary failure text.
bool Codec<FilePath>::write(const FilePath& v, Json& out, std::string& err) {
  if (!is_valid_utf8(v.text)) return err = "path contains invalid UTF-8 characters", false;
  out = v.text;
  return true;
}

// `v` must be an object, since `it.key()` throws for other kinds. Keys that match no field fall
// through the inner loop and are skipped.
bool detail::read_record_object(const RecordOps& ops, const Json& v, void* rec, std::string& err) {
  const size_t count = ops.fields.size();
  // Up to 64 fields are tracked on the stack, and the vector then stays empty; a record with 65
  // uses the vector instead.
  std::array<bool, 64> small_seen{};
  std::vector<bool> large_seen(count > small_seen.size() ? count : 0);
  auto seen = [&](size_t i) -> bool { return count > small_seen.size() ? bool(large_seen[i]) : small_seen[i]; };
  auto mark = [&](size_t i) {
    if (count > small_seen.size()) large_seen[i] = true;
    else small_seen[i] = true;
  };
  for (auto it = v.begin(); it != v.end(); ++it) {
    const std::string& key = it.key();
    for (size_t i = 0; i < count; ++i) {
      const FieldOps& f = ops.fields[i];
      if (key != f.name) continue;
      if (seen(i)) return err = duplicate_field(f.name), false;
      mark(i);
      if (!f.read(f.field, it.value(), rec, err)) return false;
      break;
    }
  }
  // Runs after all members are read, in table order, so the missing member reported does not
  // depend on the order in the input.
  for (size_t i = 0; i < count; ++i) {
    const FieldOps& f = ops.fields[i];
    if (!seen(i) && !f.fill_absent(f.field, rec, err)) return false;
  }
  return true;
}

// Only `Absent::Default` members may be missing from a short array; optional ones must be present,
// if only as null. With three required fields, an array of one fails as "invalid length 1,
// expected struct X with 3 elements".
bool detail::read_record_array(const RecordOps& ops, const Json& v, void* rec, std::string& err) {
  const size_t n = v.size();
  const size_t count = ops.fields.size();
  for (size_t i = 0; i < count; ++i) {
    const FieldOps& f = ops.fields[i];
    if (i < n) {
      if (!f.read(f.field, v[i], rec, err)) return false;
    } else if (f.absent == Absent::Default) {
      if (!f.fill_absent(f.field, rec, err)) return false;
    } else {
      err = invalid_length(i, array_text(ops.expecting, count));
      return false;
    }
  }
  // Surplus elements are checked last, so a bad value in an earlier position is reported first.
  if (n > count) return err = invalid_length(n, "fewer elements in array"), false;
  return true;
}

// Members are added to whatever `out` already holds; one of the same name is overwritten in its
// place.
bool detail::write_record_members(const RecordOps& ops, const void* rec, Json& out, std::string& err) {
  for (const FieldOps& f : ops.fields) {
    Json j;
    bool present = true;
    if (!f.write(f.field, rec, j, present, err)) return false;
    if (present) out[std::string(f.name)] = std::move(j);
    else if (f.absent == Absent::Null) out[std::string(f.name)] = nullptr;
  }
  return true;
}

}  // namespace server::json
