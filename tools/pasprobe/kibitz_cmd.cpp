// pasprobe kibitz: parses a file with a code-insight cursor and prints where
// the parse stopped: the mode, the designated symbol, its type and the type
// it was reached through, the completion context and, where the context
// lists symbols, the labels of the completion walk.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/kibitz.h"
#include "lexer/token_kind.h"
#include "probe.h"
#include "probe_parse.h"
#include "sema/kibitz_queries.h"
#include "sema/lookup.h"
#include "types/display.h"
#include "types/unit.h"

namespace {

using sema::CompletionContext;
using sema::CompletionTag;

// Starts with the command's own name because usage_error puts only "usage: pasprobe " in front of
// it.
constexpr std::string_view kKibitzUsage =
    "kibitz FILE --offset N --mode M [--version V] [--platform P] [-D SYM]... [--units DIR]...";

// Tries each enumerator from 0 up to, but not including, None, so None has to stay the last value
// and those before it have to be contiguous. Case is ignored. An unknown name, or the name of None
// itself, gives nullopt, which run_kibitz answers with the usage text.
std::optional<sema::KibitzMode> mode_named(std::string_view name) {
  for (std::uint8_t m = 0; m < static_cast<std::uint8_t>(sema::KibitzMode::None); ++m) {
    auto mode = static_cast<sema::KibitzMode>(m);
    if (runestr::eq_ignore_ascii_case(db::kibitz_mode_name(mode), name)) return mode;
  }
  return std::nullopt;
}

// Indexed by the payload byte of a TokenClass context, so the order is what gives each name its
// number: 0 is MainFile and 14 is BinOp. Inserting a name in the middle would relabel those after
// it.
constexpr std::string_view kTokenClasses[] = {
    "MainFile",         "ProgramOrLibrary", "PackageBody",  "HintDirective",       "WarningCode",
    "WarningLevel",     "PrivateOrProtected", "ParamModifier", "ProcedureDirective", "ClassFamily",
    "ClassMember",      "ClassMethod",      "ProcedureOrFunction", "PropertySpecifier", "BinOp"};
// Indexed the same way by the payload byte of a UnitRef context, from 0 for InterfaceUses to 3 for
// Contains.
constexpr std::string_view kUsesKinds[] = {"InterfaceUses", "ImplementationUses", "Uses", "Contains"};

// N is deduced from the table, so the bound follows when a name is added. A value past the end is
// printed as a number instead of being read out of range: with kUsesKinds, 2 gives "Uses" and 4
// gives "4".
template <std::size_t N>
std::string named(const std::string_view (&names)[N], std::uint8_t value) {
  return value < N ? std::string(names[value]) : std::to_string(value);
}

// The numbers without a name of their own go through the default, which keeps the raw value in the
// text, so 3 prints as "MemberDecl 3".
std::string site_name(std::uint8_t site) {
  switch (site) {
    case 7: return "ProgramBlock";
    case 8: return "Interface";
    case 9: return "Implementation";
    case 11: return "LocalDecl";
    default: return fmt::format("MemberDecl {}", site);
  }
}

// Turns the tag and the first payload byte into one word. What the byte stands for depends on the
// tag: a token kind, an index into one of the tables above, a declaration site or a plain number.
// Tags that print no argument ignore it.
std::string context_text(const CompletionContext& c) {
  auto b0 = c.payload[0];
  switch (c.completion_tag()) {
    case CompletionTag::None: return "None";
    case CompletionTag::Token:
      return fmt::format("Token({})", lexer::token_kind_name(static_cast<lexer::TokenKind>(b0)));
    case CompletionTag::TokenClass: return fmt::format("TokenClass({})", named(kTokenClasses, b0));
    case CompletionTag::UnitName: return "UnitName";
    case CompletionTag::Decl: return fmt::format("Decl({})", site_name(b0));
    case CompletionTag::Member: return fmt::format("Member({})", b0);
    case CompletionTag::Argument: return fmt::format("Argument({})", b0);
    case CompletionTag::Expr: return fmt::format("Expr({})", b0);
    case CompletionTag::Statement: return "Statement";
    case CompletionTag::TypeParamConstraint: return "TypeParamConstraint";
    case CompletionTag::UnitRef: return fmt::format("UnitRef({})", named(kUsesKinds, b0));
    case CompletionTag::PackageRef: return "PackageRef";
    case CompletionTag::Label: return "Label";
    case CompletionTag::StringLiteral: return "StringLiteral";
    case CompletionTag::DocComment: return "DocComment";
    case CompletionTag::CompilerDirective: return "CompilerDirective";
    case CompletionTag::ConditionalSymbol: return "ConditionalSymbol";
  }
  // Reached by tags that have no case above, since the switch has no default. The tags 0 to 5 form
  // the Type group, with the tag itself as the detail; walk_flags relies on the same bound, so the
  // two have to change together.
  return c.tag < 6 ? fmt::format("Type({})", c.tag) : fmt::format("CompletionContext({})", c.tag);
}

// The walk's flags for a context that lists symbols, else none.
std::optional<std::uint16_t> walk_flags(const CompletionContext& c) {
  namespace lk = sema::lookup;
  // The Type group is tested before the switch because its tags have no case there. TypesOnly is
  // added so that the walk for a type position is limited to types.
  if (c.tag < 6) return lk::FullSearch | lk::TypesOnly;
  switch (c.completion_tag()) {
    case CompletionTag::Expr:
    case CompletionTag::Statement:
    case CompletionTag::Member:
    case CompletionTag::Argument: return lk::FullSearch;
    // With no flags, run_kibitz leaves the labels line out altogether, which differs from a walk
    // that found nothing and prints an empty list.
    default: return std::nullopt;
  }
}

// The null test has to come first, as the symbol's data is looked up to get at its type.
std::string sym_text(types::Db& db, types::Sym sym) {
  if (!sym) return "-";
  return std::string(types::fmt::format_sym_decl_for_db(db, sym, db.Sym_data(sym).ty,
                                                        types::fmt::kShowKeyword | types::fmt::kShowName |
                                                            types::fmt::kShowTail)
                         .view());
}

std::string ty_text(types::Db& db, types::Ty ty) {
  if (!ty) return "-";
  std::string out;
  types::fmt::TyDisplay::create(db, ty).fmt(out);
  return out;
}

// "line:col" (one-based) of the latest declaration recorded for `sym` in the
// main file, "-" when there is none there.
std::string declared_at(parser::testing::FrontEndDb& db, types::Unit unit, types::Sym sym) {
  const types::loc::UnitSourceMap& decls = db.Unit_data(unit).decl_map;
  // A null symbol is never looked up; it takes the same "-" path as a symbol with no entry.
  const types::loc::DeclEntry* entry = sym ? decls.find(sym) : nullptr;
  // An index of zero in `last` means that no declaration was recorded, so it must not be passed to
  // decls.get.
  if (!entry || !entry->last) return "-";
  const types::loc::Span& span = decls.get(entry->last);
  source::SourceFile main = types::unit_file(db, db.Unit_data(unit).key);
  // The map is built over the main file alone and spans its whole text. The recorded range then
  // goes through three steps: to a position in the main file, to an offset in its text, and to a
  // line and column.
  source::SourceMap map(main, db.SourceFile_text(main).size());
  auto [start, length] = map.main_file_span(source::SourceRange::from_start_len(span.name_start, span.name_len));
  // A zero start means that the range has no place in the main file, so there is no position to
  // resolve.
  if (!start.value) return "-";
  source::FileSpan name = map.resolve_pos_len(start, length);
  source::LineColumn at = db.SourceFile_line_map(main).line_col_of(name.offset);
  return fmt::format("{}:{}", at.line + 1, at.column + 1);
}

// Takes --offset and --mode out of the arguments and leaves the rest to read_args. Both options
// are required; when one is repeated, the last value wins.
int run_kibitz(std::span<const std::string_view> args) {
  std::optional<std::uint32_t> offset;
  std::optional<sema::KibitzMode> mode;
  std::vector<std::string_view> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // An option that ends the list without its value falls through to `rest`, where read_args
    // refuses it as an unknown dash argument, so it still ends in the usage text.
    if ((args[i] == "--offset" || args[i] == "--mode") && i + 1 < args.size()) {
      std::string_view value = args[++i];
      // The index has already moved on to the value, so the option's name is one place back.
      if (args[i - 1] == "--mode") {
        mode = mode_named(value);
        if (!mode) return pasprobe::usage_error(kKibitzUsage);
        continue;
      }
      std::uint32_t n = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      // The whole value has to be digits that fit 32 bits: "12x" stops before the end, while an
      // empty or too large value sets ec.
      if (ec != std::errc{} || end != value.data() + value.size()) return pasprobe::usage_error(kKibitzUsage);
      offset = n;
    } else {
      rest.push_back(args[i]);
    }
  }
  // Passing false makes --tree and --time unknown options, which also limits the command to
  // exactly one file.
  auto a = pasprobe::read_args(rest, false);
  if (!a || !offset || !mode) return pasprobe::usage_error(kKibitzUsage);
  parser::ParseCursor cursor;
  cursor.tag = 1;
  cursor.mode = static_cast<std::uint8_t>(*mode);
  // The cursor's file is not set here, because its id exists only once parse_file has added the
  // file to the database; parse_file fills it in.
  cursor.offset = *offset;
  pasprobe::ProbeRun run;
  if (!pasprobe::parse_file(*a, "kibitz", run, cursor)) return 1;
  parser::testing::FrontEndDb& db = *run.db;
  std::string out;
  // A parse that yields no code-insight result is a valid answer, so it prints this one line and
  // the exit status stays 0.
  if (!run.parsed.kibitz) {
    out = "mode: None\n";
  } else {
    sema::KibitzResult& r = *run.parsed.kibitz;
    const sema::KibitzContext& c = r.context;
    // This is the mode the parse reported, not the one given on the command line.
    out += fmt::format("mode: {}\n", db::kibitz_mode_name(r.mode));
    out += fmt::format("target: {}\n", sym_text(db, c.sym));
    out += fmt::format("declared: {}\n", declared_at(db, r.unit, c.sym));
    out += fmt::format("type: {}\n", ty_text(db, c.expr_ty));
    out += fmt::format("container: {}\n", ty_text(db, c.container));
    out += fmt::format("context: {}\n", context_text(c.completion_kind));
    std::optional<std::uint16_t> flags = walk_flags(c.completion_kind);
    // Both tests are needed: the mode must be Completion, and the context must be one that lists
    // symbols.
    if (r.mode == sema::KibitzMode::Completion && flags) {
      std::vector<sema::CompletionEntry> items;
      sema::kibitz::completion_members(sema::kibitz::completion_scopes(r, db, *flags), items, db);
      std::string labels;
      for (const sema::CompletionEntry& e : items) {
        if (!labels.empty()) labels += ' ';
        labels += e.label.view();
      }
      out += fmt::format("labels: {}\n", labels);
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  // Output is buffered, so a failed write may show up only at the flush; it then becomes exit
  // status 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// Constructing this object is what registers the command; main finds it by name in the registry.
const pasprobe::ProbeCommand kKibitzCmd{"kibitz", kKibitzUsage, &run_kibitz};

}  // namespace
