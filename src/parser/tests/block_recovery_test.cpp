// A block, type declaration or bracket left open while the user types ends
// where the next routine, declaration or statement begins: one diagnostic,
// and what follows is read, typed and resolved as in the finished text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/statements.h"
#include "parser/tests/test_support.h"
#include "syntax/node_kind.h"

namespace parser {
namespace {

using sema::KibitzMode;

// What definition answers at `offset`: the symbol's name and its container's.
std::string answer_at(const std::string& path, const std::string& text, std::uint32_t offset) {
  testing::FrontEndDb db(test::default_options());
  test::Run run = test::parse_text(db, path, text, test::cursor_at(offset, KibitzMode::Definition));
  if (!run.parsed.kibitz || !run.parsed.kibitz->context.sym) return "";
  std::string out(run.parsed.kibitz->context.sym.name_text(db));
  if (types::Ty c = run.parsed.kibitz->context.container) {
    if (types::Sym s = c.sym(db)) out = std::string(s.name_text(db)) + "." + out;
  }
  return out;
}

// The offsets just past each identifier (not a keyword) in [from, to) of `text`.
std::vector<std::uint32_t> name_ends(const std::string& text, std::size_t from, std::size_t to) {
  static const char* const kKeywords[] = {"begin", "end", "procedure", "function", "constructor", "destructor",
                                          "class", "var", "const", "if", "then", "else", "do", "while", "for",
                                          "to", "try", "finally", "except", "case", "of", "with", "repeat",
                                          "until", "finalization", "initialization", "implementation", "record",
                                          "type", "inherited", "nil", "and", "or", "not", "integer", "string"};
  std::vector<std::uint32_t> out;
  std::size_t at = from;
  while (at < to) {
    if (!std::isalpha(static_cast<unsigned char>(text[at])) && text[at] != '_') {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < to && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
    std::string word = text.substr(at, end - at);
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (std::find(std::begin(kKeywords), std::end(kKeywords), word) == std::end(kKeywords)) {
      out.push_back(static_cast<std::uint32_t>(end));
    }
    at = end;
  }
  return out;
}

// Definition at every name of `broken` from `from` on answers as at the same
// name of `finished`, which has `shift` more bytes before it; the names that
// answer nothing in `finished` are not counted. Returns how many answered.
std::size_t expect_same_answers(const std::string& path, const std::string& broken, std::size_t from,
                                const std::string& finished, std::ptrdiff_t shift) {
  std::size_t answered = 0;
  for (std::uint32_t end : name_ends(broken, from, broken.size())) {
    const std::string want = answer_at(path, finished, static_cast<std::uint32_t>(std::ptrdiff_t(end) + shift));
    if (want.empty()) continue;
    ++answered;
    EXPECT_EQ(answer_at(path, broken, end), want) << "at offset " << end << " in\n" << broken;
  }
  return answered;
}

struct LineColumn {
  std::uint32_t line;
  std::uint32_t column;
};

// The line and column of `offset` in `text`, zero-based.
LineColumn position_of(const std::string& text, std::size_t offset) {
  const auto line = static_cast<std::uint32_t>(std::count(text.begin(), text.begin() + std::ptrdiff_t(offset), '\n'));
  const std::size_t line_start = text.rfind('\n', offset == 0 ? 0 : offset - 1);
  const auto column = static_cast<std::uint32_t>(line_start == std::string::npos ? offset : offset - line_start - 1);
  return {line, column};
}

// One diagnostic at `at`, the same in a plain and a tree parse; a skimming
// parse (which reports nothing of the bodies it passes) reads the same tokens.
void expect_one_diagnostic_at(const std::string& path, const std::string& text, std::size_t at) {
  ParseCursor skim = test::tree_cursor();
  skim.skim = 1;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
  for (ParseCursor cursor : {ParseCursor{}, test::tree_cursor(), skim}) {
    test::Run run = test::parse_text(path, text, cursor);
    if (cursor.skim) {
      ASSERT_TRUE(run.parsed.tree);
      EXPECT_EQ(test::token_spans(*run.parsed.tree), spans) << "a skim reads other tokens";
      continue;
    }
    std::string all;
    for (const std::string& m : run.messages) all += m + "\n";
    ASSERT_EQ(run.messages.size(), 1u) << all << text;
    const LineColumn want = position_of(text, at);
    EXPECT_EQ(run.diagnostics[0].range.start_line, want.line) << all << text;
    EXPECT_EQ(run.diagnostics[0].range.start_column, want.column) << all << text;
    if (run.parsed.tree) spans = test::token_spans(*run.parsed.tree);
  }
}

// ---- 1. An unclosed block in a routine body ends at the next routine.

const char* const kObjTypes =
    "type\n"
    "  TObj = class\n"
    "    FF: Integer;\n"
    "    procedure M1;\n"
    "    procedure M2(const A: Integer);\n"
    "    function M3(B: Integer): Integer;\n"
    "    constructor Create(C: Integer);\n"
    "    destructor Destroy; override;\n"
    "    class procedure M4(D: Integer);\n"
    "    class function M5(E: Integer): TObj;\n"
    "  end;\n";

// The routines after the one left open, each naming its parameters, fields
// and what the unit declares.
const char* const kLaterRoutines =
    "procedure Helper(const H: Integer);\n"
    "begin\n"
    "end;\n"
    "\n"
    "procedure TObj.M2(const A: Integer);\n"
    "begin\n"
    "  FF := A;\n"
    "  Helper(FF);\n"
    "end;\n"
    "\n"
    "function TObj.M3(B: Integer): Integer;\n"
    "begin\n"
    "  Result := B + FF;\n"
    "  M2(Result);\n"
    "end;\n"
    "\n"
    "constructor TObj.Create(C: Integer);\n"
    "begin\n"
    "  FF := C;\n"
    "end;\n"
    "\n"
    "destructor TObj.Destroy;\n"
    "begin\n"
    "  Helper(FF);\n"
    "  inherited;\n"
    "end;\n"
    "\n"
    "class procedure TObj.M4(D: Integer);\n"
    "begin\n"
    "  Helper(D);\n"
    "end;\n"
    "\n"
    "class function TObj.M5(E: Integer): TObj;\n"
    "begin\n"
    "  Result := TObj.Create(E);\n"
    "  Result.M2(E);\n"
    "end;\n";

// Where the one diagnostic stands: at the line that ends the open blocks; at
// the next "end", which a "try" takes as its own before its handler and a
// "repeat" before its "until"; at the first statement after a case item.
enum class Diagnosed : std::uint8_t { AtHeading, AtEnd, AtStatement };

// An unfinished block as typed at the start of a body: the opener and a
// statement inside it.
struct Opener {
  const char* name;
  const char* text;
  Diagnosed at = Diagnosed::AtHeading;
};

const Opener kOpeners[] = {
    {"try", "  try\n    X := 1;\n", Diagnosed::AtEnd},
    {"begin", "  begin\n    X := 1;\n"},
    {"case", "  case X of\n    1: X := 2;\n", Diagnosed::AtStatement},
    {"while begin", "  while X > 0 do\n  begin\n    X := 1;\n"},
    {"with begin", "  with Obj do\n  begin\n    X := 1;\n"},
    {"for begin", "  for I := 0 to 9 do\n  begin\n    X := 1;\n"},
    {"if begin", "  if X > 0 then\n  begin\n    X := 1;\n"},
    {"repeat", "  repeat\n    X := 1;\n", Diagnosed::AtEnd},
    {"try except", "  try\n    X := 1;\n  except\n    X := 2;\n"},
    {"two levels", "  try\n    case X of\n      1: begin\n        X := 1;\n"},
    {"try in begin", "  begin\n    try\n      X := 1;\n", Diagnosed::AtEnd},
};

// Where a block is left open: the text before the opener, the text after it
// up to the line that ends the open blocks, and the rest.
struct Place {
  const char* name;
  const char* path;
  std::string before;
  std::string after;
  std::string rest;
};

std::vector<Place> places() {
  const std::string unit_top = std::string("unit U;\ninterface\n") + kObjTypes + "var\n  Obj: TObj;\nimplementation\n";
  const std::string locals = "var\n  X, I: Integer;\n";
  return {
      {"method", "U.pas", unit_top + "procedure TObj.M1;\n" + locals + "begin\n", "  X := FF;\nend;\n\n",
       std::string(kLaterRoutines) + "\nend.\n"},
      {"routine", "U.pas", unit_top + "procedure Plain;\n" + locals + "begin\n", "  X := 0;\nend;\n\n",
       std::string(kLaterRoutines) + "\nend.\n"},
      {"routine before a type section", "U.pas", unit_top + "procedure Plain;\nbegin\n", "  Helper(0);\nend;\n\n",
       "type\n  IShape = interface\n    function Area: Integer;\n  end;\n\n" + std::string(kLaterRoutines) +
           "\nend.\n"},
      {"nested routine", "U.pas", unit_top + "procedure TObj.M1;\n  procedure Inner;\n  " + locals + "  begin\n",
       "  end;\n\n",
       "  procedure Inner2(const N: Integer);\n  begin\n    FF := N;\n  end;\n\nbegin\n  Inner;\n  Inner2(FF);\nend;\n\n" +
           std::string(kLaterRoutines) + "\nend.\n"},
      {"initialization", "U.pas", unit_top + kLaterRoutines + "\n" + locals + "initialization\n", "  X := 0;\n",
       "finalization\n  Helper(Obj.FF);\n  Obj.M2(I);\nend.\n"},
      {"initialization before end.", "U.pas", unit_top + kLaterRoutines + "\n" + locals + "initialization\n",
       "  Helper(Obj.FF);\n  Obj.M2(I);\n", "end.\n"},
      {"main block", "P.dpr",
       std::string("program P;\n") + kObjTypes + kLaterRoutines + "\nvar\n  Obj: TObj;\n  X, I: Integer;\nbegin\n",
       "  Helper(Obj.FF);\n  Obj.M2(I);\n", "end.\n"},
  };
}

TEST(BlockRecovery, AnUnclosedBlockEndsAtTheNextRoutineOrSection) {
  for (const Place& place : places()) {
    for (const Opener& opener : kOpeners) {
      const std::string text = place.before + opener.text + place.after + place.rest;
      const std::string finished = place.before + place.after + place.rest;
      const std::size_t at = place.before.size() + std::string_view(opener.text).size() + place.after.size();
      SCOPED_TRACE(std::string(place.name) + ", " + opener.name);
      const std::size_t after_at = place.before.size() + std::string_view(opener.text).size();
      std::size_t diagnosed = at + (place.rest.starts_with("  ") ? 2 : 0);
      // A case item's "end" closes the case.
      if (opener.at == Diagnosed::AtStatement && !place.after.starts_with("  end")) diagnosed = after_at + 2;
      if (opener.at == Diagnosed::AtEnd && place.after.find("end;") != std::string::npos) {
        diagnosed = after_at + place.after.find("end;");
      }
      expect_one_diagnostic_at(place.path, text, diagnosed);
      const std::size_t answered = expect_same_answers(place.path, text, after_at, finished,
                                                       -static_cast<std::ptrdiff_t>(std::string_view(opener.text).size()));
      EXPECT_GT(answered, 0u);
    }
  }
}

// Each heading that ends a block, and lines that do not.
TEST(BlockRecovery, TheLinesThatEndEveryOpenBlock) {
  struct Case {
    const char* line;
    bool ends;
  };
  const Case cases[] = {
      {"procedure Later;", true},
      {"function Later: Integer;", true},
      {"constructor TObj.Create(C: Integer);", true},
      {"destructor TObj.Destroy;", true},
      {"class procedure TObj.M4(D: Integer);", true},
      {"class function TObj.M5(E: Integer): TObj;", true},
      {"class operator TRec.Add(A, B: TRec): TRec;", true},
      {"operator Add(A, B: TRec): TRec;", true},
      {"  procedure Later;", true},
      {"implementation", true},
      {"type", false},
      {"type TShape = class", true},
      {"resourcestring SText = 'x';", true},
      {"threadvar Count: Integer;", true},
      {"initialization", true},
      {"finalization", true},
      {"end.", true},
      {"end .", true},
      {"PROCEDURE Later;", true},
      // Anonymous methods and names.
      {"procedure(A: Integer) begin end;", false},
      {"procedure begin end;", false},
      {"function: Integer begin Result := 0; end;", false},
      {"procedure var N: Integer; begin end;", false},
      {"Operator := 1;", false},
      {"procedure", false},
      {"end;", false},
      {"end..", false},
      {"Proc Later;", false},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("x\n") + c.line;
    lexer::Lexer lexer(text);
    EXPECT_EQ(heading_line_at(lexer, 2), c.ends) << c.line;
  }
}

// Complete code with anonymous methods on lines of their own is read as
// before: no diagnostic, nothing cut.
TEST(BlockRecovery, AnonymousMethodsOnLinesOfTheirOwnEndNothing) {
  const std::string text = std::string("unit U;\ninterface\n") + kObjTypes +
                           "type\n  TProc = reference to procedure;\n  TFunc = reference to function: Integer;\n"
                           "procedure Run(P: TProc);\nprocedure Take(F: TFunc);\nimplementation\n"
                           "procedure Run(P: TProc);\nbegin\nend;\n"
                           "procedure Take(F: TFunc);\nbegin\nend;\n"
                           "procedure Use;\nvar\n  X: Integer;\nbegin\n"
                           "  Run(\n    procedure\n    begin\n      X := 1;\n    end);\n"
                           "  Run(procedure\n    var\n      N: Integer;\n    begin\n      N := X;\n    end);\n"
                           "  Take(\n    function: Integer\n    begin\n      Result := X;\n    end);\n"
                           "end;\n"
                           "procedure After(const A: Integer);\nbegin\n  Run(nil);\nend;\nend.\n";
  ParseCursor skim = test::tree_cursor();
  skim.skim = 1;
  for (ParseCursor cursor : {ParseCursor{}, test::tree_cursor(), skim}) {
    test::Run run = test::parse_text("U.pas", text, cursor);
    EXPECT_TRUE(run.messages.empty()) << run.messages.front();
  }
  EXPECT_EQ(answer_at("U.pas", text, static_cast<std::uint32_t>(text.rfind("Run(nil") + 3)), "U.Run");
}

// A skim passes a whole block that its own "end." closes, and headings in
// text that conditional compilation leaves out: such blocks are skimmed as
// before, not read.
TEST(BlockRecovery, ASkimPassesWhatNoOpenBlockEndsAt) {
  const std::string body = "  X := 1;\n  if X > 0 then\n  begin\n    X := 2;\n  end;\n";
  const std::pair<const char*, std::string> texts[] = {
      {"P.dpr", "program P;\nvar\n  X: Integer;\nbegin\n" + body + "end.\n"},
      {"U.pas", "unit U;\ninterface\nimplementation\nvar\n  X: Integer;\nprocedure Run;\nbegin\n" + body +
                    "{$IFDEF NEVER}\nprocedure Other;\n{$ELSE}\n  X := 3;\n{$ENDIF}\nend;\nend.\n"},
  };
  for (const auto& [path, text] : texts) {
    ParseCursor skim = test::tree_cursor();
    skim.skim = 1;
    test::Run run = test::parse_text(path, text, skim);
    ASSERT_TRUE(run.parsed.tree);
    EXPECT_TRUE(run.messages.empty()) << text;
    for (const syntax::TreeEntry& e : *run.parsed.tree) {
      EXPECT_FALSE(e.is_node() && e.node_kind() == syntax::NodeKind::AssignmentStatement) << "read:\n" << text;
    }
  }
}

// ---- 2. An unfinished type declaration ends at the next declaration.

// A type declaration as typed so far, and what finishes it.
struct Unfinished {
  const char* name;
  const char* typed;
  const char* finish;
};

const Unfinished kUnfinishedTypes[] = {
    {"class(TItem", "  TNew = class(TItem\n", ")\n  end;\n"},
    {"class(TItem,", "  TNew = class(TItem,\n", "IInterface)\n  end;\n"},
    {"class(", "  TNew = class(\n", "TItem)\n  end;\n"},
    {"class(TItem) with members", "  TNew = class(TItem)\n    FNew: Integer;\n    procedure N;\n", "  end;\n"},
    {"class", "  TNew = class\n", "  end;\n"},
    {"class after a visibility", "  TNew = class\n  public\n    FNew: Integer;\n", "  end;\n"},
    {"record with fields", "  TPair = record\n    Key: Integer;\n    Value: string;\n", "  end;\n"},
    {"record with a method", "  TPair = record\n    Key: Integer;\n    function Get: Integer;\n", "  end;\n"},
    {"object", "  TOld = object\n    Key: Integer;\n", "  end;\n"},
    {"interface(IInterface", "  INew = interface(IInterface\n", ")\n  end;\n"},
    {"interface with a method", "  INew = interface\n    procedure N;\n", "  end;\n"},
    {"generic class", "  TBox<T> = class\n    FItem: T;\n", "  end;\n"},
    {"class helper", "  TItemHelper = class helper for TItem\n    procedure H;\n", "  end;\n"},
    {"record helper", "  TIntHelper = record helper for Integer\n", "  end;\n"},
};

// What follows the unfinished declaration.
struct Follower {
  const char* name;
  const char* text;
};

const Follower kFollowers[] = {
    {"class", "  TOther = class(TItem)\n    FOther: TItem;\n    procedure M(const Q: TItem);\n  end;\n"},
    {"record", "  TOther = record\n    FOther: TItem;\n    procedure M(const Q: TItem);\n  end;\n"},
    {"enumeration", "  TOther = (oa, ob);\n  TOtherSet = set of TOther;\n"},
    {"generic record", "  TOther<T> = record\n    FOther: T;\n    procedure M(const Q: T);\n  end;\n"},
    {"constrained generic class",
     "  TOther<T: class, constructor; TID> = class\n    FOther: T;\n    procedure M(const Q: T);\n  end;\n"},
};

const char* const kFollowerBodies[] = {
    "procedure TOther.M(const Q: TItem);\nbegin\n  FOther := Q;\nend;\n",
    "procedure TOther.M(const Q: TItem);\nbegin\n  FOther := Q;\nend;\n",
    "procedure Use(S: TOtherSet);\nbegin\n  S := [oa];\nend;\n",
    "procedure TOther<T>.M(const Q: T);\nbegin\n  FOther := Q;\nend;\n",
    "procedure TOther<T, TID>.M(const Q: T);\nbegin\n  FOther := Q;\nend;\n",
};

TEST(BlockRecovery, AnUnfinishedTypeEndsAtTheNextDeclaration) {
  const std::string top = "unit U;\ninterface\ntype\n  TItem = class\n    FItem: Integer;\n  end;\n";
  for (const Unfinished& u : kUnfinishedTypes) {
    for (std::size_t f = 0; f < std::size(kFollowers); ++f) {
      // In the interface's type section, before the next type or before the
      // implementation; and in the implementation's.
      struct Form {
        const char* where;
        std::string before;
        std::string after;
      };
      const std::string impl_rest = std::string(kFollowerBodies[f]) + "end.\n";
      const Form forms[] = {
          {"interface", top, std::string(kFollowers[f].text) + "implementation\n" + impl_rest},
          {"before implementation", top + kFollowers[f].text,
           "implementation\nprocedure Later(const Q: TItem);\nbegin\n  Later(Q);\nend;\n" + impl_rest},
          {"implementation", top + "implementation\ntype\n", std::string(kFollowers[f].text) + impl_rest},
      };
      for (const Form& form : forms) {
        const std::string text = form.before + u.typed + form.after;
        const std::string finished = form.before + u.typed + u.finish + form.after;
        const std::size_t at = form.before.size() + std::string_view(u.typed).size();
        SCOPED_TRACE(std::string(u.name) + " before " + kFollowers[f].name + ", " + form.where);
        expect_one_diagnostic_at("U.pas", text, at + (form.after.starts_with("  ") ? 2 : 0));
        const std::size_t answered = expect_same_answers("U.pas", text, at, finished,
                                                         static_cast<std::ptrdiff_t>(std::string_view(u.finish).size()));
        EXPECT_GT(answered, 0u);
      }
    }
  }
}

// Complete bodies whose lines start like declarations are read as before.
TEST(BlockRecovery, NestedSectionsAndGenericMembersEndNoBody) {
  const std::string text =
      "unit U;\ninterface\ntype\n"
      "  TItem = class\n"
      "  public const\n"
      "    Size = 4;\n"
      "    Half = Size div 2;\n"
      "  public type\n"
      "    TInner = record\n      A: Integer;\n    end;\n"
      "    TKind = (ka, kb);\n"
      "  public\n"
      "    FItem: Integer;\n"
      "    FList: array[0..Size] of Integer;\n"
      "    function Get<T>(const A: T): T;\n"
      "  end;\n"
      "  TNext = class(TItem)\n  end;\n"
      "implementation\n"
      "function TItem.Get<T>(const A: T): T;\nbegin\n  Result := A;\nend;\n"
      "end.\n";
  for (ParseCursor cursor : {ParseCursor{}, test::tree_cursor()}) {
    test::Run run = test::parse_text("U.pas", text, cursor);
    EXPECT_TRUE(run.messages.empty()) << run.messages.front();
  }
  EXPECT_EQ(answer_at("U.pas", text, static_cast<std::uint32_t>(text.find("Size]") + 4)), "TItem.Size");
}

}  // namespace
}  // namespace parser
