/*
 * Fills the System unit with the types, constants and routines that have no source declaration.
 * register_builtins derives a few facts from the version and platform, then drives a Registrar,
 * which creates the symbols, enters them in the unit's symbol table and lets the types be recorded
 * in the slots of a Builtins record. Later steps read slots that earlier ones filled, for an
 * alias, a pointer target or a routine's result, so the order of the calls matters. The finished
 * record is attached to the unit at the end.
 */
#include "sema/builtins.h"

#include <array>
#include <cstdint>
#include <limits>

#include "types/const_value.h"
#include "types/sym.h"
#include "utils/panic.h"

namespace sema::builtins {
namespace {

using options::DelphiVersion;
using options::Platform;
using types::ConstValue;
using types::OrdClass;
using types::OrdRepr;
using types::RealKind;
using types::StringKind;
using types::Sym;
using types::SymKind;
using types::Ty;
using types::TyData;
using T = BuiltinType;
using V = DelphiVersion;

// The same .def list expands into the BuiltinType enum, so a slot's numeric value is also its
// index here.
constexpr std::string_view kSlotNames[] = {
#define CORVANE_BUILTIN_TYPE(id, name) name,
#include "sema/builtin_types.def"
};
// A row added to the .def without raising kBuiltinTypeCount fails to compile here.
static_assert(std::size(kSlotNames) == types::kBuiltinTypeCount);

struct IntegerType {
  BuiltinType slot;
  OrdRepr repr;
  // Bounds are inclusive. Check repr before comparing them: for UInt64 the stored high (-1) is
  // below the stored low (0).
  int64_t low;
  int64_t high;
};
constexpr IntegerType kIntegerTypes[] = {
    {T::ShortInt, OrdRepr::Int8, -128, 127},
    {T::SmallInt, OrdRepr::Int16, -32768, 32767},
    {T::Integer, OrdRepr::Int32, -2147483648LL, 2147483647},
    {T::Int64, OrdRepr::Int64, INT64_MIN, INT64_MAX},
    {T::Byte, OrdRepr::UInt8, 0, 255},
    {T::Word, OrdRepr::UInt16, 0, 65535},
    {T::Cardinal, OrdRepr::UInt32, 0, 4294967295LL},
    {T::UInt64, OrdRepr::UInt64, 0, -1},  // 0..2^64-1 as signed bounds
};

// Extended is an alias of Double on these platforms, a type of its own elsewhere.
constexpr bool extended_is_double(Platform p) {
  switch (p) {
    case Platform::Win64:
    case Platform::OSXArm64:
    case Platform::iOSDevice32:
    case Platform::iOSDevice64:
    case Platform::iOSSimulatorArm64:
    case Platform::Android32:
    case Platform::Android64: return true;
    default: return false;
  }
}

// Marks a routine without a result. It is no slot, and the Registrar's operator[] has no range
// check, so compare against it before indexing.
constexpr BuiltinType kProcedure = BuiltinType(0xFF);

// Registration order; a name listed again replaces the earlier entry.
struct Routine {
  std::string_view name;
  BuiltinType result;
  V::Value from = V::Delphi7;
};
// Row order decides the result type of a repeated name: Abs is listed with Integer, Int64 and
// Double and ends as a Double function, and Succ ends as Int64. Each accepted row still creates
// its own symbol; only the table entry is replaced.
constexpr Routine kRoutines[] = {
    {"Abs", T::Integer}, {"Abs", T::Int64}, {"Abs", T::Double},
    {"AtomicIncrement", T::Integer}, {"AtomicIncrement", T::NativeInt},
    {"AtomicDecrement", T::Integer}, {"AtomicDecrement", T::NativeInt},
    {"AtomicExchange", T::Integer}, {"AtomicExchange", T::Pointer}, {"AtomicExchange", T::NativeInt},
    {"AtomicCmpExchange", T::Integer}, {"AtomicCmpExchange", T::Int64},
    {"AtomicCmpExchange", T::Pointer}, {"AtomicCmpExchange", T::NativeInt},
    {"Addr", T::Pointer}, {"Assign", T::Integer}, {"Assert", kProcedure},
    {"Assigned", T::Boolean}, {"BlockRead", T::Integer}, {"BlockWrite", T::Integer},
    {"Break", kProcedure}, {"Chr", T::Char}, {"Close", T::Integer}, {"Concat", T::String},
    {"Continue", kProcedure}, {"Dec", T::Integer}, {"Default", T::Untyped},
    {"Dispose", T::Integer}, {"Eof", T::Boolean}, {"Eoln", T::Boolean}, {"Erase", kProcedure},
    {"Exclude", kProcedure}, {"Exit", kProcedure}, {"Fail", kProcedure},
    {"FilePos", T::Integer}, {"FileSize", T::Integer}, {"FillChar", kProcedure},
    {"FreeMem", kProcedure}, {"GetMem", kProcedure}, {"Halt", kProcedure}, {"Hi", T::Byte},
    {"High", T::Integer}, {"Inc", kProcedure}, {"Include", kProcedure}, {"Length", T::Integer},
    {"Lo", T::Byte}, {"Low", T::Integer}, {"New", kProcedure}, {"Odd", T::Boolean},
    {"Ord", T::Integer}, {"Pi", T::Double}, {"Pred", T::Integer}, {"Ptr", T::Pointer},
    {"Read", kProcedure}, {"Readln", kProcedure}, {"Rename", kProcedure}, {"Reset", kProcedure},
    {"ReturnAddress", T::Pointer}, {"Rewrite", kProcedure}, {"RunError", kProcedure},
    {"Seek", kProcedure}, {"SeekEof", T::Boolean}, {"SeekEoln", T::Boolean},
    {"SetTextBuf", kProcedure}, {"SizeOf", T::Integer}, {"Sqr", T::Double},
    {"Succ", T::Integer}, {"Succ", T::Int64}, {"Str", kProcedure}, {"Swap", T::Integer},
    {"Truncate", kProcedure}, {"TypeHandle", T::Pointer}, {"TypeOf", T::Pointer},
    {"TypeInfo", T::Pointer}, {"Val", kProcedure}, {"Write", kProcedure},
    {"Writeln", kProcedure}, {"Round", T::Int64}, {"Trunc", T::Int64}, {"Copy", T::String},
    {"Delete", kProcedure}, {"Insert", kProcedure}, {"SetLength", kProcedure},
    {"Initialize", kProcedure}, {"Finalize", kProcedure}, {"ReallocMem", kProcedure},
    {"SetString", kProcedure}, {"AssignFile", kProcedure}, {"CloseFile", kProcedure},
    {"GetDir", kProcedure}, {"Slice", T::Pointer}, {"VarClear", kProcedure},
    {"VarCopy", kProcedure}, {"VarCast", kProcedure}, {"VarArrayRedim", kProcedure},
    {"MemoryBarrier", kProcedure},
    {"IsConstValue", T::Boolean, V::DelphiXE7}, {"IsManagedType", T::Boolean, V::DelphiXE7},
    {"HasWeakRef", T::Boolean, V::DelphiXE7}, {"GetTypeKind", kProcedure, V::DelphiXE7},
    {"NameOf", T::String, V::Delphi13},
};

TyData ordinal(OrdRepr repr, int64_t low, int64_t high, OrdClass cls = OrdClass::Int) {
  return TyData{types::TyOrdinal{repr, low, high, cls, 0, types::EnumDef{}}};
}
TyData real(RealKind kind) { return TyData{types::TyReal{kind}}; }
TyData string(StringKind kind, uint8_t max_length = 0) {
  return TyData{types::TyString{kind, max_length, 0}};
}
TyData pointer_to(Ty target) { return TyData{types::TyPointer{target}}; }

// Creates the symbols of one System unit; every one is Public, flagged
// Interface and Builtin, a child of the unit's symbol, and entered under its
// name with arity 0.
class Registrar {
 public:
  Registrar(types::Db& db, types::SymTable& table, Sym unit_sym, Ty unit_ty)
      : db_(db), table_(table), unit_sym_(unit_sym), unit_ty_(unit_ty) {}

  types::Builtins builtins;

  // Returns a reference, so the same call fills a slot and reads it. Nothing checks that a slot
  // was filled before it is read.
  Ty& operator[](BuiltinType slot) { return builtins.types[static_cast<uint8_t>(slot)]; }

  // With no symbol and no table entry, such a type cannot be found by name, only through the slot
  // it is stored in.
  Ty anonymous(TyData data) { return Ty::create(db_, Sym{}, std::move(data), unit_ty_); }

  // A Type symbol naming a new type.
  Ty named(std::string_view name, TyData data) {
    // Symbol and type refer to each other, so the symbol is declared first with an empty type, the
    // type is created over it, and set_ty closes the loop.
    Sym sym = declare(name, SymKind{types::SymType{}}, Ty{});
    Ty ty = Ty::create(db_, sym, std::move(data), unit_ty_);
    sym.set_ty(db_, ty);
    return ty;
  }
  Ty named(BuiltinType slot, TyData data) {
    return (*this)[slot] = named(kSlotNames[int(slot)], std::move(data));
  }

  // A Type symbol for an existing type.
  Ty alias(std::string_view name, Ty target) {
    // The symbol carries the target's own handle, so both names denote one and the same type. This
    // overload leaves the slots alone; the one taking a slot also records the target there.
    declare(name, SymKind{types::SymType{}}, target);
    return target;
  }
  Ty alias(BuiltinType slot, Ty target) {
    return (*this)[slot] = alias(kSlotNames[int(slot)], target);
  }

  void constant(std::string_view name, ConstValue value, Ty ty) {
    declare(name, SymKind{types::SymConstant{std::move(value)}}, ty);
  }

  // A Method symbol over a new parameterless signature.
  void routine(std::string_view name, Ty result) {
    // An empty result is what makes a procedure. The kind is stored in both the symbol and the
    // signature, and the two must agree.
    auto kind = result ? types::RoutineKind::Function : types::RoutineKind::Procedure;
    Sym sym = declare(name, SymKind{types::SymMethod{kind, Sym{}}}, Ty{});
    types::ProcDefData def;
    def.result = result;
    def.routine_kind = kind;
    types::ProcDef proc = types::ProcDef::create(db_, std::move(def));
    sym.set_ty(db_, Ty::create(db_, sym, TyData{types::TyProc{types::TypeArgs{}, proc}}, unit_ty_));
  }

 private:
  Sym declare(std::string_view name, SymKind kind, Ty ty) {
    static constexpr types::SymFlags kFlags{types::SymFlag::Interface, types::SymFlag::Builtin};
    Sym sym = Sym::create(db_, types::SymSpelling::create(db_, name), std::move(kind),
                          types::Visibility::Public, kFlags, ty, unit_sym_);
    // Names passed in are string literals or entries of the static tables, which is what
    // from_static relies on; do not pass a view of a temporary string.
    table_.insert(types::NameKey{runestr::RuneStr::from_static(name), 0}, sym);
    return sym;
  }

  types::Db& db_;
  types::SymTable& table_;
  Sym unit_sym_;
  Ty unit_ty_;
};

}  // namespace

std::string_view builtin_type_name(BuiltinType slot) {
  // The enum is a whole byte wide, so a value past the last slot is possible and must not index
  // the array.
  auto i = static_cast<uint8_t>(slot);
  return i < std::size(kSlotNames) ? kSlotNames[i] : std::string_view("?");
}

void register_builtins(types::Db& db, DelphiVersion version, Platform platform, types::Unit unit,
                       types::SymTable& table) {
  // The unit's symbol becomes the parent of each declared symbol and its type the owner of each
  // created type, so both must exist before the Registrar is built.
  Sym unit_sym = db.Unit_data(unit).sym;
  if (!unit_sym) utils::panic("System unit has no symbol");
  Ty unit_ty = db.Unit_ty(unit);
  if (!unit_ty) utils::panic("System unit has no type");

  const bool unicode = DelphiVersion::is_unicode(version);
  const bool is64 = options::platform_is_64bit(platform);
  // Widens LongInt, LongWord and MaxLongInt to 64 bits. Win64 is 64-bit but not POSIX, so its long
  // types stay at 32 bits.
  const bool lp64_longs = version >= V::DelphiXE8 && options::platform_is_64bit_posix(platform);
  // When set, the 8-bit character and the short, ANSI and wide string types are registered under a
  // leading underscore. The slots are filled either way, so code going through them needs no
  // special case. The same test makes predefined_conditionals define NEXTGEN.
  const bool nextgen = DelphiVersion::platform_conditional(version, platform);
  Registrar r(db, table, unit_sym, unit_ty);

  // These come first because File and Pointer are built over Untyped, and UnicodeString may fall
  // back on Fallback.
  r[T::Untyped] = r.anonymous(TyData{types::TyUntyped{}});
  r[T::Fallback] = r.anonymous(TyData{types::TyUntyped{}});

  for (const IntegerType& t : kIntegerTypes) r.named(t.slot, ordinal(t.repr, t.low, t.high));

  const Ty native_int = r[is64 ? T::Int64 : T::Integer];
  const Ty native_uint = r[is64 ? T::UInt64 : T::Cardinal];
  // From Delphi 12 the native types are the fixed-size types themselves. Before that they are
  // types of their own with the same data: on a 64-bit platform NativeInt has Int64's range but a
  // different handle.
  if (version >= V::Delphi12) {
    r.alias(T::NativeInt, native_int);
    r.alias(T::NativeUInt, native_uint);
  } else {
    r.named(T::NativeInt, native_int.data(db));
    r.named(T::NativeUInt, native_uint.data(db));
  }

  r.alias(T::LongInt, r[lp64_longs ? T::Int64 : T::Integer]);
  r.alias(T::LongWord, r[lp64_longs ? T::UInt64 : T::Cardinal]);

  // The position in this array is the argument to boolean_ty_data, so the order must not change.
  constexpr BuiltinType kBooleans[] = {T::Boolean, T::ByteBool, T::WordBool, T::LongBool};
  for (uint8_t i = 0; i < 4; ++i) r.named(kBooleans[i], types::ty::boolean_ty_data(i));

  r.named(T::Real48, real(RealKind::Real48));
  r.named(T::Single, real(RealKind::Single));
  r.named(T::Double, real(RealKind::Double));
  r.alias(T::Real, r[T::Double]);
  if (extended_is_double(platform)) {
    r.alias(T::Extended, r[T::Double]);
  } else {
    r.named(T::Extended, real(RealKind::Extended));
  }
  r.named(T::Comp, real(RealKind::Comp));
  r.named(T::Currency, real(RealKind::Currency));

  const TyData char8 = ordinal(OrdRepr::UInt8, 0, 255, OrdClass::Char);
  const TyData char16 = ordinal(OrdRepr::UInt16, 0, 65535, OrdClass::WChar);
  // Char is 16 bits wide in Unicode versions and 8 bits before. The type is created under the name
  // Char, and its sibling name, WideChar or AnsiChar, becomes an alias of it. The direct slot
  // assignments keep both slots on the one handle.
  if (unicode) {
    r[T::WideChar] = r.named(T::Char, char16);
    r[T::AnsiChar] = r.named(nextgen ? "_AnsiChar" : "AnsiChar", char8);
    r.alias("WideChar", r[T::Char]);
  } else {
    r[T::AnsiChar] = r.named(T::Char, char8);
    r.alias("AnsiChar", r[T::Char]);
    r.named(T::WideChar, char16);
  }

  // A maximum length of 255 for ShortString and 0 for OpenString is the only difference in their
  // data.
  r[T::ShortString] = r.named(nextgen ? "_ShortString" : "ShortString", string(StringKind::Short, 255));
  r[T::OpenString] = r.named(nextgen ? "_OpenString" : "OpenString", string(StringKind::Short, 0));

  // As with Char, String is the 16-bit kind in Unicode versions, with AnsiString a separate type;
  // in older versions the two are one type.
  if (unicode) {
    r.named(T::String, string(StringKind::Unicode));
    r[T::AnsiString] = r.named(nextgen ? "_AnsiString" : "AnsiString", string(StringKind::Ansi));
  } else {
    r.named(T::String, string(StringKind::Ansi));
    r.alias(T::AnsiString, r[T::String]);
  }
  r[T::WideString] = r.named(nextgen ? "_WideString" : "WideString", string(StringKind::Wide));
  // Versions without a Unicode string still get the symbol and a filled slot, pointing at the
  // untyped Fallback.
  r.alias(T::UnicodeString, r[unicode ? T::String : T::Fallback]);

  // Equal data but two named types, so each keeps its own symbol.
  r.named(T::Variant, TyData{types::TyVariant{}});
  r.named(T::OleVariant, TyData{types::TyVariant{}});

  r.named(T::File, TyData{types::TyFile{r[T::Untyped]}});
  r.named(T::Text, TyData{types::TyText{}});
  r.alias(T::TextFile, r[T::Text]);

  r.named(T::Pointer, pointer_to(r[T::Untyped]));
  r[T::PAnsiChar] = r.named(nextgen ? "_PAnsiChar" : "PAnsiChar", pointer_to(r[T::AnsiChar]));
  r.named(T::PWideChar, pointer_to(r[T::WideChar]));
  // Follows the width of Char, and has to come after both pointer slots are filled.
  r.alias(T::PChar, r[unicode ? T::PWideChar : T::PAnsiChar]);

  r.constant("True", ConstValue::boolean(true), r[T::Boolean]);
  r.constant("False", ConstValue::boolean(false), r[T::Boolean]);
  r.constant("MaxInt", ConstValue::integer(2147483647), r[T::Integer]);
  // Value and type both depend on lp64_longs, matching the LongInt alias above: 2^63-1 when it is
  // set, otherwise 2147483647.
  r.constant("MaxLongInt",
             lp64_longs ? ConstValue::int64(std::numeric_limits<int64_t>::max())
                        : ConstValue::integer(2147483647),
             r[T::LongInt]);
  // Where Extended is an alias, this slot holds Double, so the constant's type is Double there.
  r.constant("CompilerVersion", ConstValue::extended(DelphiVersion::compiler_version(version)),
             r[T::Extended]);

  for (const Routine& routine : kRoutines) {
    if (version < routine.from) continue;
    // The procedure marker is tested first and turned into an empty type; other results are read
    // from slots filled above, which is why the routines come after the types.
    r.routine(routine.name, routine.result == kProcedure ? Ty{} : r[routine.result]);
  }

  // Must stay last, so that the record handed over contains all the slot assignments made above.
  db.specify_Unit_builtin_types(unit, r.builtins);
}

}  // namespace sema::builtins
