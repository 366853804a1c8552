/*
 * Turns typed records into JSON text and parsed JSON into records, with the per-type rules chosen
 * at compile time through JsonTraits. TJsonSerializer is the entry point; the record traits ask
 * its resolver for the contract and use each property's Index to reach the function compiled for
 * that field. TypeInfo wraps the same traits in function pointers, so a TValue can be written or
 * created without naming its type. A contract is filled before the resolver hands it out and is
 * only read afterwards.
 */
#pragma once
// Records to compact JSON and JSON values back to records. A record lists
// its fields once with HALVIK_JSON_RECORD; the resolver turns that list into
// a contract (member names after the naming option, lookup by exact name),
// built once per type. TValue is the dynamically typed value that carries
// params and results whose type is known only at run time.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/json_writer.h"

namespace halvik {

using TJsonValue = nlohmann::json;

// Raised for JSON of the wrong shape and for writing a kind that cannot be written; reading such a
// kind raises ENotSupportedException instead.
class EJsonSerializationException : public Exception {
public:
  explicit EJsonSerializationException(const std::string& message, std::exception_ptr inner = nullptr)
      : Exception(message), Inner(std::move(inner)) {}
  // Set when a JSON library error was translated; null when the traits themselves refused the
  // input.
  std::exception_ptr Inner;
};
class ENotSupportedException : public Exception {
  using Exception::Exception;
};
// Raised by converters that work in one direction, when the other one is called.
class EAbstractError : public Exception {
public:
  EAbstractError() : Exception("Abstract Error") {}
};
class EInvalidCast : public Exception {
  using Exception::Exception;
};

// TypeKindName uses these values as table indexes, so a new kind needs its name at the same
// position there.
enum class TTypeKind : uint8_t {
  tkUnknown, tkInteger, tkInt64, tkEnumeration, tkFloat, tkUString, tkRecord, tkDynArray, tkPointer, tkMethod
};
std::string_view TypeKindName(TTypeKind kind);

class TJsonSerializer;
class TJsonObjectContract;
class TValue;

// What the serialiser knows of a type at run time.
struct TTypeInfo {
  std::string Name;
  TTypeKind Kind;
  // The pointer must refer to an object of exactly the described type, because it is cast back
  // without a check.
  void (*Write)(TJsonSerializer&, TJsonWriter&, const void* value);
  TValue (*Read)(TJsonSerializer&, const TJsonValue&);
  // Records only; null for every other kind.
  std::unique_ptr<TJsonObjectContract> (*BuildContract)(int naming);
};

template <class T>
const TTypeInfo* TypeInfo();

// Holds an immutable object on the heap together with its type. From sets both fields together, so
// they are either both null or both set, and copies of a TValue share the one object.
class TValue {
public:
  TValue() = default;
  // Stores under the exact deduced type. From(5) holds an int, and From("x") holds a const char*,
  // whose kind is tkPointer and which cannot be written; pass a std::string for text.
  template <class T>
  static TValue From(T value) {
    if constexpr (std::is_same_v<T, TValue>) {
      return value;  // a value never holds another TValue
    } else {
      TValue v;
      v.data_ = std::make_shared<const T>(std::move(value));
      // Qualified because the member function TypeInfo hides the template of that name inside the
      // class.
      v.type_ = halvik::TypeInfo<T>();
      return v;
    }
  }
  bool IsEmpty() const { return data_ == nullptr; }
  const TTypeInfo* TypeInfo() const { return type_; }
  template <class T>
  bool IsType() const {
    // Compares the address of the one TTypeInfo per type, so there is no conversion between
    // related types: a value holding int is not an int64_t. An empty value matches no type.
    return type_ == halvik::TypeInfo<T>();
  }
  // An empty value gives T's default; another type raises EInvalidCast.
  template <class T>
  T AsType() const {
    if (IsEmpty()) return T{};
    if (!IsType<T>())
      throw EInvalidCast("Invalid cast from " + type_->Name + " to " + halvik::TypeInfo<T>()->Name + ".");
    // IsType has just proved the type, which makes this cast from void valid; the caller gets a
    // copy.
    return *static_cast<const T*>(data_.get());
  }
  const void* Data() const { return data_.get(); }

private:
  // The shared_ptr was made from a typed one and remembers its deleter, so T's destructor runs
  // although the pointer is to void.
  std::shared_ptr<const void> data_;
  const TTypeInfo* type_ = nullptr;
};

// One member of a contract.
struct TJsonProperty {
  std::string Name;
  // Names the converter for information; write_field and read_field pick the converter itself from
  // the field's compile-time description.
  std::string_view Converter;  // empty without one
  const TTypeInfo* ValueType = nullptr;
  // Matters when writing a TValue member: an empty one is left out unless required, and a required
  // one then raises in WriteValue. Reading does not check it.
  bool IsRequired = false;
  size_t Index = 0;  // the field's position in the record's list
};

// Members follows the field list and so fixes the output order. The numbers in MemberLookup are
// positions in Members, not field indexes.
class TJsonObjectContract {
public:
  const TTypeInfo* Type = nullptr;
  std::vector<TJsonProperty> Members;
  // Exact names; the first property of a name wins.
  std::unordered_map<std::string, size_t> MemberLookup;
};

class TDefaultJsonContractResolver {
public:
  // 0 keeps field names, 1 lowers their first letter, 2 raises it.
  explicit TDefaultJsonContractResolver(int naming) : naming_(naming) {}
  // Records only; other kinds raise ENotSupportedException "Error Message".
  const TJsonObjectContract& ResolveContract(const TTypeInfo* type);

private:
  // Cached contracts already contain names made with this option, so it has to stay fixed for the
  // resolver's lifetime.
  int naming_;
  std::mutex mutex_;  // senders and the reader thread share one serialiser
  std::unordered_map<const TTypeInfo*, std::unique_ptr<TJsonObjectContract>> cache_;
};

std::string ApplyNaming(std::string_view fieldName, int naming);

// A record field as listed by HALVIK_JSON_RECORD. Property is the member
// name attribute (empty: the naming rule); Conv writes and reads it instead
// of the field type's rules.
template <class Conv, class R, class M>
struct JsonFieldDesc {
  using Record = R;
  using Member = M;
  using Converter = Conv;
  std::string_view Field;
  // Lets the generated functions reach the field in any instance of the record.
  M R::*Ptr;
  std::string_view Property;
  bool Required = false;
  // Returns a changed copy so that it can be chained to JsonField inside the constant field list.
  constexpr JsonFieldDesc MakeRequired() const {
    JsonFieldDesc d = *this;
    d.Required = true;
    return d;
  }
};

// Conv comes first so that it can be given alone while R and M are deduced, as in
// JsonField<TOneBasedConverter>("Line", &Self::Line).
template <class Conv = void, class R, class M>
constexpr JsonFieldDesc<Conv, R, M> JsonField(std::string_view field, M R::*ptr, std::string_view property = {}) {
  return {field, ptr, property};
}

// Self lets the entries say &Self::Field without repeating the record's name. The sizeof uses that
// alias when the list is empty, as in TVoid.
#define HALVIK_JSON_RECORD(Type, ...)                   \
  static constexpr std::string_view JsonTypeName = #Type; \
  static constexpr auto JsonMembers() {                 \
    using Self = Type;                                  \
    (void)sizeof(Self);                                 \
    return std::make_tuple(__VA_ARGS__);                \
  }

// Satisfied by the two static members the macro adds; it selects the record traits and decides
// whether TTypeInfo gets a contract builder.
template <class T>
concept JsonRecord = requires { T::JsonMembers(); T::JsonTypeName; };

// Per-type rules; a type without them does not compile.
template <class T, class = void>
struct JsonTraits;

namespace json_detail {
// The noreturn mark lets functions with a result, such as ReadInteger, end in this call without a
// return statement.
[[noreturn]] void ThrowDeserialize();
int64_t ReadInteger(const TJsonValue& json);
[[noreturn]] void ThrowUnsupportedWrite(TTypeKind kind);
[[noreturn]] void ThrowUnsupportedRead(TTypeKind kind);
}  // namespace json_detail

// Owns the resolver, so contract references are valid only as long as the serialiser lives. Nested
// values go through the traits directly; the error translation sits once around the outermost
// Deserialize.
class TJsonSerializer {
public:
  explicit TJsonSerializer(int naming = 0) : resolver_(naming) {}
  TDefaultJsonContractResolver& Resolver() { return resolver_; }

  template <class T>
  std::string Serialize(const T& value) {
    TJsonWriter writer;
    Write(writer, value);
    return writer.TakeText();
  }
  template <class T>
  void Write(TJsonWriter& writer, const T& value) {
    JsonTraits<T>::Write(*this, writer, value);
  }
  void WriteValue(TJsonWriter& writer, const TValue& value);

  // Library errors become EJsonSerializationException "Deserialize error.".
  template <class T>
  T Deserialize(const TJsonValue& json) {
    // Starts from the defaults, which members missing in the JSON then keep.
    T value{};
    guarded([&] { JsonTraits<T>::Read(*this, json, value); });
    return value;
  }
  TValue Deserialize(const TJsonValue& json, const TTypeInfo* type);

  // Reads into an existing object: record members absent from the JSON keep what value held
  // before. Library errors are not translated here, unlike in Deserialize.
  template <class T>
  void Read(const TJsonValue& json, T& value) {
    JsonTraits<T>::Read(*this, json, value);
  }

private:
  void guarded(const std::function<void()>& read);
  TDefaultJsonContractResolver resolver_;
};

template <class T>
const TTypeInfo* TypeInfo() {
  // One static object per type, so its address can serve as the type's identity in IsType and as
  // the key of the contract cache. Initialising it stores the contract builder without calling it,
  // so a record may list an array of itself.
  static const TTypeInfo info{
      JsonTraits<T>::Name(), JsonTraits<T>::kKind,
      [](TJsonSerializer& s, TJsonWriter& w, const void* v) { JsonTraits<T>::Write(s, w, *static_cast<const T*>(v)); },
      [](TJsonSerializer& s, const TJsonValue& j) {
        T value{};
        JsonTraits<T>::Read(s, j, value);
        // For T = TValue, From returns the value itself, so the result is an empty TValue rather
        // than one wrapped in another.
        return TValue::From(std::move(value));
      },
      [] {
        // Only records have BuildContract, so its name must stay in a branch that is discarded for
        // other types.
        if constexpr (JsonRecord<T>) return &JsonTraits<T>::BuildContract;
        else return static_cast<std::unique_ptr<TJsonObjectContract> (*)(int)>(nullptr);
      }()};
  return &info;
}

template <>
struct JsonTraits<bool> {
  // Shares its kind with real enumerations, but is written as true or false and not as a number.
  static constexpr TTypeKind kKind = TTypeKind::tkEnumeration;
  static std::string Name() { return "Boolean"; }
  static void Write(TJsonSerializer&, TJsonWriter& w, bool v) { w.WriteValue(v); }
  // Numbers are accepted as well: 2 is true, null is false, and 0.5 is false because ReadInteger
  // cuts it to 0 first.
  static void Read(TJsonSerializer&, const TJsonValue& j, bool& v) { v = json_detail::ReadInteger(j) != 0; }
};

template <class T>
struct JsonTraits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  // Depends on size alone: a 2-byte integer is tkInteger and an 8-byte one tkInt64, signed or not.
  static constexpr TTypeKind kKind = sizeof(T) > 4 ? TTypeKind::tkInt64 : TTypeKind::tkInteger;
  static std::string Name() { return sizeof(T) > 4 ? "Int64" : sizeof(T) == 1 ? "Byte" : "Integer"; }
  static void Write(TJsonSerializer&, TJsonWriter& w, T v) { w.WriteValue(static_cast<int64_t>(v)); }
  static void Read(TJsonSerializer&, const TJsonValue& j, T& v) { v = static_cast<T>(json_detail::ReadInteger(j)); }
};

// Enumerations travel as their ordinal numbers.
template <class T>
struct JsonTraits<T, std::enable_if_t<std::is_enum_v<T>>> {
  static constexpr TTypeKind kKind = TTypeKind::tkEnumeration;
  static std::string Name() { return "enumeration"; }
  static void Write(TJsonSerializer&, TJsonWriter& w, T v) { w.WriteValue(static_cast<int64_t>(v)); }
  static void Read(TJsonSerializer&, const TJsonValue& j, T& v) { v = static_cast<T>(json_detail::ReadInteger(j)); }
};

template <class T>
struct JsonTraits<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static constexpr TTypeKind kKind = TTypeKind::tkFloat;
  static std::string Name() { return "Double"; }
  static void Write(TJsonSerializer&, TJsonWriter& w, T v) { w.WriteValue(static_cast<double>(v)); }
  static void Read(TJsonSerializer&, const TJsonValue& j, T& v) {
    if (j.is_null()) v = 0;
    else if (j.is_number()) v = j.get<T>();
    else json_detail::ThrowDeserialize();
  }
};

template <>
struct JsonTraits<std::string> {
  static constexpr TTypeKind kKind = TTypeKind::tkUString;
  static std::string Name() { return "string"; }
  static void Write(TJsonSerializer&, TJsonWriter& w, const std::string& v) { w.WriteValue(std::string_view(v)); }
  static void Read(TJsonSerializer&, const TJsonValue& j, std::string& v) {
    // Null and "" both end up as an empty string; use std::optional<std::string> where the
    // difference matters.
    if (j.is_null()) v.clear();
    else if (j.is_string()) v = j.get<std::string>();
    else json_detail::ThrowDeserialize();
  }
};

// A nullable: null without value.
template <class T>
struct JsonTraits<std::optional<T>> {
  // Has the kind tkRecord but no field list, so ResolveContract refuses it; the same holds for
  // TValue and TStringPair. A kind of tkRecord alone does not promise a contract.
  static constexpr TTypeKind kKind = TTypeKind::tkRecord;
  static std::string Name() { return "Nullable<" + JsonTraits<T>::Name() + ">"; }
  static void Write(TJsonSerializer& s, TJsonWriter& w, const std::optional<T>& v) {
    if (v) JsonTraits<T>::Write(s, w, *v);
    else w.WriteNull();
  }
  static void Read(TJsonSerializer& s, const TJsonValue& j, std::optional<T>& v) {
    if (j.is_null()) {
      v.reset();
      return;
    }
    // Reading into a fresh value replaces the old content instead of merging with it, and leaves v
    // as it was if the read raises.
    T value{};
    JsonTraits<T>::Read(s, j, value);
    v = std::move(value);
  }
};

template <class T>
struct JsonTraits<std::vector<T>> {
  static constexpr TTypeKind kKind = TTypeKind::tkDynArray;
  static std::string Name() { return "TArray<" + JsonTraits<T>::Name() + ">"; }
  static void Write(TJsonSerializer& s, TJsonWriter& w, const std::vector<T>& v) {
    w.WriteStartArray();
    for (const T& e : v) JsonTraits<T>::Write(s, w, e);
    w.WriteEndArray();
  }
  static void Read(TJsonSerializer& s, const TJsonValue& j, std::vector<T>& v) {
    // Clearing before the resize makes all elements new, so members missing in the JSON get
    // defaults and not leftovers from earlier elements.
    v.clear();
    if (j.is_null()) return;
    if (!j.is_array()) json_detail::ThrowDeserialize();
    v.resize(j.size());
    for (size_t i = 0; i < j.size(); ++i) JsonTraits<T>::Read(s, j[i], v[i]);
  }
};

template <>
struct JsonTraits<TValue> {
  static constexpr TTypeKind kKind = TTypeKind::tkRecord;
  static std::string Name() { return "TValue"; }
  // An empty value raises here, for example as an array element; as an optional record member it
  // is skipped by write_field before this call.
  static void Write(TJsonSerializer& s, TJsonWriter& w, const TValue& v) { s.WriteValue(w, v); }
  // Without a type there is nothing to read a dynamic value as.
  static void Read(TJsonSerializer&, const TJsonValue&, TValue& v) { v = TValue(); }
};

// Kinds the serialiser refuses at run time.
template <class T>
struct JsonTraits<T*> {
  static constexpr TTypeKind kKind = TTypeKind::tkPointer;
  static std::string Name() { return "Pointer"; }
  static void Write(TJsonSerializer&, TJsonWriter&, T*) { json_detail::ThrowUnsupportedWrite(kKind); }
  static void Read(TJsonSerializer&, const TJsonValue&, T*&) { json_detail::ThrowUnsupportedRead(kKind); }
};
template <class F>
struct JsonTraits<std::function<F>> {
  static constexpr TTypeKind kKind = TTypeKind::tkMethod;
  static std::string Name() { return "Method"; }
  static void Write(TJsonSerializer&, TJsonWriter&, const std::function<F>&) { json_detail::ThrowUnsupportedWrite(kKind); }
  static void Read(TJsonSerializer&, const TJsonValue&, std::function<F>&) { json_detail::ThrowUnsupportedRead(kKind); }
};

template <class R>
struct JsonTraits<R, std::enable_if_t<JsonRecord<R>>> {
  static constexpr TTypeKind kKind = TTypeKind::tkRecord;
  static std::string Name() { return std::string(R::JsonTypeName); }
  static constexpr auto kFields = R::JsonMembers();
  static constexpr size_t kCount = std::tuple_size_v<decltype(kFields)>;

  // Called by ResolveContract while it holds its lock. It needs nothing but the TypeInfo of the
  // members, so nested records get their own contracts later, when they are first written or read.
  static std::unique_ptr<TJsonObjectContract> BuildContract(int naming) {
    auto contract = std::make_unique<TJsonObjectContract>();
    contract->Type = TypeInfo<R>();
    add_properties(*contract, naming, std::make_index_sequence<kCount>());
    return contract;
  }

  static void Write(TJsonSerializer& s, TJsonWriter& w, const R& v) {
    const TJsonObjectContract& contract = s.Resolver().ResolveContract(TypeInfo<R>());
    w.WriteStartObject();
    // One function pointer per field, in list order; the table turns the run-time Index into a
    // call of the matching write_field<I>.
    static constexpr auto kWriters = writers(std::make_index_sequence<kCount>());
    for (const TJsonProperty& p : contract.Members) kWriters[p.Index](s, w, v, p);
    w.WriteEndObject();
  }

  // A null or a non-object is a deserialisation error; unknown members are
  // ignored, missing ones keep the field's default.
  static void Read(TJsonSerializer& s, const TJsonValue& j, R& v) {
    if (!j.is_object()) json_detail::ThrowDeserialize();
    const TJsonObjectContract& contract = s.Resolver().ResolveContract(TypeInfo<R>());
    static constexpr auto kReaders = readers(std::make_index_sequence<kCount>());
    // Walks the JSON members and looks each one up, so the order in the input plays no part.
    for (auto it = j.begin(); it != j.end(); ++it) {
      auto found = contract.MemberLookup.find(it.key());
      if (found == contract.MemberLookup.end()) continue;
      // Two steps, because fields without a name are missing from Members: if field 1 of three has
      // none, the lookup for field 2 gives position 1, whose Index is 2.
      kReaders[contract.Members[found->second].Index](s, it.value(), v);
    }
  }

private:
  using WriteFn = void (*)(TJsonSerializer&, TJsonWriter&, const R&, const TJsonProperty&);
  using ReadFn = void (*)(TJsonSerializer&, const TJsonValue&, R&);

  template <size_t... I>
  static void add_properties(TJsonObjectContract& c, int naming, std::index_sequence<I...>) {
    (add_property<I>(c, naming), ...);
  }
  template <size_t I>
  static void add_property(TJsonObjectContract& c, int naming) {
    constexpr auto f = std::get<I>(kFields);
    using D = std::remove_cv_t<decltype(f)>;
    TJsonProperty p;
    // A given Property name is used untouched by the naming option: with option 1, field "Uri"
    // becomes "uri", but the property "URI" stays "URI".
    p.Name = f.Property.empty() ? ApplyNaming(f.Field, naming) : std::string(f.Property);
    // Reached when both Field and Property are empty; such a field is neither written nor read.
    if (p.Name.empty()) return;
    if constexpr (!std::is_void_v<typename D::Converter>) p.Converter = D::Converter::kName;
    p.ValueType = TypeInfo<typename D::Member>();
    p.IsRequired = f.Required;
    p.Index = I;
    // Must come before push_back: the current size is the position p is about to get, and p.Name
    // is still needed before the move. emplace leaves an existing entry alone, which is what lets
    // the first name win.
    c.MemberLookup.emplace(p.Name, c.Members.size());
    c.Members.push_back(std::move(p));
  }

  template <size_t... I>
  static constexpr std::array<WriteFn, sizeof...(I)> writers(std::index_sequence<I...>) {
    return {&write_field<I>...};
  }
  template <size_t... I>
  static constexpr std::array<ReadFn, sizeof...(I)> readers(std::index_sequence<I...>) {
    return {&read_field<I>...};
  }

  template <size_t I>
  static void write_field(TJsonSerializer& s, TJsonWriter& w, const R& v, const TJsonProperty& p) {
    constexpr auto f = std::get<I>(kFields);
    using D = std::remove_cv_t<decltype(f)>;
    using M = typename D::Member;
    const M& value = v.*(f.Ptr);
    // Applies to TValue alone; an empty std::optional is still written, as null.
    if constexpr (std::is_same_v<M, TValue>) {
      if (value.IsEmpty() && !p.IsRequired) return;  // an empty dynamic value is left out
    }
    // Written only after the decision to skip, because the writer accepts nothing but a value
    // after a name.
    w.WritePropertyName(p.Name);
    // A converter gets no serialiser and has to write exactly one complete value to keep the
    // writer's state in step.
    if constexpr (!std::is_void_v<typename D::Converter>) D::Converter::WriteJson(w, value);
    else JsonTraits<M>::Write(s, w, value);
  }
  template <size_t I>
  static void read_field(TJsonSerializer& s, const TJsonValue& j, R& v) {
    constexpr auto f = std::get<I>(kFields);
    using D = std::remove_cv_t<decltype(f)>;
    if constexpr (!std::is_void_v<typename D::Converter>) D::Converter::ReadJson(j, v.*(f.Ptr));
    else JsonTraits<typename D::Member>::Read(s, j, v.*(f.Ptr));
  }
};

// The empty record: params or result of a method that has none.
struct TVoid {
  // With no fields it is written as {} and accepts any JSON object; null is refused as for other
  // records.
  HALVIK_JSON_RECORD(TVoid)
};

using TStringPair = std::pair<std::string, std::string>;

// A pair written without converter is a record of Key and Value.
template <>
struct JsonTraits<TStringPair> {
  static constexpr TTypeKind kKind = TTypeKind::tkRecord;
  static std::string Name() { return "TPair<string,string>"; }
  static void Write(TJsonSerializer&, TJsonWriter& w, const TStringPair& v) {
    w.WriteStartObject();
    // These names are fixed and do not follow the serialiser's naming option.
    w.WritePropertyName("key");
    w.WriteValue(std::string_view(v.first));
    w.WritePropertyName("value");
    w.WriteValue(std::string_view(v.second));
    w.WriteEndObject();
  }
  static void Read(TJsonSerializer& s, const TJsonValue& j, TStringPair& v) {
    if (!j.is_object()) json_detail::ThrowDeserialize();
    // A missing member keeps the string already in v, while a null one clears it.
    if (auto k = j.find("key"); k != j.end()) JsonTraits<std::string>::Read(s, *k, v.first);
    if (auto k = j.find("value"); k != j.end()) JsonTraits<std::string>::Read(s, *k, v.second);
  }
};

// Lines are 1-based inside the plug-in and 0-based on the wire.
struct TOneBasedConverter {
  static constexpr std::string_view kName = "TOneBasedConverter";
  static void WriteJson(TJsonWriter& w, int32_t value) { w.WriteValue(static_cast<int64_t>(value) - 1); }
  static void ReadJson(const TJsonValue& j, int32_t& value) {
    value = static_cast<int32_t>(json_detail::ReadInteger(j) + 1);
  }
};

// String pairs as one JSON object, members in array order; writing only.
struct TMapConverter {
  static constexpr std::string_view kName = "TMapConverter";
  static void WriteJson(TJsonWriter& w, const std::vector<TStringPair>& pairs);
  // Has to exist because read_field is compiled for each listed field; it raises as soon as the
  // JSON contains such a member.
  static void ReadJson(const TJsonValue&, std::vector<TStringPair>&) { throw EAbstractError(); }
};

// Reads an enumeration from its name (unknown names give -1); writing only
// by ordinal is not this converter's job. E lists its names in
// JsonEnumNames(E{}).
template <class E>
struct TEnumStringConverter {
  static constexpr std::string_view kName = "TEnumStringConverter";
  static void WriteJson(TJsonWriter&, E) { throw EAbstractError(); }
  static void ReadJson(const TJsonValue& j, E& value) {
    if (!j.is_string()) json_detail::ThrowDeserialize();
    const std::string& name = j.get_ref<const std::string&>();
    int index = 0;
    // The position in the list becomes the enumerator's value, so the names must follow the
    // enumerators from 0 without gaps: in {"a", "b", "c"}, "c" gives 2. JsonEnumNames is found
    // through E's namespace.
    for (std::string_view n : JsonEnumNames(E{})) {
      if (n == name) {
        value = static_cast<E>(index);
        return;
      }
      ++index;
    }
    // No error is raised for an unknown name, so code using the value must be ready for one that
    // matches no listed name.
    value = static_cast<E>(-1);
  }
};

}  // namespace halvik
