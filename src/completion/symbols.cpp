// The symbol items of completion: what the context admits among the symbols
// visible at the cursor, the members after a qualifier, or the unit names of
// a uses clause.
#include "completion/symbols.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "completion/completion.h"
#include "db/database.h"
#include "db/query_values.h"
#include "db/unit_map.h"
#include "sema/kibitz_queries.h"
#include "sema/lookup.h"
#include "types/sym.h"
#include "types/ty.h"
#include "types/unit.h"

namespace completion {
namespace {

using sema::CompletionTag;
using sema::TypeFilter;
using types::Sym;
using types::Ty;
using types::TyKind;
namespace lk = sema::lookup;

// Cast straight from the context's tag, so the order must stay that of tags 0 to 5, the numbers
// type_keywords switches on too.
enum class TypeSite : std::uint8_t { TypeDecl, Type, OrdinalType, TypeArg, ParamType, TypeRef };
enum class TypeRefTag : std::uint8_t {
  Unspecified, Pointer, ClassRef, BaseType, Class, Interface, Attribute, TypeConstraint, Exception, Record,
};
// Read from payload byte 1, and only when byte 0 is BaseType.
enum class BaseKind : std::uint8_t { Class, Object, Interface, ClassHelper };
// Member sites.
constexpr std::uint8_t kAccessor = 2;

TypeFilter forms(types::TyKindSet kinds) { return TypeFilter::forms(kinds.bits); }

std::uint32_t payload_word(const sema::CompletionContext& c, std::size_t first) {
  std::uint32_t word = 0;
  // Lowest byte first: the hex bytes 34 12 00 00 give 0x1234. The cast comes before the shift
  // because a byte would promote to int, where a shift by 24 can reach the sign bit.
  for (std::size_t i = 0; i < 4; ++i) word |= std::uint32_t(c.payload[first + i]) << (8 * i);
  return word;
}

// Which type kinds a type site admits.
TypeFilter type_site_filter(const sema::CompletionContext& c) {
  switch (static_cast<TypeSite>(c.tag)) {
    case TypeSite::OrdinalType: return forms({TyKind::Char, TyKind::WChar, TyKind::Enum, TyKind::Int, TyKind::Long});
    case TypeSite::TypeRef: break;
    default: return {};
  }
  switch (static_cast<TypeRefTag>(c.payload[0])) {
    case TypeRefTag::BaseType:
      switch (static_cast<BaseKind>(c.payload[1])) {
        case BaseKind::Interface: return forms({TyKind::Interface});
        case BaseKind::ClassHelper: return forms({TyKind::Helper});
        default: return forms({TyKind::Instance});
      }
    case TypeRefTag::Interface: return forms({TyKind::Interface});
    case TypeRefTag::TypeConstraint: return forms({TyKind::Instance, TyKind::Interface});
    case TypeRefTag::Record: {
      types::TyKindSet excluded{TyKind::Instance, TyKind::Interface, TyKind::ClassRef,
                                TyKind::Procedure, TyKind::Helper,    TyKind::GenParam};
      // Builds the complement: a mask with one bit for each kind, less the excluded ones. With 5
      // kinds the mask would be 31. A kind added later is admitted unless it is listed above, and
      // the shift needs fewer than 32 kinds.
      return TypeFilter::forms(((1u << types::kTyKindCount) - 1) & ~excluded.bits);
    }
    case TypeRefTag::ClassRef:
    case TypeRefTag::Class:
    case TypeRefTag::Attribute:
    case TypeRefTag::Exception: return forms({TyKind::Instance});
    default: return {};
  }
}

// A type cannot derive from itself, and a type being declared is not yet one
// to offer.
Sym left_out_of_types(db::QueryDb& db, const sema::KibitzResult& result) {
  const sema::CompletionContext& c = result.context.completion_kind;
  if (static_cast<TypeSite>(c.tag) == TypeSite::TypeRef && static_cast<TypeRefTag>(c.payload[0]) == TypeRefTag::BaseType) {
    if (result.current_scope == 0 || result.current_scope > result.scopes.size()) return {};
    Ty own = sema::kibitz::current_object_type(result);
    return own ? own.sym(db) : Sym{};
  }
  Sym declaring = result.context.declaring_type ? result.context.declaring_type.sym(db) : Sym{};
  // A symbol not yet of a type kind is one whose declaration is still under way. Once it is a type
  // it stays in the list.
  if (declaring && !db.Sym_data(declaring).kind.is_type()) return declaring;
  return {};
}

// Removes `sym` from the list; the last symbol takes its place.
void remove_symbol(std::vector<Sym>& symbols, Sym sym) {
  if (!sym) return;
  // One match is enough, since visible() has already removed repeats.
  auto it = std::find(symbols.begin(), symbols.end(), sym);
  if (it == symbols.end()) return;
  *it = symbols.back();
  symbols.pop_back();
}

CompletionItem symbol_item(const sema::CompletionEntry& entry) {
  CompletionItem item;
  item.label = entry.label;
  item.kind = entry.kind;
  item.tags = entry.marks;
  return item;
}

// The lookup walk reaches a helped type's members twice (through the helper
// and on its own): each symbol is offered once, where the walk first met it.
void keep_first_of_each(std::vector<Sym>& symbols) {
  std::unordered_set<Sym> seen;
  seen.reserve(symbols.size());
  std::erase_if(symbols, [&](Sym sym) { return !seen.insert(sym).second; });
}

// An override hides what it overrides, down its whole chain: a member is
// offered once, as its most derived declaration.
void drop_overridden(db::QueryDb& db, std::vector<Sym>& symbols) {
  std::unordered_set<Sym> hidden;
  for (Sym sym : symbols) {
    if (!db.Sym_data(sym).flags.has(types::SymFlag::Override)) continue;
    // Walks down the overridden chain. With C overriding B overriding A, C's walk hides B and A;
    // B's own walk then stops at A, already hidden, because the earlier walk went on from there.
    // Reaching the starting symbol again also ends the walk.
    Sym base = sym.overridden(db);
    while (base && base != sym && hidden.insert(base).second) base = base.overridden(db);
  }
  if (!hidden.empty()) std::erase_if(symbols, [&](Sym sym) { return hidden.contains(sym); });
}

// The symbols the scope lookup reaches from the cursor with `flags`.
std::vector<Sym> visible(db::QueryDb& db, sema::KibitzResult& result, std::uint16_t flags) {
  std::vector<Sym> symbols = sema::kibitz::completion_scopes(result, db, flags);
  keep_first_of_each(symbols);
  drop_overridden(db, symbols);
  return symbols;
}

void append_filtered(db::QueryDb& db, std::vector<CompletionItem>& items, std::vector<Sym>&& symbols,
                     TypeFilter filter) {
  items.reserve(items.size() + symbols.size());
  FilteredSymbols state{std::move(symbols), filter};
  while (std::optional<sema::CompletionEntry> entry = next_filtered_symbol_item(state, db))
    items.push_back(symbol_item(*entry));
}

void complete_types(db::QueryDb& db, std::vector<CompletionItem>& items, sema::KibitzResult& result) {
  std::vector<Sym> symbols = visible(db, result, lk::TypesOnly | lk::FullSearch);
  remove_symbol(symbols, left_out_of_types(db, result));
  // Marks where this call's items begin, so the partition leaves earlier items in place. Units
  // move ahead of the rest and both groups keep their order: a type, a unit, a type becomes unit,
  // type, type.
  const std::size_t first = items.size();
  append_filtered(db, items, std::move(symbols), type_site_filter(result.context.completion_kind));
  std::stable_partition(items.begin() + std::ptrdiff_t(first), items.end(),
                        [](const CompletionItem& item) { return item.kind == kKindUnit; });
}

void complete_members(db::QueryDb& db, std::vector<CompletionItem>& items, sema::KibitzResult& result) {
  const sema::CompletionContext& c = result.context.completion_kind;
  std::uint16_t flags = lk::FullSearch;
  Sym property;
  // At an accessor site payload bytes 1 to 4 hold the property's symbol. A class property adds
  // ClassReference to the lookup; any other, a null symbol included, adds InstanceMembersOnly.
  if (c.payload[0] == kAccessor) {
    property = Sym::from_value(payload_word(c, 1));
    flags |= property && property.is_class_member(db) ? lk::ClassReference : lk::InstanceMembersOnly;
  }
  std::vector<Sym> symbols = visible(db, result, flags);
  // A property cannot be its own accessor. At the other member sites the symbol is null and
  // nothing is removed.
  remove_symbol(symbols, property);
  append_filtered(db, items, std::move(symbols), {});
}

// Offers `name` once, unless it is left out.
void offer_unit(std::vector<CompletionItem>& items, NameSet& seen, std::vector<runestr::RuneStr>& offered,
                std::string_view name, std::string_view prefix) {
  // The name counts as seen even if the prefix then rejects it, so a later source does not test it
  // again.
  if (name_set_insert(seen, name)) return;
  if (std::optional<CompletionItem> item = name_item(name, prefix, kKindUnit)) {
    // Copied before the move below takes the item. complete_unit_names derives the namespaces from
    // these labels, which already lack the prefix.
    offered.push_back(item->label);
    items.push_back(std::move(*item));
  }
}

void complete_unit_names(db::QueryDb& db, std::vector<CompletionItem>& items, const sema::KibitzResult& result,
                         const CompletionOptions& options) {
  const std::string_view prefix = result.context.qualified_ident_prefix.view();
  NameSet seen;
  auto leave_out_uses = [&](types::Unit unit) {
    if (!unit) return;
    for (types::UnitInfo used : db.Unit_data(unit).used_units)
      if (used) name_set_insert(seen, types::unit_name(db, used));
  };
  leave_out_uses(result.unit);
  types::Unit intf = db.Unit_intf(result.unit);
  // When the cursor's unit is not its own interface unit, the interface's uses are left out as
  // well; the lambda ignores a null one.
  if (intf != result.unit) leave_out_uses(intf);
  name_set_insert(seen, types::unit_name(db, result.unit));

  std::vector<runestr::RuneStr> offered;
  const types::Package package = types::unit_package(db, result.unit);
  std::vector<types::Package> packages{package};
  // Loops by index because the vector grows inside, where push_back would invalidate iterators.
  // The find below admits each package once, so the walk ends even if packages depend on each
  // other in a circle.
  for (std::size_t i = 0; i < packages.size(); ++i) {
    for (const auto& [name, _] : db.fetch<db::queries::package_units>(packages[i]).units)
      offer_unit(items, seen, offered, name.view(), prefix);
    for (types::Package dep : db.fetch<db::queries::package_deps>(packages[i]))
      if (std::find(packages.begin(), packages.end(), dep) == packages.end()) packages.push_back(dep);
  }
  // These are the search paths of the unit's own package alone, not of the packages it depends on.
  for (const auto& [dir, _] : db.fetch<db::queries::package_unit_search_paths>(package).dirs)
    for (const runestr::RuneStr& name : db.fetch<db::queries::directory_unit_map>(dir).names)
      offer_unit(items, seen, offered, name.view(), prefix);

  if (!options.namespaces) return;
  // Offered labels "System.SysUtils" and "System.Classes" give one namespace "System", and none if
  // a unit labelled "System" was offered. Only the part before the first dot counts, so a deeper
  // level appears once the first has been typed as the prefix.
  NameSet labels(offered.begin(), offered.end());
  NameSet namespaces;
  for (const runestr::RuneStr& label : offered) {
    std::string_view text = label.view();
    std::size_t dot = text.find('.');
    if (dot == std::string_view::npos) continue;
    std::string_view head = text.substr(0, dot);
    if (labels.contains(head) || name_set_insert(namespaces, head)) continue;
    items.push_back(*name_item(head, {}, kKindNamespace));
  }
}

void complete_own_unit_name(db::QueryDb& db, std::vector<CompletionItem>& items, const sema::KibitzResult& result) {
  std::string_view name = types::unit_name(db, result.unit);
  std::string_view prefix = result.context.qualified_ident_prefix.view();
  std::optional<CompletionItem> item = name_item(name, prefix, kKindUnit);
  // In unit x.core.text the prefix "x.core." gives "text". A prefix that does not begin the name
  // gives the whole name, so one item is offered in either case.
  items.push_back(item ? std::move(*item) : *name_item(name, {}, kKindUnit));
}

}  // namespace

// Hands out one entry a call and keeps its place in the state. A call after the end finds an empty
// list and returns nullopt again.
std::optional<sema::CompletionEntry> next_filtered_symbol_item(FilteredSymbols& state, types::Db& db) {
  while (state.next < state.symbols.size()) {
    Sym sym = state.symbols[state.next++];
    Ty ty = sym.type_ty(db);
    // A symbol without a type passes whatever the filter.
    if (ty && !sema::kibitz::type_filter_accepts(state.filter, db, ty)) continue;
    return sema::kibitz::completion_entry(db, sym);
  }
  state.symbols.clear();
  state.symbols.shrink_to_fit();
  state.next = 0;
  return std::nullopt;
}

void complete_symbols(db::QueryDb& db, std::vector<CompletionItem>& items, sema::KibitzResult& result,
                      const CompletionOptions& options) {
  const sema::CompletionContext& c = result.context.completion_kind;
  if (c.tag < 6) return complete_types(db, items, result);
  switch (c.completion_tag()) {
    case CompletionTag::UnitName: return complete_own_unit_name(db, items, result);
    case CompletionTag::Member: return complete_members(db, items, result);
    case CompletionTag::Argument:
    case CompletionTag::Expr:
    case CompletionTag::Statement:
      return append_filtered(db, items, visible(db, result, lk::FullSearch), {});
    case CompletionTag::UnitRef: return complete_unit_names(db, items, result, options);
    // Token, TokenClass, Decl and TypeParamConstraint contexts get keywords only.
    default: return;
  }
}

}  // namespace completion
