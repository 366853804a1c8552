// Display texts of symbols and types, as hover, completion and outline
// details show them: a symbol's declaration (keyword, qualifier, name,
// declaration tail) and a type's name with its arguments or its structure.
// Everything is appended to a text; a half-built entity (a type not yet set,
// an "Invoke" member without a procedural type) leaves its part out.
#pragma once

#include <cstdint>
#include <string>

#include "runestr/rune_str.h"
#include "types/ids.h"

namespace types::fmt {

// Option bits of a symbol display.
inline constexpr uint8_t kShowKeyword = 1u << 0;
inline constexpr uint8_t kShowName = 1u << 1;
inline constexpr uint8_t kShowTail = 1u << 2;       // only when the display has a type
inline constexpr uint8_t kShowQualifier = 1u << 3;  // container names, each with "."
inline constexpr uint8_t kShowUnits = 1u << 4;      // with kShowQualifier: unit names too

struct SymDisplay {
  Db* db;
  Sym sym;
  Ty ty;  // the type the tail shows; 0 for no tail
  // The type a member was reached through, whose names the qualifier shows
  // in place of the member's parents when it names a type; 0 for none.
  Ty container;
  uint8_t options;

  static SymDisplay with_options(Db& db, Sym sym, Ty ty, uint8_t options, Ty container = {}) {
    return SymDisplay{&db, sym, ty, container, options};
  }
  static SymDisplay name_only(Db& db, Sym sym) { return with_options(db, sym, Ty{}, kShowName); }
  // The name qualified with its containers and unit.
  static SymDisplay declaration(Db& db, Sym sym) {
    return with_options(db, sym, Ty{}, kShowName | kShowQualifier | kShowUnits);
  }
  // Keyword, qualifier, name, tail, each when its option is set.
  void fmt(std::string& out) const;
};

struct TyDisplay {
  Db* db;
  Ty ty;
  static TyDisplay create(Db& db, Ty ty) { return TyDisplay{&db, ty}; }
  void fmt(std::string& out) const;
};

// "procedure ", "class var ", "type ", ... by kind.
void write_sym_keyword(Db& db, Sym sym, std::string& out);
// The containers' names, outermost first, each followed by "."; a routine's
// locals are qualified by the routine's container, never the routine.
void write_qualified_type_name(Db& db, Sym sym, bool with_units, std::string& out);
// The name (class constructors without "@", class operators without
// "&op_") and the type-parameter list "<T,U>".
void write_sym_name(Db& db, Sym sym, std::string& out);
// ": Integer", " = 5", the signature of a method, " = class(TObject)", ...
void display_sym_decl_tail(Db& db, Sym sym, Ty ty, std::string& out);

// The named form when the type has a naming symbol, else the structure form.
void display_ty(Db& db, Ty ty, std::string& out);
// The symbol's name and the type's own arguments (those of enclosing
// generic types skipped): TList<Integer>.
void display_named_ty(Db& db, Sym name, Ty ty, std::string& out);
// "set of TColor", "array[0..9] of Byte", "class(TBase)", "^Integer", ...
void display_ty_structure(Db& db, Ty ty, std::string& out);
// "(const A: Integer; B): string", with "function"/"procedure" before it
// when keyword is set; parameter and result types substituted with args.
void display_signature(Db& db, Ty ty, ProcDef def, TypeArgs args, bool keyword, std::string& out);

runestr::RuneStr format_sym_decl(const SymDisplay& display);
runestr::RuneStr format_sym_decl_for_db(Db& db, Sym sym, Ty ty, uint8_t options, Ty container = {});
std::string display_ty_text(Db& db, Ty ty);

}  // namespace types::fmt
