// Documentation ids and symbol keys: the qualified name that names a symbol
// independently of database ids ("U.TFoo.Bar(Integer)", "U.TList`1"), the
// kind prefix of documentation ids ("M:", "T:", ...), and the body of the
// query Unit_sym_key_map that maps every key of a unit back to its symbol.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "runestr/rune_str.h"
#include "types/ids.h"

namespace types {

// Writes the kind prefix and then the qualified name: "M:U.TFoo.Bar".
struct DocIdDisplay {
  Db* db;
  Sym sym;
  void fmt(std::string& out) const;
};

namespace fmt {

// The containers' qualified name and ".", the stored name, "`n" (types) or
// "``n" (others) for n type parameters, and the parameter segment of
// overloaded routines and class operators.
void write_qualified_name(Db& db, Sym sym, std::string& out);
// "(Integer,string)" of a routine's parameter types ("Void" for untyped
// ones); conversion operators add "~" and the result type.
void write_doc_id_segment(Db& db, Sym sym, std::string& out);
runestr::RuneStr format_qualified_name(Db& db, Sym sym);

}  // namespace fmt

namespace sym {

// "F:" for variables, constants and fields, "M:" methods, "P:" properties,
// "T:" types and type parameters, "N:" units and namespaces; empty otherwise.
std::string_view doc_id_kind_prefix(Db& db, Sym sym);

// Body of Unit_sym_key_map: the unit symbol, the interface record's symbols
// and then the unit's own, each overload chain oldest first and the members
// of every type a symbol declares, each under the key of its qualified name
// (a later symbol of the same key replaces an earlier one).
void visit_members(Db& db, Unit unit, std::unordered_map<SymKey, Sym>& map);

}  // namespace sym

}  // namespace types
