/*
 * Holds the non-template part of the serialiser: the contract cache, the path for values whose
 * type is known only at run time, and the error and integer rules the templates share. A dynamic
 * value goes through the function pointers of its TTypeInfo, which lead back into JsonTraits of
 * the stored type. Contracts are built on first request under the resolver's lock and stay cached
 * as long as the resolver lives.
 */
#include "foundation/json_serialization.h"

#include "utils/ascii.h"

namespace halvik {

// The enumerator's number is the index, so the table must keep the order of TTypeKind.
std::string_view TypeKindName(TTypeKind kind) {
  static constexpr std::string_view kNames[] = {"tkUnknown", "tkInteger", "tkInt64",    "tkEnumeration", "tkFloat",
                                                "tkUString", "tkRecord",  "tkDynArray", "tkPointer",     "tkMethod"};
  return kNames[static_cast<size_t>(kind)];
}

std::string ApplyNaming(std::string_view fieldName, int naming) {
  std::string name(fieldName);
  if (name.empty()) return name;
  if (naming == 1) name[0] = utils::ascii::lower(name[0]);
  else if (naming == 2) name[0] = utils::ascii::upper(name[0]);
  return name;
}

const TJsonObjectContract& TDefaultJsonContractResolver::ResolveContract(const TTypeInfo* type) {
  if (!type) throw EAssertionFailed("typeInfo <> nil");
  std::lock_guard lock(mutex_);
  auto found = cache_.find(type);
  if (found != cache_.end()) return *found->second;
  if (!type->BuildContract) throw ENotSupportedException("Error Message");
  // Runs with the non-recursive mutex held, so a builder must not call ResolveContract itself.
  auto contract = type->BuildContract(naming_);
  // Taken before the move: the contract stays at its heap address, so the reference survives later
  // rehashing too.
  const TJsonObjectContract& result = *contract;
  cache_.emplace(type, std::move(contract));
  return result;
}

void TJsonSerializer::WriteValue(TJsonWriter& writer, const TValue& value) {
  if (value.IsEmpty()) json_detail::ThrowUnsupportedWrite(TTypeKind::tkUnknown);
  value.TypeInfo()->Write(*this, writer, value.Data());
}

TValue TJsonSerializer::Deserialize(const TJsonValue& json, const TTypeInfo* type) {
  if (!type) return {};
  TValue value;
  guarded([&] { value = type->Read(*this, json); });
  return value;
}

void TJsonSerializer::guarded(const std::function<void()>& read) {
  try {
    // Other exceptions, such as EAbstractError from a converter, pass through unchanged.
    read();
  } catch (const nlohmann::json::exception&) {
    throw EJsonSerializationException("Deserialize error.", std::current_exception());
  }
}

void TMapConverter::WriteJson(TJsonWriter& w, const std::vector<TStringPair>& pairs) {
  w.WriteStartObject();
  for (const auto& [key, value] : pairs) {
    w.WritePropertyName(key);
    w.WriteValue(std::string_view(value));
  }
  w.WriteEndObject();
}

namespace json_detail {

void ThrowDeserialize() { throw EJsonSerializationException("Deserialize error."); }

int64_t ReadInteger(const TJsonValue& json) {
  if (json.is_boolean()) return json.get<bool>() ? 1 : 0;
  if (json.is_number_integer()) return json.get<int64_t>();
  // Drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
  if (json.is_number_float()) return static_cast<int64_t>(json.get<double>());
  if (json.is_null()) return 0;
  ThrowDeserialize();
}

void ThrowUnsupportedWrite(TTypeKind kind) {
  throw EJsonSerializationException("Unsupported type " + std::string(TypeKindName(kind)));
}

void ThrowUnsupportedRead(TTypeKind kind) {
  throw ENotSupportedException("Unsupported type kind: " + std::string(TypeKindName(kind)));
}

}  // namespace json_detail

}  // namespace halvik
