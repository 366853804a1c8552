/*
 * Checks that Unit_sym_key_map gives each overload of a method its own key. No source is parsed:
 * the test creates the unit, its types, a class and three linked methods directly in the database,
 * then reads the map back as text. Symbols and types refer to each other, so most are made in two
 * steps, with the type written into the symbol afterwards.
 */
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "db/database.h"
#include "quern/testing.h"

namespace db {
namespace {

using quern::testing::with_active_query;
using types::Sym;
using types::SymData;
using types::SymKind;
using types::Ty;

// Unit U with class TFoo and an overload chain Bar(Integer) <- Bar(string)
// <- Bar(Integer, string), built inside one query as the analysis would.
TEST(Queries, SymKeyMapHoldsAWholeOverloadChain) {
  Database db;
  with_active_query(db, [&] {
    types::UnitInfo key = db.intern_UnitInfo({{}, runestr::RuneStr("U"), types::Package{}, 0});
    types::Unit unit = db.new_Unit(types::UnitData{});
    db.Unit_data_mut(unit).key = key;
    Ty unit_ty = db.new_Ty(types::TyRecord{types::TyData{types::TyUnit{unit}}, Sym{}, Ty{}});
    // The parent gives a key its dotted prefix: Bar under TFoo under U becomes U.TFoo.Bar. The
    // type may be left out when it must itself refer to the new symbol.
    auto sym = [&](std::string_view name, SymKind kind, Sym parent, Ty ty = {}, types::SymFlags flags = {}) {
      SymData d;
      d.kind = std::move(kind);
      d.name = db.intern_SymSpelling(name);
      d.parent = parent;
      d.ty = ty;
      d.flags = flags;
      return db.new_Sym(std::move(d));
    };
    Sym unit_sym = sym("U", SymKind{types::SymUnit{}}, Sym{}, unit_ty);
    db.Unit_data_mut(unit).sym = unit_sym;
    // Integer and string get symbols but are not entered in the unit's table, so they have no keys
    // of their own and appear only inside parameter lists.
    Sym integer = sym("Integer", SymKind{types::SymType{}}, unit_sym);
    Ty integer_ty = db.new_Ty(types::TyRecord{types::TyData{types::TyOrdinal{}}, integer, unit_ty});
    db.Sym_data_mut(integer).ty = integer_ty;
    Sym string = sym("string", SymKind{types::SymType{}}, unit_sym);
    Ty string_ty = db.new_Ty(types::TyRecord{types::TyData{types::TyString{}}, string, unit_ty});
    db.Sym_data_mut(string).ty = string_ty;

    Sym foo = sym("TFoo", SymKind{types::SymType{}}, unit_sym);
    types::ObjectDef def = db.new_ObjectDef(types::ObjectDefData{});
    Ty foo_ty = db.new_Ty(types::TyRecord{types::TyData{types::TyObject{{}, def}}, foo, unit_ty});
    db.Sym_data_mut(foo).ty = foo_ty;
    db.Unit_data_mut(unit).symbols.insert({"TFoo", 0}, foo);

    // Starts null, which ends the chain at the first method; each later method links back to the
    // one before it.
    Sym previous;
    std::vector<Sym> chain;
    for (std::vector<Ty> params : {std::vector<Ty>{integer_ty}, std::vector<Ty>{string_ty},
                                   std::vector<Ty>{integer_ty, string_ty}}) {
      // The method comes before its parameters because they take it as their parent; its type,
      // which needs them, is set last.
      Sym bar = sym("Bar", SymKind{types::SymMethod{types::RoutineKind::Procedure, previous}}, foo, Ty{},
                    {types::SymFlag::Overload});
      types::ProcDefData pd;
      for (Ty p : params) pd.params.push_back(sym("A", SymKind{types::SymParam{}}, bar, p));
      Ty proc = db.new_Ty(types::TyRecord{types::TyData{types::TyProc{{}, db.new_ProcDef(pd)}}, bar, foo_ty});
      db.Sym_data_mut(bar).ty = proc;
      chain.push_back(bar);
      previous = bar;
    }
    // Only the newest overload is entered. The other two are reached through the links, so a map
    // built from the table entry alone would miss them.
    db.ObjectDef_data_mut(def).members.insert({"Bar", 0}, previous);

    std::map<std::string, Sym> got;
    for (auto [k, s] : db.fetch<queries::Unit_sym_key_map>(unit).map)
      got.emplace(std::string(db.SymKey_data(k).view()), s);
    const std::map<std::string, Sym> expected = {
        {"U", unit_sym},
        {"U.TFoo", foo},
        {"U.TFoo.Bar(Integer)", chain[0]},
        {"U.TFoo.Bar(string)", chain[1]},
        {"U.TFoo.Bar(Integer,string)", chain[2]},
    };
    // Equality also rules out extra keys, such as ones for the parameters named A.
    EXPECT_EQ(got, expected);
    // Keys fold ASCII case, so a key written in another case maps back too.
    types::SymKey folded = db.intern_SymKey("u.tfoo.bar(INTEGER)");
    EXPECT_EQ(db.fetch<queries::Unit_sym_key_map>(unit).map.at(folded), chain[0]);
  });
}

}  // namespace
}  // namespace db
