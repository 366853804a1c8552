// pasprobe expr: reads one expression as the value of "const X = EXPR;" in
// a unit that uses System and prints "value<TAB>type<TAB>finished type": the
// folded constant ("-" for none), the operand's own type and the type the
// constant is declared with ("-" for none). Diagnostics come first, one a line.
#include <cstdio>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "parser/exprs.h"
#include "parser/testing/frontend_db.h"
#include "probe.h"
#include "sema/main_file.h"
#include "types/const_ops.h"
#include "types/display.h"

namespace {

// Runs a single expression through the parser and semantic analysis without a project, using an
// in-process front-end database built for the chosen version and platform. The parser's semantic
// state is prepared first, then the expression is parsed, checked for leftover input and finished.
// Diagnostics gather in a list during these steps and are printed before the result line.
constexpr std::string_view kExprUsage = "expr [--version V] [--platform P] EXPR";

int run_expr(std::span<const std::string_view> args) {
  options::DelphiVersion version = options::DelphiVersion::default_version();
  options::Platform platform = options::Platform::Win32;
  std::optional<std::string_view> text;
  for (std::size_t i = 0; i < args.size(); ++i) {
    bool has_value = i + 1 < args.size();
    if (args[i] == "--version" && has_value) {
      auto v = options::DelphiVersion::from_name(args[++i]);
      if (!v) return pasprobe::usage_error(kExprUsage);
      version = *v;
    } else if (args[i] == "--platform" && has_value) {
      auto pl = options::parse_platform(args[++i]);
      if (!pl) return pasprobe::usage_error(kExprUsage);
      platform = *pl;
    } else if (!text) {
      // A leading dash is no reason to refuse the text, since an expression such as -5 starts with
      // one. A second text is a usage error.
      text = args[i];
    } else {
      return pasprobe::usage_error(kExprUsage);
    }
  }
  if (!text) return pasprobe::usage_error(kExprUsage);
  parser::testing::FrontEndDb db(options::CompilerOptions(version, platform));
  parser::testing::DiagnosticList diagnostics;
  parser::Parser p = parser::testing::parser_over(db, "Expr.pas", std::string(*text));
  // The observer has to be in place before parsing, or earlier diagnostics would miss the list.
  p.sema.observer = &diagnostics;
  p.cursor.postfix = 1;
  sema::main_file::add_implicit_uses(p.sema);
  p.expr_context = 1;
  p.sema.code_insight.completion_kind = sema::CompletionContext::expr(sema::ExprKind::Constant);
  sema::expr::Operand raw = parser::parse_expression(p, 0).operand;
  // parse_expression stops where the expression ends. For "1 2" the 2 is left over and is reported
  // as found where a semicolon was expected.
  if (!parser::at(p, parser::TokenKind::EndOfFile)) {
    parser::report_at_current(p, sema::DiagnosticMessage::expected_found(
                                     sema::expected_token(parser::TokenKind::Semicolon), 0, parser::found_text(p)));
  }
  // The raw operand is kept beside the finished one because the result line takes its value and
  // first type from raw, and only its last type from finished.
  sema::expr::Operand finished = sema::expr::finish_expression(p.sema, raw);
  for (const auto& d : diagnostics.items) fmt::print("{}\n", sema::diagnostic_display(d));
  auto ty_text = [&](types::Ty ty) { return ty ? types::fmt::display_ty_text(db, ty) : std::string("-"); };
  fmt::print("{}\t{}\t{}\n", raw.value ? types::const_value_text(*raw.value) : std::string("-"), ty_text(raw.ty),
             ty_text(finished.ty));
  return std::fflush(stdout) == 0 ? 0 : 1;
}

const pasprobe::ProbeCommand kExprCmd{"expr", kExprUsage, &run_expr};

}  // namespace
