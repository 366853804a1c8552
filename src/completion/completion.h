// Completion: the keywords the grammar expects at the code-insight cursor
// and the symbols visible there, chosen by the context the parse reports when
// it stops at the cursor.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "lexer/token_kind.h"
#include "runestr/rune_str.h"
#include "sema/kibitz.h"
#include "types/ids.h"

namespace db {
class QueryDb;
}

namespace completion {

struct CompletionOptions {
  bool keywords = true;
  bool symbols = true;
  bool namespaces = true;  // the dotted prefixes of offered unit names
};

// Kind codes beside the symbol kinds.
inline constexpr std::uint8_t kKindUnit = 9;
inline constexpr std::uint8_t kKindNamespace = 10;
inline constexpr std::uint8_t kKindKeyword = 33;

struct CompletionItem {
  std::optional<runestr::RuneStr> detail;  // absent in every item completion makes
  runestr::RuneStr label;
  std::optional<runestr::RuneStr> sort_text;
  std::uint8_t kind = 0;  // a symbol kind code, kKindUnit, kKindNamespace or kKindKeyword
  std::uint8_t tags = 0;  // bit 0: builtin symbol, bit 1: special type
  friend bool operator==(const CompletionItem&, const CompletionItem&) = default;
};

// Names compared ASCII-case-insensitively.
using NameSet = std::unordered_set<runestr::RuneStr, runestr::NameHash, runestr::NameEq>;
// Inserts `name`; true when it was already there.
bool name_set_insert(NameSet& set, std::string_view name);

// The items at the stored cursor of the file's unit; empty when the parse
// does not stop there. A `quern::Cancelled` unwinding goes on.
std::vector<CompletionItem> completions_at(db::QueryDb& db, types::Project project, types::SourceFile file,
                                           const CompletionOptions& options);
// Symbol items first, then keyword items.
std::vector<CompletionItem> complete_at_cursor(db::QueryDb& db, sema::KibitzResult& result,
                                               const CompletionOptions& options);

// The keywords the context expects, in the grammar's order.
void complete_keywords(db::QueryDb& db, std::vector<CompletionItem>& items, const sema::KibitzResult& result);
// The symbols (or unit names) the context admits.
void complete_symbols(db::QueryDb& db, std::vector<CompletionItem>& items, sema::KibitzResult& result,
                      const CompletionOptions& options);

// The item of entry `index` of a keyword list: its lower-case label and the
// sort text "~" + two-digit index + label.
CompletionItem keyword_item(std::size_t index, lexer::TokenKind token, lexer::DirectiveKind directive);
// A unit or namespace name typed after a qualifier: none when the name does
// not begin with `prefix` (ASCII case ignored, as unit names compare); the
// label is the rest of the name.
std::optional<CompletionItem> name_item(std::string_view name, std::string_view prefix, std::uint8_t kind);

}  // namespace completion
