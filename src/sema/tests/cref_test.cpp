/*
 * Checks how a reference written in a documentation comment is resolved to a symbol. The fixture
 * loads three small units, and the tests hand over already split references, so no text parsing of
 * the reference is involved. resolve_cref starts from a unit and a symbol and searches outwards or
 * in a named unit, while resolve_cref_unit_prefix takes the leading segments as a dotted unit
 * name. A reference that does not fit gives an empty symbol.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/testing/frontend_db.h"
#include "sema/cref.h"
#include "types/ty.h"
#include "types/unit.h"

namespace sema::cref {
namespace {

using types::Sym;

const char* const kSysUtils =
    "unit System.SysUtils;\ninterface\nfunction Format(const S: string): string;\n"
    "type Exception = class\n  constructor Create;\nend;\n"
    "implementation\nfunction Format(const S: string): string;\nbegin\nend;\n"
    "constructor Exception.Create;\nbegin\nend;\nend.\n";
// The names clash on purpose: Baz is both a method of TFoo and a routine of the unit, and List
// exists plain and with one type parameter.
const char* const kMain =
    "unit Main;\ninterface\nuses System.SysUtils;\n"
    "type\n  TFoo = class\n    procedure Bar;\n    procedure Baz;\n  end;\n"
    "  List = Integer;\n  List<T> = class\n  end;\n  TColor = (Red, Green);\n"
    "procedure Baz;\nimplementation\nprocedure Baz;\nbegin\nend;\n"
    "procedure TFoo.Bar;\nbegin\nend;\nprocedure TFoo.Baz;\nbegin\nend;\nend.\n";
const char* const kLonely = "unit Lonely;\ninterface\nconst Alone = 1;\nimplementation\nend.\n";

// A text written "Q|A<T>.B" as the resolution receives it.
ParsedCref parsed(std::optional<std::string> qualifier, std::vector<std::pair<std::string, int>> segments) {
  ParsedCref cref{std::move(qualifier), {}};
  for (auto& [name, arity] : segments) {
    CrefSegment seg{runestr::RuneStr(name), std::nullopt};
    // The count alone carries the arity, so the names can all be T: "List" with 2 becomes List<T,
    // T>. With arity 0 the parameters stay unset, not an empty list.
    if (arity > 0) seg.type_params = std::vector<runestr::RuneStr>(std::size_t(arity), runestr::RuneStr("T"));
    cref.path.push_back(std::move(seg));
  }
  return cref;
}

class CrefResolution : public ::testing::Test {
 protected:
  CrefResolution() : db(options::CompilerOptions(options::DelphiVersion::Delphi12, options::Platform::Win32)) {
    // Added before Main is parsed, because Main's uses clause names it. Its unit is fetched by key
    // once the other units are parsed.
    sysutils_key = db.add_main(db.add_text("System.SysUtils.pas", kSysUtils), types::ModuleKind::Unit);
    main = parse("Main.pas", kMain);
    lonely = parse("Lonely.pas", kLonely);
    sysutils = db.unit(sysutils_key);
    foo = member_of(main, "TFoo");
    // Methods are not in the unit's table; they are found in the object definition behind the
    // class's type.
    bar = db.ObjectDef_data(db.Sym_data(foo).ty.object_def(db).def).members.get("Bar", 0);
    foo_baz = db.ObjectDef_data(db.Sym_data(foo).ty.object_def(db).def).members.get("Baz", 0);
  }
  types::Unit parse(std::string path, const char* text) {
    types::UnitInfo key = db.add_main(db.add_text(std::move(path), text), types::ModuleKind::Unit);
    types::Unit unit = parser::testing::parse_main(db, key, {}).unit;
    // An ASSERT macro returns without a value, which a function with a result does not allow, so
    // this one only records the failure.
    EXPECT_TRUE(unit);
    return unit;
  }
  Sym member_of(types::Unit unit, std::string_view name, std::uint8_t arity = 0) {
    Sym sym = db.Unit_data(unit).symbols.get(name, arity);
    types::Unit intf = db.Unit_intf(unit);
    // A unit may keep its interface symbols in a separate unit, which is asked when the first
    // table has no hit.
    if (!sym && intf) sym = db.Unit_data(intf).symbols.get(name, arity);
    return sym;
  }

  parser::testing::FrontEndDb db;
  types::UnitInfo sysutils_key;
  types::Unit main, lonely, sysutils;
  Sym foo, bar, foo_baz;
};

TEST_F(CrefResolution, InnermostScopeFirst) {
  ASSERT_TRUE(bar);
  ASSERT_TRUE(foo_baz);
  Sym unit_baz = member_of(main, "Baz");
  ASSERT_TRUE(unit_baz);
  // If both names led to one symbol, the checks below could not tell which scope was searched
  // first.
  ASSERT_NE(unit_baz, foo_baz);
  EXPECT_EQ(resolve_cref(db, main, bar, parsed({}, {{"Baz", 0}})), foo_baz);
  // From the unit-level routine the class is not in scope: the unit's Baz.
  EXPECT_EQ(resolve_cref(db, main, unit_baz, parsed({}, {{"Baz", 0}})), unit_baz);
  EXPECT_EQ(resolve_cref(db, main, unit_baz, parsed({}, {{"TFoo", 0}, {"Baz", 0}})), foo_baz);
  Sym green = member_of(main, "Green");
  ASSERT_TRUE(green);
  EXPECT_EQ(resolve_cref(db, main, bar, parsed({}, {{"Green", 0}})), green);
  EXPECT_FALSE(resolve_cref(db, main, bar, parsed({}, {{"Missing", 0}})));
  // Bar is a routine without members, so the path fails at its second segment. It must not fall
  // back to the Baz that is in scope.
  EXPECT_FALSE(resolve_cref(db, main, bar, parsed({}, {{"Bar", 0}, {"Baz", 0}})));
}

TEST_F(CrefResolution, TypeParametersGiveTheArity) {
  Sym generic = member_of(main, "List", 1);
  Sym plain = member_of(main, "List", 0);
  ASSERT_TRUE(generic);
  ASSERT_TRUE(plain);
  EXPECT_EQ(resolve_cref(db, main, bar, parsed({}, {{"List", 1}})), generic);
  EXPECT_EQ(resolve_cref(db, main, bar, parsed({}, {{"List", 0}})), plain);
  // The arity has to match exactly; neither of the two existing types is taken instead.
  EXPECT_FALSE(resolve_cref(db, main, bar, parsed({}, {{"List", 2}})));
}

TEST_F(CrefResolution, UnitQualifier) {
  Sym format = member_of(sysutils, "Format");
  ASSERT_TRUE(format);
  EXPECT_EQ(resolve_cref(db, main, bar, parsed("System.SysUtils", {{"Format", 0}})), format);
  // Lonely has no uses clause, so a qualifier reaches a unit that is not used, and its case does
  // not matter.
  EXPECT_EQ(resolve_cref(db, lonely, member_of(lonely, "Alone"), parsed("system.sysutils", {{"Format", 0}})), format);
  EXPECT_EQ(resolve_cref(db, main, bar, parsed("MAIN", {{"TFoo", 0}, {"Baz", 0}})), foo_baz);
  EXPECT_FALSE(resolve_cref(db, main, bar, parsed("Nowhere", {{"Format", 0}})));
  // The prefix reading is only for references without a qualifier, so this gives nothing although
  // the unit exists.
  EXPECT_FALSE(resolve_cref_unit_prefix(db, db.package(), parsed("System.SysUtils", {{"Format", 0}})));
}

TEST_F(CrefResolution, DottedUnitPrefix) {
  Sym format = member_of(sysutils, "Format");
  Sym lonely_alone = member_of(lonely, "Alone");
  ASSERT_TRUE(format);
  ASSERT_TRUE(lonely_alone);
  ParsedCref dotted = parsed({}, {{"System", 0}, {"SysUtils", 0}, {"Format", 0}});
  // Lonely does not use System.SysUtils, so only the unit-prefix reading finds it.
  EXPECT_FALSE(resolve_cref(db, lonely, lonely_alone, dotted));
  EXPECT_EQ(resolve_cref_unit_prefix(db, db.package(), dotted), format);
  Sym exception = member_of(sysutils, "Exception");
  ASSERT_TRUE(exception);
  Sym create = db.ObjectDef_data(db.Sym_data(exception).ty.object_def(db).def).members.get("Create", 0);
  ASSERT_TRUE(create);
  // The first two segments name the unit, Exception is looked up in it, and Create among the
  // members of that class.
  EXPECT_EQ(resolve_cref_unit_prefix(db, db.package(),
                                     parsed({}, {{"System", 0}, {"SysUtils", 0}, {"Exception", 0}, {"Create", 0}})),
            create);
  // When the unit name uses up all segments, the result is the unit's own symbol.
  EXPECT_EQ(resolve_cref_unit_prefix(db, db.package(), parsed({}, {{"System", 0}, {"SysUtils", 0}})),
            db.Unit_data(sysutils).sym);
  EXPECT_EQ(resolve_cref_unit_prefix(db, db.package(), parsed({}, {{"Lonely", 0}})), db.Unit_data(lonely).sym);
  // A known unit with an unknown rest gives nothing, not the symbol of the unit.
  EXPECT_FALSE(resolve_cref_unit_prefix(db, db.package(), parsed({}, {{"System", 0}, {"SysUtils", 0}, {"Nope", 0}})));
  EXPECT_FALSE(resolve_cref_unit_prefix(db, db.package(), parsed({}, {{"Nowhere", 0}, {"Format", 0}})));
  // A segment with type parameters ends the unit name.
  EXPECT_FALSE(resolve_cref_unit_prefix(db, db.package(), parsed({}, {{"Lonely", 1}})));
}

}  // namespace
}  // namespace sema::cref
