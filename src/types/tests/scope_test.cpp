/*
 * Checks which helper type HelperMap picks for a helped type when several units offer one. The
 * fixture writes units, helpers and uses lists straight into the database, and the tests then
 * query external_helpers. Priority rises from the interface part's uses to the implementation's
 * uses, then the interface part's own helpers, then the unit's own. A map keeps its first result,
 * so tests build a new one after adding helpers.
 */
#include "types/scope.h"

#include <gtest/gtest.h>

#include "types/tests/test_db.h"

namespace types {
namespace {

using testing::TestDb;

struct Units {
  // Must stay the first member, because the initializers of the two types below already use it.
  TestDb db;
  Ty string_ty = Ty::create(db, Sym{}, TyData{TyString{}}, Ty{});
  Ty integer_ty = Ty::create(db, Sym{}, TyData{TyOrdinal{}}, Ty{});

  Unit unit(std::string_view name) {
    UnitInfo key = db.add_unit_info(UnitInfoData{{}, runestr::RuneStr(name), Package{}, 0});
    return db.add_unit(key);
  }
  // Declares a helper for `helped` in `u` and returns the helper type.
  Ty helper(Unit u, Ty helped, ObjectKind kind = ObjectKind::RecordHelper) {
    ObjectDefData d;
    d.kind = kind;
    d.helped_ty = helped;
    Ty h = Ty::create(db, Sym{}, TyData{TyObject{TypeArgs{}, ObjectDef::create(db, std::move(d))}}, Ty{});
    // Listing the type in the unit is what lets a map find it; creating it alone isn't enough.
    db.Unit_data_mut(u).helper_types.push_back(h);
    return h;
  }
  // Stores the used unit's key rather than its handle. Call order is the uses order, which decides
  // between competing helpers.
  void uses(Unit u, Unit used) { db.Unit_data_mut(u).used_units.push_back(db.Unit_data(used).key); }
};

TEST(HelperMap, LaterUsesEntryWinsAndOwnHelpersWinOverAll) {
  Units w;
  Unit a = w.unit("A"), b = w.unit("B"), main = w.unit("Main");
  Ty from_a = w.helper(a, w.string_ty);
  Ty from_b = w.helper(b, w.string_ty);
  Ty int_from_a = w.helper(a, w.integer_ty);
  w.uses(main, a);
  w.uses(main, b);
  {
    HelperMap helpers(main);
    const HelpedMap& m = helpers.external_helpers(w.db);
    // B comes after A in the uses list, so it wins for string. A's integer helper survives because
    // the choice is made per helped type, not per unit.
    EXPECT_EQ(m.at(w.string_ty), from_b);
    EXPECT_EQ(m.at(w.integer_ty), int_from_a);
    // Guards the check above, which would prove nothing if both helpers were the same type.
    EXPECT_NE(from_a, from_b);
  }
  Ty own = w.helper(main, w.string_ty);
  HelperMap helpers(main);
  EXPECT_EQ(helpers.external_helpers(w.db).at(w.string_ty), own);
}

TEST(HelperMap, InterfacePartOrder) {
  Units w;
  Unit intf_used = w.unit("IntfUsed"), impl_used = w.unit("ImplUsed");
  Unit intf = w.unit("U"), impl = w.unit("U.impl");
  // This link ties the implementation to its interface part, through which the helpers of IntfUsed
  // are reached.
  w.db.Unit_intf_values[impl] = intf;
  w.uses(intf, intf_used);
  w.uses(impl, impl_used);
  w.helper(intf_used, w.string_ty);
  Ty impl_helper = w.helper(impl_used, w.string_ty);
  Ty int_from_intf_used = w.helper(intf_used, w.integer_ty);
  // Implementation uses win over interface uses for string.
  HelperMap helpers(impl);
  EXPECT_EQ(helpers.external_helpers(w.db).at(w.string_ty), impl_helper);
  EXPECT_EQ(helpers.external_helpers(w.db).at(w.integer_ty), int_from_intf_used);
  // The interface part's own helper wins over used units; the unit's own over that.
  Ty intf_own = w.helper(intf, w.integer_ty);
  HelperMap again(impl);
  EXPECT_EQ(again.external_helpers(w.db).at(w.integer_ty), intf_own);
  Ty impl_own = w.helper(impl, w.integer_ty);
  HelperMap third(impl);
  EXPECT_EQ(third.external_helpers(w.db).at(w.integer_ty), impl_own);
}

TEST(HelperMap, SkipsHelpersWithoutHelpedTypeAndBuildsOnce) {
  Units w;
  Unit used = w.unit("Used"), main = w.unit("Main");
  w.uses(main, used);
  w.helper(used, Ty{});  // helped type never set
  Ty not_object = w.string_ty;
  // A string type in the helper list has no object definition, so it must be skipped.
  w.db.Unit_data_mut(used).helper_types.push_back(not_object);
  HelperMap helpers(main);
  EXPECT_TRUE(helpers.external_helpers(w.db).empty());
  // Filled once: a helper added later is not picked up by this map.
  w.helper(used, w.string_ty);
  EXPECT_TRUE(helpers.external_helpers(w.db).empty());
  // A fresh map sees the late helper, and the size of 1 shows that the two unusable entries are
  // still left out.
  EXPECT_EQ(HelperMap(main).external_helpers(w.db).size(), 1u);
}

}  // namespace
}  // namespace types
