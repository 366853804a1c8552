/*
 * Checks the text shown for symbols and types: declarations, qualified names, generic instances
 * and bare structures. Each test builds its symbols by hand in a ModelWorld, whose unit is named
 * U, and compares whole lines. decl formats a symbol with option bits that choose its parts,
 * ty_text shows a type by its name where it has one, and structure spells out the definition
 * behind the name. Parents, types and member lists must be linked before formatting, since the
 * text is drawn from them; some tests leave links out or break them to see that the output
 * degrades quietly.
 */
#include "types/display.h"

#include <string>

#include <gtest/gtest.h>

#include "types/doc_keys.h"
#include "types/tests/model_world.h"

namespace types {
namespace {

using testing::ModelWorld;
namespace tf = types::fmt;

// The three sets build on each other: a constructor shows as "constructor Create(...)" with kFull,
// as "constructor TFoo.Create(...)" with kQualified, and with the unit in front, "constructor
// U.TFoo.Create(...)", with kWithUnits.
constexpr uint8_t kFull = tf::kShowKeyword | tf::kShowName | tf::kShowTail;
constexpr uint8_t kQualified = kFull | tf::kShowQualifier;
constexpr uint8_t kWithUnits = kQualified | tf::kShowUnits;

std::string decl(ModelWorld& w, Sym s, uint8_t options = kFull) {
  // The text is copied into a string, so that it outlives the temporary that view() is called on.
  return std::string(tf::format_sym_decl_for_db(w.db, s, s.ty(w.db), options).view());
}
std::string ty_text(ModelWorld& w, Ty t) { return tf::display_ty_text(w.db, t); }
// Ignores the type's own name: Integer gives "-2147483648..2147483647" here but "Integer" from
// ty_text.
std::string structure(ModelWorld& w, Ty t) {
  std::string out;
  tf::display_ty_structure(w.db, t, out);
  return out;
}

// TColor = (Red, Green, Blue), a named enumeration with its elements.
Sym color_enum(ModelWorld& w) {
  // The definition starts empty and is filled below, because the parts need each other: an element
  // needs TColor as its type and parent, and TColor needs the definition.
  EnumDef def = EnumDef::create(w.db, EnumDefData{{}, EnumScoping::Named});
  Sym color = w.type("TColor", TyData{TyOrdinal{OrdRepr::UInt8, 0, 2, OrdClass::Enum, 1, def}});
  const char* names[] = {"Red", "Green", "Blue"};
  for (int i = 0; i < 3; ++i) {
    // The constant's value is the element's ordinal, so it has to run from 0 to 2 like the bounds
    // of the type.
    Sym e = w.sym(names[i], SymKind{SymConstant{ConstValue::integer(i)}}, color.ty(w.db), color);
    // The members are where the names of the bounds come from, as in "Red..Blue" for 0..2.
    w.enter(w.db.EnumDef_data_mut(def).members, e);
  }
  return color;
}

// Names are cleaned for display: a class constructor or destructor loses its trailing @, and a
// class operator loses the &op_ prefix. An operator name without the prefix, such as Frob, stays
// whole.
TEST(SymDisplay, KeywordsAndNames) {
  ModelWorld w;
  Sym foo = w.object("TFoo", ObjectKind::Class);
  struct Row {
    Sym sym;
    const char* text;
  };
  // The keyword depends on the symbol's kind and its payload: the same name F is "class var" or
  // "var" by the flag in SymField, and a typed constant shares "const" with a plain one.
  const Row rows[] = {
      {w.sym("X", SymKind{SymVar{}}), "var X"},
      {w.sym("F", SymKind{SymField{true}}, Ty{}, foo), "class var F"},
      {w.sym("F", SymKind{SymField{false}}, Ty{}, foo), "var F"},
      {w.sym("C", SymKind{SymConstant{ConstValue::integer(1)}}), "const C"},
      {w.sym("T", SymKind{SymTypedConstant{}}), "const T"},
      {w.sym("Create@", SymKind{SymMethod{RoutineKind::ClassConstructor, {}}}, Ty{}, foo),
       "class constructor Create"},
      {w.sym("Destroy@", SymKind{SymMethod{RoutineKind::ClassDestructor, {}}}, Ty{}, foo),
       "class destructor Destroy"},
      {w.sym("&op_Addition", SymKind{SymMethod{RoutineKind::ClassOperator, {}}}, Ty{}, foo),
       "class operator Addition"},
      {w.sym("Frob", SymKind{SymMethod{RoutineKind::ClassOperator, {}}}, Ty{}, foo),
       "class operator Frob"},
      {w.sym("Run", SymKind{SymMethod{RoutineKind::ClassFunction, {}}}, Ty{}, foo),
       "class function Run"},
      {w.sym("P", SymKind{SymProperty{true, {}}}, Ty{}, foo), "class property P"},
      {w.sym("P", SymKind{SymProperty{false, {}}}, Ty{}, foo), "property P"},
      {w.sym("T", SymKind{SymTypeParam{0}}), "type T"},
      {w.sym("A", SymKind{SymParam{}}), "param A"},
      {w.sym("TV", SymKind{SymThreadVar{}}), "threadvar TV"},
      {w.sym("RS", SymKind{SymResourceString{ConstValue::string("x")}}), "resourcestring RS"},
      {w.sym("L1", SymKind{SymLabel{}}), "label L1"},
      {w.unit_sym, "unit U"},
      {w.sym("Sys", SymKind{SymNamespace{}}), "namespace Sys"},
      {w.sym("Bad", SymKind{SymError{}}), "error Bad"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(tf::format_sym_decl_for_db(w.db, r.sym, Ty{}, tf::kShowKeyword | tf::kShowName), r.text);
}

TEST(SymDisplay, RoutineDeclarations) {
  ModelWorld w;
  Sym object = w.object("TObject", ObjectKind::Class);
  Sym foo = w.object("TFoo", ObjectKind::Class, object.ty(w.db));
  Sym create = w.method("Create", RoutineKind::Constructor, {w.param("AOwner", object.ty(w.db))},
                        Ty{}, foo);
  Sym vec = w.object("TVec", ObjectKind::Record);
  Sym add = w.method("&op_Addition", RoutineKind::ClassOperator,
                     {w.param("A", vec.ty(w.db), ParamModifier::Const),
                      w.param("B", vec.ty(w.db), ParamModifier::Const)},
                     vec.ty(w.db), vec);
  // An open-array parameter: the index is the open index type (Int64 on 64-bit Delphi 12).
  Ty open32 = w.anon(TyData{TyOrdinal{OrdRepr::Int32, 0, -1, OrdClass::Int, 0, EnumDef{}}});
  // Both index types have bounds 0..-1 and must print as "array of", whatever their width; a real
  // range would print its bounds, as in "array[0..9] of Byte".
  Ty open64 = w.anon(TyData{TyOrdinal{OrdRepr::Int64, 0, -1, OrdClass::Int, 0, EnumDef{}}});
  Sym sum = w.method("Sum", RoutineKind::Function,
                     {w.param("Values", w.anon(TyData{TyArray{open32, w.integer}}), ParamModifier::Const),
                      w.param("More", w.anon(TyData{TyArray{open64, w.string_ty}}), ParamModifier::Var)},
                     w.int64, w.unit_sym);
  // Covers the tail of a parameter: a string default is quoted again with its quote doubled, an
  // Error default is left out, and an untyped parameter shows its modifier and name without a
  // type.
  Sym defaults = w.method("Log", RoutineKind::Procedure,
                          {w.param("Msg", w.string_ty, ParamModifier::None, ConstValue::string("it's")),
                           w.param("Level", w.integer, ParamModifier::None, ConstValue::integer(5)),
                           w.param("Bad", w.integer, ParamModifier::None, ConstValue::error()),
                           w.param("Buf", w.untyped, ParamModifier::Out)},
                          Ty{}, w.unit_sym);
  // A routine without parameters is shown without parentheses.
  Sym dtor = w.method("Destroy", RoutineKind::Destructor, {}, Ty{}, foo);
  Sym class_ctor = w.method("Create@", RoutineKind::ClassConstructor, {}, Ty{}, foo);

  struct Row {
    Sym sym;
    uint8_t options;
    const char* text;
  };
  // Parameters are separated by semicolons, and each one repeats its own modifier. The last two
  // rows ask for a single part and check that no keyword or stray space comes with it.
  const Row rows[] = {
      {create, kFull, "constructor Create(AOwner: TObject)"},
      {create, kQualified, "constructor TFoo.Create(AOwner: TObject)"},
      {create, kWithUnits, "constructor U.TFoo.Create(AOwner: TObject)"},
      {add, kQualified, "class operator TVec.Addition(const A: TVec; const B: TVec): TVec"},
      {sum, kFull, "function Sum(const Values: array of Integer; var More: array of string): Int64"},
      {defaults, kFull, "procedure Log(Msg: string = 'it''s'; Level: Integer = 5; Bad: Integer; out Buf)"},
      {dtor, kQualified, "destructor TFoo.Destroy"},
      {class_ctor, kQualified, "class constructor TFoo.Create"},
      {create, tf::kShowName, "Create"},
      {create, tf::kShowTail, "(AOwner: TObject)"},
  };
  for (const Row& r : rows) EXPECT_EQ(decl(w, r.sym, r.options), r.text);
  // declaration gives the full path without keyword or tail, and name_only gives the cleaned name
  // alone, so the operator prefix is gone there too.
  EXPECT_EQ(tf::format_sym_decl(tf::SymDisplay::declaration(w.db, create)), "U.TFoo.Create");
  EXPECT_EQ(tf::format_sym_decl(tf::SymDisplay::name_only(w.db, add)), "Addition");
}

// The qualifier is gathered by walking up the parents, with the unit added only on request.
TEST(SymDisplay, QualifiersOfNestedTypesAndLocals) {
  ModelWorld w;
  Sym outer = w.object("TOuter", ObjectKind::Class);
  Sym inner = w.object("TInner", ObjectKind::Record, Ty{}, outer);
  Sym foo = w.object("TFoo", ObjectKind::Class);
  Sym bar = w.method("Bar", RoutineKind::Procedure, {w.param("A", w.integer)}, Ty{}, foo);
  // The parent is the method Bar, yet the expected text is TFoo.X: the walk passes over the
  // routine and names its class.
  Sym local = w.sym("X", SymKind{SymVar{}}, w.integer, bar);
  Sym param = bar.ty(w.db).proc_def_id(w.db).data(w.db).params[0];

  EXPECT_EQ(decl(w, inner, tf::kShowName | tf::kShowQualifier), "TOuter.TInner");
  EXPECT_EQ(decl(w, inner, tf::kShowName | tf::kShowQualifier | tf::kShowUnits), "U.TOuter.TInner");
  EXPECT_EQ(decl(w, local, kQualified), "var TFoo.X: Integer");
  EXPECT_EQ(decl(w, local, kWithUnits), "var U.TFoo.X: Integer");
  // A parameter gets no qualifier, even when the unit is asked for.
  EXPECT_EQ(decl(w, param, kWithUnits), "param A: Integer");
  EXPECT_EQ(decl(w, w.unit_sym, kWithUnits), "unit U");
}

TEST(SymDisplay, ConstantsAndProperties) {
  ModelWorld w;
  Sym color = color_enum(w);
  Sym foo = w.object("TFoo", ObjectKind::Class);
  // The value is stored as a plain integer, so it is shown as a cast, TColor(2), and not by the
  // element's name.
  Sym blue = w.sym("Favourite", SymKind{SymConstant{ConstValue::integer(2)}}, color.ty(w.db));
  Sym max = w.sym("Max", SymKind{SymConstant{ConstValue::int64(-10)}}, w.int64);
  Sym tab = w.sym("Tab", SymKind{SymConstant{ConstValue::string("a\t'")}}, w.string_ty);
  Sym half = w.sym("Half", SymKind{SymConstant{ConstValue::extended(0.5)}}, w.double_ty);
  Sym rs = w.sym("SHello", SymKind{SymResourceString{ConstValue::string("Hello")}}, w.string_ty);
  Sym var = w.sym("Count", SymKind{SymVar{}}, w.integer);
  // A typed constant has no value in its symbol, so its tail shows the type where the others show
  // a value.
  Sym typed = w.sym("Names", SymKind{SymTypedConstant{}}, w.anon(TyData{TyArray{Ty{}, w.string_ty}}));

  // property Items[Index: Integer]: string, as an indexed procedural signature.
  ProcDefData indexed;
  indexed.routine_kind = RoutineKind::Function;
  // The Indexed flag turns the parentheses of the signature into brackets; the rest is an ordinary
  // function signature whose result is the property's type.
  indexed.flags = 1u << static_cast<uint8_t>(RoutineFlag::Indexed);
  indexed.params = {w.param("Index", w.integer)};
  indexed.result = w.string_ty;
  Sym items = w.sym("Items", SymKind{SymProperty{false, {}}}, Ty{}, foo);
  // The symbol has to exist first because its type names it as owner; set_ty then links the two
  // the other way.
  items.set_ty(w.db, Ty::create(w.db, items, TyData{TyProc{{}, ProcDef::create(w.db, indexed)}}, foo.ty(w.db)));
  Sym plain = w.sym("Name", SymKind{SymProperty{false, {}}}, w.string_ty, foo);

  EXPECT_EQ(decl(w, blue), "const Favourite = TColor(2)");
  EXPECT_EQ(decl(w, max), "const Max = -10");
  EXPECT_EQ(decl(w, tab), "const Tab = 'a'#$09''''");
  EXPECT_EQ(decl(w, half), "const Half = 0.5");
  EXPECT_EQ(decl(w, rs), "resourcestring SHello = 'Hello'");
  EXPECT_EQ(decl(w, var), "var Count: Integer");
  EXPECT_EQ(decl(w, typed), "const Names: array of string");
  EXPECT_EQ(decl(w, items), "property Items[Index: Integer]: string");
  // A property without an index shows no type, although its type is string.
  EXPECT_EQ(decl(w, plain), "property Name");
  // The property's own signature type: brackets, no keyword.
  EXPECT_EQ(structure(w, items.ty(w.db)), "[Index: Integer]: string");
  std::string sig;
  // Passing true puts the routine keyword in front of the signature, which the structure text
  // above leaves out.
  tf::display_signature(w.db, items.ty(w.db), items.ty(w.db).proc_def_id(w.db), TypeArgs{}, true, sig);
  EXPECT_EQ(sig, "function[Index: Integer]: string");
}

// Each row is a type declaration whose right side comes from the structure of the type, while the
// types inside it appear by name where they have one.
TEST(SymDisplay, TypeDeclarations) {
  ModelWorld w;
  Sym color = color_enum(w);
  Sym object = w.object("TObject", ObjectKind::Class);
  Sym foo = w.object("TFoo", ObjectKind::Class, object.ty(w.db));
  Sym helper_base = w.object("TClassHelperBase", ObjectKind::Class);
  Sym helper = w.object("TFooHelper", ObjectKind::ClassHelper, helper_base.ty(w.db));
  // The helped type is set separately from the ancestor, and the text shows both: "class
  // helper(TClassHelperBase) for TFoo".
  w.object_data(helper).helped_ty = foo.ty(w.db);
  Sym int_helper = w.object("TIntHelper", ObjectKind::RecordHelper);
  w.object_data(int_helper).helped_ty = w.integer;

  Ty digits = w.anon(TyData{TyOrdinal{OrdRepr::UInt8, 0, 9, OrdClass::Int, 0, EnumDef{}}});
  // Shares the definition of TColor, so the bounds 1 and 2 can be named Green and Blue.
  Ty green_blue = w.anon(TyData{TyOrdinal{OrdRepr::UInt8, 1, 2, OrdClass::Enum, 0,
                                          color.ty(w.db).ordinal_enum_def(w.db)}});
  // Integer belongs to another symbol, so the alias shows that name instead of spelling out the
  // range.
  Sym alias = w.sym("TMyInt", SymKind{SymType{}}, w.integer);
  ProcDefData event;
  event.routine_kind = RoutineKind::Procedure;
  // This flag is what adds "of object" at the end.
  event.flags = 1u << static_cast<uint8_t>(RoutineFlag::OfObject);
  event.params = {w.param("Sender", object.ty(w.db))};
  ProcDefData getter;
  getter.routine_kind = RoutineKind::Function;
  getter.result = w.integer;

  struct Row {
    Sym sym;
    const char* text;
  };
  // Character bounds are quoted when printable and otherwise written in decimal, so $D800 is
  // #55296. The upper bound -1 of a UInt64 is read as unsigned, which gives 18446744073709551615.
  // An array index or set element that has a name is shown by it, as in array[TColor], and an
  // anonymous one by its bounds. Types with nothing to spell out, such as Text, an untyped Pointer
  // or a ShortString of length 0, stop after their name.
  const Row rows[] = {
      {color, "type TColor = Red..Blue"},
      {w.type("TGreenBlue", green_blue.data(w.db)), "type TGreenBlue = Green..Blue"},
      {alias, "type TMyInt = Integer"},
      {foo, "type TFoo = class(TObject)"},
      {w.object("TRec", ObjectKind::Record), "type TRec = record"},
      {w.object("IFoo", ObjectKind::Interface), "type IFoo = interface"},
      {w.object("TOld", ObjectKind::Object), "type TOld = object"},
      {w.object("IDisp", ObjectKind::DispInterface), "type IDisp = dispinterface"},
      {helper, "type TFooHelper = class helper(TClassHelperBase) for TFoo"},
      {int_helper, "type TIntHelper = record helper for Integer"},
      {w.type("TDigit", digits.data(w.db)), "type TDigit = 0..9"},
      {w.type("TLetter", TyData{TyOrdinal{OrdRepr::UInt8, 'a', 'z', OrdClass::Char, 0, EnumDef{}}}),
       "type TLetter = 'a'..'z'"},
      {w.type("TCtl", TyData{TyOrdinal{OrdRepr::UInt8, 0, 31, OrdClass::Char, 0, EnumDef{}}}),
       "type TCtl = #0..#31"},
      {w.type("TSur", TyData{TyOrdinal{OrdRepr::UInt16, 0xE9, 0xD800, OrdClass::WChar, 0, EnumDef{}}}),
       "type TSur = '\xC3\xA9'..#55296"},
      {w.type("QWord", TyData{TyOrdinal{OrdRepr::UInt64, 0, -1, OrdClass::Int, 0, EnumDef{}}}),
       "type QWord = 0..18446744073709551615"},
      {w.type("TBool", ty::boolean_ty_data(3)), "type TBool = False..True"},
      {w.type("TColors", TyData{TySet{color.ty(w.db)}}), "type TColors = set of TColor"},
      {w.type("TSmall", TyData{TySet{digits}}), "type TSmall = set of 0..9"},
      {w.type("TTable", TyData{TyArray{digits, w.byte}}), "type TTable = array[0..9] of Byte"},
      {w.type("TByColor", TyData{TyArray{color.ty(w.db), w.byte}}), "type TByColor = array[TColor] of Byte"},
      {w.type("TBytes", TyData{TyArray{Ty{}, w.byte}}), "type TBytes = array of Byte"},
      {w.type("TName", TyData{TyString{StringKind::Short, 20, 0}}), "type TName = string[20]"},
      {w.type("ShortString", TyData{TyString{StringKind::Short, 0, 0}}), "type ShortString"},
      {w.type("RawCp", TyData{TyString{StringKind::Ansi, 0, 1252}}), "type RawCp = AnsiString(1252)"},
      {w.type("AnsiString", TyData{TyString{StringKind::Ansi, 0, 0}}), "type AnsiString"},
      {w.type("WideString", TyData{TyString{StringKind::Wide}}), "type WideString"},
      {w.type("Extended", TyData{TyReal{RealKind::Extended}}), "type Extended"},
      {w.type("TFooClass", TyData{TyClassRef{foo.ty(w.db)}}), "type TFooClass = class of TFoo"},
      {w.type("PInteger", TyData{TyPointer{w.integer}}), "type PInteger = ^Integer"},
      {w.type("Pointer", TyData{TyPointer{w.untyped}}), "type Pointer"},
      {w.type("TIntFile", TyData{TyFile{w.integer}}), "type TIntFile = file of Integer"},
      {w.type("TFile", TyData{TyFile{w.untyped}}), "type TFile"},
      {w.type("Text", TyData{TyText{}}), "type Text"},
      {w.type("Variant", TyData{TyVariant{}}), "type Variant"},
      {w.type("TNotify", TyData{TyProc{{}, ProcDef::create(w.db, event)}}),
       "type TNotify = procedure(Sender: TObject) of object"},
      {w.type("TGetter", TyData{TyProc{{}, ProcDef::create(w.db, getter)}}),
       "type TGetter = function: Integer"},
  };
  for (const Row& r : rows) EXPECT_EQ(decl(w, r.sym), r.text);
}

TEST(SymDisplay, MethodReferenceType) {
  ModelWorld w;
  ObjectDefData ref;
  ref.kind = ObjectKind::Interface;
  ref.flags = 1u << static_cast<uint8_t>(ObjectFlag::Reference);
  // Created before Invoke, because the method takes this symbol as its parent.
  Sym tref = w.type("TFunc", TyData{TyObject{{}, ObjectDef::create(w.db, std::move(ref))}});
  Sym invoke = w.method("Invoke", RoutineKind::Function, {w.param("A", w.integer)}, w.string_ty,
                        tref, {SymFlag::Synthetic});
  // The display reaches the signature through the member list, so Invoke must be entered there as
  // well as having its parent set.
  w.enter(w.object_data(tref).members, invoke);
  EXPECT_EQ(decl(w, tref), "type TFunc = reference to function(A: Integer): string");

  // Half-built: Invoke has no procedural type yet.
  invoke.set_ty(w.db, Ty{});
  // The phrase stops where the signature would begin, so the trailing space is part of the
  // expected text.
  EXPECT_EQ(decl(w, tref), "type TFunc = reference to ");
}

TEST(SymDisplay, HalfBuiltEntitiesLeaveTheirPartOut) {
  ModelWorld w;
  Sym untyped_param = w.param("A", Ty{}, ParamModifier::Const);
  // A has no type and B has one: the missing type drops just its own part, and the parameter after
  // it is shown in full.
  Sym p = w.method("P", RoutineKind::Procedure, {untyped_param, w.param("B", w.integer)}, Ty{},
                   w.unit_sym);
  EXPECT_EQ(decl(w, p), "procedure P(const A; B: Integer)");
  Sym bare = w.sym("Q", SymKind{SymMethod{RoutineKind::Function, {}}});
  // Without a procedural type there is no signature to print, so the keyword and name stand alone.
  EXPECT_EQ(decl(w, bare), "function Q");
  Sym var = w.sym("V", SymKind{SymVar{}});
  EXPECT_EQ(decl(w, var), "var V");
  // A symbol whose parent chain loops still ends.
  Sym a = w.sym("A", SymKind{SymType{}});
  Sym b = w.sym("B", SymKind{SymType{}}, Ty{}, a);
  // Makes A and B each other's parent. Just a non-empty text is asked for, as the point is that
  // the walk up the parents ends.
  w.db.Sym_data_mut(a).parent = b;
  EXPECT_FALSE(decl(w, b, kQualified).empty());
  // A parent record emptied because its creator no longer makes it (a local
  // whose routine is gone after a code-insight run): no name, no qualifier.
  Sym gone = w.object("TGone", ObjectKind::Class);
  Sym local = w.sym("X", SymKind{SymVar{}}, w.integer, gone);
  // Emptied after the local was made, so X still points to a parent, but one without a name. Its
  // qualifier must vanish together with the dot.
  w.db.Sym_data_mut(gone) = SymData{};
  EXPECT_EQ(decl(w, local, kQualified), "var X: Integer");
  EXPECT_NO_THROW(decl(w, gone, kQualified));
  EXPECT_EQ(gone.name_text(w.db), "");
  EXPECT_EQ(tf::format_qualified_name(w.db, local).view(), "X");
}

TEST(TyDisplay, GenericNamesAndInstances) {
  ModelWorld w;
  // TPair<K,V>: a generic class whose own arguments are its parameters.
  Sym pair = w.object("TPair", ObjectKind::Class);
  // The symbol is made first, then its type with the same index, and last both are attached to the
  // class; the display takes the parameter names and their order from that list.
  Sym k = w.sym("K", SymKind{SymTypeParam{0}}, Ty{}, pair);
  Sym v = w.sym("V", SymKind{SymTypeParam{1}}, Ty{}, pair);
  k.set_ty(w.db, Ty::create(w.db, k, TyData{TyGenParam{0}}, pair.ty(w.db)));
  v.set_ty(w.db, Ty::create(w.db, v, TyData{TyGenParam{1}}, pair.ty(w.db)));
  pair.set_type_params(w.db, {k, v});
  // Declared parameters are joined by a bare comma, while the arguments of an instance have a
  // space after it.
  EXPECT_EQ(decl(w, pair, tf::kShowKeyword | tf::kShowName), "type TPair<K,V>");

  // TList<T> in unit U; an unnamed instance shows its name and arguments.
  Sym list = w.object("TList", ObjectKind::Class);
  w.enter(w.db.Unit_data_mut(w.unit).symbols, list, 1);
  Ty int_str[] = {w.integer, w.string_ty};
  TypeArgs two = TypeArgs::create(w.db, int_str);
  // This instance holds the name and the arguments itself, so both can be shown without resolving
  // it.
  Ty unnamed = w.anon(TyData{TyGenericInstance{std::nullopt, w.name("TList"), two}});
  EXPECT_EQ(ty_text(w, unnamed), "TList<Integer, string>");

  // A named instance resolving to a concrete object type shows the concrete arguments.
  Ty int_only[] = {w.integer};
  TypeArgs one = TypeArgs::create(w.db, int_only);
  Ty concrete = Ty::create(w.db, list, TyData{TyObject{one, w.def_of(list)}}, w.unit_ty);
  // Stores the resolved type by hand under the interned pair of TList and its arguments, so the
  // named instance below resolves to `concrete`.
  w.db.GenericInstance_resolve_values[w.db.intern_GenericInstance({list.ty(w.db), one})] = concrete;
  Ty named = Ty::create(w.db, list, TyData{TyGenericInstance{std::nullopt, w.name("TList"), one}}, w.unit_ty);
  EXPECT_EQ(ty_text(w, named), "TList<Integer>");
  EXPECT_EQ(ty_text(w, concrete), "TList<Integer>");

  // An instance that does not resolve shows the name alone.
  Ty missing = Ty::create(w.db, list, TyData{TyGenericInstance{std::nullopt, w.name("TList"), two}}, w.unit_ty);
  EXPECT_EQ(ty_text(w, missing), "TList");

  // Arguments of enclosing generic types are skipped: TOuter<T>.TInner<U>.
  Sym inner = w.object("TInner", ObjectKind::Class);
  // Says that the first argument belongs to the enclosing type. `two` holds Integer and string, so
  // string alone is shown; `one` has nothing left, and the brackets disappear.
  w.object_data(inner).outer_arg_count = 1;
  Ty inner_concrete = Ty::create(w.db, inner, TyData{TyObject{two, w.def_of(inner)}}, w.unit_ty);
  EXPECT_EQ(ty_text(w, inner_concrete), "TInner<string>");
  Ty only_outer = Ty::create(w.db, inner, TyData{TyObject{one, w.def_of(inner)}}, w.unit_ty);
  EXPECT_EQ(ty_text(w, only_outer), "TInner");

  // Parameter and result types are shown with the arguments substituted.
  Ty t_param = Ty::create(w.db, Sym{}, TyData{TyGenParam{0}}, w.unit_ty);
  // Lets the bare parameter T resolve to Integer under `one`, the argument list that the
  // procedural type below carries. Both the parameter and the result, stored as T, are then shown
  // as Integer.
  w.db.GenericInstance_resolve_values[w.db.intern_GenericInstance({t_param, one})] = w.integer;
  ProcDefData sig;
  sig.routine_kind = RoutineKind::Function;
  sig.params = {w.param("Item", t_param)};
  sig.result = t_param;
  Ty generic_fn = w.anon(TyData{TyProc{one, ProcDef::create(w.db, sig)}});
  EXPECT_EQ(ty_text(w, generic_fn), "function(Item: Integer): Integer");
}

// A type without a name is shown by its structure, and so are the anonymous types nested in it: a
// pointer to an unnamed dynamic array reads "^array of Integer".
TEST(TyDisplay, AnonymousStructures) {
  ModelWorld w;
  Sym object = w.object("TObject", ObjectKind::Class);
  ProcDefData d;
  d.routine_kind = RoutineKind::Procedure;
  d.params = {w.param("X", w.integer, ParamModifier::Var)};
  Ty anon_proc = w.anon(TyData{TyProc{{}, ProcDef::create(w.db, d)}});
  Ty anon_class = w.anon(TyData{TyObject{{}, ObjectDef::create(w.db, ObjectDefData{
                                                                      .kind = ObjectKind::Class,
                                                                      .ancestor = object.ty(w.db)})}});
  struct Row {
    Ty ty;
    const char* text;
  };
  // Types with nothing to show, such as an unnamed type parameter, an error, a unit or an empty
  // Ty, give empty text and no placeholder.
  const Row rows[] = {
      {anon_proc, "procedure(var X: Integer)"},
      {anon_class, "class(TObject)"},
      {w.anon(TyData{TyPointer{w.anon(TyData{TyArray{Ty{}, w.integer}})}}), "^array of Integer"},
      {w.anon(TyData{TyGenParam{0}}), ""},
      {w.anon(TyData{TyError{}}), ""},
      {w.unit_ty, ""},
      {w.integer, "Integer"},
      {Ty{}, ""},
  };
  for (const Row& r : rows) EXPECT_EQ(ty_text(w, r.ty), r.text);
  EXPECT_EQ(structure(w, w.integer), "-2147483648..2147483647");
  EXPECT_EQ(structure(w, w.double_ty), "Double");
  // The structure names the string kind, while the type's own name is shown as "string" elsewhere.
  EXPECT_EQ(structure(w, w.string_ty), "UnicodeString");
}

}  // namespace
}  // namespace types
