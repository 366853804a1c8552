// Reading and writing of protocol records as JSON. A record declares its
// members once, with `json_record` found by argument-dependent lookup:
//
//   constexpr auto json_record(const ProjectIdentifier*) {
//     return json::record("struct ProjectIdentifier", json::field("uri", &ProjectIdentifier::uri));
//   }
//
// and gets a reader and a writer from it: exact camelCase member names,
// unknown members skipped, absent or null optional members absent, the first
// missing required member reported in declaration order, the array form by
// position, members written in declaration order. Failure texts are one line
// each; their forms are fixed because clients and logs show them verbatim.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/url.h"
#include "utils/quoted_text.h"
#include "utils/result.h"

namespace server {
using Json = nlohmann::ordered_json;
}

namespace server::json {

using Json = nlohmann::ordered_json;

// ---- failure texts ----------------------------------------------------------

// How a value is named in a failure: null, boolean `true`, integer `7`,
// floating point `1.5`, string "a\"b", sequence, map.
std::string describe(const Json& value);
// A string's description (string "...", escaped).
std::string describe_string(std::string_view text);
// The text between double quotes, escaped as utils/quoted_text.h says (also
// the log's form of a text).
using utils::quoted_text;
std::string invalid_type(const Json& value, std::string_view expected);
std::string invalid_value(std::string_view unexpected, std::string_view expected);
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);
std::string invalid_length(size_t length, std::string_view expected);
std::string unknown_variant(std::string_view text, std::span<const std::string_view> expected);
// "struct X with 1 element" / "struct X with 3 elements".
std::string array_text(std::string_view expecting, size_t members);

bool is_valid_utf8(std::string_view text);

// ---- codecs -----------------------------------------------------------------
// Codec<T>: `expecting()` names T in wrong-type texts; `read` fills a value or
// sets the failure text; `write` builds the JSON or sets the failure text.

template <class T, class = void>
struct Codec;

template <>
struct Codec<std::string> {
  static std::string_view expecting() { return "a string"; }
  static bool read(const Json& v, std::string& out, std::string& err) {
    if (!v.is_string()) return err = invalid_type(v, expecting()), false;
    out = v.get_ref<const std::string&>();
    return true;
  }
  static bool write(const std::string& v, Json& out, std::string&) {
    out = v;
    return true;
  }
};

template <>
struct Codec<bool> {
  static std::string_view expecting() { return "a boolean"; }
  static bool read(const Json& v, bool& out, std::string& err) {
    if (!v.is_boolean()) return err = invalid_type(v, expecting()), false;
    out = v.get<bool>();
    return true;
  }
  static bool write(bool v, Json& out, std::string&) {
    out = v;
    return true;
  }
};

namespace detail {
template <class I>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<I, uint8_t>) return "u8";
  else if constexpr (std::is_same_v<I, uint16_t>) return "u16";
  else if constexpr (std::is_same_v<I, uint32_t>) return "u32";
  else if constexpr (std::is_same_v<I, uint64_t>) return "u64";
  else if constexpr (std::is_same_v<I, int32_t>) return "i32";
  else if constexpr (std::is_same_v<I, int64_t>) return "i64";
}
std::string integer_text(const Json& v);
}  // namespace detail

// Integers: a JSON number without fraction that fits the type.
template <class I>
struct Codec<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
  static std::string_view expecting() { return detail::integer_name<I>(); }
  static bool read(const Json& v, I& out, std::string& err) {
    if (v.is_number_unsigned()) {
      uint64_t u = v.get<uint64_t>();
      if (u <= uint64_t(std::numeric_limits<I>::max())) return out = I(u), true;
    } else if (v.is_number_integer()) {
      int64_t s = v.get<int64_t>();
      if (s >= int64_t(std::numeric_limits<I>::min()) &&
          (s < 0 || uint64_t(s) <= uint64_t(std::numeric_limits<I>::max())))
        return out = I(s), true;
    } else {
      return err = invalid_type(v, expecting()), false;
    }
    err = invalid_value(detail::integer_text(v), expecting());
    return false;
  }
  static bool write(I v, Json& out, std::string&) {
    out = v;
    return true;
  }
};

// Any JSON value, kept as it is.
template <>
struct Codec<Json> {
  static std::string_view expecting() { return "any value"; }
  static bool read(const Json& v, Json& out, std::string&) {
    out = v;
    return true;
  }
  static bool write(const Json& v, Json& out, std::string&) {
    out = v;
    return true;
  }
};

// An absolute URL; written as its serialised text.
template <>
struct Codec<Url> {
  static std::string_view expecting() { return "a string representing an URL"; }
  static bool read(const Json& v, Url& out, std::string& err);
  static bool write(const Url& v, Json& out, std::string&) {
    out = v.href();
    return true;
  }
};

// A file-system path as text; only valid UTF-8 can be written.
struct FilePath {
  std::string text;
  friend bool operator==(const FilePath&, const FilePath&) = default;
};

template <>
struct Codec<FilePath> {
  static std::string_view expecting() { return "a string"; }
  static bool read(const Json& v, FilePath& out, std::string& err) {
    return Codec<std::string>::read(v, out.text, err);
  }
  static bool write(const FilePath& v, Json& out, std::string& err);
};

template <class T>
struct Codec<std::vector<T>> {
  static std::string_view expecting() { return "a sequence"; }
  static bool read(const Json& v, std::vector<T>& out, std::string& err) {
    if (!v.is_array()) return err = invalid_type(v, expecting()), false;
    out.clear();
    out.reserve(v.size());
    for (const Json& e : v) {
      if (!Codec<T>::read(e, out.emplace_back(), err)) return false;
    }
    return true;
  }
  static bool write(const std::vector<T>& v, Json& out, std::string& err) {
    out = Json::array();
    for (const T& e : v) {
      Json j;
      if (!Codec<T>::write(e, j, err)) return false;
      out.push_back(std::move(j));
    }
    return true;
  }
};

// Standalone optional (a result or an element): null is absent.
template <class T>
struct Codec<std::optional<T>> {
  static std::string_view expecting() { return Codec<T>::expecting(); }
  static bool read(const Json& v, std::optional<T>& out, std::string& err) {
    if (v.is_null()) return out.reset(), true;
    return Codec<T>::read(v, out.emplace(), err);
  }
  static bool write(const std::optional<T>& v, Json& out, std::string& err) {
    if (!v) return out = nullptr, true;
    return Codec<T>::write(*v, out, err);
  }
};

// Map of text to text.
template <class Map>
struct TextMapCodec {
  static std::string_view expecting() { return "a map"; }
  static bool read(const Json& v, Map& out, std::string& err) {
    if (!v.is_object()) return err = invalid_type(v, expecting()), false;
    out.clear();
    for (auto it = v.begin(); it != v.end(); ++it) {
      std::string value;
      if (!Codec<std::string>::read(it.value(), value, err)) return false;
      // Keeps the first spelling of the key when the map folds keys.
      out[it.key()] = std::move(value);
    }
    return true;
  }
  static bool write(const Map& v, Json& out, std::string&) {
    out = Json::object();
    for (const auto& [k, val] : v) out[std::string(k)] = val;
    return true;
  }
};

template <>
struct Codec<std::map<std::string, std::string>> : TextMapCodec<std::map<std::string, std::string>> {};

// ---- records ----------------------------------------------------------------

enum class Absent : uint8_t {
  Fails,     // required: the missing-member text
  Empty,     // optional: absent; on output left out
  Null,      // optional: absent; on output written as null
  Default,   // not optional, but absent gives the empty value (null still fails)
};

template <class R, class M>
struct Field {
  using Record = R;
  using Member = M;
  std::string_view name;
  M R::*member;
  Absent absent;

  // On output an absent optional member is written as null.
  constexpr Field null_when_absent() const { return {name, member, Absent::Null}; }
  // On input an absent member gives the member's empty value.
  constexpr Field default_when_absent() const { return {name, member, Absent::Default}; }
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class R, class M>
constexpr Field<R, M> field(std::string_view name, M R::*member) {
  return {name, member, IsOptional<M>::value ? Absent::Empty : Absent::Fails};
}

template <class... F>
struct RecordDesc {
  std::string_view expecting;  // "struct ProjectIdentifier"
  std::tuple<F...> fields;
  static constexpr size_t size = sizeof...(F);
};

template <class... F>
constexpr RecordDesc<F...> record(std::string_view expecting, F... fields) {
  return {expecting, std::tuple<F...>(fields...)};
}

template <class T>
concept DescribedRecord = requires { json_record(static_cast<const T*>(nullptr)); };

namespace detail {

// One member of a record as the shared loops see it: its wire name, its rule
// for absence and the per-member steps, each given the `Field` back through
// `field`. The loops live in json_record.cpp, so a record's codec instantiates
// only these small steps, not a copy of every loop per record.
struct FieldOps {
  std::string_view name;
  Absent absent;
  const void* field;
  // Reads the member from a present value (null resets an optional member).
  bool (*read)(const void* field, const Json& v, void* rec, std::string& err);
  // Fills the member when the record has no value for it.
  bool (*fill_absent)(const void* field, void* rec, std::string& err);
  // Writes the member; `present` is false for an empty optional member.
  bool (*write)(const void* field, const void* rec, Json& out, bool& present, std::string& err);
};

struct RecordOps {
  std::string_view expecting;
  std::span<const FieldOps> fields;
};

bool read_record_object(const RecordOps& ops, const Json& v, void* rec, std::string& err);
bool read_record_array(const RecordOps& ops, const Json& v, void* rec, std::string& err);
bool write_record_members(const RecordOps& ops, const void* rec, Json& out, std::string& err);

template <class F>
bool read_field(const void* field, const Json& v, void* rec, std::string& err) {
  const F& f = *static_cast<const F*>(field);
  auto& m = static_cast<typename F::Record*>(rec)->*f.member;
  using M = typename F::Member;
  if constexpr (IsOptional<M>::value) {
    if (v.is_null()) return m.reset(), true;
    return Codec<typename M::value_type>::read(v, m.emplace(), err);
  } else {
    return Codec<M>::read(v, m, err);
  }
}

template <class F>
bool fill_absent_field(const void* field, void* rec, std::string& err) {
  const F& f = *static_cast<const F*>(field);
  auto& m = static_cast<typename F::Record*>(rec)->*f.member;
  using M = typename F::Member;
  switch (f.absent) {
    case Absent::Fails:
      err = missing_field(f.name);
      return false;
    case Absent::Default:
      m = M{};
      return true;
    case Absent::Empty:
    case Absent::Null:
      if constexpr (IsOptional<M>::value) m.reset();
      return true;
  }
  return true;
}

template <class F>
bool write_field(const void* field, const void* rec, Json& out, bool& present, std::string& err) {
  const F& f = *static_cast<const F*>(field);
  const auto& m = static_cast<const typename F::Record*>(rec)->*f.member;
  using M = typename F::Member;
  present = true;
  if constexpr (IsOptional<M>::value) {
    if (!m) return present = false, true;
    return Codec<typename M::value_type>::write(*m, out, err);
  } else {
    return Codec<M>::write(m, out, err);
  }
}

// Some members' codecs go one way only (written, never read), so a table
// holds the steps of one direction.
enum class Direction : uint8_t { Read, Write };

template <Direction D, class F>
FieldOps field_ops(const F& f) {
  if constexpr (D == Direction::Read)
    return {f.name, f.absent, &f, &read_field<F>, &fill_absent_field<F>, nullptr};
  else
    return {f.name, f.absent, &f, nullptr, nullptr, &write_field<F>};
}

template <Direction D, class Tuple, size_t... I>
auto make_field_table(const Tuple& fields, std::index_sequence<I...>) {
  return std::array<FieldOps, sizeof...(I)>{field_ops<D>(std::get<I>(fields))...};
}

// The record's table, built once; it points into the record's description,
// which lives as long as the program.
template <class R, Direction D>
const RecordOps& record_ops() {
  static constexpr auto desc = json_record(static_cast<const R*>(nullptr));
  static const std::array<FieldOps, decltype(desc)::size> fields =
      make_field_table<D>(desc.fields, std::make_index_sequence<decltype(desc)::size>{});
  static const RecordOps ops{desc.expecting, fields};
  return ops;
}

}  // namespace detail

template <DescribedRecord R>
struct Codec<R> {
  static constexpr auto desc() { return json_record(static_cast<const R*>(nullptr)); }
  static std::string_view expecting() { return desc().expecting; }

  static bool read(const Json& v, R& rec, std::string& err) {
    if (v.is_object()) return read_object(v, rec, err);
    if (v.is_array()) return read_array(v, rec, err);
    err = invalid_type(v, expecting());
    return false;
  }

  static bool read_object(const Json& v, R& rec, std::string& err) {
    return detail::read_record_object(detail::record_ops<R, detail::Direction::Read>(), v, &rec, err);
  }

  static bool read_array(const Json& v, R& rec, std::string& err) {
    return detail::read_record_array(detail::record_ops<R, detail::Direction::Read>(), v, &rec, err);
  }

  static bool write(const R& rec, Json& out, std::string& err) {
    out = Json::object();
    return write_members(rec, out, err);
  }

  // Appends the members to an object that may already hold others.
  static bool write_members(const R& rec, Json& out, std::string& err) {
    return detail::write_record_members(detail::record_ops<R, detail::Direction::Write>(), &rec, out, err);
  }
};

// ---- enumerations written as text -------------------------------------------
// Read from a string equal to a wire text, or from an object with exactly one
// member named by a wire text whose value is null.

template <class E, size_t N>
struct EnumDesc {
  std::array<std::pair<E, std::string_view>, N> values;
};

template <class T>
concept DescribedEnum = requires { json_enum(static_cast<const T*>(nullptr)); };

template <class E>
std::string_view wire_text(E value) {
  for (const auto& [v, text] : json_enum(static_cast<const E*>(nullptr)).values)
    if (v == value) return text;
  return {};
}

template <DescribedEnum E>
struct Codec<E> {
  static std::string_view expecting() { return "string or map"; }
  static bool read(const Json& v, E& out, std::string& err) {
    constexpr auto d = json_enum(static_cast<const E*>(nullptr));
    const std::string* name = nullptr;
    if (v.is_string()) {
      name = &v.get_ref<const std::string&>();
    } else if (v.is_object()) {
      if (v.size() != 1) return err = invalid_value("map", "map with a single key"), false;
      name = &v.begin().key();
    } else {
      return err = invalid_type(v, expecting()), false;
    }
    for (const auto& [value, text] : d.values) {
      if (*name != text) continue;
      if (v.is_object() && !v.begin().value().is_null())
        return err = invalid_type(v.begin().value(), "unit variant"), false;
      out = value;
      return true;
    }
    std::array<std::string_view, d.values.size()> names;
    for (size_t i = 0; i < names.size(); ++i) names[i] = d.values[i].second;
    err = unknown_variant(*name, names);
    return false;
  }
  static bool write(E value, Json& out, std::string&) {
    out = std::string(wire_text(value));
    return true;
  }
};

// ---- entry points -------------------------------------------------------------

template <class T>
utils::Result<T> decode(const Json& value) {
  T out{};
  std::string err;
  if (!Codec<T>::read(value, out, err)) return utils::Error{std::move(err)};
  return out;
}

template <class T>
utils::Result<Json> encode(const T& value) {
  Json out;
  std::string err;
  if (!Codec<T>::write(value, out, err)) return utils::Error{std::move(err)};
  return out;
}

}  // namespace server::json
