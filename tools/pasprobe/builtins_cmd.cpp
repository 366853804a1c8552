// pasprobe builtins: the System unit's builtin symbols for one version and
// platform, one a line in table order: "NAME type KIND... size N", "NAME alias
// TARGET", "NAME constant VALUE TYPE", "NAME function RESULT", "NAME procedure".
#include <string>

#include <fmt/format.h>

#include "probe.h"
#include "sema/builtins.h"
#include "sema/tests/system_unit.h"
#include "sema/type_size.h"
#include "toolchain_args.h"
#include "types/tests/test_db.h"

namespace {

using sema::builtins::BuiltinType;
using types::Ty;

constexpr std::string_view kBuiltinsUsage = "builtins [--version NAME] [--platform NAME]";

// This table and the three below are indexed by the numeric value of the matching enum, so their
// order must follow the enumerators; a change there would print wrong names or read past the end.
constexpr std::string_view kReprNames[] = {"Int8", "Int16", "Int32", "Int64",
                                           "UInt8", "UInt16", "UInt32", "UInt64"};
constexpr std::string_view kClassNames[] = {"Bool", "Char", "WChar", "Int", "Enum"};
constexpr std::string_view kRealNames[] = {"Single", "Double", "Extended", "Currency", "Real48", "Comp"};
constexpr std::string_view kStringNames[] = {"Short", "Ansi", "Wide", "Unicode"};

// Formats one symbol as one line: `line` chooses the form and calls `kind`, `value` and `name` for
// the parts. The database is held by reference and must outlive the printer.
struct Printer {
  types::testing::TestDb& db;
  const types::Builtins& builtins;
  options::Platform platform;

  // The naming symbol's name; the anonymous builtins by their slot name.
  std::string name(Ty ty) {
    if (!ty) return "none";
    if (types::Sym sym = ty.sym(db)) return std::string(sym.name_text(db));
    // Types without a symbol are compared with these two slots, so they print under a recognisable
    // name; what matches neither is `anonymous`.
    for (BuiltinType slot : {BuiltinType::Untyped, BuiltinType::Fallback}) {
      if (ty == sema::builtins::builtin_ty(builtins, slot))
        return std::string(sema::builtins::builtin_type_name(slot));
    }
    return "anonymous";
  }

  std::string kind(Ty ty) {
    const types::TyData& d = ty.data(db);
    if (const auto* o = d.get<types::TyOrdinal>()) {
      // Relies on the unsigned representations following the signed ones in the enum. The upper
      // bound of an unsigned type is printed through `uint64_t`, so a stored bit pattern of all
      // ones shows as 18446744073709551615 instead of -1.
      bool is_unsigned = o->repr >= types::OrdRepr::UInt8;
      std::string high = is_unsigned ? fmt::format("{}", uint64_t(o->high)) : fmt::format("{}", o->high);
      return fmt::format("ordinal {} {} range {}..{}", kClassNames[int(o->cls)], kReprNames[int(o->repr)],
                         o->low, high);
    }
    if (const auto* r = d.get<types::TyReal>()) return fmt::format("real {}", kRealNames[int(r->kind)]);
    if (const auto* s = d.get<types::TyString>()) {
      if (s->kind == types::StringKind::Short) return fmt::format("string Short max {}", s->max_length);
      return fmt::format("string {}", kStringNames[int(s->kind)]);
    }
    // Prints the target's name and doesn't descend into it, so a pointer type that leads back to
    // itself can't cause endless recursion.
    if (const auto* p = d.get<types::TyPointer>()) return "pointer to " + name(p->target);
    if (const auto* f = d.get<types::TyFile>()) return "file of " + name(f->element);
    switch (d.tag()) {
      case types::TyTag::Text: return "text";
      case types::TyTag::Variant: return "variant";
      case types::TyTag::Untyped: return "untyped";
      // A type with no case of its own still gets a line, with the number of its tag.
      default: return fmt::format("tag {}", int(d.tag()));
    }
  }

  std::string value(const types::ConstValue& v) {
    switch (v.tag()) {
      case types::ConstValue::Tag::Boolean: return v.as_bool() ? "True" : "False";
      case types::ConstValue::Tag::Integer: return fmt::format("{}", v.as_integer());
      case types::ConstValue::Tag::Int64: return fmt::format("{}", v.as_int64());
      case types::ConstValue::Tag::Extended: return fmt::format("{}", v.as_extended());
      // The text goes between the quotes as held; quotes inside it are not doubled.
      case types::ConstValue::Tag::String: return fmt::format("'{}'", v.as_string().view());
      default: return "Error";
    }
  }

  std::string line(std::string_view key, types::Sym sym) {
    const types::SymData& d = sym.data(db);
    if (d.kind.is_type()) {
      // A type's own symbol is the one that its data names. Another symbol for the same type is
      // printed as an alias of that name, so kind and size appear under the naming symbol.
      if (d.ty.sym(db) != sym) return fmt::format("{} alias {}", key, name(d.ty));
      // An unknown size prints as `?` rather than failing the listing.
      auto size = sema::ty::type_size(db, platform, d.ty);
      return fmt::format("{} type {} size {}", key, kind(d.ty), size ? fmt::format("{}", *size) : "?");
    }
    if (d.kind.is_method()) {
      // A null result type is what tells a procedure from a function.
      Ty result = d.ty.proc_def_id(db).result_ty(db);
      return result ? fmt::format("{} function {}", key, name(result)) : fmt::format("{} procedure", key);
    }
    // Reached once types and methods are ruled out; a null pointer here means that the symbol has
    // no constant value, which leaves `other`.
    if (const types::ConstValue* v = sym.const_value(db))
      return fmt::format("{} constant {} {}", key, value(*v), name(d.ty));
    return fmt::format("{} other", key);
  }
};

int run_builtins(std::span<const std::string_view> args) {
  auto parsed = pasprobe::parse_toolchain_args(args, true);
  // A registry key is refused even when the arguments parse, as this command takes a version and a
  // platform.
  if (!parsed || parsed->reg_key) return pasprobe::usage_error(kBuiltinsUsage);
  types::testing::TestDb db;
  // The unit has to exist before the printer is set up, because the printer takes its builtin
  // types from it.
  types::Unit unit = sema::testing::make_system_unit(db, parsed->version, parsed->platform);
  Printer printer{db, db.Unit_builtin_types(unit), parsed->platform};
  // The name comes from the table's key and not from the symbol. Iteration order is the output
  // order, with no sorting.
  for (const auto& entry : db.Unit_data(unit).symbols.iter())
    fmt::print("{}\n", printer.line(entry.key.name.view(), entry.value));
  return 0;
}

const pasprobe::ProbeCommand kBuiltinsCmd{"builtins", kBuiltinsUsage, &run_builtins};

}  // namespace
