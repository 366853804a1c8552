/*
 * Checks which source types may be assigned to which target types, and at what compatibility
 * level, by running ty::assign_compat over tables of type pairs. CompatModel builds its types anew
 * for each test in the database it inherits from ModelBuilder. The row labels read source to
 * target, while the fields and the call take the target first. Further tests cover open arrays
 * with a 64-bit index, procedural values, and the ranking of the levels themselves.
 */
#include "types/compat.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "types/tests/model_builder.h"

namespace types {
namespace {

using L = CompatLevel;
using testing::ModelBuilder;

// The enumerator is a bit position, so it is shifted into the mask that object_type takes as its
// flags.
constexpr uint8_t kReference = 1u << static_cast<uint8_t>(ObjectFlag::Reference);

// Members are initialised in declaration order, after the base class, so a type must stand below
// the ones it uses: tbase needs tobject and ifoo, and base_class needs tbase. Moving one above its
// parts would build it from a Ty not yet set.
struct CompatModel : ModelBuilder {
  Ty boolean = named("Boolean", ty::boolean_ty_data(0));
  Ty ansi_char = named("AnsiChar", TyData{TyOrdinal{OrdRepr::UInt8, 0, 255, OrdClass::Char}});
  Ty char_range = anon(TyData{TyOrdinal{OrdRepr::UInt16, 65, 90, OrdClass::WChar}});
  Ty pchar = pointer(chr);
  Ty untyped_ptr = pointer(untyped);
  Ty int_ptr = pointer(integer);
  // Has the same pointee as int_ptr but comes from a second call, so the row between them expects
  // Compatible, where one and the same type gives Identical.
  Ty int_ptr2 = pointer(integer);
  Ty zero_based = array(anon(TyData{TyOrdinal{OrdRepr::Int32, 0, 9, OrdClass::Int}}), chr);
  // Has ten elements like zero_based; just the lower bound differs, and that alone decides whether
  // the array converts to PChar.
  Ty one_based = array(anon(TyData{TyOrdinal{OrdRepr::Int32, 1, 10, OrdClass::Int}}), chr);
  // An empty Ty as the index makes the array dynamic.
  Ty dyn_ints = array(Ty{}, integer);
  Ty dyn_ints2 = array(Ty{}, integer);
  Ty static_ints = array(anon(TyData{TyOrdinal{OrdRepr::Int32, 0, 3, OrdClass::Int}}), integer);
  Ty open_ints = array(open_index(OrdRepr::Int32), integer);
  Ty tobject = object_type("TObject", ObjectKind::Class);
  Ty iinterface = object_type("IInterface", ObjectKind::Interface);
  Ty ifoo = object_type("IFoo", ObjectKind::Interface, iinterface);
  Ty tbase = object_type("TBase", ObjectKind::Class, tobject, {ifoo});
  // Lists no interface itself, so the row that assigns it to IFoo passes only if the interfaces of
  // its ancestor TBase are searched too.
  Ty tderived = object_type("TDerived", ObjectKind::Class, tbase);
  Ty trecord = object_type("TRec", ObjectKind::Record);
  Ty base_class = anon(TyData{TyClassRef{tbase}});
  Ty derived_class = anon(TyData{TyClassRef{tderived}});
  Ty colors = enumeration("TColor");
  Ty shapes = enumeration("TShape");

  // The index type is kept in the database, one slot for each representation. The first call fills
  // the slot with bounds 0..-1; a later call with the same repr finds it filled and creates
  // nothing.
  Ty open_index(OrdRepr repr) {
    Ty& slot = db.open_index_type_values[repr];
    if (!slot) slot = Ty::create(db, Sym{}, TyData{TyOrdinal{repr, 0, -1, OrdClass::Int}}, Ty{});
    return ty::open_index_ty(db, repr);
  }
  // Each call creates its own EnumDef, so TColor and TShape stay different types although both
  // have bounds 0..2.
  Ty enumeration(std::string_view n) {
    return named(n, TyData{TyOrdinal{OrdRepr::Int32, 0, 2, OrdClass::Enum, 1, EnumDef::create(db, {})}});
  }
  // Shares the EnumDef of TColor and narrows the bounds to 1..2. The shared definition is what
  // ties the subrange to its enumeration.
  Ty color_range() {
    EnumDef e = colors.ordinal_enum_def(db);
    return anon(TyData{TyOrdinal{OrdRepr::Int32, 1, 2, OrdClass::Enum, 0, e}});
  }
  Ty set_of(Ty element) { return anon(TyData{TySet{element}}); }
};

// Many pairs appear in both directions because the relation is not symmetric: Integer to Double is
// IntToReal, but Double to Integer is Incompatible.
TEST(AssignCompat, Table) {
  CompatModel m;
  struct Row {
    const char* what;
    Ty target, source;
    L level;
  };
  // The order of checks inside assign_compat matters for some rows: an untyped target with an
  // error source must give Incompatible, although error with Integer gives ErrorType in both
  // directions. set_of makes its type anew at each call, so the two sets of TColor are expected to
  // be Compatible and not Identical.
  const Row rows[] = {
      {"Integer to Integer", m.integer, m.integer, L::Identical},
      {"Byte to Integer", m.integer, m.byte, L::Compatible},
      {"Integer to Double", m.double_ty, m.integer, L::IntToReal},
      {"Double to Integer", m.integer, m.double_ty, L::Incompatible},
      {"Boolean to Double", m.double_ty, m.boolean, L::Incompatible},
      {"Integer to Boolean", m.boolean, m.integer, L::Incompatible},
      {"enum subrange to its enum", m.colors, m.color_range(), L::Compatible},
      {"enum to another enum", m.colors, m.shapes, L::Incompatible},
      {"Char to string", m.string_ty, m.chr, L::Conversion},
      {"AnsiChar to string", m.string_ty, m.ansi_char, L::Conversion},
      {"string to Char", m.chr, m.string_ty, L::Incompatible},
      {"ShortString to string", m.string_ty, m.short_str, L::Compatible},
      {"PChar to string", m.string_ty, m.pchar, L::Compatible},
      {"PChar to ShortString", m.short_str, m.pchar, L::Incompatible},
      {"string to PChar", m.pchar, m.string_ty, L::Conversion},
      {"zero-based char array to PChar", m.pchar, m.zero_based, L::Conversion},
      {"one-based char array to PChar", m.pchar, m.one_based, L::Incompatible},
      {"derived to base", m.tbase, m.tderived, L::Compatible},
      {"base to derived", m.tderived, m.tbase, L::Incompatible},
      {"class to a listed interface", m.ifoo, m.tderived, L::Compatible},
      {"record to class", m.tbase, m.trecord, L::Incompatible},
      {"interface to Variant", m.variant, m.ifoo, L::VariantConversion},
      {"class to Variant", m.variant, m.tbase, L::Incompatible},
      {"Variant to interface", m.ifoo, m.variant, L::VariantConversion},
      {"Variant to class", m.tbase, m.variant, L::Incompatible},
      {"Integer to Variant", m.variant, m.integer, L::VariantConversion},
      {"Variant to string", m.string_ty, m.variant, L::VariantConversion},
      {"dynamic array to Variant", m.variant, m.dyn_ints, L::VariantConversion},
      {"static array to Variant", m.variant, m.static_ints, L::Incompatible},
      {"Variant to static array", m.static_ints, m.variant, L::Incompatible},
      {"Variant to dynamic array", m.dyn_ints, m.variant, L::VariantConversion},
      {"error to Integer", m.integer, m.error, L::ErrorType},
      {"Integer to error", m.error, m.integer, L::ErrorType},
      {"untyped before error", m.untyped, m.error, L::Incompatible},
      {"dynamic array to Pointer", m.untyped_ptr, m.dyn_ints, L::Conversion},
      {"static array to Pointer", m.untyped_ptr, m.static_ints, L::Incompatible},
      {"record to Pointer", m.untyped_ptr, m.trecord, L::Incompatible},
      {"class to Pointer", m.untyped_ptr, m.tbase, L::Conversion},
      {"interface to Pointer", m.untyped_ptr, m.ifoo, L::Conversion},
      {"class reference to Pointer", m.untyped_ptr, m.base_class, L::Conversion},
      {"string to Pointer", m.untyped_ptr, m.string_ty, L::Conversion},
      {"ShortString to Pointer", m.untyped_ptr, m.short_str, L::Incompatible},
      {"Integer to Pointer", m.untyped_ptr, m.integer, L::Incompatible},
      {"PInteger to Pointer", m.untyped_ptr, m.int_ptr, L::Compatible},
      {"Pointer to PInteger", m.int_ptr, m.untyped_ptr, L::Compatible},
      {"PInteger to another PInteger", m.int_ptr, m.int_ptr2, L::Compatible},
      {"PChar to PInteger", m.int_ptr, m.pchar, L::Incompatible},
      {"class to PInteger", m.int_ptr, m.tbase, L::Incompatible},
      {"set of a Char subrange to set of Char", m.set_of(m.chr), m.set_of(m.char_range), L::Compatible},
      {"set of Char to set of Integer", m.set_of(m.integer), m.set_of(m.chr), L::Incompatible},
      {"set of one enum to set of another", m.set_of(m.colors), m.set_of(m.shapes), L::Incompatible},
      {"set of an enum to a set of it", m.set_of(m.colors), m.set_of(m.colors), L::Compatible},
      {"dynamic array to open array", m.open_ints, m.dyn_ints, L::Compatible},
      {"static array to open array", m.open_ints, m.static_ints, L::Compatible},
      {"array of Char to open array of Integer", m.open_ints, m.zero_based, L::Incompatible},
      {"dynamic array to another dynamic array type", m.dyn_ints, m.dyn_ints2, L::Incompatible},
      {"class of derived to class of base", m.base_class, m.derived_class, L::Compatible},
      {"class of base to class of derived", m.derived_class, m.base_class, L::Incompatible},
      {"derived instance to class of base", m.base_class, m.tderived, L::Compatible},
  };
  for (const auto& r : rows) EXPECT_EQ(ty::assign_compat(m.db, r.target, r.source), r.level) << r.what;
}

TEST(AssignCompat, OpenArrayOnA64BitTarget) {
  // From Delphi 12, 64-bit targets index open arrays with Int64.
  CompatModel m;
  // The index and the element type are checked apart: open64 and open64_chars share one index
  // type, and dyn_ints fits the first but not the second.
  Ty open64 = m.array(m.open_index(OrdRepr::Int64), m.integer);
  Ty open64_chars = m.array(m.open_index(OrdRepr::Int64), m.chr);
  EXPECT_EQ(ty::assign_compat(m.db, open64, m.dyn_ints), L::Compatible);
  EXPECT_EQ(ty::assign_compat(m.db, open64, m.static_ints), L::Compatible);
  EXPECT_EQ(ty::assign_compat(m.db, open64_chars, m.dyn_ints), L::Incompatible);
  // An Int64 static array with other bounds is not open.
  Ty not_open = m.array(m.anon(TyData{TyOrdinal{OrdRepr::Int64, 0, 4, OrdClass::Int}}), m.integer);
  EXPECT_EQ(ty::assign_compat(m.db, not_open, m.dyn_ints), L::Incompatible);
  EXPECT_TRUE(ty::is_open_index(m.db, m.open_index(OrdRepr::Int64)));
  EXPECT_FALSE(ty::is_open_index(m.db, m.integer));
  // An empty Ty is the index of a dynamic array, which must not be taken for an open array.
  EXPECT_FALSE(ty::is_open_index(m.db, Ty{}));
}

// Signatures are matched by their parameter types; a differing modifier such as Const does not
// spoil the match.
TEST(AssignCompat, ProceduralValues) {
  CompatModel m;
  ProcDef by_int = m.signature({{m.integer}});
  ProcDef by_const_int = m.signature({{m.integer, ParamModifier::Const}});
  ProcDef by_str = m.signature({{m.string_ty}});
  Ty proc_int = m.proc_ty(by_int);
  Ty proc_const_int = m.proc_ty(by_const_int);
  Ty proc_str = m.proc_ty(by_str);
  // "reference to procedure(A: Integer)": an interface with flag Reference and an Invoke method.
  Ty ref = m.object_type("TIntProc", ObjectKind::Interface, {}, {}, kReference);
  // Invoke holds the signature that a procedural source is compared with, so this member decides
  // the two rows that target ref.
  m.add_member(ref, "Invoke", SymKind{SymMethod{RoutineKind::Procedure, Sym{}}}, m.proc_ty(by_int));
  Ty plain = m.object_type("IPlain", ObjectKind::Interface);
  // A reference type still being built has no Invoke yet.
  Ty half_built = m.object_type("THalf", ObjectKind::Interface, {}, {}, kReference);

  struct Row {
    const char* what;
    Ty target, source;
    L level;
  };
  // The last two rows guard against unfinished input: a reference without Invoke and an empty
  // source must both answer Incompatible instead of failing.
  const Row rows[] = {
      {"same signature, other modifier", proc_int, proc_const_int, L::Compatible},
      {"other parameter type", proc_int, proc_str, L::Incompatible},
      {"procedure to matching reference", ref, proc_const_int, L::Compatible},
      {"procedure to other reference", ref, proc_str, L::Incompatible},
      {"procedure to plain interface", plain, proc_int, L::Incompatible},
      {"procedure to half-built reference", half_built, proc_int, L::Incompatible},
      {"none", proc_int, Ty{}, L::Incompatible},
  };
  for (const auto& r : rows) EXPECT_EQ(ty::assign_compat(m.db, r.target, r.source), r.level) << r.what;
}

TEST(AssignCompat, LevelsRankBestFirst) {
  // The input is out of order on purpose, so that the sort has to do the work. The value 1 is
  // given as a cast.
  std::vector<L> levels = {L::Incompatible, L::ErrorType, L::Conversion, L::IntToReal,
                           static_cast<L>(1), L::Identical, L::VariantConversion, L::Compatible};
  std::sort(levels.begin(), levels.end(),
            [](L a, L b) { return ty::compat_rank(a) < ty::compat_rank(b); });
  // These are raw enum values, not ranks. Sorting by raw value would begin with 0, while
  // compat_rank puts 7 first and 2 second.
  const std::vector<uint8_t> expected = {7, 2, 0, 1, 4, 5, 6, 9};
  for (std::size_t i = 0; i < levels.size(); ++i) EXPECT_EQ(static_cast<uint8_t>(levels[i]), expected[i]);
  // Incompatible alone answers false; ErrorType still counts as not incompatible.
  for (L l : levels) EXPECT_EQ(ty::is_not_incompatible(l), l != L::Incompatible);
}

}  // namespace
}  // namespace types
