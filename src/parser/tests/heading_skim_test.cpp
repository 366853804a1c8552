// A code-insight run passes the implementation heading of a method whose
// body it skims without reading it; every answer must be what reading every
// heading gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "parser/tests/test_support.h"

namespace parser {
namespace {

namespace fs = std::filesystem;
using sema::KibitzMode;

// What a code-insight run leaves behind.
struct InsightOutcome {
  std::optional<KibitzMode> stop;
  sema::KibitzContext context;
  std::size_t scope_count = 0;
  types::loc::UnitSourceMap decls;
  std::vector<std::string> messages;
  std::uint32_t headings_skimmed = 0;
  std::string target;  // the target's name, for the failure message
};

InsightOutcome run_code_insight(const std::string& path, const std::string& text, std::vector<fs::path> dirs,
                         ParseCursor cursor) {
  testing::FrontEndDb db(test::default_options(), std::move(dirs));
  testing::DiagnosticList list;
  db.observer = &list;
  types::ModuleKind kind = path.ends_with(".dpr") ? types::ModuleKind::Program : types::ModuleKind::Unit;
  types::UnitInfo key = db.add_main(db.add_text(path, text), kind);
  types::Unit unit = db.create_unit(key);
  sema::SemaState state = testing::new_state(db, unit, false);
  state.observer = &list;
  MainFileKind file_kind = testing::main_file_kind(kind);
  Parser p = parser_new(std::move(state), cursor);
  InsightOutcome out;
  db.in_progress.insert(key);
  try {
    parse_main_file(p, file_kind);
    db.in_progress.erase(key);
    parse_implementation_part(p, file_kind);
  } catch (const sema::KibitzStop& stop) {
    out.stop = stop.mode;
  }
  out.context = p.sema.code_insight;
  out.scope_count = p.sema.scopes.size();
  out.decls = db.Unit_data(unit).decl_map;
  out.messages = list.messages();
  out.headings_skimmed = p.headings_skimmed;
  if (out.context.sym) out.target = out.context.sym.name_text(db);
  return out;
}

// Runs the cursor with and without the heading skim and expects the same
// outcome; returns how many headings the skimming run passed.
std::uint32_t expect_same_outcome(const std::string& path, const std::string& text, std::uint32_t offset,
                                  KibitzMode mode, std::vector<fs::path> dirs = {}) {
  ParseCursor cursor = test::cursor_at(offset, mode);
  ParseCursor full = cursor;
  full.skim = kReadEveryHeading;
  InsightOutcome a = run_code_insight(path, text, dirs, cursor);
  InsightOutcome b = run_code_insight(path, text, dirs, full);
  std::string where = path + " at " + std::to_string(offset) + " (\"" + text.substr(offset, 12) + "\") mode " +
                      std::to_string(static_cast<int>(mode));
  EXPECT_EQ(b.headings_skimmed, 0u) << where;
  EXPECT_EQ(a.stop, b.stop) << where;
  EXPECT_TRUE(a.context == b.context) << where << ": " << a.target << " / " << b.target;
  EXPECT_EQ(a.scope_count, b.scope_count) << where;
  EXPECT_TRUE(a.decls == b.decls) << where;
  EXPECT_EQ(a.messages, b.messages) << where;
  return a.headings_skimmed;
}

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The start and the end of every word of the text.
std::vector<std::uint32_t> word_edges(const std::string& text) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool inside = is_word_char(text[i]);
    bool before = i > 0 && is_word_char(text[i - 1]);
    if (inside != before) out.push_back(static_cast<std::uint32_t>(i));
  }
  return out;
}

constexpr KibitzMode kInsightModes[] = {KibitzMode::Hover, KibitzMode::Definition, KibitzMode::TypeDefinition,
                                 KibitzMode::Completion, KibitzMode::Signature};

struct HeadingUnit {
  const char* what;
  const char* text;
  std::uint32_t skimmed_somewhere;  // headings the run with the cursor at the end skims
};

// Each unit ends with a routine whose body holds the last cursor, so that
// every heading before it has a skimmed body.
const HeadingUnit kHeadingUnits[] = {
    {"plain methods of each kind",
     "unit U; interface type TRec = record V: Integer; end;\n"
     "TFoo = class\n"
     "  procedure A(X: Integer);\n"
     "  function B(const S: string; var N: TRec): TRec;\n"
     "  procedure C;\n"
     "  constructor Create(P, Q: Integer; out R: TRec);\n"
     "  class procedure D(V: TRec);\n"
     "  destructor Destroy; override;\n"
     "  function E(): string;\n"
     "end;\n"
     "implementation\n"
     "procedure TFoo.A(X: Integer); var I: Integer; begin I := X; end;\n"
     "function TFoo.B(const S: string; var N: TRec): TRec; begin Result := N; end;\n"
     "procedure TFoo.C; begin A(1); end;\n"
     "constructor TFoo.Create(P, Q: Integer; out R: TRec); begin end;\n"
     "class procedure TFoo.D(V: TRec); begin end;\n"
     "destructor TFoo.Destroy; begin inherited; end;\n"
     "function TFoo.E(): string; begin end;\n"
     "procedure Last; var F: TFoo; begin F.A(2); F.B('', F.E); end;\n"
     "end.\n",
     7},
    {"headings that differ from their declaration",
     "unit U; interface type TRec = record end;\n"
     "TFoo = class\n"
     "  procedure A(X: Integer);\n"
     "  procedure B(X: Integer);\n"
     "  procedure C(X, Y: TRec);\n"
     "  function D: TRec;\n"
     "  procedure E;\n"
     "end;\n"
     "implementation\n"
     "procedure TFoo.A(X: Word); begin end;\n"
     "procedure TFoo.B(Renamed: Integer); begin end;\n"
     "procedure TFoo.C(X: TRec); begin end;\n"
     "function TFoo.D: TMissing; begin end;\n"
     "procedure TFoo.E(Extra: Integer); begin end;\n"
     "procedure TFoo.F; begin end;\n"
     "procedure TMissing.G; begin end;\n"
     "procedure Last; var F: TFoo; begin F.A(1); F.D; end;\n"
     "end.\n",
     5},
    {"parameter names out of place, repeated, in another case; types of names read twice",
     "unit U; interface type TFoo = class\n"
     "  procedure A(X, X: Integer);\n"
     "  procedure B(X, Y: Integer);\n"
     "  procedure C(Value, Count: Integer);\n"
     "  procedure D(X, Y, Z: Integer);\n"
     "  procedure E(X, Y: Integer);\n"
     "  procedure F(X, Y, X: Integer);\n"
     "  procedure G(X: TMissing; Y: TMissing);\n"
     "  procedure H(X: TMissing);\n"
     "  procedure J(X: TMissing);\n"
     "end;\n"
     "implementation\n"
     "procedure TFoo.A(X, X: Integer); begin end;\n"
     "procedure TFoo.B(Y, X: Integer); begin end;\n"
     "procedure TFoo.C(value, COUNT: Integer); begin end;\n"
     "procedure TFoo.D(X, Z, Y: Integer); begin end;\n"
     "procedure TFoo.E(X, X: Integer); begin end;\n"
     "procedure TFoo.F(X, Y, x: Integer); begin end;\n"
     "procedure TFoo.G(X: TMissing; Y: tmissing); begin end;\n"
     "procedure TFoo.H(X: TOther); begin end;\n"
     "procedure TFoo.J(X: TMissing); begin end;\n"
     "procedure Last; var F: TFoo; begin F.A(1, 2); F.G(nil, nil); end;\n"
     "end.\n",
     9},
    {"headings read as before",
     "unit U; interface type TFoo = class\n"
     "  procedure A(X: Integer); overload;\n"
     "  procedure A(X: string); overload;\n"
     "  procedure B(X: Integer = 1);\n"
     "  procedure C(const X);\n"
     "  procedure D(X: array of Integer);\n"
     "  procedure E(X: System.Integer);\n"
     "  procedure F<T>(X: T);\n"
     "  procedure G; inline;\n"
     "  procedure H(X: Integer);\n"
     "  procedure J(X: Integer);\n"
     "  class operator Add(A, B: TFoo): TFoo;\n"
     "end;\n"
     "procedure Shared(X: Integer);\n"
     "implementation\n"
     "procedure TFoo.A(X: Integer); begin end;\n"
     "procedure TFoo.A(X: string); begin end;\n"
     "procedure TFoo.B(X: Integer = 1); begin end;\n"
     "procedure TFoo.C(const X); begin end;\n"
     "procedure TFoo.D(X: array of Integer); begin end;\n"
     "procedure TFoo.E(X: System.Integer); begin end;\n"
     "procedure TFoo.F<T>(X: T); begin end;\n"
     "procedure TFoo.G; inline; begin end;\n"
     "procedure TFoo.H(X: Integer);\n"
     "  procedure Nested; begin end;\n"
     "begin Nested; end;\n"
     "procedure TFoo.J(X: Integer); type TLocal = record V: Integer; end; begin end;\n"
     "class operator TFoo.Add(A, B: TFoo): TFoo; begin end;\n"
     "procedure Shared(X: Integer); begin end;\n"
     "procedure Own(X: Integer); begin end;\n"
     "procedure Last; var F: TFoo; begin F.H(1); Own(2); Shared(3); end;\n"
     "end.\n",
     0},
    {"generic types and nested types",
     "unit U; interface type\n"
     "TBox<T> = class\n"
     "  procedure Put(V: T);\n"
     "  function Get: T;\n"
     "end;\n"
     "TOuter = class\n"
     "  type TInner = class procedure Run(N: Integer); end;\n"
     "  procedure Use(I: TInner);\n"
     "  function Make: TInner;\n"
     "  function Name: string;\n"
     "end;\n"
     "implementation\n"
     "procedure TBox<T>.Put(V: T); begin end;\n"
     "function TBox<T>.Get: T; begin end;\n"
     "procedure TOuter.TInner.Run(N: Integer); begin end;\n"
     "procedure TOuter.Use(I: TInner); begin I.Run(1); end;\n"
     "function TOuter.Make: TInner; begin end;\n"
     "function TOuter.Name: string; begin end;\n"
     "procedure Last; var B: TBox<Integer>; O: TOuter; begin B.Put(1); O.Use(O.Make); end;\n"
     "end.\n",
     6},
    {"a type named by headings in turn, in another case, and declared again between them",
     "unit U; interface type\n"
     "TFoo = class procedure A; procedure B; procedure C(X: Integer); end;\n"
     "TBar = class procedure A; end;\n"
     "implementation\n"
     "procedure TBar.A; begin end;\n"
     "procedure TFoo.A; begin end;\n"
     "procedure tfoo.B; begin end;\n"
     "type TFoo = class procedure C(Y: Integer); end;\n"
     "procedure TFoo.C(Y: Integer); begin end;\n"
     "procedure Last; var F: TFoo; begin F.C(1); end;\n"
     "end.\n",
     4},
    {"type names held from the heading before: the same type, a type of its own, one declared again between them",
     "unit U; interface type TRec = record end;\n"
     "TFoo = class\n"
     "  procedure A(X: TRec);\n"
     "  procedure B(X: TRec);\n"
     "  procedure C(X: TRec; N: Integer): TRec;\n"
     "  procedure D(S: string; X: TRec);\n"
     "  procedure E(X: TRec);\n"
     "end;\n"
     "TBar = class type TRec = record W: Byte; end; procedure A(X: TRec); procedure B(X: TRec); end;\n"
     "implementation\n"
     "procedure TFoo.A(X: TRec); begin end;\n"
     "procedure TBar.A(X: TRec); begin end;\n"
     "procedure TFoo.B(X: TRec); begin end;\n"
     "procedure TFoo.C(X: TRec; N: Integer): TRec; begin end;\n"
     "procedure TFoo.D(S: string; X: TRec); begin end;\n"
     "type TRec = record V: Integer; end;\n"
     "procedure TFoo.E(X: TRec); begin end;\n"
     "procedure TBar.B(X: TRec); begin end;\n"
     "procedure Last; var F: TFoo; B: TBar; begin F.E(F.C(F.D, 1)); B.B(B.A); end;\n"
     "end.\n",
     7},
    {"a type named by headings, then declared again as a type without methods",
     "unit U; interface type TFoo = class procedure A; procedure B; procedure C; end;\n"
     "implementation\n"
     "procedure TFoo.A; begin end;\n"
     "procedure TFoo.B; begin end;\n"
     "type TFoo = Integer;\n"
     "procedure TFoo.C; begin end;\n"
     "procedure Last; var F: TFoo; begin F := 1; end;\n"
     "end.\n",
     2},
    {"comments and directives inside headings",
     "unit U; interface type TFoo = class\n"
     "  procedure A(X: Integer);\n"
     "  procedure B(X: Integer);\n"
     "  procedure C(X: Integer);\n"
     "  procedure D(X, Y: Integer);\n"
     "end;\n"
     "implementation\n"
     "procedure TFoo.A(/// The value.\n X: Integer); begin end;\n"
     "procedure TFoo.B(X: Integer /// After.\n); begin end;\n"
     "procedure TFoo.C({$IFDEF NEVER}Y: Integer{$ELSE}X: Integer{$ENDIF}); begin end;\n"
     "procedure TFoo.D(X, { between } Y: Integer); // trailing\n"
     "begin end;\n"
     "/// Last.\n"
     "procedure Last; var F: TFoo; begin F.A(1); F.D(1, 2); end;\n"
     "end.\n",
     4},
};

TEST(HeadingSkim, CodeInsightAnswersAsWhenEveryHeadingIsRead) {
  for (const HeadingUnit& u : kHeadingUnits) {
    const std::string text = u.text;
    std::uint32_t skimmed = 0;
    for (std::uint32_t offset : word_edges(text)) {
      for (KibitzMode mode : kInsightModes) skimmed = std::max(skimmed, expect_same_outcome("U.pas", text, offset, mode));
    }
    // Past the last routine's heading the cursor leaves every other body skimmed.
    std::uint32_t last = static_cast<std::uint32_t>(text.rfind("end;"));
    EXPECT_EQ(expect_same_outcome("U.pas", text, last, KibitzMode::Hover), u.skimmed_somewhere) << u.what;
    EXPECT_GE(skimmed, u.skimmed_somewhere) << u.what;
  }
}

TEST(HeadingSkim, DefinitionOnADeclaredMethodStopsAtItsSkimmedImplementation) {
  const std::string text =
      "unit U; interface type TFoo = class\n"
      "  procedure First(X: Integer);\n"
      "  procedure Second(const S: string);\n"
      "end;\n"
      "implementation\n"
      "procedure TFoo.First(X: Integer); begin end;\n"
      "procedure TFoo.Second(const S: string); begin First(1); end;\n"
      "procedure Last; begin end;\n"
      "end.\n";
  struct Case {
    const char* marker;  // the cursor right after it, in the interface
    const char* target;
    const char* implementation;  // the heading the run stops after
    std::uint32_t skimmed;       // headings passed up to there
  };
  const Case cases[] = {
      {"procedure First", "First", "procedure TFoo.First", 1},
      {"procedure Second", "Second", "procedure TFoo.Second", 2},
  };
  for (const Case& c : cases) {
    std::uint32_t offset = static_cast<std::uint32_t>(text.find(c.marker) + std::string_view(c.marker).size());
    InsightOutcome run = run_code_insight("U.pas", text, {}, test::cursor_at(offset, KibitzMode::Definition));
    ASSERT_TRUE(run.stop) << c.marker;
    EXPECT_EQ(*run.stop, KibitzMode::Definition) << c.marker;
    EXPECT_EQ(run.target, c.target) << c.marker;
    EXPECT_EQ(run.headings_skimmed, c.skimmed) << c.marker;
    // The target's latest span is its implementation.
    const types::loc::DeclEntry* entry = run.decls.find(run.context.sym);
    ASSERT_NE(entry, nullptr) << c.marker;
    ASSERT_NE(entry->first, 0u) << c.marker;
    EXPECT_EQ(run.decls.get(entry->last).start.value - source::kMainFileBase, text.find(c.implementation))
        << c.marker;
    expect_same_outcome("U.pas", text, offset, KibitzMode::Definition);
  }
}

std::vector<fs::path> corpus_units() {
  std::vector<fs::path> out;
  fs::path root(CORVANE_CORPUS_DIR);
  std::error_code ec;
  if (root.empty() || !fs::is_directory(root, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (ec) break;
    if (it->is_regular_file(ec) && it->path().extension() == ".pas") out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Cursors after words in the implementation of every corpus unit.
TEST(HeadingSkimSlow, CorpusAnswersAsWhenEveryHeadingIsRead) {
  std::vector<fs::path> units = corpus_units();
  if (units.empty()) GTEST_SKIP() << "corpus not found at " << CORVANE_CORPUS_DIR;
  constexpr std::size_t kCursorsPerUnit = 8;
  std::uint32_t skimmed = 0;
  for (const fs::path& path : units) {
    testing::FrontEndDb reader(test::default_options());
    std::optional<source::SourceFile> file = reader.add_file(path);
    if (!file) continue;
    const std::string text = reader.SourceFile_text(*file);
    std::size_t implementation = text.find("implementation");
    if (implementation == std::string::npos) continue;
    std::vector<std::uint32_t> edges = word_edges(text);
    std::erase_if(edges, [&](std::uint32_t e) { return e < implementation; });
    if (edges.empty()) continue;
    for (std::size_t i = 1; i <= kCursorsPerUnit; ++i) {
      std::uint32_t offset = edges[edges.size() * i / (kCursorsPerUnit + 1)];
      KibitzMode mode = kInsightModes[i % std::size(kInsightModes)];
      skimmed += expect_same_outcome(path.filename().string(), text, offset, mode, {path.parent_path()});
    }
  }
  EXPECT_GT(skimmed, 0u);
}

}  // namespace
}  // namespace parser
