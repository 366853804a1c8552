/*
 * Builds small models in memory and checks the text keys made for their symbols: qualified names,
 * documentation ids with a kind letter, and the map from key to symbol for a whole unit. A name is
 * put together from a symbol's owners, so owners are created before the symbols inside them. The
 * name and id tests format symbols directly, while the key map tests must also enter symbols in
 * member tables, because sym::visit_members starts from those and from overload chains. key_map
 * turns its result into plain text so that a test can compare the whole map at once.
 */
#include "types/doc_keys.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "types/tests/model_world.h"

namespace types {
namespace {

using testing::ModelWorld;

// The text is copied before the temporary that view() was called on dies at the end of the
// statement.
std::string qualified(ModelWorld& w, Sym s) { return std::string(fmt::format_qualified_name(w.db, s).view()); }

// The key map as key text -> symbol, for whole-map comparisons.
std::map<std::string, Sym> key_map(ModelWorld& w, Unit unit) {
  std::unordered_map<SymKey, Sym> map;
  sym::visit_members(w.db, unit, map);
  std::map<std::string, Sym> out;
  for (auto [key, s] : map) out.emplace(std::string(key.data(w.db)), s);
  // emplace keeps the first entry of a repeated text, so two distinct keys that print alike would
  // shrink the result unnoticed; comparing the sizes reports it.
  EXPECT_EQ(out.size(), map.size());
  return out;
}

// TVec record with the Add, Implicit and Explicit operators.
struct Operators {
  Sym vec, add, implicit, explicit_op, to_int;
};
Operators operators(ModelWorld& w) {
  Operators o;
  // The record comes first because its type serves as operand and result of the operators below.
  o.vec = w.object("TVec", ObjectKind::Record);
  Ty vec = o.vec.ty(w.db);
  // No Overload flag is passed for the operators, yet their names list the parameter types, as in
  // &op_Addition(TVec,TVec). The Const modifier leaves no trace there.
  o.add = w.method("&op_Addition", RoutineKind::ClassOperator,
                   {w.param("A", vec, ParamModifier::Const), w.param("B", vec, ParamModifier::Const)},
                   vec, o.vec);
  // A conversion's name also ends in its result type, here ~TVec. Addition returns TVec too but
  // gets no such ending.
  o.implicit = w.method("&op_Implicit", RoutineKind::ClassOperator, {w.param("V", w.integer)}, vec, o.vec);
  o.explicit_op = w.method("&op_Explicit", RoutineKind::ClassOperator, {w.param("V", vec)}, w.string_ty, o.vec);
  // An implicit operator without a result (half-built) gets no "~".
  o.to_int = w.method("&op_Implicit", RoutineKind::ClassOperator, {w.param("V", w.double_ty)}, Ty{}, o.vec);
  return o;
}

TEST(QualifiedName, Table) {
  ModelWorld w;
  Sym foo = w.object("TFoo", ObjectKind::Class);
  Sym bar = w.method("Bar", RoutineKind::Procedure, {}, Ty{}, foo);
  Sym bar_int = w.method("Bar", RoutineKind::Procedure, {w.param("A", w.integer)}, Ty{}, foo,
                         {SymFlag::Overload});
  // The var modifier and the Integer result stay out of the name, and both the untyped C and the
  // typeless D read Void: Bar(Integer,string,Void,Void).
  Sym bar_two = w.method("Bar", RoutineKind::Function,
                         {w.param("A", w.integer, ParamModifier::Var), w.param("B", w.string_ty),
                          w.param("C", w.untyped), w.param("D", Ty{})},
                         w.integer, foo, {SymFlag::Overload});
  // An overload without parameters gets no empty parentheses, so its name equals that of the plain
  // Bar.
  Sym bar_none = w.method("Bar", RoutineKind::Procedure, {}, Ty{}, foo, {SymFlag::Overload});
  Sym local = w.sym("X", SymKind{SymVar{}}, w.integer, bar);
  Sym list = w.object("TList", ObjectKind::Class);
  // The count of type parameters follows one backquote for a type and two for a routine, so TList
  // ends in 1 after one and Map in 2 after two.
  list.set_type_params(w.db, {w.sym("T", SymKind{SymTypeParam{0}}, Ty{}, list)});
  Sym map = w.method("Map", RoutineKind::Function, {}, Ty{}, foo);
  map.set_type_params(w.db, {w.sym("K", SymKind{SymTypeParam{0}}, Ty{}, map),
                             w.sym("V", SymKind{SymTypeParam{1}}, Ty{}, map)});
  Sym class_ctor = w.method("Create@", RoutineKind::ClassConstructor, {}, Ty{}, foo);
  Operators ops = operators(w);
  // A parameter of a generic-instance type shows the instance.
  Ty int_arg[] = {w.integer};
  // In a parameter list the instance prints its arguments, TList<Integer>, where the declaration
  // prints only a count. Type names there carry no unit prefix.
  Ty list_int = w.anon(TyData{TyGenericInstance{std::nullopt, w.name("TList"), TypeArgs::create(w.db, int_arg)}});
  Sym takes_list = w.method("Take", RoutineKind::Procedure, {w.param("L", list_int)}, Ty{}, w.unit_sym,
                            {SymFlag::Overload});

  struct Row {
    Sym sym;
    const char* name;
  };
  const Row rows[] = {
      {w.unit_sym, "U"},
      {foo, "U.TFoo"},
      {bar, "U.TFoo.Bar"},
      {bar_int, "U.TFoo.Bar(Integer)"},
      {bar_two, "U.TFoo.Bar(Integer,string,Void,Void)"},
      {bar_none, "U.TFoo.Bar"},
      {local, "U.TFoo.Bar.X"},
      {list, "U.TList`1"},
      {map, "U.TFoo.Map``2"},
      {class_ctor, "U.TFoo.Create@"},
      {ops.add, "U.TVec.&op_Addition(TVec,TVec)"},
      {ops.implicit, "U.TVec.&op_Implicit(Integer)~TVec"},
      {ops.explicit_op, "U.TVec.&op_Explicit(TVec)~string"},
      {ops.to_int, "U.TVec.&op_Implicit(Double)"},
      {takes_list, "U.Take(TList<Integer>)"},
  };
  for (const Row& r : rows) EXPECT_EQ(qualified(w, r.sym), r.name);
}

TEST(DocId, KindPrefixes) {
  ModelWorld w;
  Sym foo = w.object("TFoo", ObjectKind::Class);
  // Has a parameter but is not flagged Overload, so its id stays M:U.TFoo.Bar with no parameter
  // list.
  Sym bar = w.method("Bar", RoutineKind::Procedure, {w.param("A", w.integer)}, Ty{}, foo);
  struct Row {
    Sym sym;
    const char* id;
  };
  // Variables, constants, fields, thread variables and resource strings share the letter F, and
  // the unit shares N with namespaces. The last three rows, a parameter, a label and an error
  // symbol, have no letter and must come out without a colon too.
  const Row rows[] = {
      {w.sym("V", SymKind{SymVar{}}), "F:U.V"},
      {w.sym("C", SymKind{SymConstant{}}), "F:U.C"},
      {w.sym("TC", SymKind{SymTypedConstant{}}), "F:U.TC"},
      {w.sym("F", SymKind{SymField{}}, Ty{}, foo), "F:U.TFoo.F"},
      {w.sym("TV", SymKind{SymThreadVar{}}), "F:U.TV"},
      {w.sym("RS", SymKind{SymResourceString{}}), "F:U.RS"},
      {bar, "M:U.TFoo.Bar"},
      {w.sym("P", SymKind{SymProperty{}}, Ty{}, foo), "P:U.TFoo.P"},
      {foo, "T:U.TFoo"},
      {w.sym("T", SymKind{SymTypeParam{}}, Ty{}, foo), "T:U.TFoo.T"},
      {w.unit_sym, "N:U"},
      {w.sym("NS", SymKind{SymNamespace{}}), "N:U.NS"},
      {bar.ty(w.db).proc_def_id(w.db).data(w.db).params[0], "U.TFoo.Bar.A"},
      {w.sym("L", SymKind{SymLabel{}}), "U.L"},
      {w.sym("E", SymKind{SymError{}}), "U.E"},
  };
  for (const Row& r : rows) {
    std::string out;
    r.sym.doc_id_prefix(w.db).fmt(out);
    EXPECT_EQ(out, r.id);
  }
}

TEST(SymKeyMap, RegistersUnitMembersAndWholeOverloadChains) {
  ModelWorld w;
  SymTable& top = w.db.Unit_data_mut(w.unit).symbols;
  Sym foo = w.object("TFoo", ObjectKind::Class);
  w.enter(top, foo);
  // Three overloads of Bar, the newest heading the chain.
  Sym bar1 = w.method("Bar", RoutineKind::Procedure, {w.param("A", w.integer)}, Ty{}, foo, {SymFlag::Overload});
  // The last argument links to the overload made before, so the finished chain runs bar3, bar2,
  // bar1.
  Sym bar2 = w.method("Bar", RoutineKind::Procedure, {w.param("A", w.string_ty)}, Ty{}, foo,
                      {SymFlag::Overload}, bar1);
  Sym bar3 = w.method("Bar", RoutineKind::Procedure, {w.param("A", w.integer), w.param("B", w.integer)},
                      Ty{}, foo, {SymFlag::Overload}, bar2);
  // Only the head is entered; bar1 and bar2 can be reached just by following the chain.
  w.enter(w.object_data(foo).members, bar3);
  Sym inner = w.object("TInner", ObjectKind::Record, Ty{}, foo);
  w.enter(w.object_data(foo).members, inner);
  Sym field = w.sym("FValue", SymKind{SymField{}}, w.integer, inner);
  // The field lies two levels below the unit's table, so the visit has to descend through TFoo and
  // then TInner to find it.
  w.enter(w.object_data(inner).members, field);
  // An alias is registered; it declares no members of its own.
  Sym alias = w.sym("TAlias", SymKind{SymType{}}, foo.ty(w.db));
  w.enter(top, alias);
  // Enumeration elements are members of the enumeration type.
  EnumDef e = EnumDef::create(w.db, EnumDefData{{}, EnumScoping::Named});
  Sym color = w.type("TColor", TyData{TyOrdinal{OrdRepr::UInt8, 0, 0, OrdClass::Enum, 1, e}});
  Sym red = w.sym("Red", SymKind{SymConstant{ConstValue::integer(0)}}, color.ty(w.db), color);
  w.enter(w.db.EnumDef_data_mut(e).members, red);
  w.enter(top, color);

  // The unit has a key of its own, U, although it was entered in no table here. Comparing complete
  // maps also catches surplus keys.
  const std::map<std::string, Sym> expected = {
      {"U", w.unit_sym},
      {"U.TFoo", foo},
      {"U.TFoo.Bar(Integer)", bar1},
      {"U.TFoo.Bar(string)", bar2},
      {"U.TFoo.Bar(Integer,Integer)", bar3},
      {"U.TFoo.TInner", inner},
      {"U.TFoo.TInner.FValue", field},
      {"U.TAlias", alias},
      {"U.TColor", color},
      {"U.TColor.Red", red},
  };
  EXPECT_EQ(key_map(w, w.unit), expected);
}

TEST(SymKeyMap, LaterRegistrationWins) {
  ModelWorld w;
  SymTable& top = w.db.Unit_data_mut(w.unit).symbols;
  // Two overloads whose parameter types display alike: the chain's head (registered last) wins.
  Sym p_old = w.method("P", RoutineKind::Procedure, {w.param("A", w.integer)}, Ty{}, w.unit_sym,
                       {SymFlag::Overload});
  Sym p_new = w.method("P", RoutineKind::Procedure, {w.param("B", w.integer)}, Ty{}, w.unit_sym,
                       {SymFlag::Overload}, p_old);
  w.enter(top, p_new);

  // The interface record's symbols come first; the unit's own replace them.
  UnitInfo intf_info = w.db.add_unit_info(UnitInfoData{{}, "U", Package{}, 0});
  Unit intf = w.db.add_unit(intf_info);
  // Ties the second unit to the one under test as its interface record, so a visit of w.unit takes
  // in both symbol tables.
  w.db.Unit_intf_values[w.unit] = intf;
  Sym intf_x = w.sym("X", SymKind{SymVar{}}, w.integer);
  // Y has no counterpart among the unit's own symbols and must survive, while intf_x must give way
  // to own_x.
  Sym intf_only = w.sym("Y", SymKind{SymVar{}}, w.integer);
  w.enter(w.db.Unit_data_mut(intf).symbols, intf_x);
  w.enter(w.db.Unit_data_mut(intf).symbols, intf_only);
  Sym own_x = w.sym("X", SymKind{SymVar{}}, w.integer);
  w.enter(w.db.Unit_data_mut(w.unit).symbols, own_x);

  const std::map<std::string, Sym> expected = {
      {"U", w.unit_sym}, {"U.P(Integer)", p_new}, {"U.X", own_x}, {"U.Y", intf_only}};
  EXPECT_EQ(key_map(w, w.unit), expected);
}

TEST(SymKeyMap, LoopedOverloadChainEnds) {
  ModelWorld w;
  Sym a = w.method("Q", RoutineKind::Procedure, {w.param("A", w.integer)}, Ty{}, w.unit_sym, {SymFlag::Overload});
  Sym b = w.method("Q", RoutineKind::Procedure, {w.param("A", w.string_ty)}, Ty{}, w.unit_sym,
                   {SymFlag::Overload}, a);
  // a exists before b, so its link can only be set afterwards. The chain now runs b, a, b and so
  // on; a walk that merely followed links until none was left would never return.
  std::get<SymMethod>(w.db.Sym_data_mut(a).kind.v).next_overload = b;
  w.enter(w.db.Unit_data_mut(w.unit).symbols, b);
  // Both overloads must still be registered, so the walk may stop only after it has passed a.
  const std::map<std::string, Sym> expected = {{"U", w.unit_sym}, {"U.Q(Integer)", a}, {"U.Q(string)", b}};
  EXPECT_EQ(key_map(w, w.unit), expected);
}

}  // namespace
}  // namespace types
