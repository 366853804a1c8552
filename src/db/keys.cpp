// The key rules of the interned tables.
#include "db/ingredients.h"

#include "quern/hash.h"

namespace db {

namespace keys {

// The bytes go in unfolded, so Foo and FOO hash as different keys.
uint64_t Exact::hash(std::string_view k) {
  quern::Hasher h;
  h.write_bytes(k);
  return h.finish();
}

// Folds case because eq ignores ASCII case: names that compare equal must hash the same, or a
// lookup would miss an interned name.
uint64_t FoldedName::hash(std::string_view k) {
  quern::Hasher h;
  h.write_bytes_folded(k);
  return h.finish();
}
bool FoldedName::eq(std::string_view a, std::string_view b) {
  return quern::ascii_iequal(a, b);
}

uint64_t NameEntryKey::hash(const NameEntryData& k) {
  quern::Hasher h;
  h.write_u32(k.package.value);
  h.write_bytes_folded(k.name);
  return h.finish();
}
// Both halves must match: the same name in two packages gives two entries.
bool NameEntryKey::eq(const NameEntryData& a, const NameEntryData& b) {
  return a.package == b.package && quern::ascii_iequal(a.name, b.name);
}

uint64_t UnitRefKey::hash(const types::UnitRefData& k) {
  quern::Hasher h;
  h.write_bytes_folded(k.name);
  h.write_u32(k.package.value);
  return h.finish();
}
bool UnitRefKey::eq(const types::UnitRefData& a, const types::UnitRefData& b) {
  return quern::ascii_iequal(a.name, b.name) && a.package == b.package;
}

uint64_t UnitInfoKey::hash(const types::UnitInfoData& k) {
  quern::Hasher h;
  h.write_bytes_folded(k.name);
  h.write_u8(uint8_t(k.file.kind));
  // The file fields are hashed under the same condition as eq compares them. Hashing them for
  // other kinds could give two equal keys different hashes.
  if (k.file.kind == types::UnitFileKind::Source) {
    h.write_u32(k.file.file.value);
    h.write_u8(uint8_t(k.file.module_kind));
  }
  h.write_u32(k.package.value);
  h.write_u8(k.flag);
  return h.finish();
}
bool UnitInfoKey::eq(const types::UnitInfoData& a, const types::UnitInfoData& b) {
  if (a.file.kind != b.file.kind || a.package != b.package || a.flag != b.flag) return false;
  // Only a source unit's file fields take part.
  if (a.file.kind == types::UnitFileKind::Source &&
      (a.file.file != b.file.file || a.file.module_kind != b.file.module_kind))
    return false;
  // The name comes last, after the cheaper id and kind comparisons have ruled out most of the
  // work.
  return quern::ascii_iequal(a.name, b.name);
}

// Order counts, so the lists 3, 5 and 5, 3 are different keys. The length goes in ahead of the
// elements.
uint64_t TypeArgsKey::hash(std::span<const types::Ty> k) {
  quern::Hasher h;
  h.write_u64(k.size());
  for (types::Ty t : k) h.write_u32(t.value);
  return h.finish();
}

uint64_t GenericInstanceKey::hash(const types::GenericInstanceData& k) {
  quern::Hasher h;
  h.write_u32(k.generic.value);
  h.write_u32(k.args.value);
  return h.finish();
}

}  // namespace keys

}  // namespace db
