/*
 * Builds the completion list from the context that a parse reports when it stops at the cursor.
 * The parse result goes first to the symbol lister and then to the keyword tables, both appending
 * to one vector. The context's tag picks a table, with a payload byte as the finer choice where a
 * tag has several, and an entry's place in its table becomes its sort key. A site without a table
 * adds no keywords, which is not an error.
 */
#include "completion/completion.h"

#include <span>
#include <string>

#include <fmt/format.h>

#include "analysis/entries.h"
#include "db/database.h"
#include "options/version.h"
#include "utils/ascii.h"

namespace completion {
namespace {

using lexer::DirectiveKind;
using lexer::TokenKind;
using sema::CompletionTag;

// For a reserved word the directive is None; for a directive the token is TokenKind::Directive and
// the second field tells which one.
struct Keyword {
  TokenKind token;
  DirectiveKind directive;
};

constexpr Keyword T(TokenKind kind) { return {kind, DirectiveKind::None}; }
constexpr Keyword D(DirectiveKind kind) { return {TokenKind::Directive, kind}; }

// These macros hide the functions of the same name. A macro is not expanded again inside its own
// expansion, so T(Name) ends as a call of the function T, which must be defined above this line.
#define T(Name) T(TokenKind::Name)
#define D(Name) D(DirectiveKind::Name)
#define CORVANE_KEYWORDS(list, ...) constexpr Keyword list[] = {__VA_ARGS__};
#include "completion/keywords.def"
#undef CORVANE_KEYWORDS
#undef D
#undef T

// The spans point at constexpr tables of static storage, so they may outlive the call. Site 10 and
// values above 11 have no table.
std::span<const Keyword> decl_keywords(std::uint8_t site) {
  switch (site) {
    case 0: case 1: case 5: case 6: return kClassMemberDecl;  // class, object and helper bodies
    case 2: return kRecordMemberDecl;
    case 3: case 4: return kInterfaceMemberDecl;
    case 7: return kProgramBlock;
    case 8: return kInterfaceDecl;
    case 9: return kImplementationDecl;
    case 11: return kLocalDecl;
    default: return {};
  }
}

std::span<const Keyword> token_class_keywords(sema::TokenClass cls) {
  using C = sema::TokenClass;
  switch (cls) {
    case C::MainFile: return kMainFile;
    case C::ProgramOrLibrary: return kProgramOrLibrary;
    case C::PackageBody: return kPackageBody;
    case C::HintDirective: return kHintDirective;
    case C::WarningCode: case C::WarningLevel: return {};
    case C::PrivateOrProtected: return kPrivateOrProtected;
    case C::ParamModifier: return kParamModifier;
    case C::ProcedureDirective: return kProcedureDirective;
    case C::ClassFamily: return kClassFamily;
    case C::ClassMember: return kClassMember;
    case C::ClassMethod: return kClassMethod;
    case C::ProcedureOrFunction: return kProcedureOrFunction;
    case C::PropertySpecifier: return kPropertySpecifier;
    case C::BinOp: return kBinOp;
  }
  // The class is cast from a raw payload byte, so a value that no case names ends here with no
  // keywords.
  return {};
}

// Type sites 0 to 5: TypeDecl, Type, OrdinalType, TypeArg, ParamType, TypeRef.
std::span<const Keyword> type_keywords(std::uint8_t site) {
  switch (site) {
    case 0: return kTypeDecl;
    case 1: case 3: return kTypeExpr;
    case 4: return kParamType;
    default: return {};
  }
}

bool is_keyword(TokenKind kind) { return lexer::is_reserved_word(kind) || kind == TokenKind::Directive; }

}  // namespace

bool name_set_insert(NameSet& set, std::string_view name) { return !set.emplace(runestr::RuneStr(name)).second; }

CompletionItem keyword_item(std::size_t index, TokenKind token, DirectiveKind directive) {
  std::string label = utils::ascii::to_lower(token == TokenKind::Directive ? lexer::directive_kind_name(directive)
                                                                         : lexer::token_kind_name(token));
  CompletionItem item;
  // The zero padding makes text order equal table order for indexes 0 to 99: entry 7 with label
  // "begin" gives "~07begin", which sorts before "~10end".
  item.sort_text = runestr::RuneStr(fmt::format("~{:02}{}", index, label));
  item.label = runestr::RuneStr(label);
  item.kind = kKindKeyword;
  return item;
}

std::optional<CompletionItem> name_item(std::string_view name, std::string_view prefix, std::uint8_t kind) {
  if (!prefix.empty()) {
    if (!utils::ascii::starts_with_ignore_case(name, prefix)) return std::nullopt;
    // For "System.SysUtils" after the prefix "system." the label is "SysUtils".
    name.remove_prefix(prefix.size());
  }
  CompletionItem item;
  item.label = runestr::RuneStr(name);
  item.kind = kind;
  return item;
}

void complete_keywords(db::QueryDb& db, std::vector<CompletionItem>& items, const sema::KibitzResult& result) {
  const sema::CompletionContext& c = result.context.completion_kind;
  std::span<const Keyword> list;
  // Declared outside the switch because the list may point at it until the last loop has run.
  Keyword expected{};
  if (c.tag < 6) {
    list = type_keywords(c.tag);
  } else {
    switch (c.completion_tag()) {
      case CompletionTag::Token:
        expected = {static_cast<TokenKind>(c.payload[0]), static_cast<DirectiveKind>(c.payload[1])};
        // An expected token that is neither a reserved word nor a directive leaves the list empty.
        if (is_keyword(expected.token)) list = std::span<const Keyword>(&expected, 1);
        break;
      case CompletionTag::TokenClass: list = token_class_keywords(static_cast<sema::TokenClass>(c.payload[0])); break;
      case CompletionTag::Decl: list = decl_keywords(c.payload[0]); break;
      case CompletionTag::Argument:
      case CompletionTag::Expr: list = kExpr; break;
      case CompletionTag::Statement: list = kStatement; break;
      case CompletionTag::TypeParamConstraint:
        list = db.EnvOptions().version == options::DelphiVersion::Delphi13 ? std::span<const Keyword>(kConstraint13)
                                                                           : std::span<const Keyword>(kConstraint);
        break;
      default: break;
    }
  }
  items.reserve(items.size() + list.size());
  for (std::size_t i = 0; i < list.size(); ++i) items.push_back(keyword_item(i, list[i].token, list[i].directive));
}

std::vector<CompletionItem> complete_at_cursor(db::QueryDb& db, sema::KibitzResult& result,
                                               const CompletionOptions& options) {
  std::vector<CompletionItem> items;
  if (options.symbols) {
    try {
      complete_symbols(db, items, result, options);
    } catch (const sema::KibitzResult&) {
      // A read that brings the cursor's unit up to date parses it again,
      // which stops at the cursor once more: the items listed so far stand.
    }
  }
  // Runs even when the symbol listing was cut short. The result read here is the caller's own, not
  // the one caught and dropped above.
  if (options.keywords) complete_keywords(db, items, result);
  return items;
}

std::vector<CompletionItem> completions_at(db::QueryDb& db, types::Project project, types::SourceFile file,
                                           const CompletionOptions& options) {
  std::optional<sema::KibitzResult> result = analysis::run_kibitz(db, project, file);
  if (!result) return {};
  return complete_at_cursor(db, *result, options);
}

}  // namespace completion
