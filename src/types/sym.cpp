/*
 * Reads and creates symbol records, which live in the Db; a Sym is only a handle, so accessors
 * take the Db and look the record up. Questions that depend on the kind of symbol inspect the kind
 * variant and answer with an empty handle, null or false when the kind does not fit. Documentation
 * is found by walking from a symbol to its unit, taking the comment's span from there, cutting
 * that span out of the source text and stripping the comment markers.
 */
#include "types/sym.h"

#include "types/db.h"
#include "types/operator_kind.h"
#include "types/table_generations.h"
#include "utils/log.h"
#include "utils/text_encoding.h"

namespace types {

bool SymKind::is_constructor() const {
  const auto* m = std::get_if<SymMethod>(&v);
  return m && sym::is_constructor_kind(m->kind);
}

// Units and type parameters count too, not only types and namespaces.
bool SymKind::is_type_or_namespace() const {
  switch (tag()) {
    case SymKindTag::Type:
    case SymKindTag::TypeParam:
    case SymKindTag::Unit:
    case SymKindTag::Namespace: return true;
    default: return false;
  }
}

SymName SymName::create(Db& db, std::string_view text) { return db.intern_SymName(text); }
std::string_view SymName::text(Db& db) const { return db.SymName_data(*this); }
SymSpelling SymSpelling::create(Db& db, std::string_view text) { return db.intern_SymSpelling(text); }
std::string_view SymSpelling::text(Db& db) const { return db.SymSpelling_data(*this); }
// Goes through the text, so the spelling is interned a second time as a SymName.
SymName SymSpelling::name(Db& db) const { return SymName::create(db, text(db)); }
SymKey SymKey::create(Db& db, std::string_view text) { return db.intern_SymKey(text); }
std::string_view SymKey::data(Db& db) const { return db.SymKey_data(*this); }

Sym Sym::create(Db& db, SymSpelling name, SymKind kind, Visibility visibility, SymFlags flags, Ty ty,
                Sym parent) {
  return db.new_Sym(SymData{std::move(kind), name, ty, parent, flags, visibility});
}

const SymData& Sym::data(Db& db) const { return db.Sym_data(*this); }
SymName Sym::name(Db& db) const {
  // A symbol may have no spelling; the handle is tested first because only a present one can be
  // looked up.
  SymSpelling n = data(db).name;
  return n ? n.name(db) : SymName{};
}
// Reads the spelling record directly and so interns no SymName, unlike name().
std::string_view Sym::name_text(Db& db) const {
  SymSpelling n = data(db).name;
  return n ? db.SymSpelling_data(n).view() : std::string_view{};
}
Ty Sym::ty(Db& db) const { return data(db).ty; }
Sym Sym::parent(Db& db) const { return data(db).parent; }
SymFlags Sym::flags(Db& db) const { return data(db).flags; }
Visibility Sym::visibility(Db& db) const { return data(db).visibility; }
void Sym::set_ty(Db& db, Ty ty) const { db.Sym_data_mut(*this).ty = ty; }

std::span<const Sym> Sym::type_params(Db& db) const {
  // The stored list may be absent, which reads as no parameters. The span refers to the stored
  // list and does not own it.
  const SymTypeParams& p = db.sym_type_params(*this);
  return p ? std::span<const Sym>(*p) : std::span<const Sym>();
}
std::size_t Sym::type_param_count(Db& db) const { return type_params(db).size(); }
void Sym::set_type_params(Db& db, std::vector<Sym> params) const {
  note_structure_change();
  db.specify_sym_type_params(*this, std::move(params));
}
void Sym::set_attrs(Db& db, SymAttrs attrs) const { db.specify_Sym_attrs(*this, std::move(attrs)); }
const SymDoc& Sym::doc(Db& db) const { return db.Sym_doc(*this); }

namespace {

// The symbol's type if its kind is one of `kinds`. An empty result means either another kind or a
// fitting symbol without a type, and callers cannot tell which.
Ty ty_if(Db& db, Sym s, std::initializer_list<SymKindTag> kinds) {
  const SymData& d = s.data(db);
  for (SymKindTag k : kinds)
    if (d.kind.tag() == k) return d.ty;
  return Ty{};
}

// The ProcDef of a procedural type, else none.
ProcDef proc_of(Db& db, Ty ty) { return ty ? ty.proc_def_id(db) : ProcDef{}; }

}  // namespace

Ty Sym::type_ty(Db& db) const { return ty_if(db, *this, {SymKindTag::Type}); }
Ty Sym::unit_or_type_ty(Db& db) const {
  return ty_if(db, *this, {SymKindTag::Unit, SymKindTag::Type});
}
Ty Sym::namespace_or_type_ty(Db& db) const {
  return ty_if(db, *this, {SymKindTag::Namespace, SymKindTag::Type});
}
Ty Sym::method_ty(Db& db) const { return ty_if(db, *this, {SymKindTag::Method}); }

ObjectDef Sym::type_object_def(Db& db) const {
  Ty t = type_ty(db);
  return t ? t.object_def(db).def : ObjectDef{};
}

const SymTable* Sym::declared_members(Db& db) const {
  const SymData& d = data(db);
  // Only the symbol that the type itself names as its own gets the member table. Another type
  // symbol sharing that type, as an alias would, gets null, so members are not reported twice.
  if (!d.kind.is_type() || !d.ty || d.ty.sym(db) != *this) return nullptr;
  return d.ty.member_table(db);
}

// One step along the overload chain; an empty Sym ends it, and also answers for kinds that have no
// overloads.
Sym Sym::next_overload(Db& db) const {
  const SymKind& k = data(db).kind;
  if (const auto* m = std::get_if<SymMethod>(&k.v)) return m->next_overload;
  if (const auto* p = std::get_if<SymProperty>(&k.v)) return p->next_overload;
  return Sym{};
}

bool Sym::is_overload(Db& db) const { return flags(db).has(SymFlag::Overload); }

// Fields and properties carry a flag, while for methods the routine kind decides.
bool Sym::is_class_member(Db& db) const {
  const SymKind& k = data(db).kind;
  if (const auto* f = std::get_if<SymField>(&k.v)) return f->is_class;
  if (const auto* p = std::get_if<SymProperty>(&k.v)) return p->is_class;
  if (const auto* m = std::get_if<SymMethod>(&k.v)) {
    switch (m->kind) {
      case RoutineKind::ClassProcedure:
      case RoutineKind::ClassFunction:
      case RoutineKind::ClassConstructor:
      case RoutineKind::ClassDestructor:
      case RoutineKind::ClassOperator: return true;
      default: return false;
    }
  }
  return false;
}

// The pointer leads into the symbol's own record, so it must not outlive that record. A parameter
// without a default gives null.
const ConstValue* Sym::const_value(Db& db) const {
  const SymKind& k = data(db).kind;
  if (const auto* c = std::get_if<SymConstant>(&k.v)) return &c->value;
  if (const auto* r = std::get_if<SymResourceString>(&k.v)) return &r->value;
  if (const auto* p = std::get_if<SymParam>(&k.v))
    return p->default_value ? &*p->default_value : nullptr;
  return nullptr;
}

// The signature used when the symbol is called, or none if it is not callable by itself.
// Variables, typed constants and fields qualify only when their procedural type has no symbol of
// its own.
ProcDef Sym::callable_signature(Db& db) const {
  const SymData& d = data(db);
  switch (d.kind.tag()) {
    case SymKindTag::Var:
    case SymKindTag::TypedConstant:
    case SymKindTag::Field:
      // A named procedural type is called through its type name, not the variable's type.
      if (!d.ty || d.ty.sym(db)) return ProcDef{};
      return proc_of(db, d.ty);
    case SymKindTag::Method: return proc_of(db, d.ty);
    case SymKindTag::Type: {
      if (!d.ty) return ProcDef{};
      if (ProcDef p = proc_of(db, d.ty)) return p;
      // Not a procedural type, so an object type may still be callable through its invoke method.
      ObjectDef o = d.ty.object_def(db).def;
      return o ? o.invoke_method(db) : ProcDef{};
    }
    default: return ProcDef{};
  }
}

// Starts at the symbol itself, so a unit symbol yields its own unit. A unit symbol whose type
// leads to no unit is passed over and the walk goes on to its parent.
Unit Sym::containing_unit(Db& db) const {
  for (Sym s = *this; s;) {
    const SymData& d = s.data(db);
    if (d.kind.is_unit() && d.ty)
      if (Unit u = d.ty.unit(db)) return u;
    s = d.parent;
  }
  return Unit{};
}

namespace sym {

// Groups 0 and 1 append '@', which no plain Pascal identifier contains: Create becomes Create@.
// Group 2 turns an operator name into its member name, as Add into &op_Addition. An unknown
// operator or another group gives no name.
std::optional<runestr::RuneStr> special_member_name(uint8_t group, std::string_view name) {
  if (group == 0 || group == 1) {
    std::string text(name);
    text.push_back('@');
    return runestr::RuneStr(text);
  }
  if (group == 2) {
    OperatorKind k = operator_kind_from_name(name);
    if (k == OperatorKind::None) return std::nullopt;
    // The text comes from a constant table, so it outlives the RuneStr; the local string above
    // does not and cannot be passed this way.
    return runestr::RuneStr::from_static(operator_kind_method_name(k));
  }
  return std::nullopt;
}

namespace {

// Unicode White_Space in UTF-8: returns the byte length of a white-space
// character at the start of `s`, or 0.
std::size_t white_space_len(std::string_view s) {
  if (s.empty()) return 0;
  auto b = [&](std::size_t i) { return static_cast<uint8_t>(s[i]); };
  uint8_t c = b(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  // U+0085 and U+00A0.
  if (c == 0xC2 && s.size() >= 2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (s.size() >= 3) {
    uint8_t c1 = b(1), c2 = b(2);
    if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;                 // U+1680
    // c2 needs no lower bound, as continuation bytes in valid UTF-8 start at 0x80.
    if (c == 0xE2 && c1 == 0x80 && (c2 <= 0x8A || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF))
      return 3;                                                          // U+2000..200A, 2028, 2029, 202F
    if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;                 // U+205F
    if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;                 // U+3000
  }
  return 0;
}

std::string_view trim_start(std::string_view s) {
  while (std::size_t n = white_space_len(s)) s.remove_prefix(n);
  return s;
}

}  // namespace

// Gives nothing when the symbol has no unit or recorded comment, when the unit has no source map,
// or when the span does not yield well-formed comment text.
std::optional<std::string> doc_query(Db& db, Sym sym) {
  Unit unit = sym.containing_unit(db);
  if (!unit) return std::nullopt;
  const auto& comments = db.Unit_data(unit).doc_comments;
  auto it = comments.find(sym);
  if (it == comments.end()) return std::nullopt;
  const DocSpan span = it->second;
  const std::optional<source::SourceMap>& map = db.Unit_source_map(unit);
  if (!map) return std::nullopt;
  source::FileSpan file_span = map->resolve_pos_len(source::SourcePos{span.start}, span.length);
  const std::string& text = db.SourceFile_text(file_span.file);
  // The offset is tested first so that the subtraction cannot wrap, and no sum is formed that
  // could overflow. With 12 bytes of text, offset 10 and length 5, 5 exceeds the 2 bytes left and
  // the span is refused.
  if (file_span.offset > text.size() || file_span.length > text.size() - file_span.offset)
    return std::nullopt;
  std::string_view bytes(text.data() + file_span.offset, file_span.length);
  if (!utils::text_encoding::is_valid_utf8(bytes)) return std::nullopt;
  return doc_comment_text(bytes);
}

// Works in two passes, because the prefix to remove depends on all lines together. Empty input
// gives an empty string, not nullopt.
std::optional<std::string> doc_comment_text(std::string_view raw) {
  std::vector<std::string_view> lines;
  for (std::string_view rest = raw; !rest.empty();) {
    std::size_t nl = rest.find('\n');
    // Without a newline nl is npos and substr takes the whole rest. A final newline adds no extra
    // empty line, as the loop stops once the rest is empty.
    std::string_view line = rest.substr(0, nl);
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    // Indentation before the slashes is not part of the text. A blank line becomes empty here and
    // fails the check below, which discards the whole comment.
    lines.push_back(trim_start(line));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  bool blank_after = true;
  for (std::string_view line : lines) {
    if (!line.starts_with("///")) {
      CORVANE_LOG(Error, "tessit_types::sym",
                  "Each line of doc comment must start with `///`. text: {}", raw);
      return std::nullopt;
    }
    // A bare /// has no fourth character and leaves the decision to the other lines.
    if (line.size() > 3 && line[3] != ' ') blank_after = false;
  }
  // One blank is removed only if every line with content has it: "/// a" and "/// b" give "a" and
  // "b", but "/// a" and "///b" give " a" and "b", which keeps relative indentation.
  std::string_view prefix = blank_after ? "/// " : "///";
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out.push_back('\n');
    // A bare /// does not match the longer prefix and adds nothing, but its newline is already
    // written, so the empty line survives.
    if (lines[i].starts_with(prefix)) out.append(lines[i].substr(prefix.size()));
  }
  return out;
}

}  // namespace sym

}  // namespace types
