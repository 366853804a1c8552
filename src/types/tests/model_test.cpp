/*
 * Checks the basic building blocks of the type model: entity ids, type classification, symbols and
 * their accessors, constants, attributes and doc comments, along with the test database that
 * stores them. World supplies a database with one unit and shortcuts for making types and symbols
 * in it, while the interning and row tests drive TestDb directly. Many tests are tables of rows
 * whose text is printed when a row fails. Some place query results in the database beforehand, so
 * that an accessor can be checked without computing the value.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "types/db.h"
#include "types/tests/test_db.h"
#include "types/visited.h"
#include "utils/log.h"
#include "utils/panic_testing.h"

namespace types {
namespace {

using testing::TestDb;

// An id stores its index plus one, which leaves 0 free to mean no entity. Index 41 is thus stored
// as 42 and read back as 41.
TEST(EntityId, IndexAndValue) {
  EXPECT_EQ(Sym::from_index(0).value, 1u);
  // The largest index allowed: adding one gives 0xFFFFFF00, and the next index up panics.
  EXPECT_EQ(Ty::from_index(0xFFFFFEFFu).value, 0xFFFFFF00u);
  EXPECT_EQ(Ty::from_index(41).index(), 41u);
  EXPECT_FALSE(Sym{});
  EXPECT_PANIC(Sym::from_index(0xFFFFFF00u), "assertion failed: x < Self::MAX_U32");
  EXPECT_PANIC(ObjectDef::from_index(0xFFFFFFFFu), "assertion failed: x < Self::MAX_U32");
  EXPECT_EQ(::fmt::format("{} {} {}", Ty::from_value(3), Unit::from_value(2), EnumDef::from_value(9)),
            "Ty(3) Unit(2) EnumDef(9)");
}

// A small world: a unit with a type, a class with members, an enumeration.
struct World {
  TestDb db;
  Unit unit;
  Sym unit_sym;
  Ty unit_ty;
  Ty integer;

  World() {
    // The order matters: the unit needs its info, the unit type needs the unit, and the unit
    // symbol needs the unit type.
    UnitInfo info = db.add_unit_info(UnitInfoData{{}, "Main", Package{}, 0});
    unit = db.add_unit(info);
    // Created without a symbol, since the unit symbol is made next and points to this type.
    unit_ty = Ty::create(db, Sym{}, TyData{TyUnit{unit}}, Ty{});
    unit_sym = Sym::create(db, spelling("Main"), SymKind{SymUnit{}}, Visibility::Public,
                           {SymFlag::Interface}, unit_ty, Sym{});
    integer = ordinal(OrdRepr::Int32, OrdClass::Int);
  }
  SymName name(std::string_view t) { return SymName::create(db, t); }
  SymSpelling spelling(std::string_view t) { return SymSpelling::create(db, t); }
  Ty ordinal(OrdRepr r, OrdClass c, int64_t lo = 0, int64_t hi = 0, uint8_t sub = 0,
             EnumDef e = {}) {
    // The bounds default to 0 and 0, which does for tests that look only at representation and
    // class.
    return Ty::create(db, Sym{}, TyData{TyOrdinal{r, lo, hi, c, sub, e}}, unit_ty);
  }
  Ty anon(TyData d) { return Ty::create(db, Sym{}, std::move(d), unit_ty); }
  Sym sym(std::string_view n, SymKind k, Ty ty = {}, Sym parent = {}) {
    // A null parent is replaced by the unit symbol, so a symbol without any parent has to be made
    // with Sym::create directly.
    return Sym::create(db, spelling(n), std::move(k), Visibility::Public, {}, ty, parent ? parent : unit_sym);
  }
  // A named type: a Type symbol whose type names it back.
  Ty named(std::string_view n, TyData d) {
    // The symbol comes first with no type, the type is created naming it, and set_ty then closes
    // the loop. Neither could be complete on its own.
    Sym s = sym(n, SymKind{SymType{}});
    Ty t = Ty::create(db, s, std::move(d), unit_ty);
    s.set_ty(db, t);
    return t;
  }
  // The type has no symbol, which makes it an inline procedural type; CallableSignature depends on
  // that difference.
  Ty proc(RoutineKind k = RoutineKind::Procedure) {
    ProcDefData d;
    d.routine_kind = k;
    return anon(TyData{TyProc{TypeArgs{}, ProcDef::create(db, std::move(d))}});
  }
  // Every call makes a new definition, so two classes from here do not share members.
  Ty object(ObjectKind k, uint8_t flags = 0) {
    ObjectDefData d;
    d.kind = k;
    d.flags = flags;
    return anon(TyData{TyObject{TypeArgs{}, ObjectDef::create(db, std::move(d))}});
  }
};

// One row for each way a type's data maps to a kind, including those that have no kind of their
// own and end as Void.
TEST(TyKind, Classification) {
  World w;
  Ty enum_ty = w.ordinal(OrdRepr::Int32, OrdClass::Enum, 0, 2, 1, EnumDef::create(w.db, {}));
  struct Row {
    const char* what;
    Ty ty;
    TyKind kind;
  };
  // The splits worth noting: 64-bit integers are Long whatever their bounds, an array without an
  // index type is dynamic, both interface forms share one kind, as do both helper forms, and a
  // null type is Void.
  const Row rows[] = {
      {"Integer", w.integer, TyKind::Int},
      {"Int64 subrange", w.ordinal(OrdRepr::Int64, OrdClass::Int, -5, 5), TyKind::Long},
      {"UInt64", w.ordinal(OrdRepr::UInt64, OrdClass::Int), TyKind::Long},
      {"Cardinal", w.ordinal(OrdRepr::UInt32, OrdClass::Int), TyKind::Int},
      {"Boolean", w.anon(ty::boolean_ty_data(0)), TyKind::Bool},
      {"AnsiChar", w.ordinal(OrdRepr::UInt8, OrdClass::Char), TyKind::Char},
      {"WideChar", w.ordinal(OrdRepr::UInt16, OrdClass::WChar), TyKind::WChar},
      {"enum", enum_ty, TyKind::Enum},
      {"Double", w.anon(TyData{TyReal{RealKind::Double}}), TyKind::Real},
      {"set", w.anon(TyData{TySet{enum_ty}}), TyKind::Set},
      {"dynamic array", w.anon(TyData{TyArray{Ty{}, w.integer}}), TyKind::DynArray},
      {"static array", w.anon(TyData{TyArray{enum_ty, w.integer}}), TyKind::Array},
      {"ShortString", w.anon(TyData{TyString{StringKind::Short, 255, 0}}), TyKind::String},
      {"AnsiString", w.anon(TyData{TyString{StringKind::Ansi, 0, 1252}}), TyKind::LString},
      {"WideString", w.anon(TyData{TyString{StringKind::Wide}}), TyKind::WString},
      {"string", w.anon(TyData{TyString{StringKind::Unicode}}), TyKind::UString},
      {"class", w.object(ObjectKind::Class), TyKind::Instance},
      {"object", w.object(ObjectKind::Object), TyKind::Object},
      {"record", w.object(ObjectKind::Record), TyKind::Record},
      {"interface", w.object(ObjectKind::Interface), TyKind::Interface},
      {"dispinterface", w.object(ObjectKind::DispInterface), TyKind::Interface},
      {"class helper", w.object(ObjectKind::ClassHelper), TyKind::Helper},
      {"record helper", w.object(ObjectKind::RecordHelper), TyKind::Helper},
      {"class of", w.anon(TyData{TyClassRef{w.object(ObjectKind::Class)}}), TyKind::ClassRef},
      {"pointer", w.anon(TyData{TyPointer{w.integer}}), TyKind::Pointer},
      {"procedure", w.proc(), TyKind::Procedure},
      {"file", w.anon(TyData{TyFile{w.integer}}), TyKind::File},
      {"text", w.anon(TyData{TyText{}}), TyKind::Text},
      {"variant", w.anon(TyData{TyVariant{}}), TyKind::Variant},
      {"generic parameter", w.anon(TyData{TyGenParam{0}}), TyKind::GenParam},
      {"untyped", w.anon(TyData{TyUntyped{}}), TyKind::Void},
      {"error", w.anon(TyData{TyError{}}), TyKind::Void},
      {"unit", w.unit_ty, TyKind::Void},
      {"namespace", w.anon(TyData{TyNamespace{}}), TyKind::Void},
      {"none", Ty{}, TyKind::Void},
  };
  for (const auto& r : rows) EXPECT_EQ(ty::ty_kind(w.db, r.ty), r.kind) << r.what;
}

// Resolution goes from the name and argument count to a generic type, then to the concrete type
// for those arguments, and the kind is taken from that.
TEST(TyKind, GenericInstancesClassifyAsWhatTheyResolveTo) {
  World w;
  // Another unit declares TList<T> (arity 1) as a class; Main uses it.
  UnitInfo other_info = w.db.add_unit_info(UnitInfoData{{}, "Generics", Package{}, 0});
  Unit other = w.db.add_unit(other_info);
  Ty list_generic = w.object(ObjectKind::Class);
  Sym list_sym = w.sym("TList", SymKind{SymType{}}, list_generic);
  // Registered under one type parameter; the arity0 case below fails because it asks for the same
  // name with none.
  w.db.Unit_data_mut(other).symbols.insert({"TList", 1}, list_sym);
  w.db.Unit_data_mut(w.unit).used_units.push_back(other_info);

  Ty args_item[] = {w.integer};
  TypeArgs args = TypeArgs::create(w.db, args_item);
  Ty concrete = w.object(ObjectKind::Class);
  // Stores the outcome for this pair of generic and arguments in advance, so the test covers the
  // lookup and not the building of a concrete class.
  w.db.GenericInstance_resolve_values[w.db.intern_GenericInstance({list_generic, args})] = concrete;

  // Written in lower case on purpose: names match without regard to letter case.
  Ty instance = w.anon(TyData{TyGenericInstance{std::nullopt, w.name("tlist"), args}});
  EXPECT_EQ(instance.resolve(w.db), concrete);
  EXPECT_EQ(ty::ty_kind(w.db, instance), TyKind::Instance);

  // Unknown name, wrong arity, or a name that is not a type: unresolved, Void.
  Ty unknown = w.anon(TyData{TyGenericInstance{std::nullopt, w.name("TMissing"), args}});
  Ty arity0 = w.anon(TyData{TyGenericInstance{std::nullopt, w.name("TList"), TypeArgs{}}});
  // This one is found under the right name and count, but it is a variable, so the lookup must
  // reject it by symbol kind.
  Sym var = w.sym("TVarNotType", SymKind{SymVar{}}, w.integer);
  w.db.Unit_data_mut(other).symbols.insert({"TVarNotType", 1}, var);
  Ty not_type = w.anon(TyData{TyGenericInstance{std::nullopt, w.name("TVarNotType"), args}});
  for (Ty t : {unknown, arity0, not_type}) {
    // An instance that cannot be resolved is returned unchanged, so callers have to compare or
    // classify it and cannot test for null.
    EXPECT_EQ(t.resolve(w.db), t);
    EXPECT_EQ(ty::ty_kind(w.db, t), TyKind::Void);
  }
}

// The type's data is an instance bearing the type's own name. The classification has to end, and
// gives Void rather than GenInst.
TEST(TyKind, InstanceResolvingToItselfIsVoid) {
  World w;
  Ty self = w.named("TSelf", TyData{TyGenericInstance{std::nullopt, w.name("TSelf"), TypeArgs{}}});
  EXPECT_EQ(ty::ty_kind(w.db, self), TyKind::Void);
}

// The text follows the order of the enumeration and not that of insertion: Int is given first, yet
// Bool is printed first.
TEST(TyKindSet, DebugForm) {
  EXPECT_EQ((TyKindSet{TyKind::Int, TyKind::Bool}).debug(), "EnumSet(Bool | Int)");
  EXPECT_EQ(TyKindSet{}.debug(), "EnumSet()");
  EXPECT_EQ((TyKindSet{TyKind::GenInst}).debug(), "EnumSet(GenInst)");
}

// The test database interns by hash: equal keys share one id however many
// keys precede them, names differing only in letter case are one name that
// reads as its first form (spellings stay apart), and a key the
// set-up helpers pushed directly is found by a later intern.
TEST(TestDbInterning, EqualKeysShareOneId) {
  TestDb db;
  std::vector<SymName> first;
  for (int i = 0; i < 3000; ++i) first.push_back(db.intern_SymName("Name" + std::to_string(i)));
  // Runs backwards so that early ids are looked up long after they were made, with all the later
  // keys in the table.
  for (int i = 2999; i >= 0; --i) EXPECT_EQ(db.intern_SymName("Name" + std::to_string(i)), first[i]) << i;
  EXPECT_EQ(db.intern_SymName("name7"), first[7]);
  EXPECT_EQ(db.intern_SymName("NAME7"), first[7]);
  EXPECT_EQ(db.SymName_data(first[7]), "Name7");
  EXPECT_NE(db.intern_SymName("Name7_"), first[7]);
  // 3000 names plus Name7_. The lookups of name7 and NAME7 added nothing.
  EXPECT_EQ(db.SymName_keys.size(), 3001u);
  // Spellings keep their letter case, so these are two ids where the names share one.
  EXPECT_NE(db.intern_SymSpelling("name7"), db.intern_SymSpelling("Name7"));

  UnitInfoData d;
  d.name = runestr::RuneStr("Direct");
  // add_unit_info stores the key without searching for an equal one, so calling it twice gives two
  // ids for the same data.
  UnitInfo pushed = db.add_unit_info(d);
  EXPECT_EQ(db.intern_UnitInfo(d), pushed);
  UnitInfo again = db.add_unit_info(d);  // a second equal key: the first still wins
  EXPECT_NE(again, pushed);
  EXPECT_EQ(db.intern_UnitInfo(d), pushed);

  // The same two items in opposite order make different lists.
  Ty a[] = {Ty::from_value(3), Ty::from_value(4)};
  Ty b[] = {Ty::from_value(4), Ty::from_value(3)};
  EXPECT_EQ(db.intern_TypeArgs(a), db.intern_TypeArgs(a));
  EXPECT_NE(db.intern_TypeArgs(a), db.intern_TypeArgs(b));
}

// Equal keys pushed straight in stay in id order through every growth of
// the index, so the first one keeps winning; one pushed after many interns
// is indexed on the next intern.
TEST(TestDbInterning, FirstEqualKeyWinsAcrossGrowth) {
  TestDb db;
  UnitInfoData d;
  d.name = runestr::RuneStr("Twice");
  UnitInfo first = db.add_unit_info(d);
  UnitInfo second = db.add_unit_info(d);
  ASSERT_NE(first, second);
  std::vector<UnitInfo> others;
  // These unrelated keys make the index grow several times while the two equal ones are already in
  // it.
  for (int i = 0; i < 2000; ++i) {
    UnitInfoData o;
    o.name = runestr::RuneStr("Unit" + std::to_string(i));
    others.push_back(db.intern_UnitInfo(o));
  }
  // Still the first of the two equal keys after the growth; an index that reordered them might
  // return the second.
  EXPECT_EQ(db.intern_UnitInfo(d), first);
  UnitInfoData late;
  late.name = runestr::RuneStr("Late");
  // Goes straight into the table after the index was built, and so is seen only if the next intern
  // picks up keys it has not indexed yet.
  UnitInfo pushed = db.add_unit_info(late);
  EXPECT_EQ(db.intern_UnitInfo(late), pushed);
  for (int i = 0; i < 2000; ++i) {
    UnitInfoData o;
    o.name = runestr::RuneStr("Unit" + std::to_string(i));
    EXPECT_EQ(db.intern_UnitInfo(o), others[i]) << i;
  }
}

// A list is looked up as the span it is passed as: equal lists share an id
// whatever the order they come in, a list reads back as given, and a list
// put straight into the table is found by a later intern of the same items.
TEST(TestDbInterning, ListsAreLookedUpAsGiven) {
  // Chosen to be easy to confuse: an empty list, one list that begins another, and the same items
  // reversed.
  const std::vector<std::vector<std::uint32_t>> lists = {{}, {3}, {3, 4}, {4, 3}, {3, 4, 5}, {5}};
  auto items = [](const std::vector<std::uint32_t>& values) {
    std::vector<Ty> out;
    for (std::uint32_t v : values) out.push_back(Ty::from_value(v));
    return out;
  };
  TestDb db;
  // Takes the first place in the table without passing through the intern call, so it owns id 1
  // and the lists below start at 2.
  db.TypeArgs_keys.emplace_back(items({7, 8}));
  std::vector<TypeArgs> ids;
  for (const auto& l : lists) ids.push_back(db.intern_TypeArgs(items(l)));
  EXPECT_EQ(db.intern_TypeArgs(items({7, 8})), TypeArgs::from_value(1));
  // The decrement happens in the condition, so the body sees 5 down to 0 and the unsigned index
  // does not run below zero.
  for (std::size_t i = lists.size(); i-- > 0;) {
    std::vector<Ty> list = items(lists[i]);
    EXPECT_EQ(db.intern_TypeArgs(list), ids[i]) << i;
    // For example, the empty list has position 0 and id 2, so even an empty list gets an id that
    // is not null.
    EXPECT_EQ(ids[i], TypeArgs::from_value(static_cast<std::uint32_t>(i + 2))) << i;
    auto data = db.TypeArgs_data(ids[i]);
    EXPECT_TRUE(std::ranges::equal(data, list)) << i;
  }
  // Six lists plus the one placed directly; the second round of interning added no key.
  EXPECT_EQ(db.TypeArgs_keys.size(), lists.size() + 1);
}

// Rows are built in place, chunk after chunk: ids count from 1 in creation
// order, a row never moves once made, and an interned key reads back as the
// text it was interned from.
TEST(TestDbRows, RowsKeepTheirPlaceAcrossChunks) {
  TestDb db;
  std::vector<Sym> syms;
  // Addresses are taken as the rows are made and compared after all of them exist, which would
  // expose storage that moves when it grows.
  std::vector<const SymData*> places;
  std::vector<SymSpelling> names;
  for (std::uint32_t i = 0; i < 1000; ++i) {
    names.push_back(db.intern_SymSpelling("N" + std::to_string(i)));
    SymData d;
    d.name = names.back();
    // The offset makes the stored type differ from the row's own id, so a mix-up between the two
    // would show.
    d.ty = Ty::from_value(i + 7);
    syms.push_back(db.new_Sym(d));
    places.push_back(&db.Sym_data(syms.back()));
  }
  for (std::uint32_t i = 0; i < 1000; ++i) {
    EXPECT_EQ(syms[i], Sym::from_value(i + 1)) << i;
    EXPECT_EQ(names[i], SymSpelling::from_value(i + 1)) << i;
    EXPECT_EQ(&db.Sym_data(syms[i]), places[i]) << i;
    EXPECT_EQ(db.Sym_data(syms[i]).name, names[i]) << i;
    EXPECT_EQ(db.Sym_data(syms[i]).ty, Ty::from_value(i + 7)) << i;
    EXPECT_EQ(db.SymSpelling_data(names[i]), "N" + std::to_string(i)) << i;
  }
  // One past the last row made: an id out of range panics instead of reading beyond the table.
  EXPECT_PANIC(db.Sym_data(Sym::from_value(1001)), "TestDb: bad id");
}

// A query without a body of its own answers the default without keeping
// it; a value specified afterwards is the one read.
TEST(TestDbQueries, DefaultsAreNotStored) {
  TestDb db;
  // No symbol with this id is created. The query works on the id alone, as a key into its stored
  // values.
  Sym s = Sym::from_value(12);
  EXPECT_EQ(db.sym_type_params(s), std::nullopt);
  // Asking must leave no trace, or the unset answer could stand in the way of the value specified
  // next.
  EXPECT_TRUE(db.sym_type_params_values.empty());
  db.specify_sym_type_params(s, std::vector<Sym>{Sym::from_value(13)});
  ASSERT_TRUE(db.sym_type_params(s).has_value());
  EXPECT_EQ(*db.sym_type_params(s), std::vector<Sym>{Sym::from_value(13)});
  // Specifying a value for one symbol leaves the others at the default.
  EXPECT_EQ(db.sym_type_params(Sym::from_value(14)), std::nullopt);
}

// Chains are short and kept inline; a long one spills into a set, and
// repeats are found on both sides of the spill.
TEST(Visited, RepeatsFoundBeforeAndAfterSpilling) {
  // insert returns true only for a value not seen before, which is what a walk uses to stop. Forty
  // distinct values take the container past its inline storage.
  Visited<Ty> seen;
  for (uint32_t v = 1; v <= 40; ++v) {
    EXPECT_TRUE(seen.insert(Ty::from_value(v * 3))) << v;
    EXPECT_FALSE(seen.insert(Ty::from_value(v * 3))) << v;
    // The oldest value is asked for again in each round, so losing it when the contents move to
    // the set would show at once.
    EXPECT_FALSE(seen.insert(Ty::from_value(3))) << v;
  }
  // Only multiples of 3 were inserted, so 1 is still new.
  EXPECT_TRUE(seen.insert(Ty::from_value(1)));
}

TEST(Types, SmallTables) {
  EXPECT_EQ(ty::special_type_name(8), "TCustomAttribute");
  EXPECT_EQ(ty::special_type_name(4), "TObject");
  EXPECT_EQ(ty::special_type_name(9), "TGuid");
  EXPECT_EQ(ord_repr::from_u32(7), OrdRepr::UInt64);
  // Ids run from 0 to 7; the first one beyond panics rather than giving an invalid enumerator.
  EXPECT_PANIC(ord_repr::from_u32(8), "Invalid OrdRepr id");
  // The sizes repeat after four ids, the second half ending with UInt64 at id 7.
  const uint8_t sizes[] = {1, 2, 4, 8, 1, 2, 4, 8};
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(ord_repr::size(ord_repr::from_u32(i)), sizes[i]);
  // Indices 0 and 1 are both one byte wide and differ only in the upper bound, 1 against 255. The
  // last bound does not fit a signed 32-bit integer, hence int64_t.
  const int64_t highs[] = {1, 255, 65535, 4294967295};
  const OrdRepr reprs[] = {OrdRepr::UInt8, OrdRepr::UInt8, OrdRepr::UInt16, OrdRepr::UInt32};
  for (uint8_t i = 0; i < 4; ++i) {
    TyData d = ty::boolean_ty_data(i);
    const auto* o = d.get<TyOrdinal>();
    // ASSERT leaves the test here, as the checks below dereference the pointer.
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->high, highs[i]);
    EXPECT_EQ(o->repr, reprs[i]);
    EXPECT_EQ(o->sub, i);
    EXPECT_EQ(o->cls, OrdClass::Bool);
  }
  EXPECT_EQ(object_kind::base_type_kind(ObjectKind::ClassHelper), 3);
  EXPECT_EQ(object_kind::base_type_kind(ObjectKind::DispInterface), 4);
  // The first count takes the lowest byte: 0 + 2 * 256 + 3 * 65536 is 0x030200.
  EXPECT_EQ((ParamCounts{0, 2, 3}).packed(), 0x030200u);
}

TEST(Types, StringCharTypeAndTypeArgs) {
  Builtins b;
  // Two made-up ids are enough, since the function only picks a slot: Short and Ansi strings read
  // one, Wide and Unicode strings the other.
  b.types[25] = Ty::from_value(125);
  b.types[26] = Ty::from_value(126);
  EXPECT_EQ(ty::string_char_type(b, StringKind::Short), Ty::from_value(125));
  EXPECT_EQ(ty::string_char_type(b, StringKind::Ansi), Ty::from_value(125));
  EXPECT_EQ(ty::string_char_type(b, StringKind::Wide), Ty::from_value(126));
  EXPECT_EQ(ty::string_char_type(b, StringKind::Unicode), Ty::from_value(126));

  World w;
  Ty items[] = {w.integer};
  TypeArgs args = TypeArgs::create(w.db, items);
  EXPECT_EQ(TypeArgs::create(w.db, items), args);  // interned
  // Arguments can sit on a concrete object type or on an instance still referred to by name.
  // type_args reads both, while generic_instance_ref answers only for the second.
  Ty obj = w.anon(TyData{TyObject{args, ObjectDef::create(w.db, {})}});
  Ty inst = w.anon(TyData{TyGenericInstance{std::nullopt, w.name("TList"), args}});
  EXPECT_EQ(obj.type_args(w.db), args);
  EXPECT_EQ(inst.type_args(w.db), args);
  EXPECT_EQ(w.integer.type_args(w.db), TypeArgs{});
  EXPECT_EQ(inst.generic_instance_ref(w.db), (GenericInstanceRef{w.name("TList"), args}));
  EXPECT_EQ(obj.generic_instance_ref(w.db), std::nullopt);
  EXPECT_EQ(args.len(w.db), 1u);
  // A null argument list is valid and has length 0, so callers need no check beforehand.
  EXPECT_EQ(TypeArgs{}.len(w.db), 0u);
  // The answer is placed in the database first; this checks only that the call reads it for the
  // given representation.
  w.db.open_index_type_values[OrdRepr::Int64] = Ty::from_value(64);
  EXPECT_EQ(ty::open_index_ty(w.db, OrdRepr::Int64), Ty::from_value(64));
}

TEST(Types, MemberTablesAndEnumDefs) {
  World w;
  EnumDefData ed;
  ed.members.insert({"Red", 0}, Sym::from_value(50));
  EnumDef colors = EnumDef::create(w.db, std::move(ed));
  // Differs from the subrange below in one argument, 1 against 0. Both point to the same EnumDef,
  // but only this one offers its members as a table.
  Ty enum_ty = w.ordinal(OrdRepr::Int32, OrdClass::Enum, 0, 0, 1, colors);
  Ty subrange = w.ordinal(OrdRepr::Int32, OrdClass::Enum, 0, 0, 0, colors);
  ASSERT_NE(enum_ty.member_table(w.db), nullptr);
  // Inserted as Red and found as red: member tables ignore letter case, as the class and unit
  // tables below do too.
  EXPECT_EQ(enum_ty.member_table(w.db)->get("red", 0), Sym::from_value(50));
  EXPECT_EQ(subrange.member_table(w.db), nullptr);
  EXPECT_EQ(subrange.enum_def(w.db), colors);

  Ty cls = w.object(ObjectKind::Class);
  w.db.ObjectDef_data_mut(cls.object_def(w.db).def).members.insert({"Field", 0}, Sym::from_value(51));
  EXPECT_EQ(cls.member_table(w.db)->get("FIELD", 0), Sym::from_value(51));
  w.db.Unit_data_mut(w.unit).symbols.insert({"Global", 0}, Sym::from_value(52));
  EXPECT_EQ(w.unit_ty.member_table(w.db)->get("global", 0), Sym::from_value(52));
  EXPECT_EQ(w.integer.member_table(w.db), nullptr);

  // Set of an inline enumeration: its EnumDef; set of a named enumeration: none.
  Ty inline_set = w.anon(TyData{TySet{enum_ty}});
  // Shares the definition with enum_ty but has a symbol. A set over it therefore gives no EnumDef,
  // while asking the enumeration itself still does.
  Ty named_enum = w.named("TColor", TyData{TyOrdinal{OrdRepr::Int32, 0, 0, OrdClass::Enum, 1, colors}});
  Ty named_set = w.anon(TyData{TySet{named_enum}});
  EXPECT_EQ(inline_set.enum_def(w.db), colors);
  EXPECT_EQ(named_set.enum_def(w.db), EnumDef{});
  EXPECT_EQ(named_enum.enum_def(w.db), colors);
  EXPECT_EQ(w.integer.enum_def(w.db), EnumDef{});
}

// One symbol of each relevant kind is made, and the accessors are tried on kinds that carry the
// information and on kinds that do not. The latter answer with a null id, a null pointer or false,
// not a panic.
TEST(Symbols, KindAccessors) {
  World w;
  // For fields the flag in the kind decides class membership; for methods it is the routine kind,
  // as with ClassFunction below.
  Sym cls_field = w.sym("FCount", SymKind{SymField{true}}, w.integer);
  Sym inst_field = w.sym("FName", SymKind{SymField{false}}, w.integer);
  Sym older = w.sym("Run", SymKind{SymMethod{RoutineKind::Procedure, Sym{}}}, w.proc());
  // Overloads are linked from newer to older, so walking starts at the last declaration and ends
  // at a null symbol.
  Sym newer = w.sym("Run", SymKind{SymMethod{RoutineKind::ClassFunction, older}}, w.proc());
  Sym ctor = w.sym("Create", SymKind{SymMethod{RoutineKind::Constructor, Sym{}}}, w.proc());
  // The id 77 names no real symbol; it only shows that the link of a property is returned as
  // stored.
  Sym prop = w.sym("Items", SymKind{SymProperty{false, Sym::from_value(77)}}, w.integer);
  Sym param = w.sym("A", SymKind{SymParam{ParamModifier::Const, std::nullopt}}, w.integer);
  Sym param_def = w.sym("B", SymKind{SymParam{ParamModifier::None, ConstValue::integer(3)}}, w.integer);
  Sym constant = w.sym("K", SymKind{SymConstant{ConstValue::string("hi")}}, Ty{});
  Sym rs = w.sym("SMsg", SymKind{SymResourceString{ConstValue::string("msg")}}, Ty{});

  EXPECT_TRUE(cls_field.is_class_member(w.db));
  EXPECT_FALSE(inst_field.is_class_member(w.db));
  EXPECT_TRUE(newer.is_class_member(w.db));
  EXPECT_FALSE(older.is_class_member(w.db));
  EXPECT_EQ(newer.next_overload(w.db), older);
  EXPECT_EQ(older.next_overload(w.db), Sym{});
  EXPECT_EQ(prop.next_overload(w.db), Sym::from_value(77));
  EXPECT_EQ(cls_field.next_overload(w.db), Sym{});
  EXPECT_TRUE(ctor.data(w.db).kind.is_constructor());
  EXPECT_FALSE(newer.data(w.db).kind.is_constructor());
  EXPECT_EQ(newer.method_ty(w.db), newer.ty(w.db));
  EXPECT_EQ(prop.method_ty(w.db), Ty{});

  // A parameter without a default gives a null pointer, which differs from a default that is
  // present.
  EXPECT_EQ(param.const_value(w.db), nullptr);
  ASSERT_NE(param_def.const_value(w.db), nullptr);
  EXPECT_EQ(param_def.const_value(w.db)->as_integer(), 3);
  EXPECT_EQ(constant.const_value(w.db)->as_string(), "hi");
  EXPECT_EQ(rs.const_value(w.db)->as_string(), "msg");
  EXPECT_EQ(inst_field.const_value(w.db), nullptr);

  EXPECT_EQ(newer.name_text(w.db), "Run");
  EXPECT_EQ(newer.visibility(w.db), Visibility::Public);
  EXPECT_EQ(newer.parent(w.db), w.unit_sym);
  EXPECT_TRUE(w.unit_sym.flags(w.db).has(SymFlag::Interface));
  EXPECT_FALSE(w.unit_sym.is_overload(w.db));

  const struct {
    SymKind kind;
    bool type_or_ns;
  } kinds[] = {{SymKind{SymType{}}, true},     {SymKind{SymTypeParam{0}}, true},
               {SymKind{SymUnit{}}, true},     {SymKind{SymNamespace{}}, true},
               {SymKind{SymVar{}}, false},     {SymKind{SymLabel{}}, false}};
  for (const auto& k : kinds) EXPECT_EQ(k.kind.is_type_or_namespace(), k.type_or_ns);
  // Fixes the numeric tag, so inserting or reordering kinds ahead of it makes this fail.
  EXPECT_EQ(static_cast<int>(SymKind{SymError{}}.tag()), 14);
  EXPECT_EQ(SymFlags::bit(SymFlag::Implicit), 12);
}

// Each accessor accepts a particular set of symbol kinds and returns null for the rest, even when
// the symbol does have a type.
TEST(Symbols, TypeAccessorsByKind) {
  World w;
  Ty cls = w.object(ObjectKind::Class);
  Sym type_sym = w.sym("TFoo", SymKind{SymType{}}, cls);
  Sym ns = w.sym("System", SymKind{SymNamespace{}}, w.anon(TyData{TyNamespace{}}));
  Sym var = w.sym("X", SymKind{SymVar{}}, cls);
  EXPECT_EQ(type_sym.type_ty(w.db), cls);
  EXPECT_EQ(type_sym.type_object_def(w.db), cls.object_def(w.db).def);
  // The variable is of class type, but it is not the name of that type, so nothing is returned.
  EXPECT_EQ(var.type_ty(w.db), Ty{});
  EXPECT_EQ(var.type_object_def(w.db), ObjectDef{});
  EXPECT_EQ(w.unit_sym.unit_or_type_ty(w.db), w.unit_ty);
  // The two combined accessors differ just here: this one takes units and types, the next takes
  // namespaces and types.
  EXPECT_EQ(ns.unit_or_type_ty(w.db), Ty{});
  EXPECT_EQ(ns.namespace_or_type_ty(w.db), ns.ty(w.db));
  EXPECT_EQ(type_sym.namespace_or_type_ty(w.db), cls);
  Sym no_object = w.sym("TInt", SymKind{SymType{}}, w.integer);
  EXPECT_EQ(no_object.type_object_def(w.db), ObjectDef{});
}

// Tells which signature belongs to a symbol's own declaration. A variable or field has one only if
// its procedural type is written inline; with a named type the signature belongs to the type name.
TEST(Symbols, CallableSignature) {
  World w;
  Ty inline_proc = w.proc();
  Ty named_proc = w.named("TProc", TyData{TyProc{TypeArgs{}, ProcDef::create(w.db, {})}});
  // A method-reference interface: flag Reference and an "Invoke" method.
  Ty invoke_ty = w.proc(RoutineKind::Function);
  // The flags field is a bit set, so the enumerator has to be turned into a bit by shifting.
  Ty ref = w.object(ObjectKind::Interface, 1u << static_cast<uint8_t>(ObjectFlag::Reference));
  Sym invoke = w.sym("Invoke", SymKind{SymMethod{RoutineKind::Function, Sym{}}}, invoke_ty);
  w.db.ObjectDef_data_mut(ref.object_def(w.db).def).members.insert({"Invoke", 0}, invoke);
  // Has the same Invoke method as ref but lacks the flag, which proves that the flag and not the
  // method name makes a method reference.
  Ty plain_intf = w.object(ObjectKind::Interface);
  w.db.ObjectDef_data_mut(plain_intf.object_def(w.db).def).members.insert({"Invoke", 0}, invoke);

  struct Row {
    const char* what;
    Sym sym;
    ProcDef expected;
  };
  // The parameter row yields nothing even though its type is inline, unlike the variable and the
  // field.
  const Row rows[] = {
      {"var of inline procedural type", w.sym("V", SymKind{SymVar{}}, inline_proc),
       inline_proc.proc_def_id(w.db)},
      {"var of named procedural type", w.sym("V2", SymKind{SymVar{}}, named_proc), ProcDef{}},
      {"field of inline type", w.sym("F", SymKind{SymField{}}, inline_proc),
       inline_proc.proc_def_id(w.db)},
      {"typed constant without type", w.sym("C", SymKind{SymTypedConstant{}}), ProcDef{}},
      {"var of integer", w.sym("I", SymKind{SymVar{}}, w.integer), ProcDef{}},
      {"method", w.sym("M", SymKind{SymMethod{}}, inline_proc), inline_proc.proc_def_id(w.db)},
      {"procedural type name", named_proc.sym(w.db), named_proc.proc_def_id(w.db)},
      {"method reference type", w.sym("TRef", SymKind{SymType{}}, ref), invoke_ty.proc_def_id(w.db)},
      {"plain interface type", w.sym("TIntf", SymKind{SymType{}}, plain_intf), ProcDef{}},
      {"param", w.sym("P", SymKind{SymParam{}}, inline_proc), ProcDef{}},
  };
  for (const auto& r : rows) EXPECT_EQ(r.sym.callable_signature(w.db), r.expected) << r.what;

  // Asked of the type instead of a symbol, a method reference answers with the signature of its
  // Invoke method.
  EXPECT_EQ(ref.call_signature(w.db).def, invoke_ty.proc_def_id(w.db));
  EXPECT_EQ(plain_intf.call_signature(w.db).def, ProcDef{});
  EXPECT_EQ(inline_proc.call_signature(w.db).def, inline_proc.proc_def_id(w.db));
}

// The search follows parents upwards: from the local variable to the method, to TFoo and then to
// the unit symbol, whose type names the unit.
TEST(Symbols, ContainingUnit) {
  World w;
  Sym type_sym = w.sym("TFoo", SymKind{SymType{}});
  Sym method = w.sym("Run", SymKind{SymMethod{}}, Ty{}, type_sym);
  Sym local = w.sym("I", SymKind{SymVar{}}, w.integer, method);
  EXPECT_EQ(local.containing_unit(w.db), w.unit);
  EXPECT_EQ(w.unit_sym.containing_unit(w.db), w.unit);
  // A chain that never meets a unit symbol with a unit type.
  Sym orphan_unit = Sym::create(w.db, w.spelling("Broken"), SymKind{SymUnit{}}, Visibility::Public, {},
                                Ty{}, Sym{});
  // The parent chain does meet a unit symbol, but that symbol has no type to name a unit, so the
  // result is null.
  Sym inside = w.sym("X", SymKind{SymVar{}}, Ty{}, orphan_unit);
  EXPECT_EQ(inside.containing_unit(w.db), Unit{});
}

TEST(Symbols, QueryValuesThroughDb) {
  World w;
  Sym gen = w.sym("TList", SymKind{SymType{}});
  Sym t = w.sym("T", SymKind{SymTypeParam{0}}, Ty{}, gen);
  // Before anything is set the count is 0, so a symbol that is not generic can be asked as well.
  EXPECT_EQ(gen.type_param_count(w.db), 0u);
  gen.set_type_params(w.db, {t});
  ASSERT_EQ(gen.type_param_count(w.db), 1u);
  EXPECT_EQ(gen.type_params(w.db)[0], t);
  gen.set_attrs(w.db, std::vector<Attribute>{{w.integer, {{ConstValue::integer(1), w.integer}}}});
  ASSERT_TRUE(w.db.Sym_attrs(gen).has_value());
  // Stored through integer and compared with int64: the constants are equal by value, not by the
  // form they were made in.
  EXPECT_EQ(w.db.Sym_attrs(gen)->at(0).args.at(0).value, ConstValue::int64(1));
}

// Attribute lists are equal when both are absent, or when both have the same attributes in the
// same order of types, arguments and argument types.
TEST(Symbols, AttributeListEquality) {
  Ty a = Ty::from_value(1), b = Ty::from_value(2);
  auto attrs = [](std::vector<Attribute> v) { return SymAttrs(std::move(v)); };
  EXPECT_EQ(SymAttrs{}, SymAttrs{});
  // No list at all and an empty list are different values.
  EXPECT_NE(SymAttrs{}, attrs({}));
  EXPECT_EQ(attrs({{a, {{ConstValue::integer(1), b}}}}), attrs({{a, {{ConstValue::int64(1), b}}}}));
  // The constants are equal here; only the type recorded with the argument differs.
  EXPECT_NE(attrs({{a, {{ConstValue::integer(1), b}}}}), attrs({{a, {{ConstValue::integer(1), a}}}}));
  EXPECT_NE(attrs({{a, {}}}), attrs({{b, {}}}));
  EXPECT_NE(attrs({{a, {}}}), attrs({{a, {}}, {a, {}}}));
}

// Equality used for constants, which departs from plain comparison of the stored forms: numbers
// compare by value across integer and real, and two NaNs are equal.
TEST(ConstValueEq, Table) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    ConstValue a, b;
    bool equal;
  };
  // Values are not cut to a common width or type: -1 is not 0xFFFFFFFF, 2.5 is not 2, and false is
  // not 0. Strings respect letter case.
  const Row rows[] = {
      {ConstValue::error(), ConstValue::error(), true},
      {ConstValue::boolean(true), ConstValue::boolean(true), true},
      {ConstValue::boolean(true), ConstValue::boolean(false), false},
      {ConstValue::integer(-1), ConstValue::int64(-1), true},
      {ConstValue::integer(-1), ConstValue::int64(0xFFFFFFFF), false},
      {ConstValue::integer(2), ConstValue::extended(2.0), true},
      {ConstValue::extended(2.5), ConstValue::int64(2), false},
      {ConstValue::extended(nan), ConstValue::extended(nan), true},
      {ConstValue::extended(nan), ConstValue::integer(0), false},
      {ConstValue::string("Ab"), ConstValue::string("Ab"), true},
      {ConstValue::string("Ab"), ConstValue::string("AB"), false},
      {ConstValue::boolean(false), ConstValue::integer(0), false},
      {ConstValue::error(), ConstValue::integer(0), false},
  };
  // Each pair is tried both ways round, since mixed forms such as integer and real could take
  // different paths.
  for (const auto& r : rows) {
    EXPECT_EQ(const_value_eq(r.a, r.b), r.equal);
    EXPECT_EQ(const_value_eq(r.b, r.a), r.equal);
  }
}

// Counts the events of one target.
class CountingSink : public utils::log::Sink {
 public:
  // Accepts all levels and targets, leaving the selection to write, so that no event is dropped
  // beforehand.
  bool enabled(utils::log::Level, std::string_view) const override { return true; }
  void write(const utils::log::Event& e) override {
    if (e.target == "tessit_types::sym") {
      ++count;
      // Copied into a string of its own, so the text can be examined after the event is gone.
      last = e.message;
    }
  }
  int count = 0;
  std::string last;
};

// The slashes are removed from each line along with one blank, provided every line with text has
// that blank. If one lacks it, only the slashes go, and the others keep their blank.
TEST(DocComment, Lines) {
  struct Row {
    const char* raw;
    std::optional<std::string> text;
  };
  const Row rows[] = {
      {"/// a\n///b", std::string(" a\nb")},      // "///b" has no blank: prefix "///"
      {"/// a\n///", std::string("a\n")},         // lone "///" becomes empty
      {"  /// a\r\n\t/// b\n", std::string("a\nb")},  // trimmed, CR LF, final LF
      {"///\n///", std::string("\n")},
      {"/// x", std::string("x")},
  };
  for (const auto& r : rows) EXPECT_EQ(sym::doc_comment_text(r.raw), r.text) << r.raw;
}

TEST(DocComment, MissingSlashesIsLoggedAndAbsent) {
  // Lives on the stack, so it has to be unregistered before the test returns; that is why the sink
  // is reset ahead of the checks.
  CountingSink sink;
  utils::log::set_sink(&sink, utils::log::Level::Trace);
  EXPECT_EQ(sym::doc_comment_text("/// a\n// b"), std::nullopt);
  utils::log::set_sink(nullptr, utils::log::Level::Trace);
  // One event for the whole comment, not one per line, and its message quotes the full text
  // including the valid first line.
  EXPECT_EQ(sink.count, 1);
  EXPECT_EQ(sink.last, "Each line of doc comment must start with `///`. text: /// a\n// b");
}

}  // namespace
}  // namespace types
