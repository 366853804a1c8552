// Db: the one interface through which the front end and the analysis create
// and read entities and call queries. The code database implements it; every
// read records a dependency of the running query. Entities created while a
// query runs belong to it, and only it may complete them through the `_mut`
// accessors. Called millions of times per parse: every entry is one virtual
// call with no allocation on reads.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runestr/rune_str.h"
#include "source/line_map.h"
#include "source/source_map.h"
#include "types/ids.h"
#include "types/sym.h"
#include "types/ty.h"
#include "types/unit.h"

namespace types {

class Db {
 public:
  // Unwinds the running query with the engine's cancellation when a write is pending.
  virtual void check_cancelled() = 0;

  virtual Sym new_Sym(SymData data) = 0;
  virtual const SymData& Sym_data(Sym id) = 0;
  virtual SymData& Sym_data_mut(Sym id) = 0;

  virtual Ty new_Ty(TyRecord data) = 0;
  virtual const TyRecord& Ty_data(Ty id) = 0;
  virtual TyRecord& Ty_data_mut(Ty id) = 0;

  virtual ObjectDef new_ObjectDef(ObjectDefData data) = 0;
  virtual const ObjectDefData& ObjectDef_data(ObjectDef id) = 0;
  virtual ObjectDefData& ObjectDef_data_mut(ObjectDef id) = 0;

  virtual EnumDef new_EnumDef(EnumDefData data) = 0;
  virtual const EnumDefData& EnumDef_data(EnumDef id) = 0;
  virtual EnumDefData& EnumDef_data_mut(EnumDef id) = 0;

  virtual ProcDef new_ProcDef(ProcDefData data) = 0;
  virtual const ProcDefData& ProcDef_data(ProcDef id) = 0;
  virtual ProcDefData& ProcDef_data_mut(ProcDef id) = 0;

  virtual const UnitData& Unit_data(Unit id) = 0;
  virtual UnitData& Unit_data_mut(Unit id) = 0;

  virtual SymName intern_SymName(std::string_view text) = 0;
  virtual const runestr::RuneStr& SymName_data(SymName id) = 0;
  virtual SymKey intern_SymKey(std::string_view text) = 0;
  virtual const runestr::RuneStr& SymKey_data(SymKey id) = 0;
  virtual TypeArgs intern_TypeArgs(std::span<const Ty> items) = 0;
  virtual std::span<const Ty> TypeArgs_data(TypeArgs id) = 0;
  virtual GenericInstance intern_GenericInstance(GenericInstanceData data) = 0;
  virtual const GenericInstanceData& GenericInstance_data(GenericInstance id) = 0;
  virtual UnitRef intern_UnitRef(UnitRefData data) = 0;
  virtual const UnitInfoData& UnitInfo_data(UnitInfo id) = 0;

  // Source files: the path, the decoded text and its line map.
  virtual const runestr::RuneStr& SourceFile_data(SourceFile file) = 0;
  virtual const std::string& SourceFile_text(SourceFile file) = 0;
  virtual const source::LineMap& SourceFile_line_map(SourceFile file) = 0;

  // Queries.
  virtual Unit unit(UnitInfo key) = 0;
  virtual Ty Unit_ty(Unit unit) = 0;
  virtual void specify_Unit_ty(Unit unit, Ty ty) = 0;
  virtual Unit Unit_intf(Unit unit) = 0;
  virtual void specify_Unit_intf(Unit unit, Unit intf) = 0;
  virtual const SpecialTypes& Unit_special_types(Unit unit) = 0;
  virtual void specify_Unit_special_types(Unit unit, SpecialTypes types) = 0;
  virtual const Builtins& Unit_builtin_types(Unit unit) = 0;
  virtual void specify_Unit_builtin_types(Unit unit, Builtins builtins) = 0;
  virtual const std::optional<source::SourceMap>& Unit_source_map(Unit unit) = 0;
  virtual void specify_Unit_source_map(Unit unit, source::SourceMap map) = 0;
  virtual Ty open_index_type(OrdRepr repr) = 0;
  virtual Ty GenericInstance_resolve(GenericInstance instance) = 0;
  virtual const std::vector<Sym>& ObjectDef_inherited_members(ObjectDef def) = 0;
  virtual const SymTypeParams& sym_type_params(Sym sym) = 0;
  virtual void specify_sym_type_params(Sym sym, SymTypeParams params) = 0;
  virtual const SymAttrs& Sym_attrs(Sym sym) = 0;
  virtual void specify_Sym_attrs(Sym sym, SymAttrs attrs) = 0;
  virtual const SymDoc& Sym_doc(Sym sym) = 0;
  virtual void specify_Sym_doc(Sym sym, SymDoc doc) = 0;
  virtual UnitInfo package_resolve_unit(UnitRef ref) = 0;
  // The unit of that name in the package, else in the first package of the
  // project group (in the group's own order) that has one; 0 when none.
  virtual UnitInfo find_unit_in_group(std::string_view name, Package package) = 0;
  // An include name as written in `file` of `unit`, resolved against that
  // file's directory; none when no such file exists.
  virtual std::optional<SourceFile> resolve_path_in_dir(Unit unit, std::string_view path, SourceFile file) = 0;

 protected:
  ~Db() = default;
};

}  // namespace types
