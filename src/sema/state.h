// SemaState: all state of the analysis of one parse. It is the first member
// of the parser and travels with it; every analyser hook receives it. The
// analysis reaches symbols, types and units only through `types::Db`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "options/compiler_options.h"
#include "runestr/rune_str.h"
#include "sema/diagnostic.h"
#include "sema/kibitz.h"
#include "sema/lookup_cache.h"
#include "sema/name_memo.h"
#include "sema/pending_set.h"
#include "source/positions.h"
#include "source/source_map.h"
#include "types/db.h"
#include "types/scope.h"
#include "types/sym_table.h"
#include "types/unit_source_map.h"

namespace sema {

// The used units' names in insertion order, each with the path of its "in"
// clause (backslashes turned to slashes).
class UsesMap {
 public:
  using Entry = std::pair<runestr::RuneStr, std::optional<std::string>>;
  // A name already present keeps its place and takes the new path.
  void insert(runestr::RuneStr name, std::optional<std::string> path);
  const std::vector<Entry>& entries() const { return entries_; }
  const std::optional<std::string>* find(std::string_view name) const;
  friend bool operator==(const UsesMap& a, const UsesMap& b) { return a.entries_ == b.entries_; }

 private:
  std::vector<Entry> entries_;
  types::TextMap<std::uint32_t> index_;
};

// The kinds of unit-structure items recorded in the unit's source map.
enum class UnitItemKind : std::uint8_t {
  Clause,          // a uses or contains clause, at its keyword; text: the clause label
  UnitName,        // a uses or contains item, at the name; text: the unit name
  RequiresClause,  // at its keyword
  PackageName,     // a requires item, at the name; text: the package name
  Heading = 26,    // the main file's heading, at its name; text: the name
  InterfaceSection = 31,
  ImplementationSection = 32,
  InitializationSection = 33,
  FinalizationSection = 34,
  End = 35,  // the unit's closing "end", at the keyword
};

inline types::loc::UnitItem unit_item(UnitItemKind kind, runestr::RuneStr text = {}, std::uint8_t module_kind = 0) {
  return {static_cast<std::uint8_t>(kind), module_kind, std::move(text)};
}

// One open "type" section: the class and interface names declared forward
// and not completed yet.
struct TypeSectionFrame {
  struct Forward {
    types::Sym sym;
    std::uint8_t kind = 0;  // 0, 1 class, 2 interface, 3 dispinterface
  };
  std::vector<Forward> forward_objects;
  // Names after "^" not declared yet when read; resolved at the section's end.
  struct Unresolved {
    runestr::RuneStr name;
    types::Sym referring;
    bool kibitz = false;
  };
  std::vector<Unresolved> unresolved;
  source::SourcePos keyword;
  bool marked = false;
};

// The part of the state that is saved after an interface part and restored
// for the implementation part.
struct SavedSemaState {
  PendingSet pending;
  std::vector<runestr::RuneStr> required_packages;
  UsesMap uses;
  KibitzContext code_insight;
  std::vector<runestr::RuneStr> circular_uses;
  friend bool operator==(const SavedSemaState&, const SavedSemaState&) = default;
};

struct SemaState {
  source::SourceMap source_map;
  options::CompilerOptions options;
  std::vector<types::Scope> scopes;
  std::vector<runestr::RuneStr> required_packages;
  UsesMap uses;
  KibitzContext code_insight;
  // The interface's uses entries that closed a circular unit reference: the
  // implementation imports them.
  std::vector<runestr::RuneStr> circular_uses;
  types::Db* db = nullptr;
  std::optional<types::Unit> system_unit;
  std::optional<types::Builtins> builtin_types;
  PendingSet pending;
  std::vector<TypeSectionFrame> type_sections;
  // The typed constant, initialised variable or resourcestring whose value
  // is being read: named there, it is the code-insight target once its
  // declaration has its place.
  types::Sym declaring_value;
  // Collected while System's interface is analysed; elsewhere a cache of
  // special_type's answers. 0 where none is known.
  types::SpecialTypes special_types{};
  // Only while System's interface is analysed: special type names to kinds.
  std::optional<types::TextMap<types::SpecialType>> special_type_names;
  types::Unit unit;
  // The unit's declaration map, taken when the first place is recorded: the
  // unit's record stays where it is while the query that parses it runs.
  types::loc::UnitSourceMap* decl_map = nullptr;
  std::uint32_t decl_scope = 1;  // 1-based index into scopes
  // What scope::current_container answered for the declaration scope at
  // `decl_container_at` (0: nothing kept); dropped when pop_scope takes that scope.
  types::Ty decl_container;
  types::Sym decl_parent;  // decl_container's symbol
  types::Ty decl_placeholder_owner;  // scope::placeholder_owner's answer, kept alike
  // What instantiate_type_args answered for `outer_args_of` without arguments
  // of its own (a type's arguments never change once it is made).
  types::Ty outer_args_of;
  types::TypeArgs outer_args;
  std::uint8_t outer_arg_count = 0;
  std::uint32_t decl_container_at = 0;
  bool in_implementation = false;
  types::Visibility visibility = types::Visibility::Public;
  // Optional receiver of every reported diagnostic; not owned.
  DiagnosticObserver* observer = nullptr;
  // Set for a parse that reads the heading and the interface's uses clause
  // alone: the units they name are collected here, in order, and only System
  // (which directives may read) is imported; nothing is reported.
  std::vector<types::UnitInfo>* heading_uses = nullptr;
  // Follows `scopes` through push_scope and pop_scope.
  LookupCache lookup_cache;
  NameMemo names;

  types::Db& database() const { return *db; }
};

// The state for one parse of `unit`: the Unit scope as the only scope.
SemaState analyze_unit(types::Db& db, types::Unit unit, bool in_implementation,
                       source::SourceMap source_map, options::CompilerOptions options);

SavedSemaState save_state(const SemaState& state);
void restore_pending_declarations(SemaState& state, PendingSet pending);
void restore_uses(SemaState& state, std::vector<runestr::RuneStr> required_packages, UsesMap uses);
void restore_code_insight_state(SemaState& state, KibitzContext context);
void restore_circular_uses(SemaState& state, std::vector<runestr::RuneStr> names);

struct MainFileResult {
  std::vector<runestr::RuneStr> required_packages;
  UsesMap uses;
  source::SourceMap source_map;
  options::CompilerOptions options;
  KibitzContext code_insight;
  PendingSet pending;
};

namespace main_file {
MainFileResult finish_main_file(SemaState&& state);
}
namespace scope {
KibitzResult finish_global_scope(SemaState&& state, KibitzMode mode);
}

KibitzContext& code_insight_state(SemaState& state);
source::SourceFile current_file_id(const SemaState& state);
const std::string& source_text(SemaState& state, source::SourceFile file);
std::string_view source_path(SemaState& state, source::SourceFile file);
// Include files: the text an include reads, the file an include name
// resolves to (relative to `including`; none when not found), and the region
// an include takes in the source map (an error past the map's limit).
const std::string& include_source_text(SemaState& state, source::SourceFile file);
std::optional<source::SourceFile> resolve_include(SemaState& state, std::string_view name,
                                                  source::SourceFile including);
utils::Result<source::SourcePos> add_include_region(SemaState& state, source::SourceFile file,
                                                    std::uint64_t length, source::SourcePos directive,
                                                    std::uint32_t directive_length);
// The source text of a token; a span beyond its file's text is a fatal stop.
std::string_view token_text(SemaState& state, source::SourcePos position, std::uint32_t length);

struct TokenPosition {
  source::SourceFile file;
  std::uint32_t line = 0;    // zero-based
  std::uint32_t column = 0;  // zero-based, in bytes
};
TokenPosition token_position(SemaState& state, source::SourcePos position);

struct SourceLocation {
  std::string path;
  std::uint32_t line = 0;    // zero-based
  std::uint32_t column = 0;  // zero-based
};
SourceLocation token_location(SemaState& state, source::SourcePos position);
// "path:line:col", one-based.
std::string location_display(const SourceLocation& location);

// Reports a diagnostic for start..end: an INFO event of target "tessit_sema"
// and the observer, if any. Nothing is kept.
void report(SemaState& state, source::SourcePos start, source::SourcePos end,
            const DiagnosticMessage& message);

// The System unit of the unit's package, computed on first use.
types::Unit system_unit(SemaState& state);
// System's builtin types, computed on first use.
const types::Builtins& builtin_types(SemaState& state);
namespace builtins_of {
types::Ty untyped(SemaState& state);  // the type of a parameter without one
types::Ty string(SemaState& state);   // what the word "string" names
types::Ty file(SemaState& state);     // the untyped file type
}  // namespace builtins_of

// The type System declares for a special kind; a placeholder type symbol
// (created once) when System lacks it.
types::Ty special_type(SemaState& state, types::SpecialType kind);
// While System's interface is analysed: an object type created for `sym`
// whose name is a special type's becomes that special type.
void note_special_type(SemaState& state, types::Sym sym, types::Ty ty);

}  // namespace sema
