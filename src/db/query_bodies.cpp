// The bodies of the database's queries. A specified query's body runs only
// when nobody gave the key a value.
#include <fmt/format.h>

#include "db/database.h"
#include "quern/panic.h"
#include "types/doc_keys.h"
#include "types/inheritance.h"

namespace db {

namespace queries {

// Values only the analysis gives: asking for one that was never given is a fault.
types::Ty Unit_ty::execute(QueryDb& db, types::Unit unit) {
  quern::panic(fmt::format("Expect ty for unit {}", db.unit_name(unit)));
}
Builtins Unit_builtin_types::execute(QueryDb& db, types::Unit unit) {
  quern::panic(fmt::format("Expect builtin types for the unit {}", db.unit_name(unit)));
}
types::SpecialTypes Unit_special_types::execute(QueryDb& db, types::Unit unit) {
  quern::panic(fmt::format("Expect special types for the unit {}", db.unit_name(unit)));
}
types::UnitInfo package_main_source::execute(QueryDb&, types::Package) {
  quern::panic("package_main_source unspecified");
}
ParseStateValue parse_state::execute(QueryDb& db, types::Unit unit) {
  quern::panic(fmt::format("Parse state unspecified for the unit '{}'", db.unit_name(unit)));
}
SyntaxTreeValue syntax_tree::execute(QueryDb&, types::Unit) { return {}; }
options::CompilerOptions package_options::execute(QueryDb& db, types::Package package) {
  quern::panic(fmt::format("package_options is not specified for the package {}",
                           db.Package_data(package).name));
}

// Only the implementation analysis of a unit has an interface record.
types::Unit Unit_intf::execute(QueryDb&, types::Unit) { return types::Unit{}; }
std::optional<source::SourceMap> Unit_source_map::execute(QueryDb&, types::Unit) {
  return std::nullopt;
}
types::SymTypeParams sym_type_params::execute(QueryDb&, types::Sym) { return std::nullopt; }
types::SymAttrs Sym_attrs::execute(QueryDb&, types::Sym) { return std::nullopt; }

types::SymDoc Sym_doc::execute(QueryDb& db, types::Sym sym) { return types::sym::doc_query(db, sym); }

SymKeyMap Unit_sym_key_map::execute(QueryDb& db, types::Unit unit) {
  SymKeyMap keys;
  types::sym::visit_members(db, unit, keys.map);
  return keys;
}

std::string SourceFile_text::execute(QueryDb& db, types::SourceFile file) {
  db.disk_stamp();
  return db.read_source_text(file);
}

source::LineMap SourceFile_line_map::execute(QueryDb& db, types::SourceFile file) {
  return source::LineMap::from_text(db.SourceFile_text(file), db.fetch<SourceFile_client_mark>(file));
}

// A text read from disk lost its mark in decoding, and the client's editor does not count it.
bool SourceFile_client_mark::execute(QueryDb&, types::SourceFile) { return false; }

// The index type of open arrays: an anonymous Int ordinal with bounds 0 and -1.
types::Ty open_index_type::execute(QueryDb& db, types::OrdRepr repr) {
  return db.new_Ty(types::TyRecord{
      types::TyData{types::TyOrdinal{repr, 0, -1, types::OrdClass::Int, 0, types::EnumDef{}}},
      types::Sym{}, types::Ty{}});
}

InheritedMembers ObjectDef_inherited_members::execute(QueryDb& db, types::ObjectDef def) {
  return types::ty::object_def_inherited_members_query(db, def);
}

types::Ty GenericInstance_resolve::execute(QueryDb& db, types::GenericInstance instance) {
  return types::ty::generic_instance_resolve_query(db, instance);
}

}  // namespace queries

}  // namespace db
