// Database: the code database over the quern engine. It owns the storage of
// all 62 ingredients and implements `types::Db`, through which the front end
// and the analysis reach them, and `quern::Database`, through which the
// engine calls back. Snapshots (`snapshot()`) are read-only handles of the
// same type for request bodies on other threads; a write waits until every
// snapshot is gone.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <string>
#include <unordered_map>

#include "db/records.h"
#include "db/schema.h"
#include "quern/database.h"
#include "quern/input.h"
#include "quern/query.h"
#include "quern/interner.h"
#include "quern/storage.h"
#include "quern/tracked.h"
#include "types/db.h"

namespace db {

namespace keys {
// Byte-exact keys: symbol names keep their case, paths compare as text.
struct Exact {
  static uint64_t hash(const runestr::RuneStr& k);
  static bool eq(const runestr::RuneStr& a, const runestr::RuneStr& b) { return a == b; }
};
// Names folding ASCII case.
struct FoldedName {
  static uint64_t hash(const runestr::RuneStr& k);
  static bool eq(const runestr::RuneStr& a, const runestr::RuneStr& b);
};
struct NameEntryKey {
  static uint64_t hash(const NameEntryData& k);
  static bool eq(const NameEntryData& a, const NameEntryData& b);
};
struct UnitRefKey {
  static uint64_t hash(const types::UnitRefData& k);
  static bool eq(const types::UnitRefData& a, const types::UnitRefData& b);
};
struct UnitInfoKey {
  static uint64_t hash(const types::UnitInfoData& k);
  static bool eq(const types::UnitInfoData& a, const types::UnitInfoData& b);
};
struct TypeArgsKey {
  static uint64_t hash(const std::vector<types::Ty>& k);
  static bool eq(const std::vector<types::Ty>& a, const std::vector<types::Ty>& b) { return a == b; }
};
struct GenericInstanceKey {
  static uint64_t hash(const types::GenericInstanceData& k);
  static bool eq(const types::GenericInstanceData& a, const types::GenericInstanceData& b) {
    return a == b;
  }
};
}  // namespace keys

constexpr quern::IngredientIndex index_of(IngredientKind kind, uint16_t member) {
  return quern::IngredientIndex::of(kind, member);
}

// The tables, in storage order.
struct Ingredients {
  using K = IngredientKind;
  quern::InternedTable<runestr::RuneStr, keys::Exact> SymName{index_of(K::Interned, 0), "SymName"};
  quern::InternedTable<runestr::RuneStr, keys::Exact> SourceFile{index_of(K::Interned, 1), "SourceFile"};
  quern::InternedTable<NameEntryData, keys::NameEntryKey> NameEntry{index_of(K::Interned, 2), "NameEntry"};
  quern::InternedTable<types::UnitRefData, keys::UnitRefKey> UnitRef{index_of(K::Interned, 3), "UnitRef"};
  quern::InternedTable<types::UnitInfoData, keys::UnitInfoKey> UnitInfo{index_of(K::Interned, 4), "UnitInfo"};
  quern::InternedTable<std::vector<types::Ty>, keys::TypeArgsKey> TypeArgs{index_of(K::Interned, 5), "TypeArgs"};
  quern::InternedTable<runestr::RuneStr, keys::FoldedName> SymKey{index_of(K::Interned, 6), "SymKey"};
  quern::InternedTable<runestr::RuneStr, keys::Exact> DirPath{index_of(K::Interned, 7), "DirPath"};
  quern::InternedTable<types::GenericInstanceData, keys::GenericInstanceKey> GenericInstance{
      index_of(K::Interned, 8), "GenericInstance"};

  quern::TrackedTable<PackageData> Package{index_of(K::Tracked, 0), "Package"};
  quern::TrackedTable<types::UnitData> Unit{index_of(K::Tracked, 1), "Unit"};
  quern::TrackedTable<UnitModuleData> UnitModule{index_of(K::Tracked, 2), "UnitModule"};
  quern::TrackedTable<types::SymData> Sym{index_of(K::Tracked, 3), "Sym"};
  quern::TrackedTable<types::TyRecord> Ty{index_of(K::Tracked, 4), "Ty"};
  quern::TrackedTable<types::ObjectDefData> ObjectDef{index_of(K::Tracked, 5), "ObjectDef"};
  quern::TrackedTable<types::ProcDefData> ProcDef{index_of(K::Tracked, 6), "ProcDef"};
  quern::TrackedTable<types::EnumDefData> EnumDef{index_of(K::Tracked, 7), "EnumDef"};

  quern::SingletonCell<EnvOptionsData> EnvOptions{index_of(K::Singleton, 0)};
  quern::SingletonCell<ProjectGroupData> ProjectGroup{index_of(K::Singleton, 1)};
  quern::SingletonCell<OpenFilesData> OpenFiles{index_of(K::Singleton, 2)};
  quern::InputTable<ProjectData> Project{index_of(K::Input, 0), "Project"};

  // The 41 memo tables, in member order.
  std::tuple<
#define QUERY(name, key, value, slot) quern::MemoTable<queries::name>,
#include "db/queries.def"
#undef QUERY
      int>
      memos;

  template <Query Q>
  quern::MemoTable<Q>& memo() {
    return std::get<std::size_t(Q::kKind)>(memos);
  }
  template <Query Q>
  const quern::MemoTable<Q>& memo() const {
    return std::get<std::size_t(Q::kKind)>(memos);
  }

  void reset_for_new_revision();
};

class Database final : public types::Db, public quern::Database {
 public:
  Database();
  Database(Database&&) noexcept = default;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database() override = default;

  // Generic entry points of every query (the named ones below call these).
  template <Query Q>
  const typename Q::Value& fetch(const typename Q::Key& key) {
    return quern::fetch<Q>(t().template memo<Q>(), *this, key);
  }
  template <Keyless Q>
  const typename Q::Value& fetch() {
    return quern::fetch<Q>(t().template memo<Q>(), *this, NoKey{});
  }
  // Only inside the query that created the key's entity; a refusing query does not compile.
  template <Specifiable Q>
  void specify(const typename Q::Key& key, typename Q::Value value) {
    quern::specify<Q>(t().template memo<Q>(), *this, key, std::move(value));
  }
  // A write: a new revision of its own, with durability LOW.
  template <Query Q>
  void set(const typename Q::Key& key, typename Q::Value value) {
    auto [tables, runtime] = storage_.get_mut();
    quern::set<Q>(tables.template memo<Q>(), runtime, key, std::move(value), quern::Durability::LOW);
  }
  template <Query Q>
  void evict(const typename Q::Key& key) {
    auto [tables, runtime] = storage_.get_mut();
    quern::evict<Q>(tables.template memo<Q>(), key);
  }

  // A read-only handle for another thread; refused while a query runs here.
  Database snapshot();
  bool is_snapshot() const { return storage_.is_snapshot(); }

  // types::Db
  void check_cancelled() override { storage_.runtime().check_cancelled(); }
  types::Sym new_Sym(types::SymData data) override;
  const types::SymData& Sym_data(types::Sym id) override;
  types::SymData& Sym_data_mut(types::Sym id) override;
  types::Ty new_Ty(types::TyRecord data) override;
  const types::TyRecord& Ty_data(types::Ty id) override;
  types::TyRecord& Ty_data_mut(types::Ty id) override;
  types::ObjectDef new_ObjectDef(types::ObjectDefData data) override;
  const types::ObjectDefData& ObjectDef_data(types::ObjectDef id) override;
  types::ObjectDefData& ObjectDef_data_mut(types::ObjectDef id) override;
  types::EnumDef new_EnumDef(types::EnumDefData data) override;
  const types::EnumDefData& EnumDef_data(types::EnumDef id) override;
  types::EnumDefData& EnumDef_data_mut(types::EnumDef id) override;
  types::ProcDef new_ProcDef(types::ProcDefData data) override;
  const types::ProcDefData& ProcDef_data(types::ProcDef id) override;
  types::ProcDefData& ProcDef_data_mut(types::ProcDef id) override;
  const types::UnitData& Unit_data(types::Unit id) override;
  types::UnitData& Unit_data_mut(types::Unit id) override;

  types::SymName intern_SymName(std::string_view text) override;
  const runestr::RuneStr& SymName_data(types::SymName id) override;
  types::SymKey intern_SymKey(std::string_view text) override;
  const runestr::RuneStr& SymKey_data(types::SymKey id) override;
  types::TypeArgs intern_TypeArgs(std::span<const types::Ty> items) override;
  std::span<const types::Ty> TypeArgs_data(types::TypeArgs id) override;
  types::GenericInstance intern_GenericInstance(types::GenericInstanceData data) override;
  const types::GenericInstanceData& GenericInstance_data(types::GenericInstance id) override;
  types::UnitRef intern_UnitRef(types::UnitRefData data) override;
  const types::UnitInfoData& UnitInfo_data(types::UnitInfo id) override;

  types::Unit unit(types::UnitInfo key) override;
  types::Ty Unit_ty(types::Unit unit) override;
  void specify_Unit_ty(types::Unit unit, types::Ty ty) override;
  types::Unit Unit_intf(types::Unit unit) override;
  void specify_Unit_intf(types::Unit unit, types::Unit intf) override;
  const types::SpecialTypes& Unit_special_types(types::Unit unit) override;
  void specify_Unit_special_types(types::Unit unit, types::SpecialTypes types) override;
  types::Ty open_index_type(types::OrdRepr repr) override;
  types::Ty GenericInstance_resolve(types::GenericInstance instance) override;
  const std::vector<types::Sym>& ObjectDef_inherited_members(types::ObjectDef def) override;
  const types::SymTypeParams& sym_type_params(types::Sym sym) override;
  void specify_sym_type_params(types::Sym sym, types::SymTypeParams params) override;
  const types::SymAttrs& Sym_attrs(types::Sym sym) override;
  void specify_Sym_attrs(types::Sym sym, types::SymAttrs attrs) override;
  const types::SymDoc& Sym_doc(types::Sym sym) override;
  void specify_Sym_doc(types::Sym sym, types::SymDoc doc) override;
  types::UnitInfo package_resolve_unit(types::UnitRef ref) override;
  types::UnitInfo find_unit_in_group(std::string_view name, types::Package package) override;
  // Include files are not found until the package's file resolution exists.
  std::optional<types::SourceFile> resolve_path_in_dir(types::Unit, std::string_view, types::SourceFile) override {
    return std::nullopt;
  }

  // Named entry points of queries beyond the model's.
  const Builtins& Unit_builtin_types(types::Unit unit) override {
    return fetch<queries::Unit_builtin_types>(unit);
  }
  void specify_Unit_builtin_types(types::Unit unit, Builtins value) override {
    specify<queries::Unit_builtin_types>(unit, std::move(value));
  }
  const std::optional<source::SourceMap>& Unit_source_map(types::Unit unit) override {
    return fetch<queries::Unit_source_map>(unit);
  }
  void specify_Unit_source_map(types::Unit unit, source::SourceMap map) override {
    specify<queries::Unit_source_map>(unit, std::move(map));
  }
  const std::string& SourceFile_text(types::SourceFile file) override {
    return fetch<queries::SourceFile_text>(file);
  }
  void set_SourceFile_text(types::SourceFile file, std::string text) {
    set<queries::SourceFile_text>(file, std::move(text));
  }
  const source::LineMap& SourceFile_line_map(types::SourceFile file) override {
    return fetch<queries::SourceFile_line_map>(file);
  }
  // The unit's name from its key record.
  std::string_view unit_name(types::Unit unit);

  // The rest of the interned and tracked groups.
  types::SourceFile intern_SourceFile(std::string_view path);
  const runestr::RuneStr& SourceFile_data(types::SourceFile id) override;
  types::NameEntry intern_NameEntry(NameEntryData data);
  const NameEntryData& NameEntry_data(types::NameEntry id);
  const types::UnitRefData& UnitRef_data(types::UnitRef id);
  types::UnitInfo intern_UnitInfo(types::UnitInfoData data);
  types::DirPath intern_DirPath(std::string_view path);
  const runestr::RuneStr& DirPath_data(types::DirPath id);
  types::Package new_Package(PackageData data);
  const PackageData& Package_data(types::Package id);
  types::Unit new_Unit(types::UnitData data);
  types::UnitModule new_UnitModule(UnitModuleData data);
  const UnitModuleData& UnitModule_data(types::UnitModule id);
  quern::DatabaseKeyIndex Sym_key(types::Sym id) const;
  quern::DatabaseKeyIndex Package_key(types::Package id) const;

  // Inputs: each write starts a revision of its own (and waits for snapshots).
  const EnvOptionsData& EnvOptions();
  void set_EnvOptions(EnvOptionsData value);
  const ProjectGroupData& ProjectGroup();
  void set_ProjectGroup(ProjectGroupData value);
  const OpenFilesData& OpenFiles();
  void set_OpenFiles(OpenFilesData value);
  types::Project new_Project(ProjectData fields);
  const ProjectData& Project_data(types::Project id);
  void set_Project_main_source(types::Project id, types::SourceFile file);

  // Fields of the database itself.
  std::optional<Kibitz> kibitz() const {
    return kibitz_.mode == 7 ? std::nullopt : std::optional<Kibitz>(kibitz_);
  }
  bool default_parse_flag() const { return default_parse_flag_; }
  void clear_default_parse_flag() { default_parse_flag_ = false; }

  // quern::Database
  quern::Runtime& runtime() override { return storage_.runtime(); }
  quern::Runtime& runtime_mut() override { return storage_.get_mut().second; }
  bool maybe_changed_after(quern::DependencyIndex input, quern::Revision revision) override;
  quern::CycleRecoveryStrategy cycle_recovery_strategy(quern::IngredientIndex ingredient) override;
  void mark_validated_output(quern::DatabaseKeyIndex executor, quern::DependencyIndex output) override;
  void on_stale_output(quern::DatabaseKeyIndex executor, quern::DependencyIndex output) override;

  // The engine's interface of this database (the per-query operations hand it on).
  quern::Database& as_quern_database() { return *this; }
  const Ingredients& tables() const { return storage_.ingredients(); }

 private:
  struct FilePaths {
    std::mutex lock;
    std::unordered_map<std::string, types::SourceFile> map;
  };
  explicit Database(quern::Storage<Ingredients> storage) : storage_(std::move(storage)) {}

  Ingredients& t() { return storage_.tables(); }
  quern::Runtime& rt() { return storage_.runtime(); }

  Kibitz kibitz_;
  quern::Storage<Ingredients> storage_;
  // Paths the server has registered; a shortcut shared with snapshots, read by no query.
  std::shared_ptr<FilePaths> file_paths_ = std::make_shared<FilePaths>();
  bool default_parse_flag_ = true;
};

using DatabaseSnapshot = Database;

}  // namespace db
