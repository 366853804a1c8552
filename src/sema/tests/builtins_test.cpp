/*
 * Checks the symbols and types that make up the System unit for a given Delphi version and
 * platform, and the sizes computed for them. Nearly every test builds a System, which registers
 * the builtins in a database of its own, and then compares two routes to a type: by name through
 * the symbol table, and by slot through the recorded builtins. The later tests extend that setup
 * with handmade records and procedural types to try the size function on them. Because each System
 * owns its database, symbols and types can only be compared within one System.
 */
#include "sema/builtins.h"

#include <limits>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "sema/tests/system_unit.h"
#include "sema/type_size.h"
#include "types/tests/test_db.h"
#include "utils/panic_testing.h"

namespace sema::builtins {
namespace {

using options::DelphiVersion;
using options::Platform;
using types::Sym;
using types::Ty;
using T = BuiltinType;
using V = DelphiVersion;

// One System unit in its own database, with short accessors for the tests. The order of the
// members matters: the unit's initializer uses db, so db has to be declared first.
struct System {
  types::testing::TestDb db;
  types::Unit unit;
  System(V::Value version, Platform platform)
      : unit(sema::testing::make_system_unit(db, version, platform)) {}

  const types::SymTable& table() { return db.Unit_data(unit).symbols; }
  const types::Builtins& builtins() { return db.Unit_builtin_types(unit); }
  Ty slot(T s) { return builtin_ty(builtins(), s); }
  // The key is a name plus an arity, and the builtins are registered with arity 0, so a generic
  // arity would find nothing here.
  Sym sym(std::string_view name) { return table().get(name, 0); }
  Ty ty(std::string_view name) { return sym(name).ty(db); }
  // The type a name denotes, and whether the name's own symbol made it.
  bool is_alias(std::string_view name) { return ty(name).sym(db) != sym(name); }
  // Precondition: t is an ordinal type. The pointer from get is dereferenced directly, so a real,
  // string or pointer type must not be passed.
  const types::TyOrdinal& ordinal(Ty t) { return *t.data(db).get<types::TyOrdinal>(); }
  std::string text(Ty t) { return std::string(t.sym(db).name_text(db)); }
  // A routine's symbol has a procedural type, and the result type sits in the definition behind
  // it. For a procedure such as Writeln the result is an empty type.
  Ty result(std::string_view routine) {
    return ty(routine).proc_def_id(db).result_ty(db);
  }
};

// Runs over the full grid of versions and platforms and skips the pairs the compiler does not
// support. A slot that is filled for one target but forgotten for another therefore shows up here.
TEST(Builtins, EverySlotIsFilledAndRegisteredUnderItsName) {
  for (int v = 0; v < DelphiVersion::kCount; ++v) {
    for (int p = 0; p < options::kPlatformCount; ++p) {
      auto version = *DelphiVersion::from_index(v);
      auto platform = *options::platform_from_index(p);
      if (!DelphiVersion::supports_platform(version, platform)) continue;
      System s(version, platform);
      bool nextgen = DelphiVersion::platform_conditional(version, platform);
      for (uint8_t i = 0; i < types::kBuiltinTypeCount; ++i) {
        auto slot = static_cast<T>(i);
        ASSERT_TRUE(s.slot(slot)) << builtin_type_name(slot);
        // The first two slots only have to be filled; the check by name starts at slot 2.
        if (i < 2) continue;
        std::string name(builtin_type_name(slot));
        if (nextgen && std::set<std::string>{"AnsiChar", "ShortString", "OpenString", "AnsiString",
                                             "WideString", "PAnsiChar"}
                               .count(name)) {
          // On these targets the eight-bit types are hidden behind an underscore. The plain name
          // must be missing, and the checks below then run with the new one, so AnsiChar is looked
          // up as _AnsiChar and must still be the type in the AnsiChar slot.
          EXPECT_FALSE(s.sym(name)) << name;
          name = "_" + name;
        }
        ASSERT_TRUE(s.sym(name)) << name << " " << v << " " << p;
        EXPECT_EQ(s.ty(name), s.slot(slot)) << name << " " << v << " " << p;
      }
      EXPECT_TRUE(s.slot(T::Untyped).is_untyped(s.db));
      EXPECT_TRUE(s.slot(T::Fallback).is_untyped(s.db));
      // Both are untyped, so is_untyped cannot tell them apart; only comparing the types can.
      // Fallback fills the slot of a type the version lacks, and that must not pass for a real
      // untyped.
      EXPECT_NE(s.slot(T::Untyped), s.slot(T::Fallback));
    }
  }
}

// Walks the whole table instead of a list of names, so a builtin added later has to keep the same
// rules: public, flagged Interface and Builtin, a child of the unit's symbol, arity 0 and a type
// that is set.
TEST(Builtins, SymbolsArePublicBuiltinChildrenOfSystem) {
  System s(V::Delphi12, Platform::Win32);
  Sym unit_sym = s.db.Unit_data(s.unit).sym;
  for (const auto& entry : s.table().iter()) {
    const types::SymData& d = entry.value.data(s.db);
    EXPECT_EQ(d.visibility, types::Visibility::Public) << entry.key.name.view();
    EXPECT_TRUE(d.flags.has(types::SymFlag::Interface)) << entry.key.name.view();
    EXPECT_TRUE(d.flags.has(types::SymFlag::Builtin)) << entry.key.name.view();
    EXPECT_EQ(d.parent, unit_sym);
    EXPECT_EQ(entry.key.arity, 0);
    EXPECT_TRUE(d.ty) << entry.key.name.view();
  }
  // Named types are owned by the unit's type.
  EXPECT_EQ(s.slot(T::Integer).owner(s.db), s.db.Unit_ty(s.unit));
}

// The type behind a name: an alias of another slot, or a type of its own.
struct AliasCase {
  V::Value version;
  Platform platform;
  std::string_view name;
  std::optional<T> alias_of;  // none: the name's own type
};

TEST(Builtins, AliasesByVersionAndPlatform) {
  // Many rows repeat a name under another target to show where its meaning changes. NativeInt is a
  // type of its own in Delphi 11, but in Delphi 13 it is Int64 on Win64 and Integer on Win32.
  // LongInt in Delphi 11 is Integer on Win64 and Int64 on Linux64. Char is the owner in both eras:
  // WideChar is the alias in Delphi 13, AnsiChar in Delphi 2007.
  const AliasCase cases[] = {
      {V::Delphi13, Platform::Win64, "NativeInt", T::Int64},
      {V::Delphi13, Platform::Win64, "NativeUInt", T::UInt64},
      {V::Delphi13, Platform::Win32, "NativeInt", T::Integer},
      {V::Delphi13, Platform::Win64, "Extended", T::Double},
      {V::Delphi13, Platform::Win64, "LongInt", T::Integer},
      {V::Delphi13, Platform::Win64, "LongWord", T::Cardinal},
      {V::Delphi13, Platform::Win64, "Char", std::nullopt},
      {V::Delphi13, Platform::Win64, "WideChar", T::Char},
      {V::Delphi13, Platform::Win64, "UnicodeString", T::String},
      {V::Delphi13, Platform::Win64, "PChar", T::PWideChar},
      {V::Delphi13, Platform::Win64x, "Extended", std::nullopt},
      {V::Delphi11, Platform::Win32, "NativeInt", std::nullopt},
      {V::Delphi11, Platform::Win64, "NativeInt", std::nullopt},
      {V::Delphi11, Platform::Win32, "Extended", std::nullopt},
      {V::Delphi11, Platform::Linux64, "LongInt", T::Int64},
      {V::Delphi11, Platform::Linux64, "LongWord", T::UInt64},
      {V::Delphi11, Platform::Linux64, "Extended", std::nullopt},
      {V::Delphi11, Platform::Win64, "LongInt", T::Integer},
      {V::DelphiXE8, Platform::iOSDevice64, "LongInt", T::Int64},
      {V::DelphiXE8, Platform::iOSDevice64, "LongWord", T::UInt64},
      {V::Delphi11, Platform::Android64, "Extended", T::Double},
      {V::Delphi2007, Platform::Win32, "Char", std::nullopt},
      {V::Delphi2007, Platform::Win32, "AnsiChar", T::Char},
      {V::Delphi2007, Platform::Win32, "WideChar", std::nullopt},
      {V::Delphi2007, Platform::Win32, "string", std::nullopt},
      {V::Delphi2007, Platform::Win32, "AnsiString", T::String},
      {V::Delphi2007, Platform::Win32, "UnicodeString", T::Fallback},
      {V::Delphi2007, Platform::Win32, "PChar", T::PAnsiChar},
      {V::Delphi7, Platform::Win32, "Real", T::Double},
      {V::Delphi7, Platform::Win32, "TextFile", T::Text},
  };
  for (const AliasCase& c : cases) {
    System s(c.version, c.platform);
    // The expectations below do not name their row, so the trace adds version, platform and name
    // to a failure message.
    SCOPED_TRACE(::testing::Message() << DelphiVersion::identifier(c.version) << " "
                                      << options::platform_name(c.platform) << " " << c.name);
    ASSERT_TRUE(s.sym(c.name));
    if (c.alias_of) {
      // This only proves that another symbol made the type; the comparison with the slot then says
      // which type it is.
      EXPECT_TRUE(s.is_alias(c.name));
      EXPECT_EQ(s.ty(c.name), s.slot(*c.alias_of));
    } else {
      EXPECT_FALSE(s.is_alias(c.name));
    }
  }
}

// Looks inside the types: ranges and representation of ordinals, kinds of reals and strings, and
// the targets of pointers and files.
TEST(Builtins, TypeData) {
  System s(V::Delphi11, Platform::Win32);
  const auto& native = s.ordinal(s.ty("NativeInt"));
  EXPECT_EQ(native.repr, types::OrdRepr::Int32);
  EXPECT_EQ(native.low, -2147483648LL);
  EXPECT_EQ(native.high, 2147483647);
  // Same representation and range as Integer, yet a separate type in Delphi 11, so code that
  // compares types must not treat the two as one.
  EXPECT_NE(s.ty("NativeInt"), s.slot(T::Integer));
  EXPECT_EQ(s.ordinal(s.ty("NativeUInt")).high, 4294967295LL);
  System win64(V::Delphi11, Platform::Win64);
  EXPECT_EQ(win64.ordinal(win64.ty("NativeInt")).repr, types::OrdRepr::Int64);
  // The highest unsigned 64-bit value, 2^64 - 1, has all bits set and so reads as -1 when held in
  // a signed 64-bit field. Code that uses high must look at repr first, or the range looks like
  // 0..-1 and seems empty.
  EXPECT_EQ(win64.ordinal(win64.ty("NativeUInt")).high, -1);

  const auto& u64 = s.ordinal(s.slot(T::UInt64));
  EXPECT_EQ(u64.repr, types::OrdRepr::UInt64);
  EXPECT_EQ(u64.low, 0);
  EXPECT_EQ(u64.high, -1);
  EXPECT_EQ(s.ordinal(s.slot(T::ShortInt)).low, -128);
  EXPECT_EQ(s.ordinal(s.slot(T::Word)).high, 65535);
  EXPECT_EQ(s.ordinal(s.slot(T::LongBool)).cls, types::OrdClass::Bool);
  EXPECT_EQ(s.ordinal(s.slot(T::LongBool)).sub, 3);
  EXPECT_EQ(s.ordinal(s.slot(T::Char)).cls, types::OrdClass::WChar);
  EXPECT_EQ(s.ordinal(s.slot(T::AnsiChar)).cls, types::OrdClass::Char);
  EXPECT_EQ(s.slot(T::Extended).data(s.db).get<types::TyReal>()->kind, types::RealKind::Extended);

  EXPECT_EQ(s.slot(T::String).data(s.db).get<types::TyString>()->kind, types::StringKind::Unicode);
  EXPECT_EQ(s.slot(T::AnsiString).data(s.db).get<types::TyString>()->kind, types::StringKind::Ansi);
  EXPECT_EQ(s.slot(T::ShortString).data(s.db).get<types::TyString>()->max_length, 255);
  EXPECT_EQ(s.slot(T::OpenString).data(s.db).get<types::TyString>()->max_length, 0);
  // OpenString has the kind Short just like ShortString, so only max_length separates them: 0 here
  // against 255.
  EXPECT_EQ(s.slot(T::OpenString).data(s.db).get<types::TyString>()->kind, types::StringKind::Short);

  EXPECT_EQ(s.slot(T::Pointer).data(s.db).get<types::TyPointer>()->target, s.slot(T::Untyped));
  EXPECT_EQ(s.slot(T::PAnsiChar).data(s.db).get<types::TyPointer>()->target, s.slot(T::AnsiChar));
  EXPECT_EQ(s.slot(T::PWideChar).data(s.db).get<types::TyPointer>()->target, s.slot(T::WideChar));
  EXPECT_EQ(s.slot(T::File).data(s.db).get<types::TyFile>()->element, s.slot(T::Untyped));
  EXPECT_EQ(s.slot(T::Variant).data(s.db).tag(), types::TyTag::Variant);
  EXPECT_NE(s.slot(T::Variant), s.slot(T::OleVariant));
}

// Before the Unicode versions Char was the eight-bit character. The Char and AnsiChar slots
// therefore share one type, the string slot holds an Ansi string, and WideChar is a separate type.
TEST(Builtins, PreUnicodeCharacterAndStringTypes) {
  System s(V::Delphi2007, Platform::Win32);
  EXPECT_EQ(s.slot(T::Char), s.slot(T::AnsiChar));
  EXPECT_EQ(s.ordinal(s.slot(T::Char)).cls, types::OrdClass::Char);
  EXPECT_EQ(s.ordinal(s.slot(T::WideChar)).cls, types::OrdClass::WChar);
  EXPECT_EQ(s.slot(T::String).data(s.db).get<types::TyString>()->kind, types::StringKind::Ansi);
  // Every slot has to be filled on every target, so a type this version does not have gets
  // Fallback instead of being left empty.
  EXPECT_EQ(s.slot(T::UnicodeString), s.slot(T::Fallback));
}

// The renaming depends on version and platform together: Android64 has it in Delphi 10.3, while in
// 10.4 the plain AnsiChar is there again.
TEST(Builtins, NextgenRenamesTheEightBitTypes) {
  System s(V::Delphi103, Platform::Android64);
  for (std::string_view name : {"AnsiChar", "ShortString", "OpenString", "AnsiString", "WideString",
                                "PAnsiChar"}) {
    EXPECT_FALSE(s.sym(name)) << name;
    EXPECT_TRUE(s.sym("_" + std::string(name))) << name;
  }
  // Only the name changes. The slot still leads to the type, so code that goes by slot does not
  // notice the renaming.
  EXPECT_EQ(s.ty("_AnsiChar"), s.slot(T::AnsiChar));
  EXPECT_TRUE(s.sym("Char"));
  EXPECT_TRUE(s.sym("string"));
  EXPECT_TRUE(System(V::Delphi104, Platform::Android64).sym("AnsiChar"));
}

TEST(Builtins, Constants) {
  struct Case {
    V::Value version;
    Platform platform;
    std::string_view name;
    types::ConstValue value;
    T ty;
  };
  const Case cases[] = {
      {V::Delphi12, Platform::Win32, "True", types::ConstValue::boolean(true), T::Boolean},
      {V::Delphi12, Platform::Win32, "False", types::ConstValue::boolean(false), T::Boolean},
      {V::Delphi12, Platform::Win32, "MaxInt", types::ConstValue::integer(2147483647), T::Integer},
      {V::Delphi11, Platform::Win64, "MaxLongInt", types::ConstValue::integer(2147483647), T::LongInt},
      {V::Delphi11, Platform::Linux64, "MaxLongInt",
       types::ConstValue::int64(std::numeric_limits<int64_t>::max()), T::LongInt},
      {V::Delphi7, Platform::Win32, "CompilerVersion", types::ConstValue::extended(15.0), T::Extended},
      {V::Delphi2007, Platform::Win32, "CompilerVersion", types::ConstValue::extended(18.5), T::Extended},
      {V::Delphi13, Platform::Win64, "CompilerVersion", types::ConstValue::extended(37.0), T::Extended},
  };
  for (const Case& c : cases) {
    System s(c.version, c.platform);
    Sym sym = s.sym(c.name);
    ASSERT_TRUE(sym) << c.name;
    const types::ConstValue* value = sym.const_value(s.db);
    // A symbol that is no constant has no value to point to, so this has to stop the test before
    // the pointer is dereferenced.
    ASSERT_NE(value, nullptr) << c.name;
    // Integer and int64 values are different kinds, so the tag is compared on its own too.
    // MaxLongInt is the integer 2147483647 on Win64 but an int64 holding 9223372036854775807 on
    // Linux64.
    EXPECT_EQ(value->tag(), c.value.tag()) << c.name;
    EXPECT_EQ(*value, c.value) << c.name;
    EXPECT_EQ(sym.ty(s.db), s.slot(c.ty)) << c.name;
  }
  // MaxLongInt's type follows LongInt: Int64 on Linux64.
  System linux(V::Delphi11, Platform::Linux64);
  // The table row compares with the LongInt slot, which would also hold if both were wrong in the
  // same way. Naming Int64 here rules that out.
  EXPECT_EQ(linux.sym("MaxLongInt").ty(linux.db), linux.slot(T::Int64));
}

// Some routines are registered several times under one name, and the symbol table keeps the last
// one. The result types expected here are those of the last registration, such as Double for Abs
// and Int64 for Succ.
TEST(Builtins, RoutinesAndTheLastRegistrationWins) {
  System s(V::Delphi13, Platform::Win64);
  EXPECT_EQ(s.result("Abs"), s.slot(T::Double));
  EXPECT_EQ(s.result("Succ"), s.slot(T::Int64));
  EXPECT_EQ(s.result("AtomicCmpExchange"), s.slot(T::NativeInt));
  EXPECT_EQ(s.result("Default"), s.slot(T::Untyped));
  EXPECT_EQ(s.result("Chr"), s.slot(T::Char));
  EXPECT_EQ(s.result("NameOf"), s.slot(T::String));
  EXPECT_EQ(s.result("SizeOf"), s.slot(T::Integer));
  EXPECT_FALSE(s.result("Writeln"));
  // Lookup folds case.
  EXPECT_EQ(s.sym("WRITELN"), s.sym("Writeln"));

  Sym abs = s.sym("Abs");
  const auto* method = std::get_if<types::SymMethod>(&abs.data(s.db).kind.v);
  ASSERT_NE(method, nullptr);
  EXPECT_EQ(method->kind, types::RoutineKind::Function);
  // The procedural type belongs to the routine's own symbol, so symbol and type lead to each
  // other.
  EXPECT_EQ(s.ty("Abs").sym(s.db), abs);
  const types::ProcDefData& def = s.ty("Abs").proc_def_id(s.db).data(s.db);
  // Abs takes an argument, but its definition lists no parameters and has default counts. A call
  // to a builtin can therefore not be checked against params.
  EXPECT_TRUE(def.params.empty());
  EXPECT_EQ(def.counts, types::ParamCounts{});
  EXPECT_EQ(def.routine_kind, types::RoutineKind::Function);
  const auto* writeln = std::get_if<types::SymMethod>(&s.sym("Writeln").data(s.db).kind.v);
  ASSERT_NE(writeln, nullptr);
  EXPECT_EQ(writeln->kind, types::RoutineKind::Procedure);

  // The earlier registrations exist but are not reachable by name.
  int abs_symbols = 0;
  // Sym_rows holds the symbols created in the database, including those the table no longer leads
  // to. Three of them are spelled Abs, while the name lookup returns just one.
  for (const types::SymData& d : s.db.Sym_rows)
    if (d.kind.is_method() && s.db.SymSpelling_data(d.name) == "Abs") ++abs_symbols;
  EXPECT_EQ(abs_symbols, 3);
}

TEST(Builtins, RoutineCountsByVersion) {
  struct Case {
    V::Value version;
    int registrations;
    int names;
    bool name_of, is_managed_type;
  };
  // Registrations exceed names by 10 in each row, which is the number of entries replaced by a
  // later one of the same name. From XE6 to XE7 both grow by 4 and from Delphi 11 to 13 both grow
  // by 1, so those versions add new names and no repeated ones. Adding a builtin routine means
  // changing these numbers.
  const Case cases[] = {
      {V::Delphi7, 96, 86, false, false},
      {V::DelphiXE6, 96, 86, false, false},
      {V::DelphiXE7, 100, 90, false, true},
      {V::Delphi11, 100, 90, false, true},
      {V::Delphi13, 101, 91, true, true},
  };
  for (const Case& c : cases) {
    System s(c.version, Platform::Win32);
    int registrations = 0;
    // The rows also hold types and constants; is_method adds 1 for a routine and 0 for those.
    for (const types::SymData& d : s.db.Sym_rows) registrations += d.kind.is_method();
    int names = 0;
    for (const auto& entry : s.table().iter()) names += entry.value.data(s.db).kind.is_method();
    EXPECT_EQ(registrations, c.registrations) << int(c.version);
    EXPECT_EQ(names, c.names) << int(c.version);
    EXPECT_EQ(bool(s.sym("NameOf")), c.name_of) << int(c.version);
    EXPECT_EQ(bool(s.sym("IsManagedType")), c.is_managed_type) << int(c.version);
  }
}

TEST(Builtins, RecordsTheBuiltinsOfTheUnit) {
  System s(V::Delphi12, Platform::Win32);
  ASSERT_EQ(s.db.Unit_builtin_types_values.count(s.unit), 1u);
  // The literal index pins Integer's place in the enum. A slot inserted before it would fail here,
  // while lookups written as T::Integer would simply move along.
  EXPECT_EQ(s.builtins().types[8], s.ty("Integer"));
  EXPECT_EQ(builtin_type_name(T::String), "string");
  EXPECT_EQ(builtin_type_name(T::Fallback), "fallback");
}

// Registration needs a unit that already has its symbol and its type, and panics otherwise. The
// symbol is checked first, so the unit starts with neither, and then gets only the symbol to reach
// the second message.
TEST(Builtins, AUnitWithoutSymbolOrTypeStops) {
  types::testing::TestDb db;
  types::Unit unit = db.add_unit(db.add_unit_info(types::UnitInfoData{}));
  EXPECT_PANIC(register_builtins(db, V::Delphi12, Platform::Win32, unit, db.Unit_data_mut(unit).symbols),
               "System unit has no symbol");
  db.Unit_data_mut(unit).sym = Sym::create(db, types::SymSpelling::create(db, "System"),
                                           types::SymKind{types::SymUnit{}}, types::Visibility::Public,
                                           {}, Ty{}, Sym{});
  EXPECT_PANIC(register_builtins(db, V::Delphi12, Platform::Win32, unit, db.Unit_data_mut(unit).symbols),
               "System unit has no type");
}

// Sizes of the builtin types through the type-size function.
TEST(BuiltinTypeSize, ByPlatform) {
  struct Case {
    V::Value version;
    Platform platform;
    T slot;
    uint64_t size;
  };
  // Extended has the widest spread: 10 bytes on Win32, 8 on Win64 and 16 on Linux64. Strings
  // follow the pointer size, 4 or 8. File and Text both grow by 24 bytes from Win32 to Win64, 592
  // to 616 and 730 to 754.
  const Case cases[] = {
      {V::Delphi12, Platform::Win32, T::Integer, 4},
      {V::Delphi12, Platform::Win64, T::Integer, 4},
      {V::Delphi12, Platform::Linux64, T::Integer, 4},
      {V::Delphi12, Platform::Win32, T::Extended, 10},
      {V::Delphi12, Platform::Win64, T::Extended, 8},
      {V::Delphi12, Platform::Win64x, T::Extended, 8},
      {V::Delphi12, Platform::Linux64, T::Extended, 16},
      {V::Delphi12, Platform::OSX64, T::Extended, 16},
      {V::Delphi12, Platform::OSXArm64, T::Extended, 8},
      {V::Delphi103, Platform::iOSSimulator32, T::Extended, 16},
      {V::Delphi12, Platform::Android32, T::Extended, 8},
      {V::Delphi12, Platform::Win32, T::NativeInt, 4},
      {V::Delphi12, Platform::Win64, T::NativeInt, 8},
      {V::Delphi11, Platform::Win64, T::NativeUInt, 8},
      {V::Delphi11, Platform::Linux64, T::LongInt, 8},
      {V::Delphi12, Platform::Win32, T::ShortInt, 1},
      {V::Delphi12, Platform::Win32, T::Word, 2},
      {V::Delphi12, Platform::Win32, T::UInt64, 8},
      {V::Delphi12, Platform::Win32, T::Boolean, 1},
      {V::Delphi12, Platform::Win32, T::LongBool, 4},
      {V::Delphi12, Platform::Win32, T::Char, 2},
      {V::Delphi7, Platform::Win32, T::Char, 1},
      {V::Delphi12, Platform::Win32, T::Single, 4},
      {V::Delphi12, Platform::Win32, T::Real48, 6},
      {V::Delphi12, Platform::Win32, T::Currency, 8},
      {V::Delphi12, Platform::Win32, T::Comp, 8},
      {V::Delphi12, Platform::Win32, T::String, 4},
      {V::Delphi12, Platform::Win64, T::String, 8},
      {V::Delphi12, Platform::Win32, T::ShortString, 255},
      {V::Delphi12, Platform::Win32, T::Pointer, 4},
      {V::Delphi12, Platform::Win64, T::PChar, 8},
      {V::Delphi12, Platform::Win32, T::Variant, 16},
      {V::Delphi12, Platform::Win64, T::OleVariant, 24},
      {V::Delphi12, Platform::Win32, T::File, 592},
      {V::Delphi12, Platform::Win64, T::File, 616},
      {V::Delphi12, Platform::Win32, T::Text, 730},
      {V::Delphi12, Platform::Win64, T::Text, 754},
      {V::Delphi12, Platform::Win32, T::Untyped, 0},
  };
  for (const Case& c : cases) {
    System s(c.version, c.platform);
    // The platform matters twice. It decides which type the slot holds, so LongInt on Linux64 is
    // Int64 with 8 bytes, and it decides how large that type is, as for pointers. Both uses must
    // get the same platform.
    EXPECT_EQ(sema::ty::type_size(s.db, c.platform, s.slot(c.slot)), c.size)
        << builtin_type_name(c.slot) << " on " << options::platform_name(c.platform);
  }
  // Routines' own procedural types are pointers.
  System s(V::Delphi12, Platform::Win64);
  EXPECT_EQ(sema::ty::type_size(s.db, Platform::Win64, s.ty("Writeln")), 8u);
  // An empty type has no size at all, which is different from the size 0 of Untyped.
  EXPECT_EQ(sema::ty::type_size(s.db, Platform::Win64, Ty{}), std::nullopt);
}

// Records sum their instance fields without padding.
struct RecordFixture : System {
  RecordFixture() : System(V::Delphi12, Platform::Win32) {}
  // Makes a nameless type whose member table is still empty. Fields are inserted later, once the
  // type exists, and that is what lets a record contain itself.
  Ty record(types::ObjectKind kind = types::ObjectKind::Record) {
    types::ObjectDefData d;
    d.kind = kind;
    types::ObjectDef def = types::ObjectDef::create(db, std::move(d));
    return Ty::create(db, Sym{}, types::TyData{types::TyObject{types::TypeArgs{}, def}}, Ty{});
  }
  void field(Ty record, std::string_view name, Ty ty, bool is_class = false) {
    Sym f = Sym::create(db, types::SymSpelling::create(db, name),
                        types::SymKind{types::SymField{is_class}}, types::Visibility::Public, {}, ty, Sym{});
    // The field goes into the definition the type refers to, so sizes asked for afterwards include
    // it.
    types::ObjectDef def = record.data(db).get<types::TyObject>()->def;
    db.ObjectDef_data_mut(def).members.insert(types::NameKey{runestr::RuneStr(name), 0}, f);
  }
  // Only the platform given to type_size varies; the types stay those of the Win32 System.
  std::optional<uint64_t> size(Ty t, Platform p = Platform::Win32) { return sema::ty::type_size(db, p, t); }
};

TEST(TypeSize, RecordsSumTheirInstanceFields) {
  RecordFixture f;
  Ty inner = f.record();
  f.field(inner, "A", f.slot(T::Integer));
  f.field(inner, "B", f.slot(T::Byte));
  f.field(inner, "Shared", f.slot(T::Int64), true);  // class fields take no room
  f.field(inner, "Untyped", Ty{});
  // Integer gives 4 and Byte gives 1, with no rounding up to 8. The field without a type adds
  // nothing, and it does not make the whole size unknown.
  EXPECT_EQ(f.size(inner), 5u);

  // The same record twice is no cycle.
  Ty outer = f.record(types::ObjectKind::Object);
  f.field(outer, "X", inner);
  f.field(outer, "Y", inner);
  f.field(outer, "P", f.slot(T::Pointer));
  // The two inner records give 5 each and the pointer 4, so 5 + 5 + 4 = 14. On Win64 only the
  // pointer grows, which makes 5 + 5 + 8 = 18.
  EXPECT_EQ(f.size(outer), 14u);
  EXPECT_EQ(f.size(outer, Platform::Win64), 18u);

  Ty cls = f.record(types::ObjectKind::Class);
  f.field(cls, "A", inner);
  // A class variable is a reference, so its fields do not count: 4 bytes although the field alone
  // takes 5.
  EXPECT_EQ(f.size(cls), 4u);
  EXPECT_EQ(f.size(cls, Platform::Win64), 8u);
}

TEST(TypeSize, ARecordContainingItselfHasNoSize) {
  RecordFixture f;
  Ty self = f.record();
  f.field(self, "A", f.slot(T::Integer));
  f.field(self, "Me", self);
  // Adding up Me would need the size of self again, without end, so the answer is none. The holder
  // has no cycle of its own but gets none too, because the size of one of its fields is unknown.
  EXPECT_EQ(f.size(self), std::nullopt);
  Ty holder = f.record();
  f.field(holder, "R", self);
  EXPECT_EQ(f.size(holder), std::nullopt);
}

TEST(TypeSize, MethodPointersAreTwoPointers) {
  RecordFixture f;
  types::ProcDefData d;
  // The flags are a bit set in which the enum value is the bit's position, so it has to be shifted
  // and not stored as it is.
  d.flags = 1u << static_cast<uint8_t>(types::RoutineFlag::OfObject);
  types::ProcDef def = types::ProcDef::create(f.db, std::move(d));
  Ty of_object = Ty::create(f.db, Sym{}, types::TyData{types::TyProc{types::TypeArgs{}, def}}, Ty{});
  // A method pointer holds the code address and the object, so it takes 2 * 4 = 8 bytes here and 2
  // * 8 = 16 on Win64. A plain routine such as Writeln takes one pointer.
  EXPECT_EQ(f.size(of_object), 8u);
  EXPECT_EQ(f.size(of_object, Platform::Win64), 16u);
  Ty set = Ty::create(f.db, Sym{}, types::TyData{types::TySet{f.slot(T::Byte)}}, Ty{});
  EXPECT_EQ(f.size(set), 32u);  // one bit per element of 0..255
}

}  // namespace
}  // namespace sema::builtins
