// A statement that lacks its ";" (or more) ends where the next line starts a
// statement: one diagnostic, and the statements after it are read, typed and
// resolved as if the ";" were there, in every kind of statement list and in
// the code-insight runs; continuation lines of complete code are not cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parser/tests/test_support.h"
#include "syntax/node_kind.h"
#include "utils/log.h"

namespace parser {
namespace {

using sema::CompletionContext;
using sema::CompletionTag;
using sema::KibitzMode;

std::string recovery_sym(types::Db& db, types::Sym sym) { return sym ? std::string(sym.name_text(db)) : ""; }
std::string recovery_ty(types::Db& db, types::Ty ty) { return ty ? recovery_sym(db, ty.sym(db)) : ""; }

const char* const kPagesTypes =
    "type\n"
    "  EFoo = class\n"
    "    constructor Create;\n"
    "  end;\n"
    "  TPages = class\n"
    "    Count: Integer;\n"
    "    Next: TPages;\n"
    "    procedure Flush(N: Integer);\n"
    "    function Find(N: Integer): TPages;\n"
    "  end;\n";
const char* const kPagesBodies =
    "constructor EFoo.Create; begin end;\n"
    "procedure TPages.Flush(N: Integer); begin end;\n"
    "function TPages.Find(N: Integer): TPages; begin Result := Self; end;\n";

// Where the statements stand: the text before and after them.
struct BlockKind {
  const char* name;
  const char* path;
  std::string before;
  std::string after;
};

std::vector<BlockKind> block_kinds() {
  const std::string unit = std::string("unit U;\ninterface\n") + kPagesTypes + "implementation\n" + kPagesBodies;
  const std::string routine = unit + "procedure Print(Pages: TPages);\nvar\n  N: Integer;\nbegin\n";
  const std::string globals = "var\n  Pages: TPages;\n  N: Integer;\n";
  return {
      {"routine body", "U.pas", routine, "end;\nend.\n"},
      {"nested block", "U.pas", routine + "  while Pages <> nil do\n  begin\n", "  end;\nend;\nend.\n"},
      {"repeat", "U.pas", routine + "  repeat\n", "  until Pages = nil;\nend;\nend.\n"},
      {"try", "U.pas", routine + "  try\n", "  finally\n    Pages.Flush(0);\n  end;\nend;\nend.\n"},
      {"program block", "P.dpr", std::string("program P;\n") + kPagesTypes + kPagesBodies + globals + "begin\n",
       "end.\n"},
      {"initialization", "U.pas",
       std::string("unit U;\ninterface\n") + kPagesTypes + globals + "implementation\n" + kPagesBodies +
           "initialization\n",
       "end.\n"},
  };
}

// A statement as typed in full (without its ";"), the container of the
// name before its first "." for completion there, and whether a cut short
// after its first identifier still closes it (a "try" or "repeat" cut there
// leaves its body open).
struct StatementKind {
  const char* name;
  const char* text;
  const char* dot_container;
  bool first_identifier = true;
  bool first_dot = true;
  // The name before the statement's first "." is a type's.
  bool type_before_dot = false;
};

const StatementKind kStatementKinds[] = {
    {"assignment", "N := Pages.Find(1).Count", "TPages"},
    {"call", "Pages.Flush(N)", "TPages"},
    {"if", "if Pages.Count > 0 then Pages.Flush(1)", "TPages"},
    {"if else", "if Pages.Count > 0 then Pages.Flush(1) else Pages.Flush(2)", "TPages"},
    {"while", "while Pages.Count > 0 do Pages.Flush(1)", "TPages"},
    {"for", "for N := Pages.Count to 2 do Pages.Flush(N)", "TPages"},
    {"case", "case Pages.Count of 1: Pages.Flush(1); end", "TPages"},
    {"with", "with Pages.Next do Flush(Count)", "TPages"},
    {"repeat", "repeat N := 1 until Pages.Count = 0", "TPages", false},
    {"try finally", "try Pages.Flush(1) finally Pages.Flush(2) end", "TPages", false, false},
    {"try except", "try Pages.Flush(1) except Pages.Flush(2) end", "TPages", false, false},
    {"raise", "raise EFoo.Create", "EFoo", true, true, true},
    {"inline var", "var M := Pages.Find(1)", "TPages"},
    {"inline typed var", "var M: TPages := Pages.Find(1)", "TPages"},
};

enum class CutForm { AfterFirstDot, BeforeSemicolon, AfterFirstIdentifier };

// The statement cut short, or none when the form does not apply.
std::optional<std::string> cut_short(const StatementKind& kind, CutForm form) {
  std::string text = kind.text;
  switch (form) {
    case CutForm::BeforeSemicolon: return text;
    case CutForm::AfterFirstDot:
      if (!kind.first_dot) return std::nullopt;
      return text.substr(0, text.find('.') + 1);
    case CutForm::AfterFirstIdentifier: {
      if (!kind.first_identifier) return std::nullopt;
      // A leading keyword and the name after it.
      std::size_t start = 0;
      for (const char* keyword : {"if ", "while ", "for ", "case ", "with ", "raise ", "var "}) {
        if (text.starts_with(keyword)) start = std::string_view(keyword).size();
      }
      std::size_t end = text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", start);
      return text.substr(0, end);
    }
  }
  return std::nullopt;
}

const char* form_name(CutForm form) {
  switch (form) {
    case CutForm::AfterFirstDot: return "after the first '.'";
    case CutForm::BeforeSemicolon: return "before the ';'";
    case CutForm::AfterFirstIdentifier: return "after the first identifier";
  }
  return "";
}

// The offset just past `word` at or after `from`.
std::uint32_t end_of(const std::string& text, std::string_view word, std::size_t from) {
  return static_cast<std::uint32_t>(text.find(word, from) + word.size());
}

TEST(StatementRecovery, TheStatementsAfterAHalfTypedOneAreReadInEveryList) {
  const std::string next = "    N := Pages.Count;\n    Pages.Flush(N);\n";
  for (const BlockKind& block : block_kinds()) {
    for (const StatementKind& kind : kStatementKinds) {
      for (CutForm form : {CutForm::AfterFirstDot, CutForm::BeforeSemicolon, CutForm::AfterFirstIdentifier}) {
        std::optional<std::string> cut = cut_short(kind, form);
        if (!cut) continue;
        const std::string text = block.before + "    " + *cut + "\n" + next + block.after;
        const std::size_t next_at = block.before.size() + 4 + cut->size() + 1;
        SCOPED_TRACE(std::string(block.name) + ", " + kind.name + ", " + form_name(form) + ":\n" + text);
        // One diagnostic, at the next line's statement; a tree parse reads the same.
        for (ParseCursor cursor : {ParseCursor{}, test::tree_cursor()}) {
          test::Run run = test::parse_text(block.path, text, cursor);
          std::string all;
          for (const std::string& m : run.messages) all += m + "\n";
          ASSERT_EQ(run.messages.size(), 1u) << all;
          EXPECT_EQ(run.diagnostics[0].range.start_line,
                    static_cast<std::uint32_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(next_at), '\n')))
              << all;
          EXPECT_EQ(run.diagnostics[0].range.start_column, 4u) << all;
        }
        // Definition and hover on what the next two statements name.
        struct Target {
          std::string_view word;
          const char* sym;
          const char* container;
        };
        for (const Target& t : {Target{"N", "N", ""}, Target{"Count", "Count", "TPages"},
                                Target{"Flush", "Flush", "TPages"}}) {
          for (KibitzMode mode : {KibitzMode::Definition, KibitzMode::Hover}) {
            testing::FrontEndDb db(test::default_options());
            test::Run run = test::parse_text(db, block.path, text, test::cursor_at(end_of(text, t.word, next_at), mode));
            ASSERT_TRUE(run.parsed.kibitz) << t.word;
            EXPECT_EQ(recovery_sym(db, run.parsed.kibitz->context.sym), t.sym) << t.word;
            if (*t.container) {
              EXPECT_EQ(recovery_ty(db, run.parsed.kibitz->context.container), t.container) << t.word;
            }
          }
        }
        // Completion of the next line's first name stops as it does once the
        // half-typed statement has its ";".
        {
          const std::string finished = block.before + "    " + *cut + ";\n" + next + block.after;
          testing::FrontEndDb typing_db(test::default_options());
          testing::FrontEndDb done_db(test::default_options());
          test::Run typing = test::parse_text(typing_db, block.path, text,
                                              test::cursor_at(static_cast<std::uint32_t>(next_at + 5), KibitzMode::Completion));
          test::Run done = test::parse_text(done_db, block.path, finished,
                                            test::cursor_at(static_cast<std::uint32_t>(next_at + 6), KibitzMode::Completion));
          ASSERT_TRUE(typing.parsed.kibitz && done.parsed.kibitz);
          EXPECT_EQ(typing.parsed.kibitz->context.completion_kind, done.parsed.kibitz->context.completion_kind);
          EXPECT_EQ(recovery_sym(typing_db, typing.parsed.kibitz->context.sym), "N");
          EXPECT_EQ(recovery_sym(done_db, done.parsed.kibitz->context.sym), "N");
          EXPECT_EQ(typing.parsed.kibitz->current_scope, done.parsed.kibitz->current_scope);
        }
        // Completion after "Pages." of the last statement, and after the
        // half-typed statement's own ".".
        std::vector<std::uint32_t> dots{end_of(text, "Pages.", text.find("Pages.Flush(N)", next_at))};
        if (form == CutForm::AfterFirstDot) dots.push_back(static_cast<std::uint32_t>(next_at - 1));
        for (std::uint32_t at : dots) {
          testing::FrontEndDb db(test::default_options());
          test::Run run = test::parse_text(db, block.path, text, test::cursor_at(at, KibitzMode::Completion));
          ASSERT_TRUE(run.parsed.kibitz) << at;
          const sema::MemberQualifier qualifier = at != dots[0] && kind.type_before_dot
                                                      ? sema::MemberQualifier::Type
                                                      : sema::MemberQualifier::Value;
          EXPECT_EQ(run.parsed.kibitz->context.completion_kind,
                    CompletionContext::of(CompletionTag::Member, 0, static_cast<std::uint8_t>(qualifier)))
              << at;
          EXPECT_EQ(recovery_ty(db, run.parsed.kibitz->context.container),
                    at == dots[0] ? "TPages" : kind.dot_container)
              << at;
        }
      }
    }
  }
}

// Statements in a routine's body, each with the diagnostics and the
// statement nodes of the body.
struct RecoveryCase {
  const char* body;
  std::vector<std::string> messages;
  const char* nodes;
  // Whether a statement is cut short: by default where there is a diagnostic.
  std::optional<bool> cut = std::nullopt;
};

// The statement nodes inside the first block of the text, in order.
std::string statement_nodes(const std::vector<syntax::TreeEntry>& tree) {
  std::string out;
  std::size_t first = 0;
  while (first < tree.size() && !(tree[first].is_node() && tree[first].node_kind() == syntax::NodeKind::CompoundStatement)) {
    ++first;
  }
  if (first == tree.size()) return "no block";
  for (std::size_t i = first + 1; i < first + tree[first].subtree_length(); ++i) {
    if (!tree[i].is_node()) continue;
    auto number = static_cast<unsigned>(tree[i].node_kind());
    if (number < 147 || number > 178) continue;
    if (!out.empty()) out += ' ';
    out += syntax::node_kind_name(tree[i].node_kind());
  }
  return out;
}

// The parser's log of the statements it cut short.
class CutLog final : public utils::log::Sink {
 public:
  CutLog() { utils::log::set_sink(this, utils::log::Level::Debug); }
  ~CutLog() override { utils::log::set_sink(nullptr, utils::log::Level::Error); }
  bool enabled(utils::log::Level, std::string_view target) const override {
    return target == "tessit_parser::statements";
  }
  void write(const utils::log::Event&) override { ++events; }
  int events = 0;
};

void expect_recovery(std::span<const RecoveryCase> cases) {
  for (const RecoveryCase& c : cases) {
    std::string text = std::string("unit U;\ninterface\n") + kPagesTypes + "implementation\n" +
                       "procedure Print(Pages: TPages);\nvar\n  N, I: Integer;\nbegin\n" + c.body + "\nend;\n" +
                       kPagesBodies + "end.\n";
    CutLog log;
    test::Run plain = test::parse_text("U.pas", text);
    // Each recovery is logged; complete code logs none.
    EXPECT_EQ(log.events > 0, c.cut.value_or(!c.messages.empty())) << c.body;
    test::Run tree = test::parse_text("U.pas", text, test::tree_cursor());
    EXPECT_EQ(plain.messages, c.messages) << c.body;
    EXPECT_EQ(tree.messages, c.messages) << c.body;
    ASSERT_TRUE(tree.parsed.tree) << c.body;
    EXPECT_EQ(statement_nodes(*tree.parsed.tree), c.nodes) << c.body;
  }
}

TEST(StatementRecovery, ALineThatStartsAStatementEndsTheOneBefore) {
  const RecoveryCase cases[] = {
      {"  Pages.Fi\n  N := Pages.Count;\n  Pages.Flush(N);",
       {"E2029 'Semicolon' expected but identifier 'N' found"},
       "ExpressionStatement AssignmentStatement ExpressionStatement"},
      {"  Pages\n  N := 1", {"E2029 'Semicolon' expected but identifier 'N' found"},
       "ExpressionStatement AssignmentStatement"},
      {"  N := 1\n  Pages.Flush(N)", {"E2029 'Semicolon' expected but identifier 'Pages' found"},
       "AssignmentStatement ExpressionStatement"},
      // Each follower of a name that starts a statement, and the keywords.
      {"  Pages.Fi\n  Pages^;", {"E2029 'Semicolon' expected but identifier 'Pages' found"},
       "ExpressionStatement ExpressionStatement"},
      {"  Pages.Fi\n  Exit;", {"E2029 'Semicolon' expected but identifier 'Exit' found"},
       "ExpressionStatement ExpressionStatement"},
      {"  Pages.Fi\n  Exit", {"E2029 'Semicolon' expected but identifier 'Exit' found"},
       "ExpressionStatement ExpressionStatement"},
      {"  Pages.Fi\n  Flush(1);", {"E2029 'Semicolon' expected but identifier 'Flush' found"},
       "ExpressionStatement ExpressionStatement"},
      {"  Pages.Fi\n  if N > 0 then Exit;", {"E2029 'Semicolon' expected but 'if' found"},
       "ExpressionStatement IfStatement ExpressionStatement"},
      {"  Pages.Fi\n  begin\n  end;", {"E2029 'Semicolon' expected but 'begin' found"},
       "ExpressionStatement CompoundStatement"},
      {"  Pages.Fi\n  var M := 1;", {"E2029 'Semicolon' expected but 'var' found"},
       "ExpressionStatement VarStatement"},
      {"  Pages.Fi\n  raise EFoo.Create;", {"E2029 'Semicolon' expected but 'raise' found"},
       "ExpressionStatement RaiseStatement"},
      // Before "end", "until", "except" and "finally" a ";" may be left out.
      {"  repeat\n    Pages.Fi\n  until N = 0;", {}, "RepeatStatement ExpressionStatement"},
      {"  try\n    Pages.Fi\n  finally\n    Pages.Fi\n  end;", {},
       "TryFinallyStatement ExpressionStatement FinallySection ExpressionStatement"},
      // A "." that ends its line: the name is missing.
      {"  Pages.\n  N := Pages.Count;", {"E2029 Identifier expected but identifier 'N' found"},
       "ExpressionStatement AssignmentStatement"},
      {"  Pages.", {"E2029 Identifier expected but 'end' found"}, "ExpressionStatement"},
      {"  Pages.Next.\n  Pages.Flush(N);", {"E2029 Identifier expected but identifier 'Pages' found"},
       "ExpressionStatement ExpressionStatement"},
      // What a statement still needs is missing where it was cut: reported once.
      {"  Pages.Flush(N\n  N := 1;", {"E2029 'CloseParen' expected but identifier 'N' found"},
       "ExpressionStatement AssignmentStatement"},
      {"  Pages.Flush(Pages.\n  N := 1;", {"E2029 Identifier expected but identifier 'N' found"},
       "ExpressionStatement AssignmentStatement"},
      {"  if Pages\n  N := 1;", {"E2029 'Then' expected but identifier 'N' found"},
       "IfStatement AssignmentStatement"},
      {"  while Pages.\n  N := 1;", {"E2029 Identifier expected but identifier 'N' found"},
       "WhileStatement AssignmentStatement"},
      {"  for I\n  N := 1;", {"E2029 'Assign' expected but identifier 'N' found"},
       "ForToStatement AssignmentStatement"},
      {"  for I := Pages.\n  N := 1;", {"E2029 Identifier expected but identifier 'N' found"},
       "ForToStatement AssignmentStatement"},
      {"  with Pages\n  N := 1;", {"E2029 'Do' expected but identifier 'N' found"},
       "WithStatement AssignmentStatement"},
      {"  case Pages.\n  N := 1;", {"E2029 Identifier expected but identifier 'N' found"},
       "CaseStatement CaseItem AssignmentStatement"},
      {"  N := [1, N\n  N := 1;", {"E2029 'CloseBracket' expected but identifier 'N' found"},
       "AssignmentStatement AssignmentStatement"},
      // In a case: a label starts the next item, a statement ends the case.
      {"  case N of\n    1: Pages.Fi\n    2: Pages.Flush(1);\n  end;",
       {"E2029 'Semicolon' expected but number found"},
       "CaseStatement CaseItem ExpressionStatement CaseItem ExpressionStatement", false},
      {"  case N of\n    1: Pages.\n    I: Pages.Flush(1);\n  end;",
       {"E2029 Identifier expected but identifier 'I' found"},
       "CaseStatement CaseItem ExpressionStatement CaseItem ExpressionStatement"},
      {"  case N of\n    1: Pages.Fi\n    Pages.Count: Exit;\n  end;",
       {"E2029 'Semicolon' expected but identifier 'Pages' found"},
       "CaseStatement CaseItem ExpressionStatement CaseItem ExpressionStatement"},
      {"  case N of\n    1: Pages.Fi\n  N := 1;", {"E2029 'Semicolon' expected but identifier 'N' found"},
       "CaseStatement CaseItem ExpressionStatement AssignmentStatement"},
      // A label after a half-typed "X." is the next statement's.
      {"  Pages.\n  L: Exit;", {"E2029 Identifier expected but identifier 'L' found"},
       "ExpressionStatement LabelledStatement ExpressionStatement"},
      // A bare "inherited" keeps to itself.
      {"  inherited\n  N := 1;", {"E2029 'Semicolon' expected but identifier 'N' found"},
       "ExpressionStatement AssignmentStatement"},
  };
  expect_recovery(cases);
}

// Complete code whose expressions run on over lines is not cut.
TEST(StatementRecovery, ContinuationLinesAreNotCut) {
  const RecoveryCase cases[] = {
      {"  if (N > 0)\n    and (I > 0) then\n    Exit;", {}, "IfStatement ExpressionStatement"},
      {"  N := N +\n    Pages.Count;", {}, "AssignmentStatement"},
      {"  N := N\n    + Pages.Count;", {}, "AssignmentStatement"},
      {"  Pages.Flush(N,\n    Pages.Count);", {}, "ExpressionStatement"},
      {"  Pages.Flush(N\n    , Pages.Count);", {}, "ExpressionStatement"},
      {"  Pages.Flush(\n    Pages.Count\n  );", {}, "ExpressionStatement"},
      {"  N :=\n    Pages.Count;", {}, "AssignmentStatement"},
      {"  N := Pages\n    .Count;", {}, "AssignmentStatement"},
      // A member chain continued on a deeper line.
      {"  N := Pages.\n    Count;", {}, "AssignmentStatement"},
      {"  Pages.\n      Find(1).\n      Flush(N);", {}, "ExpressionStatement"},
      {"  Pages.Find(1).\n    Next.Count := 1;", {}, "AssignmentStatement"},
      {"  inherited\n    Create;", {}, "ExpressionStatement"},
      {"  raise EFoo.Create\n    at nil;", {}, "RaiseStatement RaiseAt"},
      {"  if N > 0 then\n    Exit\n  else\n    Exit;", {}, "IfStatement ExpressionStatement ElseClause ExpressionStatement"},
      {"  for I := 0\n    to 9 do\n    Exit;", {}, "ForToStatement ExpressionStatement"},
      {"  while N > 0\n  do Exit;", {}, "WhileStatement ExpressionStatement"},
      {"  with Pages\n  do Exit;", {}, "WithStatement ExpressionStatement"},
      {"  N := Pages.Find(1)\n    .Count;", {}, "AssignmentStatement"},
  };
  expect_recovery(cases);
}

// A bracket left open or an operator that ends its line: the statement is cut
// at the last line inside it that starts a statement of its own, and that
// line is read as one.
TEST(StatementRecovery, AnOpenBracketOrATrailingOperatorGivesBackTheNextLine) {
  const RecoveryCase cases[] = {
      {"  N := Pages.Find(\n  Pages.Next := Pages;\n  if N <> 0 then\n    N := 1;",
       {"E2029 'CloseParen' expected but identifier 'Pages' found"},
       "AssignmentStatement AssignmentStatement IfStatement AssignmentStatement"},
      {"  Pages.Flush(\n  N := 1;", {"E2029 'CloseParen' expected but identifier 'N' found"},
       "ExpressionStatement AssignmentStatement"},
      {"  Pages.Flush(N,\n  Pages.Count := 1;", {"E2029 'CloseParen' expected but identifier 'Pages' found"},
       "ExpressionStatement AssignmentStatement"},
      {"  Pages.Flush(Pages.Find(\n  Pages.Flush(N);", {"E2029 'CloseParen' expected but identifier 'Pages' found"},
       "ExpressionStatement ExpressionStatement"},
      {"  Pages.Flush(\n    N,\n  Pages.Next.Flush(1);", {"E2029 'CloseParen' expected but identifier 'Pages' found"},
       "ExpressionStatement ExpressionStatement"},
      {"  Pages.Flush((N +\n  N := 1;", {"E2029 'CloseParen' expected but identifier 'N' found"},
       "ExpressionStatement AssignmentStatement"},
      {"  N := (\n  Pages.Count := 1;", {"E2029 'CloseParen' expected but identifier 'Pages' found"},
       "AssignmentStatement AssignmentStatement"},
      {"  N := [\n  Pages.Flush(N);", {"E2029 'CloseBracket' expected but identifier 'Pages' found"},
       "AssignmentStatement ExpressionStatement"},
      {"  Pages.Find(N)[\n  Pages.Flush(N);", {"E2029 'CloseBracket' expected but identifier 'Pages' found"},
       "ExpressionStatement ExpressionStatement"},
      // A trailing operator, ":=" too.
      {"  N := Pages.Count +\n  N := Pages.Count;", {"E2029 'Semicolon' expected but identifier 'N' found"},
       "AssignmentStatement AssignmentStatement"},
      {"  if (N > 0) and\n  Pages.Count := 1;", {"E2029 'Then' expected but identifier 'Pages' found"},
       "IfStatement AssignmentStatement"},
      {"  N := N div\n  Pages.Next := nil;", {"E2029 'Semicolon' expected but identifier 'Pages' found"},
       "AssignmentStatement AssignmentStatement"},
      {"  N :=\n  N := 1;", {"E2029 'Semicolon' expected but identifier 'N' found"},
       "AssignmentStatement AssignmentStatement"},
      // An "if" statement on the next line is no if-expression.
      {"  Pages.Flush(\n  if N > 0 then\n    N := 1;", {"E2029 'CloseParen' expected but 'if' found"},
       "ExpressionStatement IfStatement AssignmentStatement"},
      {"  N := N +\n  if N > 0 then\n    Pages.Flush(N)\n  else\n    N := 1;", {"E2029 'Semicolon' expected but 'if' found"},
       "AssignmentStatement IfStatement ExpressionStatement ElseClause AssignmentStatement"},
      {"  N := N +\n  if N > 0 then\n    Pages.Flush(N);", {"E2029 'Semicolon' expected but 'if' found"},
       "AssignmentStatement IfStatement ExpressionStatement"},
      {"  N := N +\n  if N > 0 then\n  begin\n    Pages.Flush(N)\n  end\n  else\n    Pages.Flush(N);",
       {"E2029 'Semicolon' expected but 'if' found"},
       "AssignmentStatement IfStatement CompoundStatement ExpressionStatement ElseClause ExpressionStatement"},
      // Inside a nested block.
      {"  begin\n    Pages.Flush(\n    N := 2;\n  end;", {"E2029 'CloseParen' expected but identifier 'N' found"},
       "CompoundStatement ExpressionStatement AssignmentStatement"},
  };
  expect_recovery(cases);
}

// Arguments and operands continued on the next line are read on.
TEST(StatementRecovery, ArgumentsContinuedOnTheNextLineAreNotCut) {
  const RecoveryCase cases[] = {
      {"  Pages.Flush(N,\n    N);", {}, "ExpressionStatement"},
      {"  Pages.Flush(\n    N);", {}, "ExpressionStatement"},
      {"  N := Pages.Find(\n    Pages.Count).Count;", {}, "AssignmentStatement"},
      {"  N := Pages.Find(\n    Pages.Find(N).Count\n    ).Count;", {}, "AssignmentStatement"},
      {"  N := Pages.Find(N +\n    Pages.Count).Count;", {}, "AssignmentStatement"},
      {"  N := N +\n    Pages.Find(N).Count;", {}, "AssignmentStatement"},
      {"  N := N +\n    Pages.Count +\n    Pages.Find(1).Count;", {}, "AssignmentStatement"},
      {"  N := [\n    Pages.Count, N];", {}, "AssignmentStatement"},
      {"  N := (\n    Pages.Count);", {}, "AssignmentStatement"},
      // A call as the operand after a trailing operator, on a shallower line.
      {"  while N > 0 do\n    N := N -\n  Pages.Find(N).Count;", {}, "WhileStatement AssignmentStatement"},
      // If-expressions on lines of their own.
      {"  N := Pages.Find(\n    if N > 0 then N else 1).Count;", {}, "AssignmentStatement"},
      {"  N := N +\n    if N > 0 then\n      N\n    else\n      1;", {}, "AssignmentStatement"},
      // Named arguments of a dispatch call, on lines of their own.
      {"  Pages.Flush(\n    N := 1,\n    I := 2);", {}, "ExpressionStatement"},
      {"  Pages.Flush(\n    N := Pages.Count);", {}, "ExpressionStatement"},
      {"  Pages.Flush(N,\n    I := 2);", {}, "ExpressionStatement"},
  };
  expect_recovery(cases);
}

// A half-typed "X." before the "end" of a block: skims count the "end", so a
// code-insight run in the routine after it still resolves, and a skimming
// parse still declares what follows.
TEST(StatementRecovery, SkimsEndTheBlockAtTheEndAfterAHalfTypedDot) {
  const char* const bodies[] = {
      "  Pages.\nend;",
      "  Pages.Next.\nEnd;",
      "  if Pages <> nil then\n  begin\n    Pages.\n  end;\nend;",
      "  case N of\n    1: Pages.\n  end;\nend;",
      "  Pages. // a comment\nend;",
      "  Pages.\n  {$IFDEF NEVER} N {$ENDIF}\nend;",
  };
  for (const char* body : bodies) {
    const std::string text = std::string("unit U;\ninterface\n") + kPagesTypes + "implementation\n" + kPagesBodies +
                             "procedure Print(Pages: TPages);\nvar\n  N: Integer;\nbegin\n" + body +
                             "\nprocedure After(Pages: TPages);\nbegin\n  Pages.Flush(Pages.Count);\nend;\n"
                             "procedure Last;\nbegin\nend;\nend.\n";
    SCOPED_TRACE(text);
    for (KibitzMode mode : {KibitzMode::Definition, KibitzMode::Hover}) {
      testing::FrontEndDb db(test::default_options());
      test::Run run = test::parse_text(db, "U.pas", text, test::cursor_at(end_of(text, "Count", text.find("After")), mode));
      ASSERT_TRUE(run.parsed.kibitz);
      EXPECT_EQ(recovery_sym(db, run.parsed.kibitz->context.sym), "Count");
    }
    // A skimming parse passes Print's body whole and declares Last.
    ParseCursor skim = test::tree_cursor();
    skim.skim = 1;
    testing::FrontEndDb db(test::default_options());
    test::Run run = test::parse_text(db, "U.pas", text, skim);
    EXPECT_TRUE(run.messages.empty()) << run.messages.front();
    ASSERT_TRUE(run.parsed.tree);
    test::Run read = test::parse_text("U.pas", text, test::tree_cursor());
    ASSERT_TRUE(read.parsed.tree);
    EXPECT_EQ(test::token_spans(*run.parsed.tree), test::token_spans(*read.parsed.tree));
    EXPECT_EQ(read.messages.size(), 1u);
  }
}

}  // namespace
}  // namespace parser
