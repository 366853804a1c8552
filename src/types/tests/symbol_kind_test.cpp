/*
 * Checks the numeric code symbol_kind gives for one symbol of each listed shape. A ModelBuilder
 * first makes the types and routines that several rows share, then the table pairs each symbol
 * with its expected code, and a single loop compares them. The code follows the symbol's kind,
 * refined by its type for constants and type symbols and by the routine kind for routines.
 */
#include <gtest/gtest.h>

#include "types/symbol_kind.h"
#include "types/tests/model_builder.h"

namespace types {
namespace {

TEST(SymbolKind, CodesByKindAndType) {
  testing::ModelBuilder w;
  // Red is a SymConstant just like C, but this type makes its code 25 instead of 22. The type's
  // own symbol gives 18.
  Ty enum_ty = w.type("TColor", TyData{TyOrdinal{OrdRepr::UInt8, 0, 2, OrdClass::Enum, 1, EnumDef{}}}).ty(w.db);
  Ty proc = w.proc_ty(w.signature({}));
  Ty cls = w.object_type("TFoo", ObjectKind::Class);
  // Free gets the unit's symbol as its last argument and Inner gets Free, yet both expect 24.
  Sym routine = w.method("Free", RoutineKind::Procedure, {}, {}, w.unit_sym);
  Sym nested = w.method("Inner", RoutineKind::Function, {}, {}, routine);
  struct Case {
    const char* what;
    Sym sym;
    SymbolKindCode code;
  };
  // Codes are not unique: a var and a threadvar share 21, and 20 covers the error symbol, integer
  // and string types, and a type symbol created with no type.
  const Case cases[] = {
      {"var", w.sym("V", SymKind{SymVar{}}, w.integer), 21},
      {"threadvar", w.sym("T", SymKind{SymThreadVar{}}, w.integer), 21},
      {"typed constant", w.sym("TC", SymKind{SymTypedConstant{}}, w.integer), 22},
      {"constant", w.sym("C", SymKind{SymConstant{}}, w.integer), 22},
      {"constant without type", w.sym("C0", SymKind{SymConstant{}}), 22},
      {"enumeration member", w.sym("Red", SymKind{SymConstant{}}, enum_ty), 25},
      {"resourcestring", w.sym("R", SymKind{SymResourceString{}}, w.string_ty), 23},
      {"field", w.add_field(cls, "FX", w.integer), 26},
      {"property", w.sym("P", SymKind{SymProperty{}}, w.integer), 28},
      {"label", w.sym("L", SymKind{SymLabel{}}), 30},
      {"type parameter", w.sym("TT", SymKind{SymTypeParam{}}), 31},
      {"parameter", w.param("A", w.integer), 32},
      {"unit", w.unit_sym, 9},
      {"namespace", w.sym("System", SymKind{SymNamespace{}}), 9},
      {"error", w.sym("E", SymKind{SymError{}}), 20},
      {"routine", routine, 24},
      {"nested routine", nested, 24},
      {"class constructor", w.method("Create", RoutineKind::ClassConstructor, {}, {}, cls.sym(w.db)), 6},
      {"class function", w.method("F", RoutineKind::ClassFunction, {}, {}, cls.sym(w.db)), 5},
      {"class", cls.sym(w.db), 11},
      {"object", w.object("TOld", ObjectKind::Object), 13},
      {"record", w.object("TRec", ObjectKind::Record), 12},
      {"interface", w.object("IFoo", ObjectKind::Interface), 14},
      {"dispinterface", w.object("IDisp", ObjectKind::DispInterface), 15},
      {"class helper", w.object("THelp", ObjectKind::ClassHelper), 16},
      {"record helper", w.object("TRHelp", ObjectKind::RecordHelper), 17},
      {"enumeration", enum_ty.sym(w.db), 18},
      {"integer type", w.integer.sym(w.db), 20},
      {"procedural type", w.type("TProc", proc.data(w.db)), 19},
      {"string type", w.string_ty.sym(w.db), 20},
      {"type without type", w.sym("TNone", SymKind{SymType{}}), 20},
  };
  // A mismatch prints the row's label and the loop goes on, so one run reports every wrong code.
  for (const Case& c : cases) EXPECT_EQ(symbol_kind(w.db, c.sym), c.code) << c.what;
}

}  // namespace
}  // namespace types
