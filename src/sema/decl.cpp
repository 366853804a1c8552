/*
 * Turns parsed declarations into symbols of the type database and tracks when a declaration is
 * finished. `declare` creates a symbol and enters its name in a scope; its type or value is filled
 * in separately by `set_ty`, `set_const_value` or `declare_routine`, and `finish_decl` records its
 * span and says whether a code-insight run may stop. Type sections form a stack: references to
 * types not yet known are patched when their section ends, and forward objects stay listed until
 * completed. The link between these steps is `code_insight.sym`, set when the name at the cursor
 * is declared and compared when a declaration ends.
 */
#include "sema/decl.h"

#include <string>
#include <tuple>
#include <utility>

#include "sema/literals.h"
#include "sema/lookup.h"
#include "sema/scope.h"
#include "sema/signature.h"
#include "sema/type_build.h"
#include "types/table_generations.h"
#include "utils/ascii.h"
#include "types/operator_kind.h"
#include "utils/log.h"
#include "utils/panic.h"

namespace sema::decl {

using types::Sym;
using types::Ty;

namespace {

// `make` called with the kind's alternative, which it moves once into the new symbol.
template <class Make>
Sym with_sym_kind(DeclKind kind, std::uint8_t extra, Make&& make) {
  // The meaning of `extra` depends on the kind, so it is decoded here, case by case. Constants and
  // resource strings start with an error value, which stands until `set_const_value` replaces it.
  switch (kind) {
    case DeclKind::Var: return make(types::SymVar{});
    case DeclKind::ThreadVar: return make(types::SymThreadVar{});
    case DeclKind::Constant:
    case DeclKind::EnumMember: return make(types::SymConstant{types::ConstValue::error()});
    case DeclKind::TypedConstant: return make(types::SymTypedConstant{});
    case DeclKind::ResourceString: return make(types::SymResourceString{types::ConstValue::error()});
    case DeclKind::Type: return make(types::SymType{});
    case DeclKind::Field: return make(types::SymField{extra != 0});
    case DeclKind::Method: return make(types::SymMethod{static_cast<types::RoutineKind>(extra), {}});
    case DeclKind::Property: return make(types::SymProperty{extra != 0, {}});
    case DeclKind::Param: return make(types::SymParam{static_cast<types::ParamModifier>(extra), std::nullopt});
    case DeclKind::TypeParam: return make(types::SymTypeParam{extra});
    case DeclKind::Label: return make(types::SymLabel{});
  }
  // Reached only by a value outside the enumeration, since each enumerator returns above.
  utils::panic("unknown declaration kind");
}

// The mask is indexed by the enumerator's position, so reordering `DeclKind` breaks it. 0x3bc has
// bits 2 to 5 and 7 to 9 set: Constant, TypedConstant, ResourceString, Type, Field, Method and
// Property. For EnumMember (6) the shifted mask ends in 0, so it stays Public whatever section it
// stands in.
bool takes_current_visibility(DeclKind kind) { return (0x3bcu >> static_cast<unsigned>(kind)) & 1u; }

// The name a method is entered under: "Create@" for class constructors and
// destructors, the member name of a known operator; `storage` holds a name
// that differs from the one written.
std::string_view entered_name(std::string_view name, DeclKind kind, std::uint8_t extra, std::string& storage) {
  if (kind != DeclKind::Method) return name;
  auto routine = static_cast<types::RoutineKind>(extra);
  if (routine == types::RoutineKind::ClassConstructor || routine == types::RoutineKind::ClassDestructor) {
    // The suffix gives a class constructor a key of its own, so it does not land on the overload
    // chain of an instance constructor with the same name.
    storage = std::string(name) + "@";
    return storage;
  }
  if (routine == types::RoutineKind::ClassOperator) {
    types::OperatorKind op = types::operator_kind_from_name(name);
    // An operator name that is not known falls through and is entered as written.
    if (op != types::OperatorKind::None) return types::operator_kind_method_name(op);
  }
  return name;
}

}  // namespace

// The result views either `name` or `storage`, so both must outlive it. The empty test has to come
// first because `front()` needs a character. A text that starts like a number but does not parse
// is kept as its own key.
std::string_view label_key(std::string_view name, std::string& storage) {
  if (name.empty() || !(utils::ascii::is_digit(name.front()) || name.front() == '$' || name.front() == '%')) return name;
  std::optional<std::uint64_t> value = literals::parse_integer_text(name);
  if (!value) return name;
  storage = std::to_string(*value);
  return storage;
}

namespace {

// Puts the new symbol at the head of the chain: the scope now yields `sym`, and the older
// overloads are reached from it through `next_overload`. Declaring A1, A2, A3 gives A3 -> A2 ->
// A1.
void link_overload(types::Db& db, Sym sym, Sym replaced) {
  auto& kind = db.Sym_data_mut(sym).kind.v;
  if (auto* m = std::get_if<types::SymMethod>(&kind)) m->next_overload = replaced;
  if (auto* p = std::get_if<types::SymProperty>(&kind)) p->next_overload = replaced;
}

// instantiate_type_args(container, {}), read again only for another container.
std::pair<types::TypeArgs, std::uint8_t> outer_type_args(SemaState& state, Ty container) {
  // One entry is remembered, which serves a run of members of the same container; alternating
  // between two containers computes the arguments again at each change.
  if (container != state.outer_args_of) {
    std::tie(state.outer_args, state.outer_arg_count) = ty::instantiate_type_args(state.database(), container, {});
    state.outer_args_of = container;
  }
  return {state.outer_args, state.outer_arg_count};
}

}  // namespace

Sym declare(SemaState& state, const DeclInfo& info, const DeclName& name, DeclKind kind, std::uint8_t extra) {
  types::Db& db = state.database();
  // Backs `text` when the entered name is made up, so it must live until the name has been
  // inserted below.
  std::string storage;
  std::string_view text = entered_name(name.text.view(), kind, extra, storage);
  types::SymFlags flags;
  if (!state.in_implementation) flags.add(types::SymFlag::Interface);
  types::Visibility vis = takes_current_visibility(kind) ? state.visibility : types::Visibility::Public;
  Sym parent = scope::current_parent(state);
  types::Scope* target = nullptr;  // a type parameter's is the top scope
  if (kind != DeclKind::TypeParam) {
    // `decl_scope` is one-based: 1 means `scopes[0]`, and 0 means that no scope is set.
    if (state.decl_scope == 0 || state.decl_scope > state.scopes.size()) utils::panic("declaration scope out of range");
    target = &state.scopes[state.decl_scope - 1];
  }
  // A routine's names (I, S, a type parameter T) come again in the next
  // routine, so the memo keeps them; a member's or a unit's name is mostly
  // new, and would only push a kept name out.
  const bool repeats = !target || std::holds_alternative<types::LocalScopeEntry>(*target);
  types::SymSpelling entered = repeats ? state.names.spelling(db, text) : db.intern_SymSpelling(text);
  Sym sym = with_sym_kind(kind, extra, [&](auto&& alt) {
    return Sym::create(db, entered, std::forward<decltype(alt)>(alt), vis, flags, {}, parent);
  });
  if (info.doc_start.value) {
    db.Unit_data_mut(state.unit).doc_comments[sym] = types::DocSpan{info.doc_start.value, info.doc_len};
  }
  // Remembers the symbol at the cursor; `declaration_complete_at_cursor` later compares finished
  // declarations with it.
  if (name.kibitz) {
    CORVANE_LOG(Debug, "tessit_sema::decl", "kibitz symbol {}", text);
    state.code_insight.sym = sym;
  }
  // Receives the symbol that held the key before, or null when the key was new.
  Sym replaced;
  if (kind == DeclKind::TypeParam) {
    auto* params = state.scopes.empty() ? nullptr : std::get_if<types::TypeParamsScope>(&state.scopes.back());
    if (!params) utils::panic("Expect WithTypeParams scope");
    replaced = params->type_params.insert({runestr::RuneStr(text), 0}, sym);
  } else {
    // Only a type is keyed by arity. For the other kinds `extra` means something else, such as a
    // RoutineKind, and must not reach the key.
    std::uint8_t arity = kind == DeclKind::Type ? extra : 0;
    std::string key_storage;
    std::string_view key = kind == DeclKind::Label ? label_key(text, key_storage) : text;
    // The written name is copied into a new entry as it is; a name entered otherwise is made first.
    replaced = key.data() == name.text.data()
                   ? scope::insert_into_scope(*target, db, name.text, arity, sym)
                   : scope::insert_into_scope(*target, db, runestr::RuneStr(key), arity, sym);
  }
  // From here on the new symbol has already taken the key; what is left is to decide whether that
  // was an overload or an error.
  if (!replaced) return sym;
  const types::SymKind& old_kind = db.Sym_data(replaced).kind;
  bool both_methods = kind == DeclKind::Method && old_kind.is_method();
  bool both_properties = kind == DeclKind::Property && old_kind.is_property();
  // Both sides must be of the same sort: a method over a property, or the reverse, is reported as
  // redeclared.
  if (both_methods || both_properties) {
    link_overload(db, sym, replaced);
  } else {
    // The message quotes the name as written, not the entered key, so a class constructor shows
    // without its "@". The symbol is returned even so, and the caller can go on with it.
    report(state, name.start, name.end,
           DiagnosticMessage::with_text(MessageTag::Redeclared, std::string(name.text.view())));
  }
  return sym;
}

void set_ty(SemaState& state, Sym sym, Ty ty) {
  if (sym) sym.set_ty(state.database(), ty);
}

// A symbol of another kind, a typed constant included, is left as it is without a report.
void set_const_value(SemaState& state, Sym sym, std::optional<types::ConstValue> value) {
  if (!sym || !value) return;
  auto& kind = state.database().Sym_data_mut(sym).kind.v;
  if (auto* c = std::get_if<types::SymConstant>(&kind)) c->value = std::move(*value);
  else if (auto* r = std::get_if<types::SymResourceString>(&kind)) r->value = std::move(*value);
}

namespace {
// Panics when no section is open, so the callers that use it must stand between
// `begin_type_section` and `end_type_section`.
TypeSectionFrame& innermost_section(SemaState& state) {
  if (state.type_sections.empty()) utils::panic("Expect type section");
  return state.type_sections.back();
}
}  // namespace

void begin_type_section(SemaState& state, source::SourcePos keyword) {
  state.type_sections.push_back(TypeSectionFrame{.keyword = keyword});
}

bool end_type_section(SemaState& state) {
  // The frame is moved out before the pop, because `innermost_section` returns a reference into
  // the vector that the pop would leave dangling.
  TypeSectionFrame frame = std::move(innermost_section(state));
  state.type_sections.pop_back();
  types::Db& db = state.database();
  for (const TypeSectionFrame::Unresolved& ref : frame.unresolved) {
    // Names are looked up only now, when the whole section has been declared, so a pointer may
    // name a type that is written after it.
    Sym found = scope::resolve_name(state, {}, ref.name.view(), 0, lookup::TypesOnly).sym;
    Ty target = found ? db.Sym_data(found).ty : Ty{};
    Ty pointer = ref.referring ? db.Sym_data(ref.referring).ty : Ty{};
    // The pointer or class reference is patched in place, so what already holds its `Ty` sees the
    // target. If either side is missing, the type keeps the target it had.
    if (target && pointer) {
      if (auto* ptr = db.Ty_data_mut(pointer).data.get<types::TyPointer>()) ptr->target = target;
      if (auto* ref_ty = db.Ty_data_mut(pointer).data.get<types::TyClassRef>()) ref_ty->instance = target;
      types::note_structure_change();
    }
    // The reference at the cursor ends the work at once, with `found` possibly null; references
    // later in the list stay unpatched.
    if (ref.kibitz) {
      state.code_insight.sym = found;
      return true;
    }
  }
  return frame.marked;
}

// Unlike `innermost_section`, this accepts an empty stack, as it is also asked about types
// finished outside a section. Only the innermost section is searched.
bool type_section_has(const SemaState& state, Sym sym) {
  if (state.type_sections.empty()) return false;
  for (const auto& f : state.type_sections.back().forward_objects) {
    if (f.sym == sym) return true;
  }
  return false;
}

void mark_type_section(SemaState& state, Sym sym) {
  innermost_section(state).marked = true;
  state.code_insight.sym = sym;
}

void add_forward_object(SemaState& state, Sym sym, std::uint8_t forward_kind) {
  innermost_section(state).forward_objects.push_back({sym, forward_kind});
}

// Lets a full declaration reuse the symbol of its forward one, so that types which already refer
// to it stay valid. Null tells the caller that nothing was waiting under this name and arity.
Sym complete_forward_type(SemaState& state, const DeclInfo& info, std::string_view name, std::uint8_t arity) {
  TypeSectionFrame& frame = innermost_section(state);
  if (frame.forward_objects.empty()) return {};
  Sym found = scope::resolve_decl_name(state, name, arity);
  if (!found || !state.database().Sym_data(found).kind.is_type()) return {};
  auto& list = frame.forward_objects;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].sym != found) continue;
    // Removal by overwriting with the last entry, so the list's order is not kept: taking A from
    // A, B, C leaves C, B.
    list[i] = list.back();
    list.pop_back();
    // The full declaration's doc comment replaces the forward one's; without a new one, an earlier
    // comment stays.
    if (info.doc_start.value) {
      state.database().Unit_data_mut(state.unit).doc_comments[found] = types::DocSpan{info.doc_start.value, info.doc_len};
    }
    return found;
  }
  return {};
}

// Bits are only added, so flags set earlier by `declare` or `declare_routine` survive.
void set_sym_flags(SemaState& state, Sym sym, std::uint16_t bits) {
  state.database().Sym_data_mut(sym).flags.bits |= bits;
}

namespace {

// The unit's declaration map, looked up once per parse.
types::loc::UnitSourceMap& unit_decl_map(SemaState& state) {
  // The cached pointer relies on the unit's data staying at the same address for as long as the
  // state uses it.
  if (!state.decl_map) state.decl_map = &state.database().Unit_data_mut(state.unit).decl_map;
  return *state.decl_map;
}

}  // namespace

void record_location(SemaState& state, Sym sym, source::SourcePos start, source::SourcePos end,
                     source::SourcePos name_start, std::uint32_t name_len) {
  types::loc::UnitSourceMap& map = unit_decl_map(state);
  // A type is declared twice only when its full declaration completes a
  // forward one; the full declaration is then its only place.
  if (map.push_span(sym, start, end, name_start, name_len) && state.database().Sym_data(sym).kind.is_type())
    map.forget_first(sym);
}

bool finish_decl(SemaState& state, KibitzMode mode, Sym sym, source::SourcePos start,
                 source::SourcePos end, source::SourcePos current, source::SourcePos name_start,
                 std::uint32_t name_len) {
  // `end` is the last position inside the declaration, while the recorded span is half-open: an
  // end of 41 is stored as 42.
  source::SourcePos stop = end.value ? source::SourcePos{end.value + 1} : current;
  // The span is recorded before the mode is looked at, so hover and plain runs get it too.
  record_location(state, sym, start, stop, name_start, name_len);
  if (mode == KibitzMode::Hover || mode == KibitzMode::None) return false;
  return declaration_complete_at_cursor(state, sym, mode);
}

bool declaration_complete_at_cursor(SemaState& state, Sym sym, KibitzMode mode) {
  // A null symbol must be ruled out first, or it would match a `code_insight.sym` that is still
  // unset.
  if (!sym || sym != state.code_insight.sym) return false;
  types::Db& db = state.database();
  // The request moves on from the named symbol to its type, and the checks below then judge that
  // type. `code_insight.sym` is overwritten even when there is no target, so a later call with the
  // original symbol no longer matches.
  if (mode == KibitzMode::TypeDefinition) {
    sym = type_definition_target(db, sym);
    state.code_insight.sym = sym;
    if (!sym) return false;
  }
  const types::SymKind& kind = db.Sym_data(sym).kind;
  // A forward declaration: its full declaration, later in the section, is the target.
  if (kind.is_type()) return !type_section_has(state, sym) && !scope::is_inside_type_body(state, sym);
  // A method still in the pending set is not complete yet; `pending_set_remove` is what lets it
  // pass here.
  if (kind.is_method()) return !pending_set_contains(state, sym);
  // Named inside its own value: its place is recorded now.
  return sym == state.declaring_value;
}

// Follows redeclared properties first, then takes the symbol's type or a method's result type. A
// method without a type or a result gives null. The guard bounds the walk should the override
// links form a cycle.
Sym type_definition_target(types::Db& db, Sym sym) {
  const types::SymData* data = &db.Sym_data(sym);
  // A property redeclared without a type takes it from the one that declared it.
  for (std::uint32_t guard = 0; data->kind.is_property() && data->flags.has(types::SymFlag::Override) &&
                                guard < types::kMaxIdIndex;
       ++guard) {
    Sym declared = sym.overridden(db);
    if (!declared || declared == sym) break;
    sym = declared;
    data = &db.Sym_data(sym);
  }
  Ty ty = data->ty;
  if (data->kind.is_method()) {
    if (!ty) return {};
    types::ProcDef def = ty.proc_def_id(db);
    ty = def ? db.ProcDef_data(def).result : Ty{};
  }
  if (!ty) return {};
  return ty.resolve(db).sym(db);
}

void pending_set_insert(SemaState& state, Sym sym) { state.pending.insert(sym); }
void pending_set_remove(SemaState& state, Sym sym) { state.pending.erase(sym); }
bool pending_set_contains(const SemaState& state, Sym sym) { return state.pending.contains(sym); }

// Builds the signature first and attaches it to the symbol last. With a null `sym` it makes a
// procedural type that belongs to no symbol, and the flags meant for one are dropped.
Ty declare_routine(SemaState& state, Sym sym, const RoutineHeading& heading) {
  types::Db& db = state.database();
  // The symbol's flags are written with its type, once the type is made.
  std::uint16_t sym_bits = heading.hint_flags;
  // `RoutineFlag` and `SymFlag` number their bits separately, so each flag is translated rather
  // than copied.
  if (heading.routine_flags & (1u << std::uint8_t(types::RoutineFlag::Overload)))
    sym_bits |= 1u << types::SymFlags::bit(types::SymFlag::Overload);
  if (heading.routine_flags & (1u << std::uint8_t(types::RoutineFlag::Override)))
    sym_bits |= 1u << types::SymFlags::bit(types::SymFlag::Override);
  std::uint16_t routine_flags = heading.routine_flags;
  // Only a heading without parentheses qualifies, and the name compared is the one `entered_name`
  // chose.
  if (sym && heading.kind == types::RoutineKind::ClassOperator && !heading.params) {
    // Record initialisers and finalisers are called on an instance.
    std::string_view name = sym.name_text(db);
    for (types::OperatorKind op : {types::OperatorKind::Initialize, types::OperatorKind::Finalize}) {
      if (utils::ascii::eq_ignore_case(name, types::operator_kind_method_name(op)))
        routine_flags |= 1u << std::uint8_t(types::RoutineFlag::OfObject);
    }
  }
  types::ParamCounts counts;
  // Parameters without a default count as required: for (A, B: Integer; C: Integer = 0) total is 3
  // and required is 2. Without parentheses the counts keep their initial values.
  if (heading.params) {
    std::size_t required = 0;
    for (const ParamEntry& p : *heading.params) required += p.default_value ? 0 : 1;
    counts.total = static_cast<std::uint8_t>(heading.params->size());
    counts.required = static_cast<std::uint8_t>(required);
  }
  // The list is made in its place: one returned and then moved in is read
  // back whole before the stores that built it have landed.
  types::ProcDefData def{.params = heading.params ? declare_parameters(state, sym, *heading.params)
                                                  : std::vector<Sym>{}};
  def.result = heading.result;
  def.flags = routine_flags;
  def.counts = counts;
  def.calling_convention = heading.calling_convention;
  def.routine_kind = heading.kind;
  Ty container = scope::current_container(state);
  // Both branches yield the type arguments and how many of them come from outside the routine. The
  // short cut is valid only when the routine has no type parameters of its own, as it asks about
  // the container alone.
  auto [args, outer] = heading.heading_flags & kNoOwnTypeParams ? outer_type_args(state, container)
                                                                : ty::type_args_of(state, sym);
  def.outer_arg_count = outer;
  types::ProcDef proc = db.new_ProcDef(std::move(def));
  Ty ty = Ty::create(db, sym, types::TyProc{args, proc}, container);
  if (sym) {
    types::SymData& data = db.Sym_data_mut(sym);
    data.flags.bits |= sym_bits;
    data.ty = ty;
  }
  return ty;
}

// Creates one symbol per entry, in list order, with `routine` as parent. They are not entered into
// a scope here, so duplicate names are not noticed at this point.
std::vector<Sym> declare_parameters(SemaState& state, Sym routine, const std::vector<ParamEntry>& params) {
  std::vector<Sym> out;
  if (params.empty()) return out;
  types::Db& db = state.database();
  // Every parameter of the list takes the same flags and the same map.
  types::SymFlags flags;
  if (!state.in_implementation) flags.add(types::SymFlag::Interface);
  types::loc::UnitSourceMap& decl_map = unit_decl_map(state);
  out.reserve(params.size());
  for (const ParamEntry& entry : params) {
    Ty ty = entry.ty ? entry.ty : builtins_of::untyped(state);
    Sym sym = Sym::create(db, state.names.spelling(db, entry.name),
                          types::SymParam{entry.modifier, entry.default_value},
                          types::Visibility::Public, flags, ty, routine);
    // A parameter's declaration span is just its name, so both ranges start at the same position.
    decl_map.push_span(sym, entry.name_start, source::SourcePos{entry.name_start.value + entry.name_len},
                       entry.name_start, entry.name_len);
    if (!entry.attributes.empty()) sym.set_attrs(db, entry.attributes);
    if (entry.kibitz) state.code_insight.sym = sym;
    out.push_back(sym);
  }
  return out;
}

}  // namespace sema::decl
