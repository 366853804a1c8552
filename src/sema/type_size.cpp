#include "sema/type_size.h"

#include <algorithm>
#include <array>

#include "types/ty.h"

namespace sema::ty {
namespace {

using options::Platform;
using types::TyTag;

// SizeOf(Extended), by platform number.
constexpr std::array<uint8_t, options::kPlatformCount> kExtendedSize = {
    10,  // Win32
    8,   // Win64
    8,   // Win64x
    16,  // OSX32
    16,  // OSX64
    8,   // OSXArm64
    8,   // iOSDevice32
    8,   // iOSDevice64
    16,  // iOSSimulator32
    8,   // iOSSimulatorArm64
    8,   // Android32
    8,   // Android64
    16,  // Linux64
};

uint64_t real_size(types::RealKind kind, Platform platform) {
  switch (kind) {
    case types::RealKind::Single: return 4;
    case types::RealKind::Real48: return 6;
    case types::RealKind::Extended: {
      auto p = static_cast<std::size_t>(platform);
      return p < kExtendedSize.size() ? kExtendedSize[p] : 10;
    }
    default: return 8;  // Double, Currency, Comp
  }
}

// Instance fields summed without padding; a field of no type counts 0.
std::optional<uint64_t> fields_size(types::Db& db, Platform platform, types::Ty type,
                                    types::ObjectDef def, std::vector<types::Ty>& visited) {
  if (std::find(visited.begin(), visited.end(), type) != visited.end()) return std::nullopt;
  visited.push_back(type);
  uint64_t sum = 0;
  bool known = true;
  // A generic record's fields take the instance's type arguments.
  types::TypeArgs args = type.type_args(db);
  for (const auto& entry : def.members(db).iter()) {
    const types::SymData& field = entry.value.data(db);
    const auto* f = std::get_if<types::SymField>(&field.kind.v);
    if (!f || f->is_class || !field.ty) continue;
    types::Ty field_ty = args ? types::GenericInstance::resolve_ty(db, field.ty, args) : field.ty;
    std::optional<uint64_t> size = type_size(db, platform, field_ty, visited);
    if (!size) {
      known = false;
      break;
    }
    sum += *size;
  }
  visited.pop_back();
  return known ? std::optional<uint64_t>(sum) : std::nullopt;
}

const types::TyOrdinal* ordinal_of(types::Db& db, types::Ty type) {
  if (!type) return nullptr;
  return type.resolve(db).data(db).get<types::TyOrdinal>();
}

// A set takes the bytes that cover its element range: 1, 2 or 4 up to four
// bytes, else that many bytes (at most 32); 4 when the range is unknown.
uint64_t set_size(types::Db& db, types::Ty element) {
  const types::TyOrdinal* ord = ordinal_of(db, element);
  if (!ord || ord->low < 0 || ord->high > 255 || ord->high < ord->low) return 4;
  auto bytes = static_cast<uint64_t>(ord->high / 8 - ord->low / 8 + 1);
  return bytes == 3 ? 4 : bytes;
}

// A static array is its element size times the index range's count; none
// when either is unknown or the product does not fit.
std::optional<uint64_t> static_array_size(types::Db& db, Platform platform, const types::TyArray& array,
                                          std::vector<types::Ty>& visited) {
  const types::TyOrdinal* index = ordinal_of(db, array.index);
  if (!index) return std::nullopt;
  std::optional<uint64_t> element = type_size(db, platform, array.element, visited);
  if (!element) return std::nullopt;
  if (index->high < index->low) return 0;
  uint64_t count = static_cast<uint64_t>(index->high) - static_cast<uint64_t>(index->low) + 1;
  uint64_t total = 0;
  if (count == 0 || __builtin_mul_overflow(count, *element, &total)) return std::nullopt;
  return total;
}

}  // namespace

std::optional<uint64_t> type_size(types::Db& db, Platform platform, types::Ty type,
                                  std::vector<types::Ty>& visited) {
  if (!type) return std::nullopt;
  // Names of used units' types stand as generic instances until resolved.
  type = type.resolve(db);
  const bool is64 = options::platform_is_64bit(platform);
  const uint64_t pointer = is64 ? 8 : 4;
  const types::TyData& data = type.data(db);
  switch (data.tag()) {
    case TyTag::Ordinal: return types::ord_repr::size(data.get<types::TyOrdinal>()->repr);
    case TyTag::Real: return real_size(data.get<types::TyReal>()->kind, platform);
    case TyTag::Set: return set_size(db, data.get<types::TySet>()->element);
    case TyTag::String: {
      const auto& s = *data.get<types::TyString>();
      return s.kind == types::StringKind::Short ? uint64_t(s.max_length) : pointer;
    }
    case TyTag::Object: {
      types::ObjectDef def = data.get<types::TyObject>()->def;
      types::ObjectKind kind = def.kind(db);
      if (kind != types::ObjectKind::Object && kind != types::ObjectKind::Record) return pointer;
      return fields_size(db, platform, type, def, visited);
    }
    case TyTag::Proc: {
      types::ProcDef def = data.get<types::TyProc>()->def;
      bool of_object = def && def.data(db).has_flag(types::RoutineFlag::OfObject);
      return of_object ? 2 * pointer : pointer;
    }
    case TyTag::File: return is64 ? 616 : 592;
    case TyTag::Text: return is64 ? 754 : 730;
    case TyTag::Variant: return is64 ? 24 : 16;
    case TyTag::Array: {
      const auto& array = *data.get<types::TyArray>();
      if (!array.index || types::ty::is_open_index(db, array.index)) return pointer;
      return static_array_size(db, platform, array, visited);
    }
    case TyTag::ClassRef:
    case TyTag::Pointer: return pointer;
    case TyTag::GenParam:
    case TyTag::GenericInstance:
    case TyTag::Untyped:
    case TyTag::Error:
    case TyTag::Unit:
    case TyTag::Namespace: return 0;
  }
  return std::nullopt;
}

std::optional<uint64_t> type_size(types::Db& db, Platform platform, types::Ty type) {
  std::vector<types::Ty> visited;
  return type_size(db, platform, type, visited);
}

}  // namespace sema::ty
