#include "sema/kibitz_queries.h"

#include <functional>
#include <string>

#include "sema/lookup.h"
#include "types/compat.h"
#include "types/display.h"
#include "types/sym.h"
#include "types/ty.h"
#include "utils/panic.h"

namespace sema {
namespace {

using types::Sym;
using types::Ty;

bool kept(types::Db& db, Sym sym, std::uint16_t flags) {
  if (flags & lookup::InstanceMembersOnly) return !sym.is_class_member(db);
  if (flags & lookup::ClassReference) return sym.is_class_member(db);
  if (flags & lookup::TypesOnly) return sym.data(db).kind.is_type_or_namespace();
  return true;
}

}  // namespace

namespace kibitz {

CompletionEntry completion_entry(types::Db& db, Sym sym) {
  std::string label;
  types::fmt::SymDisplay::name_only(db, sym).fmt(label);
  types::SymFlags flags = sym.flags(db);
  std::uint8_t marks = 0;
  if (flags.has(types::SymFlag::Builtin)) marks |= kMarkBuiltin;
  if (flags.has(types::SymFlag::Special)) marks |= kMarkSpecial;
  return {runestr::RuneStr(label), types::symbol_kind(db, sym), marks};
}

std::vector<Sym> completion_scopes(KibitzResult& result, types::Db& db, std::uint16_t flags) {
  std::vector<Sym> out;
  std::function<void(Sym, std::uint16_t)> visit = [&](Sym sym, std::uint16_t in_force) {
    if (kept(db, sym, in_force)) out.push_back(sym);
  };
  std::size_t count = std::min<std::size_t>(result.current_scope, result.scopes.size());
  lookup::LookupRequest r{.db = &db, .scopes = &result.scopes, .scope_count = count, .visit = &visit};
  if (result.context.container) lookup::lookup_member_for_kibitz(r, result.context.container, flags);
  else lookup::lookup_name_for_kibitz(r, flags);
  return out;
}

void completion_members(std::vector<Sym>&& symbols, std::vector<CompletionEntry>& items, types::Db& db) {
  std::vector<Sym> list = std::move(symbols);
  for (Sym sym : list) items.push_back(completion_entry(db, sym));
}

Ty current_object_type(const KibitzResult& result) {
  if (result.current_scope == 0 || result.current_scope > result.scopes.size()) {
    utils::panic("index out of bounds: the current scope is not among the recorded scopes");
  }
  const auto* object = std::get_if<types::ObjectScope>(&result.scopes[result.current_scope - 1]);
  return object ? object->ty : Ty{};
}

bool type_filter_accepts(TypeFilter filter, types::Db& db, Ty candidate) {
  Ty payload = Ty::from_value(filter.payload);
  switch (filter.tag) {
    case TypeFilter::Tag::Any: return true;
    case TypeFilter::Tag::Type:
      if (candidate == payload) return true;
      return candidate && payload && candidate.resolve(db) == payload.resolve(db);
    case TypeFilter::Tag::Assignable:
      return types::ty::assign_compat(db, candidate ? candidate.resolve(db) : candidate, payload) !=
             types::CompatLevel::Incompatible;
    case TypeFilter::Tag::Forms:
      return candidate && ((filter.payload >> static_cast<std::uint8_t>(types::ty::ty_kind(db, candidate))) & 1u);
  }
  return false;
}

}  // namespace kibitz

}  // namespace sema
