/*
 * Turns symbols and types into Pascal-like text appended to a caller's string. The free functions
 * and the two display structs build a short-lived Writer around the database and that string and
 * enter it at the level they need. Types recurse through ty(), which writes the name form when a
 * type has a symbol and the structure form otherwise; structure() returns to ty() for component
 * types, with a depth argument that ends cycles. Null handles and half-built records make a step
 * return early, so text already appended stays in place.
 */
#include "types/display.h"

#include <array>
#include <string_view>

#include "types/const_ops.h"
#include "types/db.h"
#include "types/ty.h"

namespace types::fmt {

namespace {

// Types nest only through anonymous components, and symbols through their
// parents; the bound keeps hand-made or half-built cycles from looping.
constexpr int kMaxDepth = 64;

// Holds two references and no other state, so the database and the text must outlive it. Depth
// travels as an argument, which lets one Writer run the separate parts of a declaration one after
// another.
class Writer {
 public:
  Writer(Db& db, std::string& out) : db_(db), out_(out) {}

  void keyword(Sym s);
  void qualifier(Sym s, bool with_units, int depth = 0);
  // The qualifier of a member reached through `container`: the names of the
  // container's naming type; false, with nothing written, when there is none.
  bool container_qualifier(Sym s, Ty container, bool with_units);
  void name(Sym s, bool with_type_params = true);
  void tail(Sym s, Ty t);
  void ty(Ty t, int depth = 0);
  void named(Sym s, Ty t, int depth = 0);
  void structure(Ty t, int depth = 0);
  void signature(Ty t, ProcDef def, TypeArgs args, bool keyword, int depth = 0);

 private:
  void params(std::span<const Sym> params, TypeArgs args, int depth);
  void ordinal(const TyOrdinal& o);
  void object(const TyObject& o, int depth);
  // The display of a component type under args (none: unchanged).
  void substituted(Ty t, TypeArgs args, int depth) {
    if (t) ty(GenericInstance::resolve_ty(db_, t, args), depth);
  }
  void put(std::string_view s) { out_.append(s); }
  // A constant's value as its type reads it; taken by value, as resolving
  // the type may move the symbol records.
  void value(ConstValue v, Ty t);

  Db& db_;
  std::string& out_;
};

// Indexed by the numeric value of SymMethod's kind, so the order must follow that enum, and a new
// kind needs its entry here or keyword() reads past the end.
constexpr std::array<std::string_view, 9> kRoutineKeywords{
    "procedure", "function", "constructor", "destructor", "class procedure",
    "class function", "class constructor", "class destructor", "class operator"};

// Indexed by TyReal's kind in structure(); same positional rule as above.
constexpr std::array<std::string_view, 6> kRealNames{"Single", "Double", "Extended",
                                                     "Currency", "Real48", "Comp"};

// Indexed by the object definition's kind in object(); same positional rule again.
constexpr std::array<std::string_view, 7> kObjectKeywords{
    "class", "object", "record", "interface", "dispinterface", "class helper", "record helper"};

// False for a null type, so a pointer or file whose component is not set yet is not taken for an
// untyped one.
bool is_untyped(Db& db, Ty t) { return t && t.is_untyped(db); }

// Ends with a blank, so that the qualifier or name can be appended directly after it.
void Writer::keyword(Sym s) {
  if (!s) return;
  const SymKind& k = s.data(db_).kind;
  std::string_view word;
  switch (k.tag()) {
    case SymKindTag::Var: word = "var"; break;
    case SymKindTag::Constant:
    case SymKindTag::TypedConstant: word = "const"; break;
    case SymKindTag::Field: word = std::get<SymField>(k.v).is_class ? "class var" : "var"; break;
    case SymKindTag::Method:
      word = kRoutineKeywords[static_cast<uint8_t>(std::get<SymMethod>(k.v).kind)];
      break;
    case SymKindTag::Property:
      word = std::get<SymProperty>(k.v).is_class ? "class property" : "property";
      break;
    case SymKindTag::Type:
    case SymKindTag::TypeParam: word = "type"; break;
    case SymKindTag::Param: word = "param"; break;
    case SymKindTag::ThreadVar: word = "threadvar"; break;
    case SymKindTag::ResourceString: word = "resourcestring"; break;
    case SymKindTag::Label: word = "label"; break;
    case SymKindTag::Unit: word = "unit"; break;
    case SymKindTag::Namespace: word = "namespace"; break;
    case SymKindTag::Error: word = "error"; break;
  }
  put(word);
  put(" ");
}

// Recurses to the outermost parent before writing anything, which puts the names in outer-to-inner
// order. For a method of TList in unit U it writes "U.TList.", or "TList." without units.
void Writer::qualifier(Sym s, bool with_units, int depth) {
  if (!s || depth > kMaxDepth) return;
  const SymData& d = s.data(db_);
  // Parameters and type parameters have a parent but are shown bare.
  if (!d.parent || d.kind.tag() == SymKindTag::Param || d.kind.tag() == SymKindTag::TypeParam)
    return;
  const SymData& p = d.parent.data(db_);
  if (!p.name) return;  // an emptied record (its creator no longer makes it): no qualifier
  qualifier(d.parent, with_units, depth + 1);
  SymKindTag parent = p.kind.tag();
  // This test has to stay after the recursion: a local of method Run in TJob skips "Run." but
  // still gets the "TJob." that the recursive call wrote.
  if (parent == SymKindTag::Method || (parent == SymKindTag::Unit && !with_units)) return;
  name(d.parent);
  put(".");
}

// Shows the type a member was reached through instead of the one declaring it: a member of
// TList<T> reached through TList<Integer> gets "TList<Integer>.". Every check comes before the
// first write and must stay there, because fmt() runs qualifier() after a false result and would
// otherwise append a second prefix to a partial one.
bool Writer::container_qualifier(Sym s, Ty container, bool with_units) {
  if (!s || !container) return false;
  const SymData& d = s.data(db_);
  if (!d.parent || !d.parent.data(db_).kind.is_type() || d.kind.tag() == SymKindTag::TypeParam) return false;
  Sym owner = container.resolved_sym(db_);
  if (!owner || !owner.data(db_).kind.is_type()) return false;
  qualifier(owner, with_units);
  named(owner, container);
  put(".");
  return true;
}

void Writer::name(Sym s, bool with_type_params) {
  if (!s) return;
  const SymData& d = s.data(db_);
  std::string_view text = s.name_text(db_);
  // The trimming works on a view, so the stored name keeps its marker. "Create@" of a class
  // constructor is written as "Create", and "&op_Add" of a class operator as "Add".
  if (const auto* m = std::get_if<SymMethod>(&d.kind.v)) {
    if ((m->kind == RoutineKind::ClassConstructor || m->kind == RoutineKind::ClassDestructor) &&
        text.ends_with('@'))
      text.remove_suffix(1);
    else if (m->kind == RoutineKind::ClassOperator && text.size() > 3 && text.starts_with("&op_"))
      text.remove_prefix(4);
  }
  put(text);
  if (!with_type_params) return;
  std::span<const Sym> params = s.type_params(db_);
  if (params.empty()) return;
  put("<");
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (i) put(",");
    name(params[i], false);
  }
  put(">");
}

// A type its own Type symbol declares shows no " = ..." when the structure
// would only repeat the name's meaning.
bool tail_omitted(const TyData& d, Db& db) {
  switch (d.tag()) {
    case TyTag::Real:
    case TyTag::Text:
    case TyTag::Variant:
    case TyTag::Error: return true;
    case TyTag::Pointer: return is_untyped(db, d.get<TyPointer>()->target);
    case TyTag::File: return is_untyped(db, d.get<TyFile>()->element);
    case TyTag::String: {
      const TyString& s = *d.get<TyString>();
      switch (s.kind) {
        case StringKind::Wide:
        case StringKind::Unicode: return true;
        // With code page 0 structure() would write just "AnsiString"; with 1251 it writes
        // "AnsiString(1251)", which is worth showing.
        case StringKind::Ansi: return s.code_page == 0;
        // A length of 0 would come out as "string[0]", so it is left out.
        case StringKind::Short: return s.max_length == 0;
      }
      return false;
    }
    default: return false;
  }
}

// The held bits alone do not give the number: a Cardinal constant $FFFFFFFF is held as Integer -1,
// and with size 4 and the unsigned flag it is written as 4294967295.
void Writer::value(ConstValue v, Ty t) {
  IntKind kind = ty::int_kind(db_, t);
  const_value_display_as_integer(v, kind.size, kind.is_unsigned, out_);
}

void Writer::tail(Sym s, Ty t) {
  if (!s) return;
  const SymData& d = s.data(db_);
  switch (d.kind.tag()) {
    case SymKindTag::Var:
    case SymKindTag::TypedConstant:
    case SymKindTag::Field:
      if (!t) return;
      put(": ");
      ty(t);
      return;
    // The value is read by the symbol's own type; t is not looked at, so a constant gets its tail
    // even when t is null.
    case SymKindTag::Constant: {
      put(" = ");
      const ConstValue& value = std::get<SymConstant>(d.kind.v).value;
      Ty own = d.ty;
      const TyOrdinal* o = own ? own.data(db_).get<TyOrdinal>() : nullptr;
      // A constant of a named enum is written as its type name around the number, such as " =
      // TColor(2)". An enum without a symbol has no name to put there and goes through value()
      // like other constants.
      Sym enum_name = o && o->cls == OrdClass::Enum ? own.sym(db_) : Sym{};
      if (!enum_name) {
        this->value(value, own);
        return;
      }
      name(enum_name, false);
      put("(");
      const_value_display(value, out_);
      put(")");
      return;
    }
    case SymKindTag::ResourceString:
      put(" = ");
      const_value_display(std::get<SymResourceString>(d.kind.v).value, out_);
      return;
    case SymKindTag::Method:
      if (t) structure(t);
      return;
    case SymKindTag::Property: {
      if (!t) return;
      const auto* p = t.data(db_).get<TyProc>();
      // Only an indexed property with a procedural type gets a tail. Its parameters are written
      // with empty type arguments, hence as declared.
      if (!p || !p->def || !p->def.data(db_).has_flag(RoutineFlag::Indexed)) return;
      const ProcDefData& def = p->def.data(db_);
      put("[");
      params(def.params, TypeArgs{}, 0);
      put("]");
      if (def.result) {
        put(": ");
        ty(def.result);
      }
      return;
    }
    case SymKindTag::Type:
      if (!t) return;
      // An alias, whose type belongs to another symbol, shows that type through ty(). For the
      // declaring symbol ty() would just write the same name again, so the structure is shown
      // instead.
      if (t.sym(db_) != s) {
        put(" = ");
        ty(t);
      } else if (!tail_omitted(t.data(db_), db_)) {
        put(" = ");
        structure(t);
      }
      return;
    case SymKindTag::Param:
      if (!t || t.is_untyped(db_)) return;
      put(": ");
      ty(t);
      return;
    default: return;
  }
}

void Writer::ty(Ty t, int depth) {
  if (!t || depth > kMaxDepth) return;
  if (Sym s = t.sym(db_)) named(s, t, depth);
  else structure(t, depth);
}

// The name is written without its type parameters because the actual arguments take their place.
void Writer::named(Sym s, Ty t, int depth) {
  name(s, false);
  if (!t) return;
  Ty r = t;
  if (t.data(db_).tag() == TyTag::GenericInstance) {
    // The arguments shown are those of the resolved type, not the ones stored in the instance.
    r = t.resolve(db_);
    if (!r || r == t) return;  // an instance that does not resolve shows no arguments
  }
  const TyData& d = r.data(db_);
  TypeArgs args = d.type_args();
  if (!args) return;
  uint8_t outer = 0;
  if (const auto* o = d.get<TyObject>()) outer = o->def ? o->def.data(db_).outer_arg_count : 0;
  else if (const auto* p = d.get<TyProc>()) outer = p->def ? p->def.data(db_).outer_arg_count : 0;
  std::span<const Ty> items = args.items(db_);
  // The argument list begins with those of enclosing generic types. With {Integer, Byte} and an
  // outer count of 1 only "<Byte>" is written; when all belong to the outside, this return avoids
  // an empty "<>".
  if (items.size() <= outer) return;
  put("<");
  for (std::size_t i = outer; i < items.size(); ++i) {
    if (i > outer) put(",");
    ty(items[i], depth + 1);
  }
  put(">");
}

void Writer::ordinal(const TyOrdinal& o) {
  switch (o.cls) {
    case OrdClass::Bool: put("False..True"); return;
    case OrdClass::Char:
      ansi_char_display(static_cast<uint8_t>(o.low), out_);
      put("..");
      ansi_char_display(static_cast<uint8_t>(o.high), out_);
      return;
    case OrdClass::WChar:
      wide_char_display(static_cast<uint16_t>(o.low), out_);
      put("..");
      wide_char_display(static_cast<uint16_t>(o.high), out_);
      return;
    case OrdClass::Int:
      // Bounds are held signed, so a UInt64 high bound of -1 must be cast before printing to give
      // 18446744073709551615.
      if (o.repr == OrdRepr::UInt64) {
        put(std::to_string(static_cast<uint64_t>(o.low)));
        put("..");
        put(std::to_string(static_cast<uint64_t>(o.high)));
      } else {
        put(std::to_string(o.low));
        put("..");
        put(std::to_string(o.high));
      }
      return;
    case OrdClass::Enum: {
      if (!o.enum_def) return;
      // Element values compare as 32-bit integers.
      auto value32 = [&](Sym e) -> std::optional<int32_t> {
        const ConstValue* v = e ? e.const_value(db_) : nullptr;
        if (!v) return std::nullopt;
        if (v->tag() == ConstValue::Tag::Integer) return v->as_integer();
        if (v->tag() == ConstValue::Tag::Int64) return static_cast<int32_t>(v->as_int64());
        return std::nullopt;
      };
      Sym first, last;
      for (const SymTable::Entry& e : o.enum_def.members(db_).iter()) {
        auto v = value32(e.value);
        if (!v) continue;
        // Several members may share a value: the low bound keeps the first match and the high
        // bound the last. With A=0, B=1, C=1 and bounds 0 to 1 the text is "A..C".
        if (!first && *v == static_cast<int32_t>(o.low)) first = e.value;
        if (*v == static_cast<int32_t>(o.high)) last = e.value;
      }
      // Both ends are looked up before anything is written, so a bound without a member gives no
      // text rather than half a range.
      if (!first || !last) return;
      name(first, false);
      put("..");
      name(last, false);
      return;
    }
  }
}

void Writer::object(const TyObject& o, int depth) {
  if (!o.def) return;
  const ObjectDefData& def = o.def.data(db_);
  // A "reference to" type is described by its Invoke member: the signature comes from there, with
  // the object's own arguments substituted. If Invoke has no procedural type, the text stops after
  // the prefix.
  if (def.has_flag(ObjectFlag::Reference)) {
    put("reference to ");
    Sym invoke = def.members.get("Invoke", 0);
    Ty invoke_ty = invoke ? invoke.method_ty(db_) : Ty{};
    const auto* p = invoke_ty ? invoke_ty.data(db_).get<TyProc>() : nullptr;
    if (p && p->def) signature(invoke_ty, p->def, o.args, true, depth + 1);
    return;
  }
  put(kObjectKeywords[static_cast<uint8_t>(def.kind)]);
  if (def.ancestor) {
    put("(");
    // The ancestor is recorded in terms of the definition's type parameters, so TBase<T> has to be
    // resolved under the object's arguments to show as TBase<Integer>.
    substituted(def.ancestor, o.args, depth + 1);
    put(")");
  }
  if (object_kind::is_helper(def.kind)) {
    put(" for ");
    ty(def.helped_ty, depth + 1);
  }
}

void Writer::structure(Ty t, int depth) {
  if (!t || depth > kMaxDepth) return;
  const TyData& d = t.data(db_);
  switch (d.tag()) {
    case TyTag::Ordinal: ordinal(*d.get<TyOrdinal>()); return;
    case TyTag::Real: put(kRealNames[static_cast<uint8_t>(d.get<TyReal>()->kind)]); return;
    case TyTag::Set:
      put("set of ");
      ty(d.get<TySet>()->element, depth + 1);
      return;
    case TyTag::Array: {
      const TyArray& a = *d.get<TyArray>();
      put("array");
      // A missing or open index leaves out the brackets, giving "array of Byte" instead of
      // "array[0..9] of Byte".
      if (a.index && !ty::is_open_index(db_, a.index)) {
        put("[");
        ty(a.index, depth + 1);
        put("]");
      }
      put(" of ");
      ty(a.element, depth + 1);
      return;
    }
    case TyTag::String: {
      const TyString& s = *d.get<TyString>();
      switch (s.kind) {
        case StringKind::Short:
          put("string[");
          put(std::to_string(s.max_length));
          put("]");
          return;
        case StringKind::Ansi:
          put("AnsiString");
          if (s.code_page) {
            put("(");
            put(std::to_string(s.code_page));
            put(")");
          }
          return;
        case StringKind::Wide: put("WideString"); return;
        case StringKind::Unicode: put("UnicodeString"); return;
      }
      return;
    }
    case TyTag::Object: object(*d.get<TyObject>(), depth); return;
    case TyTag::ClassRef:
      put("class of ");
      ty(d.get<TyClassRef>()->instance, depth + 1);
      return;
    case TyTag::Pointer:
      put("^");
      ty(d.get<TyPointer>()->target, depth + 1);
      return;
    case TyTag::Proc: {
      const TyProc& p = *d.get<TyProc>();
      if (!p.def) return;
      Sym s = t.sym(db_);
      // A symbol that is not a type means the signature belongs to a routine or property, whose
      // word keyword() supplies. A procedural type writes "function" or "procedure" itself, and "
      // of object" where flagged.
      if (s && !s.data(db_).kind.is_type()) {
        signature(t, p.def, p.args, false, depth + 1);
        return;
      }
      signature(t, p.def, p.args, true, depth + 1);
      if (p.def.data(db_).has_flag(RoutineFlag::OfObject)) put(" of object");
      return;
    }
    case TyTag::File: {
      put("file");
      Ty element = d.get<TyFile>()->element;
      if (element && !element.is_untyped(db_)) {
        put(" of ");
        ty(element, depth + 1);
      }
      return;
    }
    case TyTag::Text: put("Text"); return;
    case TyTag::Variant: put("Variant"); return;
    // Written from the stored name and arguments without resolving the instance, so this also
    // works for one that does not resolve. Arguments are separated by ", " here but by "," in
    // named().
    case TyTag::GenericInstance: {
      const TyGenericInstance& g = *d.get<TyGenericInstance>();
      if (g.name) put(db_.SymName_data(g.name));
      std::span<const Ty> items = g.args.items(db_);
      if (items.empty()) return;
      put("<");
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) put(", ");
        ty(items[i], depth + 1);
      }
      put(">");
      return;
    }
    // Error types end up here and write nothing. That is why tail_omitted() lists them: tail()
    // would otherwise leave a bare " = ".
    default: return;
  }
}

void Writer::params(std::span<const Sym> list, TypeArgs args, int depth) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) put("; ");
    Sym p = list[i];
    if (!p) continue;
    const SymData& d = p.data(db_);
    const auto* param = std::get_if<SymParam>(&d.kind.v);
    if (param) {
      switch (param->modifier) {
        case ParamModifier::Const: put("const "); break;
        case ParamModifier::Var: put("var "); break;
        case ParamModifier::Out: put("out "); break;
        case ParamModifier::None: break;
      }
    }
    name(p);
    // A parameter whose type is not set yet (a stop inside its declaration) shows no type.
    if (d.ty && !d.ty.is_untyped(db_)) {
      put(": ");
      substituted(d.ty, args, depth + 1);
    }
    // A default held as Error is left out, since it would be displayed as " = ERROR".
    if (param && param->default_value && param->default_value->tag() != ConstValue::Tag::Error) {
      put(" = ");
      value(*param->default_value, d.ty);
    }
  }
}

// The type t serves only to find the owning symbol, which selects the brackets; everything else
// comes from def and args. Without parameters no brackets are written, giving "function: string"
// when keyword is set.
void Writer::signature(Ty t, ProcDef def, TypeArgs args, bool keyword, int depth) {
  if (!def || depth > kMaxDepth) return;
  const ProcDefData& d = def.data(db_);
  if (keyword) put(d.result ? "function" : "procedure");
  if (!d.params.empty()) {
    Sym owner = t ? t.sym(db_) : Sym{};
    bool brackets = owner && owner.data(db_).kind.is_property();
    put(brackets ? "[" : "(");
    // The depth is passed on unchanged because params() adds one for each parameter type.
    params(d.params, args, depth);
    put(brackets ? "]" : ")");
  }
  if (d.result) {
    put(": ");
    substituted(d.result, args, depth + 1);
  }
}

}  // namespace

// The parts are written in declaration order, each relying on the separators the earlier ones
// appended. The database pointer is dereferenced at once and must be set.
void SymDisplay::fmt(std::string& out) const {
  Writer w(*db, out);
  if (options & kShowKeyword) w.keyword(sym);
  // The unit bit matters only together with the qualifier bit. The container form is tried first,
  // and the parents' names are written only when it declines.
  if ((options & kShowQualifier) && !w.container_qualifier(sym, container, options & kShowUnits))
    w.qualifier(sym, options & kShowUnits);
  if (options & kShowName) w.name(sym);
  if ((options & kShowTail) && ty) w.tail(sym, ty);
}

void TyDisplay::fmt(std::string& out) const { display_ty(*db, ty, out); }

void write_sym_keyword(Db& db, Sym sym, std::string& out) { Writer(db, out).keyword(sym); }
void write_qualified_type_name(Db& db, Sym sym, bool with_units, std::string& out) {
  Writer(db, out).qualifier(sym, with_units);
}
void write_sym_name(Db& db, Sym sym, std::string& out) { Writer(db, out).name(sym); }
// Unlike fmt(), this does not require a type: with a null one a constant or resource string still
// shows its value, while kinds whose tail is a type show nothing.
void display_sym_decl_tail(Db& db, Sym sym, Ty ty, std::string& out) {
  Writer(db, out).tail(sym, ty);
}
void display_ty(Db& db, Ty ty, std::string& out) { Writer(db, out).ty(ty); }
// The symbol supplies the name and the type supplies the arguments, so the symbol need not be the
// type's own.
void display_named_ty(Db& db, Sym name, Ty ty, std::string& out) {
  Writer(db, out).named(name, ty);
}
void display_ty_structure(Db& db, Ty ty, std::string& out) { Writer(db, out).structure(ty); }
void display_signature(Db& db, Ty ty, ProcDef def, TypeArgs args, bool keyword, std::string& out) {
  Writer(db, out).signature(ty, def, args, keyword);
}

runestr::RuneStr format_sym_decl(const SymDisplay& display) {
  std::string out;
  display.fmt(out);
  return runestr::RuneStr(out);
}

runestr::RuneStr format_sym_decl_for_db(Db& db, Sym sym, Ty ty, uint8_t options, Ty container) {
  return format_sym_decl(SymDisplay::with_options(db, sym, ty, options, container));
}

std::string display_ty_text(Db& db, Ty ty) {
  std::string out;
  display_ty(db, ty, out);
  return out;
}

}  // namespace types::fmt
