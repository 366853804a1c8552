#include "db/database.h"

#include <fmt/format.h>

#include "quern/hash.h"
#include "quern/panic.h"

namespace db {

namespace keys {

uint64_t Exact::hash(const runestr::RuneStr& k) {
  quern::Hasher h;
  h.write_bytes(k);
  return h.finish();
}

uint64_t FoldedName::hash(const runestr::RuneStr& k) {
  quern::Hasher h;
  h.write_bytes_folded(k);
  return h.finish();
}
bool FoldedName::eq(const runestr::RuneStr& a, const runestr::RuneStr& b) {
  return quern::ascii_iequal(a, b);
}

uint64_t NameEntryKey::hash(const NameEntryData& k) {
  quern::Hasher h;
  h.write_u32(k.package.value);
  h.write_bytes_folded(k.name);
  return h.finish();
}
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
  return quern::ascii_iequal(a.name, b.name);
}

uint64_t TypeArgsKey::hash(const std::vector<types::Ty>& k) {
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


namespace {

template <class Q>
void table_reset(quern::MemoTable<Q>& table) {
  table.reset_for_new_revision();
}
void table_reset(int) {}

// Calls `f` with the tracked table of `member`; false for a member there is not.
template <class F>
bool with_tracked(Ingredients& t, uint16_t member, F&& f) {
  switch (member) {
    case 0: return f(t.Package);
    case 1: return f(t.Unit);
    case 2: return f(t.UnitModule);
    case 3: return f(t.Sym);
    case 4: return f(t.Ty);
    case 5: return f(t.ObjectDef);
    case 6: return f(t.ProcDef);
    case 7: return f(t.EnumDef);
    default: return false;
  }
}

}  // namespace

// The tracked and memo tables defer frees (replaced records and memos a reader may still hold).
void Ingredients::reset_for_new_revision() {
  for (uint16_t m = 0; m < 8; ++m)
    with_tracked(*this, m, [](auto& table) { return table.reset_for_new_revision(), true; });
  std::apply([](auto&... table) { (table_reset(table), ...); }, memos);
}

namespace {

template <class T>
quern::Id qid(T id) {
  return quern::Id::from_value(id.value);
}
template <class T>
T from_qid(quern::Id id) {
  T t;
  t.value = id.value;
  return t;
}

}  // namespace

Database::Database() = default;

Database Database::snapshot() {
  Database s(storage_.snapshot());
  s.kibitz_ = kibitz_;
  s.file_paths_ = file_paths_;
  s.default_parse_flag_ = default_parse_flag_;
  return s;
}

// Tracked kinds of the model.
#define CORVANE_TRACKED(Kind, Data)                                                      \
  types::Kind Database::new_##Kind(Data data) {                                          \
    return from_qid<types::Kind>(t().Kind.new_entity(rt(), std::move(data)));                \
  }                                                                                      \
  const Data& Database::Kind##_data(types::Kind id) { return t().Kind.data(rt(), qid(id)); } \
  Data& Database::Kind##_data_mut(types::Kind id) { return t().Kind.data_mut(rt(), qid(id)); }
CORVANE_TRACKED(Sym, types::SymData)
CORVANE_TRACKED(Ty, types::TyRecord)
CORVANE_TRACKED(ObjectDef, types::ObjectDefData)
CORVANE_TRACKED(EnumDef, types::EnumDefData)
CORVANE_TRACKED(ProcDef, types::ProcDefData)
#undef CORVANE_TRACKED

const types::UnitData& Database::Unit_data(types::Unit id) { return t().Unit.data(rt(), qid(id)); }
types::UnitData& Database::Unit_data_mut(types::Unit id) { return t().Unit.data_mut(rt(), qid(id)); }
types::Unit Database::new_Unit(types::UnitData data) {
  return from_qid<types::Unit>(t().Unit.new_entity(rt(), std::move(data)));
}
types::Package Database::new_Package(PackageData data) {
  return from_qid<types::Package>(t().Package.new_entity(rt(), std::move(data)));
}
const PackageData& Database::Package_data(types::Package id) { return t().Package.data(rt(), qid(id)); }
types::UnitModule Database::new_UnitModule(UnitModuleData data) {
  return from_qid<types::UnitModule>(t().UnitModule.new_entity(rt(), std::move(data)));
}
const UnitModuleData& Database::UnitModule_data(types::UnitModule id) {
  return t().UnitModule.data(rt(), qid(id));
}
quern::DatabaseKeyIndex Database::Sym_key(types::Sym id) const { return tables().Sym.key(qid(id)); }
quern::DatabaseKeyIndex Database::Package_key(types::Package id) const {
  return tables().Package.key(qid(id));
}

types::SymName Database::intern_SymName(std::string_view text) {
  return from_qid<types::SymName>(t().SymName.intern(rt(), runestr::RuneStr(text)));
}
const runestr::RuneStr& Database::SymName_data(types::SymName id) {
  return t().SymName.data(rt(), qid(id));
}
types::SymKey Database::intern_SymKey(std::string_view text) {
  return from_qid<types::SymKey>(t().SymKey.intern(rt(), runestr::RuneStr(text)));
}
const runestr::RuneStr& Database::SymKey_data(types::SymKey id) { return t().SymKey.data(rt(), qid(id)); }
types::TypeArgs Database::intern_TypeArgs(std::span<const types::Ty> items) {
  return from_qid<types::TypeArgs>(
      t().TypeArgs.intern(rt(), std::vector<types::Ty>(items.begin(), items.end())));
}
std::span<const types::Ty> Database::TypeArgs_data(types::TypeArgs id) {
  return t().TypeArgs.data(rt(), qid(id));
}
types::GenericInstance Database::intern_GenericInstance(types::GenericInstanceData data) {
  return from_qid<types::GenericInstance>(t().GenericInstance.intern(rt(), data));
}
const types::GenericInstanceData& Database::GenericInstance_data(types::GenericInstance id) {
  return t().GenericInstance.data(rt(), qid(id));
}
types::UnitRef Database::intern_UnitRef(types::UnitRefData data) {
  return from_qid<types::UnitRef>(t().UnitRef.intern(rt(), std::move(data)));
}
const types::UnitRefData& Database::UnitRef_data(types::UnitRef id) {
  return t().UnitRef.data(rt(), qid(id));
}
types::UnitInfo Database::intern_UnitInfo(types::UnitInfoData data) {
  return from_qid<types::UnitInfo>(t().UnitInfo.intern(rt(), std::move(data)));
}
const types::UnitInfoData& Database::UnitInfo_data(types::UnitInfo id) {
  return t().UnitInfo.data(rt(), qid(id));
}
types::SourceFile Database::intern_SourceFile(std::string_view path) {
  return from_qid<types::SourceFile>(t().SourceFile.intern(rt(), runestr::RuneStr(path)));
}
const runestr::RuneStr& Database::SourceFile_data(types::SourceFile id) {
  return t().SourceFile.data(rt(), qid(id));
}
types::NameEntry Database::intern_NameEntry(NameEntryData data) {
  return from_qid<types::NameEntry>(t().NameEntry.intern(rt(), std::move(data)));
}
const NameEntryData& Database::NameEntry_data(types::NameEntry id) {
  return t().NameEntry.data(rt(), qid(id));
}
types::DirPath Database::intern_DirPath(std::string_view path) {
  return from_qid<types::DirPath>(t().DirPath.intern(rt(), runestr::RuneStr(path)));
}
const runestr::RuneStr& Database::DirPath_data(types::DirPath id) { return t().DirPath.data(rt(), qid(id)); }

// Queries of the model.
types::Unit Database::unit(types::UnitInfo key) { return fetch<queries::unit>(key); }
types::Ty Database::Unit_ty(types::Unit unit) { return fetch<queries::Unit_ty>(unit); }
void Database::specify_Unit_ty(types::Unit unit, types::Ty ty) { specify<queries::Unit_ty>(unit, ty); }
types::Unit Database::Unit_intf(types::Unit unit) { return fetch<queries::Unit_intf>(unit); }
void Database::specify_Unit_intf(types::Unit unit, types::Unit intf) {
  specify<queries::Unit_intf>(unit, intf);
}
const types::SpecialTypes& Database::Unit_special_types(types::Unit unit) {
  return fetch<queries::Unit_special_types>(unit);
}
void Database::specify_Unit_special_types(types::Unit unit, types::SpecialTypes types) {
  specify<queries::Unit_special_types>(unit, types);
}
types::Ty Database::open_index_type(types::OrdRepr repr) { return fetch<queries::open_index_type>(repr); }
types::Ty Database::GenericInstance_resolve(types::GenericInstance instance) {
  return fetch<queries::GenericInstance_resolve>(instance);
}
const std::vector<types::Sym>& Database::ObjectDef_inherited_members(types::ObjectDef def) {
  return fetch<queries::ObjectDef_inherited_members>(def);
}
const types::SymTypeParams& Database::sym_type_params(types::Sym sym) {
  return fetch<queries::sym_type_params>(sym);
}
void Database::specify_sym_type_params(types::Sym sym, types::SymTypeParams params) {
  specify<queries::sym_type_params>(sym, std::move(params));
}
const types::SymAttrs& Database::Sym_attrs(types::Sym sym) { return fetch<queries::Sym_attrs>(sym); }
void Database::specify_Sym_attrs(types::Sym sym, types::SymAttrs attrs) {
  specify<queries::Sym_attrs>(sym, std::move(attrs));
}
const types::SymDoc& Database::Sym_doc(types::Sym sym) { return fetch<queries::Sym_doc>(sym); }
void Database::specify_Sym_doc(types::Sym sym, types::SymDoc doc) {
  specify<queries::Sym_doc>(sym, std::move(doc));
}
types::UnitInfo Database::package_resolve_unit(types::UnitRef ref) {
  return fetch<queries::package_resolve_unit>(ref);
}

std::string_view Database::unit_name(types::Unit unit) { return types::unit_name(*this, unit); }

namespace {

// The unit of that name in one package's unit map, or none.
types::UnitInfo name_map_lookup(Database& db, types::Package package, std::string_view name) {
  const PackageUnits& units = db.fetch<queries::package_units>(package);
  auto it = units.units.find(name);
  return it == units.units.end() ? types::UnitInfo{} : it->second;
}

}  // namespace

types::UnitInfo Database::find_unit_in_group(std::string_view name, types::Package package) {
  if (types::UnitInfo hit = name_map_lookup(*this, package, name)) return hit;
  // The group's own order: the first package that has the name wins.
  for (types::Project project : fetch<queries::ProjectGroup_package_projects>().projects) {
    check_cancelled();
    if (types::UnitInfo hit = name_map_lookup(*this, fetch<queries::Project_package>(project), name))
      return hit;
  }
  return types::UnitInfo{};
}

// Inputs.
const EnvOptionsData& Database::EnvOptions() { return t().EnvOptions.get(rt()); }
void Database::set_EnvOptions(EnvOptionsData value) {
  auto [tables, runtime] = storage_.get_mut();
  tables.EnvOptions.set(runtime, std::move(value));
}
const ProjectGroupData& Database::ProjectGroup() { return t().ProjectGroup.get(rt()); }
void Database::set_ProjectGroup(ProjectGroupData value) {
  auto [tables, runtime] = storage_.get_mut();
  tables.ProjectGroup.set(runtime, std::move(value));
}
const OpenFilesData& Database::OpenFiles() { return t().OpenFiles.get(rt()); }
void Database::set_OpenFiles(OpenFilesData value) {
  auto [tables, runtime] = storage_.get_mut();
  tables.OpenFiles.set(runtime, std::move(value));
}
types::Project Database::new_Project(ProjectData fields) {
  auto [tables, runtime] = storage_.get_mut();
  return from_qid<types::Project>(tables.Project.create(runtime, std::move(fields)));
}
const ProjectData& Database::Project_data(types::Project id) { return t().Project.data(rt(), qid(id)); }
void Database::set_Project_main_source(types::Project id, types::SourceFile file) {
  auto [tables, runtime] = storage_.get_mut();
  tables.Project.setter(runtime, qid(id)).set([&](ProjectData& p) { p.main_source = file; });
}

// Engine-facing dispatch by ingredient.
bool Database::maybe_changed_after(quern::DependencyIndex input, quern::Revision revision) {
  const quern::IngredientIndex ingredient = input.ingredient_index;
  const Ingredients& tb = tables();
  switch (ingredient.kind_number()) {
    case uint32_t(IngredientKind::Tracked):
      if (input.key_index.present())
        return with_tracked(t(), ingredient.member(),
                            [&](auto& table) { return table.maybe_changed_after(input.key_index, revision); });
      [[fallthrough]];
    case uint32_t(IngredientKind::Interned): {
      // Interned and tracked tables are never reset after the first revision.
      switch (ingredient.member()) {
        case 0: return ingredient.kind() == IngredientKind::Interned
                           ? tb.SymName.maybe_changed_after(revision)
                           : tb.Package.maybe_changed_after(revision);
        default: return false;
      }
    }
    case uint32_t(IngredientKind::Input):
      if (!input.key_index.present()) quern::missing_key(input);
      return tb.Project.maybe_changed_after(input.key_index, revision);
    case uint32_t(IngredientKind::Singleton):
      switch (ingredient.member()) {
        case 0: return tb.EnvOptions.maybe_changed_after(revision);
        case 1: return tb.ProjectGroup.maybe_changed_after(revision);
        default: return tb.OpenFiles.maybe_changed_after(revision);
      }
    case uint32_t(IngredientKind::Query):
      if (!input.key_index.present()) quern::missing_key(input);
      switch (QueryKind(ingredient.member())) {
#define QUERY(name, key, value, slot)                                                            \
  case QueryKind::name:                                                                          \
    return quern::maybe_changed_after<queries::name>(                                             \
        t().memo<queries::name>(), *this, quern::id_to_key<queries::name>(input.key_index), revision);
#include "db/queries.def"
#undef QUERY
      }
      quern::invalid_ingredient_kind(ingredient.kind_number());
    default: quern::invalid_ingredient_kind(ingredient.kind_number());
  }
}

quern::CycleRecoveryStrategy Database::cycle_recovery_strategy(quern::IngredientIndex ingredient) {
  return quern::panic_strategy_for(ingredient);
}

// An entity its creator no longer makes is gone; a value no longer specified stays.
void Database::on_stale_output(quern::DatabaseKeyIndex, quern::DependencyIndex output) {
  if (output.ingredient_index.kind() != IngredientKind::Tracked || !output.key_index.present()) return;
  with_tracked(t(), output.ingredient_index.member(),
               [&](auto& table) { return table.mark_gone(rt(), output.key_index), true; });
}

void Database::mark_validated_output(quern::DatabaseKeyIndex executor, quern::DependencyIndex output) {
  const quern::IngredientIndex ingredient = output.ingredient_index;
  switch (ingredient.kind_number()) {
    case uint32_t(IngredientKind::Tracked): return;
    case uint32_t(IngredientKind::Interned):
    case uint32_t(IngredientKind::Input):
    case uint32_t(IngredientKind::Singleton):
      quern::unreachable_mark_validated_output(ingredient_debug(ingredient.value));
    case uint32_t(IngredientKind::Query):
      switch (QueryKind(ingredient.member())) {
#define QUERY(name, key, value, slot)                                                            \
  case QueryKind::name:                                                                          \
    return quern::mark_validated_output<queries::name>(                                           \
        t().memo<queries::name>(), *this, executor, quern::id_to_key<queries::name>(output.key_index));
#include "db/queries.def"
#undef QUERY
      }
      quern::invalid_ingredient_kind(ingredient.kind_number());
    default: quern::invalid_ingredient_kind(ingredient.kind_number());
  }
}

}  // namespace db
