/*
 * Builds the dotted name of a symbol from its parent chain and uses it for two purposes: after a
 * kind prefix it forms a documentation id, and interned it becomes the key of a map from names
 * back to symbols. One recursive writer serves both, so the text behind the prefix equals the
 * symbol's key. The map is filled by a visitor that walks a unit's symbol tables and the member
 * tables below them. The writers append to the caller's string and do not clear it.
 */
#include "types/doc_keys.h"

#include <algorithm>
#include <vector>

#include "types/db.h"
#include "types/display.h"
#include "types/operator_kind.h"

namespace types {

namespace {

// Parent chains and type nesting are bounded so a hand-made cycle ends.
constexpr int kMaxDepth = 256;

// Recurses to the parent before writing its own segment, so the outermost name comes first. For a
// type TList with one type parameter in unit U, the inner call writes "U", then this one adds ".",
// "TList" and "`1".
void qualified_name(Db& db, Sym s, std::string& out, int depth) {
  if (!s || depth > kMaxDepth) return;
  const SymData& d = s.data(db);
  // An emptied parent record (its creator no longer makes it) adds no segment.
  if (d.parent && d.parent.data(db).name) {
    qualified_name(db, d.parent, out, depth + 1);
    out.push_back('.');
  }
  out.append(s.name_text(db));
  if (std::size_t n = s.type_param_count(db)) {
    out += d.kind.is_type() ? "`" : "``";
    out += std::to_string(n);
  }
  const auto* m = std::get_if<SymMethod>(&d.kind.v);
  // A class operator gets its segment even without the Overload flag; other routines need the
  // flag, so a plain method's name ends without a parameter list.
  if (d.flags.has(SymFlag::Overload) || (m && m->kind == RoutineKind::ClassOperator))
    fmt::write_doc_id_segment(db, s, out);
}

}  // namespace

DocIdDisplay Sym::doc_id_prefix(Db& db) const { return DocIdDisplay{&db, *this}; }

void DocIdDisplay::fmt(std::string& out) const {
  out.append(sym::doc_id_kind_prefix(*db, sym));
  fmt::write_qualified_name(*db, sym, out);
}

namespace fmt {

void write_qualified_name(Db& db, Sym sym, std::string& out) { qualified_name(db, sym, out, 0); }

void write_doc_id_segment(Db& db, Sym sym, std::string& out) {
  Ty t = sym ? sym.ty(db) : Ty{};
  ProcDef def = t ? t.proc_def_id(db) : ProcDef{};
  // An overloaded symbol whose type holds no procedure definition keeps its bare name.
  if (!def) return;
  const ProcDefData& d = def.data(db);
  // A routine without parameters gets no "()", but a conversion operator among them still goes on
  // to its "~" part.
  if (!d.params.empty()) {
    out.push_back('(');
    for (std::size_t i = 0; i < d.params.size(); ++i) {
      if (i) out.push_back(',');
      Ty pt = d.params[i] ? d.params[i].ty(db) : Ty{};
      if (!pt || pt.is_untyped(db)) out += "Void";
      else display_ty(db, pt, out);
    }
    out.push_back(')');
  }
  if (d.routine_kind != RoutineKind::ClassOperator || !d.result) return;
  std::string_view name = sym.name_text(db);
  // The lookup wants the bare operator name, so "&op_X" is looked up as "X".
  if (name.size() > 3 && name.starts_with("&op_")) name.remove_prefix(4);
  if (!is_conversion_operator(operator_kind_from_name(name))) return;
  out.push_back('~');
  display_ty(db, d.result, out);
}

runestr::RuneStr format_qualified_name(Db& db, Sym sym) {
  std::string out;
  write_qualified_name(db, sym, out);
  return runestr::RuneStr(out);
}

}  // namespace fmt

namespace sym {

std::string_view doc_id_kind_prefix(Db& db, Sym s) {
  if (!s) return {};
  switch (s.data(db).kind.tag()) {
    case SymKindTag::Var:
    case SymKindTag::Constant:
    case SymKindTag::TypedConstant:
    case SymKindTag::Field:
    case SymKindTag::ThreadVar:
    case SymKindTag::ResourceString: return "F:";
    case SymKindTag::Method: return "M:";
    case SymKindTag::Property: return "P:";
    case SymKindTag::Type:
    case SymKindTag::TypeParam: return "T:";
    case SymKindTag::Unit:
    case SymKindTag::Namespace: return "N:";
    case SymKindTag::Param:
    case SymKindTag::Label:
    case SymKindTag::Error: return {};
  }
  return {};
}

namespace {

class KeyVisitor {
 public:
  KeyVisitor(Db& db, std::unordered_map<SymKey, Sym>& map) : db_(db), map_(map) {}

  void register_sym(Sym s) {
    if (!s) return;
    text_.clear();
    fmt::write_qualified_name(db_, s, text_);
    // Overwriting makes the visiting order matter: of two overloads with equal text, the one
    // nearer the chain's head stays.
    map_.insert_or_assign(db_.intern_SymKey(text_), s);
  }

  void visit_table(const SymTable& table, int depth) {
    for (const SymTable::Entry& e : table.iter()) visit(e.value, depth);
  }

  // An overload chain is registered oldest first, as visiting each
  // symbol's next overload before the symbol itself gives.
  void visit(Sym s, int depth) {
    if (!s || depth > kMaxDepth) return;
    if (!s.next_overload(db_)) {
      visit_one(s, depth);
      return;
    }
    std::vector<Sym> chain;
    // The list runs from the head, so the size cap drops the symbols furthest from it. A chain a,
    // b, c is then registered as c, b, a.
    for (Sym o = s; o && chain.size() < kMaxChain; o = o.next_overload(db_)) {
      if (std::find(chain.begin(), chain.end(), o) != chain.end()) break;  // a looped chain
      chain.push_back(o);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) visit_one(*it, depth);
  }

  // Registers s and, when s declares its type, the type's members.
  void visit_one(Sym s, int depth) {
    register_sym(s);
    if (const SymTable* members = s.declared_members(db_)) visit_table(*members, depth + 1);
  }

 private:
  static constexpr std::size_t kMaxChain = 4096;
  Db& db_;
  std::unordered_map<SymKey, Sym>& map_;
  std::string text_;
};

}  // namespace

void visit_members(Db& db, Unit unit, std::unordered_map<SymKey, Sym>& map) {
  KeyVisitor v(db, map);
  // Only the unit's own key is entered here; its symbols come from the tables below.
  v.register_sym(db.Unit_data(unit).sym);
  if (Unit intf = db.Unit_intf(unit)) v.visit_table(db.Unit_data(intf).symbols, 0);
  v.visit_table(db.Unit_data(unit).symbols, 0);
}

}  // namespace sym

}  // namespace types
