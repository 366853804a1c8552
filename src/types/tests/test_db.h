// A plain in-memory Db for the model's own tests: entities in vectors, names
// interned byte-exactly, query values in maps the test fills. It records no
// dependencies and knows no revisions (the code database does that).
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "types/db.h"
#include "types/inheritance.h"
#include "utils/panic.h"

namespace types::testing {

class TestDb : public Db {
 public:
  void check_cancelled() override { ++cancel_checks; }

  Sym new_Sym(SymData d) override { return push<Sym>(syms, std::move(d)); }
  const SymData& Sym_data(Sym id) override { return at(syms, id); }
  SymData& Sym_data_mut(Sym id) override { return at(syms, id); }
  Ty new_Ty(TyRecord d) override { return push<Ty>(tys, std::move(d)); }
  const TyRecord& Ty_data(Ty id) override { return at(tys, id); }
  TyRecord& Ty_data_mut(Ty id) override { return at(tys, id); }
  ObjectDef new_ObjectDef(ObjectDefData d) override { return push<ObjectDef>(objects, std::move(d)); }
  const ObjectDefData& ObjectDef_data(ObjectDef id) override { return at(objects, id); }
  ObjectDefData& ObjectDef_data_mut(ObjectDef id) override { return at(objects, id); }
  EnumDef new_EnumDef(EnumDefData d) override { return push<EnumDef>(enums, std::move(d)); }
  const EnumDefData& EnumDef_data(EnumDef id) override { return at(enums, id); }
  EnumDefData& EnumDef_data_mut(EnumDef id) override { return at(enums, id); }
  ProcDef new_ProcDef(ProcDefData d) override { return push<ProcDef>(procs, std::move(d)); }
  const ProcDefData& ProcDef_data(ProcDef id) override { return at(procs, id); }
  ProcDefData& ProcDef_data_mut(ProcDef id) override { return at(procs, id); }
  const UnitData& Unit_data(Unit id) override { return at(units, id); }
  UnitData& Unit_data_mut(Unit id) override { return at(units, id); }

  SymName intern_SymName(std::string_view t) override { return intern<SymName>(names, t); }
  const runestr::RuneStr& SymName_data(SymName id) override { return at(names, id); }
  SymKey intern_SymKey(std::string_view t) override { return intern<SymKey>(keys, t); }
  const runestr::RuneStr& SymKey_data(SymKey id) override { return at(keys, id); }
  TypeArgs intern_TypeArgs(std::span<const Ty> items) override {
    return intern<TypeArgs>(type_args, std::vector<Ty>(items.begin(), items.end()));
  }
  std::span<const Ty> TypeArgs_data(TypeArgs id) override { return at(type_args, id); }
  GenericInstance intern_GenericInstance(GenericInstanceData d) override {
    return intern<GenericInstance>(instances, d);
  }
  const GenericInstanceData& GenericInstance_data(GenericInstance id) override {
    return at(instances, id);
  }
  UnitRef intern_UnitRef(UnitRefData d) override { return intern<UnitRef>(unit_refs, d); }
  const UnitInfoData& UnitInfo_data(UnitInfo id) override { return at(unit_infos, id); }

  const runestr::RuneStr& SourceFile_data(SourceFile f) override { return paths.at(f.value); }
  const std::string& SourceFile_text(SourceFile f) override { return texts.at(f.value); }
  const source::LineMap& SourceFile_line_map(SourceFile f) override {
    return line_maps.try_emplace(f.value, source::LineMap::from_text(texts.at(f.value))).first->second;
  }
  const Builtins& Unit_builtin_types(Unit u) override { return builtins[u]; }
  void specify_Unit_builtin_types(Unit u, Builtins b) override { builtins[u] = b; }
  const std::optional<source::SourceMap>& Unit_source_map(Unit u) override { return source_maps[u]; }
  void specify_Unit_source_map(Unit u, source::SourceMap m) override { source_maps[u] = std::move(m); }
  Unit unit(UnitInfo key) override { return lookup(unit_of, key); }
  Ty Unit_ty(Unit u) override { return lookup(unit_ty, u); }
  void specify_Unit_ty(Unit u, Ty t) override { unit_ty[u] = t; }
  Unit Unit_intf(Unit u) override { return lookup(unit_intf, u); }
  void specify_Unit_intf(Unit u, Unit i) override { unit_intf[u] = i; }
  const SpecialTypes& Unit_special_types(Unit u) override { return special[u]; }
  void specify_Unit_special_types(Unit u, SpecialTypes t) override { special[u] = t; }
  Ty open_index_type(OrdRepr r) override { return lookup(open_index, r); }
  // A value the test gave, else the model's own body (memoised).
  Ty GenericInstance_resolve(GenericInstance g) override {
    if (auto it = resolved.find(g); it != resolved.end()) return it->second;
    Ty t = ty::generic_instance_resolve_query(*this, g);
    resolved[g] = t;
    return t;
  }
  const std::vector<Sym>& ObjectDef_inherited_members(ObjectDef d) override {
    if (auto it = inherited.find(d); it != inherited.end()) return it->second;
    std::vector<Sym> members = ty::object_def_inherited_members_query(*this, d);
    return inherited[d] = std::move(members);
  }
  const SymTypeParams& sym_type_params(Sym s) override { return type_params[s]; }
  void specify_sym_type_params(Sym s, SymTypeParams p) override { type_params[s] = std::move(p); }
  const SymAttrs& Sym_attrs(Sym s) override { return attrs[s]; }
  void specify_Sym_attrs(Sym s, SymAttrs a) override { attrs[s] = std::move(a); }
  const SymDoc& Sym_doc(Sym s) override { return docs[s]; }
  void specify_Sym_doc(Sym s, SymDoc d) override { docs[s] = std::move(d); }
  UnitInfo package_resolve_unit(UnitRef r) override { return lookup(resolve_unit, r); }
  UnitInfo find_unit_in_group(std::string_view, Package) override { return UnitInfo{}; }
  std::optional<SourceFile> resolve_path_in_dir(Unit, std::string_view, SourceFile) override {
    return std::nullopt;
  }

  // Test set-up helpers.
  UnitInfo add_unit_info(UnitInfoData d) { return push<UnitInfo>(unit_infos, std::move(d)); }
  Unit add_unit(UnitInfo key) {
    UnitData d;
    d.key = key;
    Unit u = push<Unit>(units, std::move(d));
    unit_of[key] = u;
    return u;
  }

  int cancel_checks = 0;
  std::deque<SymData> syms;
  std::deque<TyRecord> tys;
  std::deque<ObjectDefData> objects;
  std::deque<EnumDefData> enums;
  std::deque<ProcDefData> procs;
  std::deque<UnitData> units;
  std::deque<UnitInfoData> unit_infos;
  std::deque<runestr::RuneStr> names, keys;
  std::deque<std::vector<Ty>> type_args;
  std::deque<GenericInstanceData> instances;
  std::deque<UnitRefData> unit_refs;
  std::map<UnitInfo, Unit> unit_of;
  std::map<Unit, Ty> unit_ty;
  std::map<Unit, Unit> unit_intf;
  std::map<Unit, SpecialTypes> special;
  std::map<OrdRepr, Ty> open_index;
  std::map<GenericInstance, Ty> resolved;
  std::map<ObjectDef, std::vector<Sym>> inherited;
  std::map<Sym, SymTypeParams> type_params;
  std::map<Sym, SymAttrs> attrs;
  std::map<Sym, SymDoc> docs;
  std::map<UnitRef, UnitInfo> resolve_unit;
  std::map<uint32_t, runestr::RuneStr> paths;
  std::map<uint32_t, std::string> texts;
  std::map<uint32_t, source::LineMap> line_maps;
  std::map<Unit, Builtins> builtins;
  std::map<Unit, std::optional<source::SourceMap>> source_maps;

 private:
  template <class Id, class V>
  static Id push(std::deque<V>& v, V d) {
    v.push_back(std::move(d));
    return Id::from_index(static_cast<uint32_t>(v.size() - 1));
  }
  template <class V, class Id>
  static V& at(std::deque<V>& v, Id id) {
    if (id.is_none() || id.index() >= v.size()) utils::panic("TestDb: bad id");
    return v[id.index()];
  }
  template <class Id, class V, class K>
  static Id intern(std::deque<V>& v, const K& key) {
    for (std::size_t i = 0; i < v.size(); ++i)
      if (v[i] == key) return Id::from_index(static_cast<uint32_t>(i));
    return push<Id>(v, V(key));
  }
  template <class M, class K>
  static typename M::mapped_type lookup(const M& m, const K& k) {
    auto it = m.find(k);
    return it == m.end() ? typename M::mapped_type{} : it->second;
  }
};

}  // namespace types::testing
