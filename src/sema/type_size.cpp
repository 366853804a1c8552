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
  for (const auto& entry : def.members(db).iter()) {
    const types::SymData& field = entry.value.data(db);
    const auto* f = std::get_if<types::SymField>(&field.kind.v);
    if (!f || f->is_class || !field.ty) continue;
    std::optional<uint64_t> size = type_size(db, platform, field.ty, visited);
    if (!size) {
      known = false;
      break;
    }
    sum += *size;
  }
  visited.pop_back();
  return known ? std::optional<uint64_t>(sum) : std::nullopt;
}

}  // namespace

std::optional<uint64_t> type_size(types::Db& db, Platform platform, types::Ty type,
                                  std::vector<types::Ty>& visited) {
  if (!type) return std::nullopt;
  const bool is64 = options::platform_is_64bit(platform);
  const uint64_t pointer = is64 ? 8 : 4;
  const types::TyData& data = type.data(db);
  switch (data.tag()) {
    case TyTag::Ordinal: return types::ord_repr::size(data.get<types::TyOrdinal>()->repr);
    case TyTag::Real: return real_size(data.get<types::TyReal>()->kind, platform);
    case TyTag::Set: return 4;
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
    case TyTag::Array:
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
