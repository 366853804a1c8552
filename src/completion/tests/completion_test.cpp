/*
 * Runs completion over small Pascal units written to a temporary directory and checks which items
 * come back, with their kinds and order. Most tests build a Fixture and pass complete() a unit
 * text with a bar at the cursor; it takes the bar out, stores text and cursor in the database,
 * asks completions_at, then removes the cursor. The helpers labels and symbol_labels reduce the
 * items to names, which are compared exactly where nothing else may be offered and as a superset
 * where other visible symbols are expected. A few tests call the item builders, the symbol filter
 * or the analysis queries directly, and those must set and clear the cursor themselves.
 */
#include "completion/completion.h"
#include "completion/symbols.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "db/database.h"
#include "analysis/entries.h"
#include "db/project_model.h"
#include "db/symbols.h"
#include "sema/kibitz_queries.h"
#include "sema/lookup.h"
#include "types/ty.h"

namespace completion {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::IsSupersetOf;
using ::testing::Not;
using ::testing::UnorderedElementsAreArray;

// The order is part of the expectation: a keyword's index here becomes the number in its sort
// text, and the list must come back in this order. Inserting a word in the middle shifts the
// number of every word after it.
constexpr std::string_view kStatementKeywords[] = {"if",   "case",  "repeat", "while", "for",   "try",   "goto",
                                                   "raise", "inherited", "begin", "asm",  "with",  "var",
                                                   "const", "until", "else",   "except", "finally", "end"};

// A program App whose package holds the units U (the one completed in),
// Used, Both and System.Twin; the search path "lib" holds Both again,
// Lib.One, Other, System.Classes and System.SysUtils.
struct Fixture {
  // The process id keeps test processes that run at the same time apart. Within one process all
  // fixtures share this path, so two must not be alive together: the second constructor would
  // delete the files of the first.
  std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("completion_" + std::to_string(::getpid()));
  db::Database db;
  types::Project project;
  types::SourceFile unit;

  // The language version is fixed when the fixture is made. With the default, a generic constraint
  // offers three keywords; a test that needs the Delphi 13 list passes that version instead.
  explicit Fixture(options::DelphiVersion version = options::DelphiVersion::Delphi12) {
    // Clears what an earlier run with the same process id may have left, so that a stale unit
    // cannot turn up among the offered ones.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "lib");
    db::EnvOptionsData env;
    env.version = version;
    db.set_EnvOptions(env);
    db.set_OpenFiles({});
    // The "in" clauses of the program are what make U, Used, Both and System.Twin units of the
    // package. A unit added on disk but not named here or placed in the search path is not part of
    // the project.
    types::SourceFile main = db.intern_SourceFile(
        write("App.dpr",
              "program App;\nuses U in 'U.pas', Used in 'Used.pas', Both in 'Both.pas',\n"
              "  System.Twin in 'System.Twin.pas';\nbegin end.\n"));
    // Both is written here and again under lib, which gives the uses clause test one name
    // reachable by two ways.
    for (std::string_view name : {"Used", "Both", "System.Twin"}) write(std::string(name) + ".pas", stub(name));
    for (std::string_view name : {"Both", "Lib.One", "Other", "System.Classes", "System.SysUtils"})
      write("lib/" + std::string(name) + ".pas", stub(name));
    // This text on disk is only a start: complete() replaces U's text in the database and leaves
    // the file as it is.
    unit = db.intern_SourceFile(write("U.pas", "unit U;\ninterface\nimplementation\nend.\n"));
    db::BuildConfiguration config{runestr::RuneStr("Debug"), {}, options::Platform::Win32};
    // The search path is relative, and matches the lib directory created above, next to App.dpr.
    config.properties.set("DCC_UnitSearchPath", "lib");
    project = db.new_Project(db::ProjectData{main, runestr::RuneStr("App"), {config}});
    db.set_ProjectGroup(db::ProjectGroupData{{project}});
  }
  ~Fixture() { std::filesystem::remove_all(root); }

  // The smallest unit that parses, declaring nothing, so a stub contributes its name to completion
  // but no symbols.
  static std::string stub(std::string_view name) {
    return "unit " + std::string(name) + ";\ninterface\nimplementation\nend.\n";
  }
  // Writes below root and returns the full path for interning. A name such as "lib/Both.pas" needs
  // its directory to exist already. The stream is a temporary, closed at the end of its statement,
  // so the text is on disk before the path is returned. Binary mode keeps the line ends as given,
  // and with them the byte offsets.
  std::string write(const std::string& name, std::string_view text) {
    std::filesystem::path path = root / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.native();
  }

  // Completion in U's text at its "|", which is taken out of the text.
  std::vector<CompletionItem> complete(std::string text, CompletionOptions options = {}) {
    // The offset of the bar is also the cursor's offset once the bar is gone: "ab|c" gives 2 in
    // "abc". Only the first bar counts. A text without one fails the expectation and then makes
    // erase throw std::out_of_range, which ends the test.
    std::size_t at = text.find('|');
    EXPECT_NE(at, std::string::npos) << text;
    text.erase(at, 1);
    // The text goes in and the unit is resolved before the cursor is set, so that the stored
    // offset refers to the text without the bar.
    db.set_SourceFile_text(unit, text);
    types::UnitInfo info = db::project_model::resolve_file_unit(db, project, unit);
    db.set_kibitz(db::Kibitz{info, {unit, uint32_t(at)}, db::KibitzMode::Completion});
    std::vector<CompletionItem> items = completions_at(db, project, unit, options);
    // The cursor is database state that outlives the call. Left in place, it would still apply to
    // the next query made on the same fixture.
    db.set_kibitz(std::nullopt);
    return items;
  }
};

// Picks the labels of one kind, keeping their order and any repeats, so comparing the result with
// a vector also checks the order.
std::vector<std::string> labels(const std::vector<CompletionItem>& items, std::uint8_t kind) {
  std::vector<std::string> out;
  for (const CompletionItem& item : items)
    if (item.kind == kind) out.emplace_back(item.label.view());
  return out;
}
// Everything that is not a keyword counts as a symbol here, units and namespaces included. An
// expectation of no symbol labels therefore rules those out too.
std::vector<std::string> symbol_labels(const std::vector<CompletionItem>& items) {
  std::vector<std::string> out;
  for (const CompletionItem& item : items)
    if (item.kind != kKindKeyword) out.emplace_back(item.label.view());
  return out;
}

// The number is padded to at least two digits: 0 gives "~00if", 12 gives "~12nodefault" and 104
// gives "~104dispid". In ASCII the tilde follows all letters and digits, so these texts sort
// behind plain names. Directives are told apart by the second enumeration, as they share one token
// kind.
TEST(KeywordItem, LabelIsLowerCaseAndSortTextKeepsTheListOrder) {
  struct Case {
    std::size_t index;
    lexer::TokenKind token;
    lexer::DirectiveKind directive;
    std::string_view label, sort_text;
  };
  const Case cases[] = {
      {0, lexer::TokenKind::If, lexer::DirectiveKind::None, "if", "~00if"},
      {3, lexer::TokenKind::ResourceString, lexer::DirectiveKind::None, "resourcestring", "~03resourcestring"},
      {12, lexer::TokenKind::Directive, lexer::DirectiveKind::NoDefault, "nodefault", "~12nodefault"},
      {104, lexer::TokenKind::Directive, lexer::DirectiveKind::DispId, "dispid", "~104dispid"},
  };
  for (const Case& c : cases) {
    CompletionItem item = keyword_item(c.index, c.token, c.directive);
    EXPECT_EQ(item.label.view(), c.label);
    ASSERT_TRUE(item.sort_text);
    EXPECT_EQ(item.sort_text->view(), c.sort_text);
    EXPECT_EQ(item.kind, kKindKeyword);
    EXPECT_EQ(item.tags, 0);
    EXPECT_FALSE(item.detail);
  }
}

// The label is what remains behind the prefix: "System.SysUtils" with "system." loses seven
// characters and leaves "SysUtils". An empty prefix keeps the whole name. A name that does not
// begin with the prefix gives no item, and neither does one shorter than it, such as "Sys" with
// "System.".
TEST(NameItem, APrefixIsComparedIgnoringCaseAndCutOff) {
  struct Case {
    std::string_view name, prefix;
    std::optional<std::string_view> label;
  };
  const Case cases[] = {
      {"System.SysUtils", "System.", "SysUtils"}, {"System.SysUtils", "system.", "SysUtils"},
      {"System.SysUtils", "", "System.SysUtils"}, {"Vcl.Forms", "System.", std::nullopt},
      {"Sys", "System.", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<CompletionItem> item = name_item(c.name, c.prefix, kKindUnit);
    ASSERT_EQ(item.has_value(), c.label.has_value()) << c.name << " " << c.prefix;
    if (!item) continue;
    EXPECT_EQ(item->label.view(), *c.label);
    EXPECT_EQ(item->kind, kKindUnit);
    EXPECT_FALSE(item->sort_text);
  }
  NameSet set;
  // The result says whether the name was there before, the reverse of what the insert of a
  // standard set reports: the first insertion gives false, and the same name in another case gives
  // true.
  EXPECT_FALSE(name_set_insert(set, "System.Classes"));
  EXPECT_TRUE(name_set_insert(set, "SYSTEM.classes"));
}

// Uses a real analysis to obtain its symbols: a completion cursor stops the parse in the empty
// statement, and the scopes visible there supply TRec, TCls and V. The filter is then run over
// that fixed list, without the completion entry points.
TEST(FilteredSymbols, TypeSymbolsPassByTheirTypeAndEveryOtherSymbolPasses) {
  Fixture f;
  f.db.set_SourceFile_text(f.unit,
                           "unit U;\ninterface\ntype\n  TRec = record end;\n  TCls = class end;\nvar V: TRec;\n"
                           "implementation\nbegin\n  \nend.\n");
  const std::string& text = f.db.SourceFile_text(f.unit);
  types::UnitInfo info = db::project_model::resolve_file_unit(f.db, f.project, f.unit);
  // The search text matches the line of two spaces between begin and end; adding 2 puts the cursor
  // behind those spaces, at the start of a statement.
  f.db.set_kibitz(db::Kibitz{info, {f.unit, uint32_t(text.find("  \nend.") + 2)}, db::KibitzMode::Completion});
  std::optional<sema::KibitzResult> result = analysis::run_kibitz(f.db, f.project, f.unit);
  ASSERT_TRUE(result);
  std::vector<types::Sym> visible = sema::kibitz::completion_scopes(*result, f.db, sema::lookup::FullSearch);
  // From here on the symbols are read with no cursor set; the stop's result and the list of
  // visible symbols are already held in locals.
  f.db.set_kibitz(std::nullopt);
  // Looks a symbol up by the label completion would show for it. A missing name is recorded as a
  // failure and yields a null symbol, since the lambda has to return something and cannot abort
  // the test.
  auto named = [&](std::string_view name) {
    for (types::Sym sym : visible)
      if (sema::kibitz::completion_entry(f.db, sym).label.view() == name) return sym;
    ADD_FAILURE() << name;
    return types::Sym{};
  };
  const std::vector<types::Sym> list{named("TRec"), named("TCls"), named("V")};
  // Each call starts from a fresh state, because draining one uses it up. After the first empty
  // result it asks once more, which checks that the end is stable and that the symbol list has
  // been emptied.
  auto collect = [&](sema::TypeFilter filter) {
    FilteredSymbols state{list, filter};
    std::vector<std::string> out;
    while (auto entry = next_filtered_symbol_item(state, f.db)) out.emplace_back(entry->label.view());
    EXPECT_FALSE(next_filtered_symbol_item(state, f.db));
    EXPECT_TRUE(state.symbols.empty());
    return out;
  };
  // A default filter lets every type through, so the output is the whole list in its given order.
  EXPECT_EQ(collect({}), (std::vector<std::string>{"TRec", "TCls", "V"}));
  const types::TyKindSet instances{types::TyKind::Instance};
  // With only class instances accepted, TRec is dropped for its record type and TCls stays. V is
  // of type TRec as well but passes, since a variable is not tested by its type.
  EXPECT_EQ(collect(sema::TypeFilter::forms(instances.bits)), (std::vector<std::string>{"TCls", "V"}));
  // An empty set of forms accepts no type at all, which leaves the variable alone.
  EXPECT_EQ(collect(sema::TypeFilter::forms(0)), (std::vector<std::string>{"V"}));
}

// The keywords are expected as one block at the tail of the list, so the test splits the items by
// count: the last 19 must be the keywords in order, and what stands before them must hold no
// keyword.
TEST(Completion, AtAStatementStartTheVisibleSymbolsComeBeforeTheStatementKeywords) {
  Fixture f;
  std::vector<CompletionItem> items = f.complete(
      "unit U;\ninterface\nimplementation\nvar G: Integer;\n"
      "procedure P;\nvar L: Integer;\nbegin\n  |\nend;\nend.\n");
  // Must stop the test on failure: with fewer items than keywords the unsigned subtraction below
  // would wrap and the indexing would run out of bounds.
  ASSERT_GE(items.size(), std::size(kStatementKeywords));
  const std::size_t first_keyword = items.size() - std::size(kStatementKeywords);
  for (std::size_t i = 0; i < std::size(kStatementKeywords); ++i) {
    const CompletionItem& item = items[first_keyword + i];
    EXPECT_EQ(item.label.view(), kStatementKeywords[i]);
    EXPECT_EQ(item.kind, kKindKeyword);
    ASSERT_TRUE(item.sort_text);
    // Rebuilds the padded sort text by hand: index 7 gives "~07raise" and index 12 gives "~12var".
    EXPECT_EQ(item.sort_text->view(), (i < 10 ? "~0" : "~") + std::to_string(i) + std::string(kStatementKeywords[i]));
  }
  std::vector<CompletionItem> symbols(items.begin(), items.begin() + std::ptrdiff_t(first_keyword));
  EXPECT_THAT(symbol_labels(symbols), IsSupersetOf({"L", "G", "P"}));
  for (const CompletionItem& item : symbols) EXPECT_NE(item.kind, kKindKeyword) << item.label.view();
  // The label must be present in symbols, as the search result is dereferenced directly. It
  // returns a copy of the first match.
  auto find = [&](std::string_view label) {
    return *std::find_if(symbols.begin(), symbols.end(), [&](const CompletionItem& i) { return i.label.view() == label; });
  };
  EXPECT_EQ(find("L").kind, 21);  // a variable
  EXPECT_EQ(find("P").kind, 24);  // a plain routine
  EXPECT_FALSE(find("L").sort_text);
}

// The call is left open after its first argument, as it is while being typed. No statement keyword
// may appear there except "if", which also has to be the last item.
TEST(Completion, AnArgumentPositionOffersTheVisibleSymbolsAndIf) {
  Fixture f;
  std::vector<CompletionItem> items = f.complete(
      "unit U;\ninterface\nimplementation\nprocedure Take(A, B: Integer); begin end;\n"
      "procedure Run;\nvar Local: Integer;\nbegin\n  Take(1, |\nend;\nend.\n");
  EXPECT_THAT(symbol_labels(items), IsSupersetOf({"Local", "Take", "Run"}));
  EXPECT_EQ(labels(items, kKindKeyword), (std::vector<std::string>{"if"}));
  EXPECT_EQ(items.back().label.view(), "if");
}

// One text is completed with each combination that switches something off. With both parts off the
// result must be empty, which shows that no other part adds items at a statement start.
TEST(Completion, OptionsSwitchEachPartOff) {
  Fixture f;
  const std::string text = "unit U;\ninterface\nimplementation\nvar G: Integer;\nbegin\n  |\nend.\n";
  std::vector<CompletionItem> keywords_only = f.complete(text, {.keywords = true, .symbols = false});
  EXPECT_EQ(labels(keywords_only, kKindKeyword).size(), std::size(kStatementKeywords));
  EXPECT_EQ(symbol_labels(keywords_only).size(), 0u);
  std::vector<CompletionItem> symbols_only = f.complete(text, {.keywords = false, .symbols = true});
  EXPECT_THAT(symbol_labels(symbols_only), Contains("G"));
  EXPECT_EQ(labels(symbols_only, kKindKeyword).size(), 0u);
  EXPECT_TRUE(f.complete(text, {.keywords = false, .symbols = false}).empty());
}

// Contexts whose keywords are one table row: the whole list, in order.
TEST(Completion, KeywordListsOfTheContexts) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> keywords;
  };
  // The member sections differ on purpose: a record offers "case" but neither "protected" nor
  // "published", a class the reverse, and an interface only its three member words and "end". The
  // expected vectors are compared whole, so a keyword that is added, lost or moved fails its row.
  const Case cases[] = {
      {"after a routine heading",
       "unit U;\ninterface\nprocedure P; |\nimplementation\nend.\n",
       {"reintroduce", "overload", "inline", "static", "dynamic", "virtual", "message", "override", "cdecl",
        "pascal", "register", "safecall", "stdcall", "abstract", "final", "external", "varargs", "unsafe",
        "delayed", "forward", "dispid", "deprecated", "experimental", "platform", "library"}},
      {"a record's member section",
       "unit U;\ninterface\ntype\n  TRec = record\n    X: Integer;\n  |\n  end;\nimplementation\nend.\n",
       {"private", "public", "strict", "type", "const", "var", "class", "constructor", "destructor", "procedure",
        "function", "property", "case", "end"}},
      {"a class's member section",
       "unit U;\ninterface\ntype\n  TCls = class\n    X: Integer;\n  |\n  end;\nimplementation\nend.\n",
       {"private", "protected", "public", "published", "strict", "type", "const", "var", "class", "constructor",
        "destructor", "procedure", "function", "property", "end"}},
      {"an interface's member section",
       "unit U;\ninterface\ntype\n  IFoo = interface\n    procedure A;\n  |\n  end;\nimplementation\nend.\n",
       {"procedure", "function", "property", "end"}},
      {"the interface part", "unit U;\ninterface\n|\nimplementation\nend.\n",
       {"uses", "type", "const", "resourcestring", "var", "threadvar", "procedure", "function", "exports",
        "implementation"}},
      {"a generic constraint before Delphi 13",
       "unit U;\ninterface\ntype\n  TG<T: |> = class end;\nimplementation\nend.\n",
       {"class", "constructor", "record"}},
  };
  // Each row gets its own fixture, and with it an empty database. The previous one is destroyed at
  // the end of its turn, before the shared directory is made again.
  for (const Case& c : cases) {
    Fixture f;
    EXPECT_EQ(labels(f.complete(c.text), kKindKeyword), c.keywords) << c.what;
  }
}

// The three new words follow the older three, so the order of the earlier list is unchanged. At
// this place the keywords are all that is offered: there must be no symbols.
TEST(Completion, Delphi13AddsThreeConstraintKeywords) {
  Fixture f(options::DelphiVersion::Delphi13);
  std::vector<CompletionItem> items =
      f.complete("unit U;\ninterface\ntype\n  TG<T: |> = class end;\nimplementation\nend.\n");
  EXPECT_EQ(labels(items, kKindKeyword),
            (std::vector<std::string>{"class", "constructor", "record", "interface", "unmanaged", "nonnull"}));
  EXPECT_EQ(symbol_labels(items).size(), 0u);
}

// The match is exact in both directions. F and M come from TObj itself, BaseM from its ancestor
// and HelpM from the class helper; NotMe of an unrelated class, the variable Obj and the routine
// Run must all stay out, although they are visible in the unit.
TEST(Completion, AfterAnObjectOnlyItsMembersAncestorsAndHelpers) {
  Fixture f;
  std::vector<CompletionItem> items = f.complete(
      "unit U;\ninterface\ntype\n"
      "  TBase = class\n    procedure BaseM;\n  end;\n"
      "  TObj = class(TBase)\n    F: Integer;\n    procedure M;\n  end;\n"
      "  THelp = class helper for TObj\n    procedure HelpM;\n  end;\n"
      "  TOther = class\n    procedure NotMe;\n  end;\n"
      "var Obj: TObj;\nimplementation\n"
      "procedure TBase.BaseM; begin end;\nprocedure TObj.M; begin end;\n"
      "procedure THelp.HelpM; begin end;\nprocedure TOther.NotMe; begin end;\n"
      "procedure Run;\nbegin\n  Obj.|\nend;\nend.\n");
  EXPECT_THAT(symbol_labels(items), UnorderedElementsAreArray({"F", "M", "BaseM", "HelpM"}));
  EXPECT_EQ(labels(items, kKindKeyword).size(), 0u);
}

// A field name of a record value, and the place of the next one after a
// separator, offer the fields of the record the value is given for, down a
// nested record, a dotted name and an array's elements.
TEST(Completion, ARecordValueOffersTheFieldsOfItsRecord) {
  Fixture f;
  // The global Other is declared so that falling back to the ordinary visible symbols would show:
  // it would be an extra name in an exact comparison.
  const std::string types =
      "unit U;\ninterface\ntype\n"
      "  TInner = record D, F: Integer; end;\n"
      "  TRec = record Size: Integer; Inner: TInner; end;\n"
      "var Other: Integer;\nconst\n";
  // In the third value the open parenthesis after "Inner:" moves the place into TInner, so D and F
  // are expected and not Size. The same happens after the dot of "Inner.". In the array row the
  // second parenthesis opens an element, a TRec. A field that already has a value, such as Size in
  // the second row, is still offered.
  const struct {
    const char* value;
    std::vector<std::string> fields;
  } cases[] = {
      {"R: TRec = (|Size: 1);", {"Size", "Inner"}},
      {"R: TRec = (Size: 1; |", {"Size", "Inner"}},
      {"R: TRec = (Inner: (D: 1; |", {"D", "F"}},
      {"R: TRec = (Inner.|D: 1);", {"D", "F"}},
      {"R: array[0..0] of TRec = ((Size: 1; |", {"Size", "Inner"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<CompletionItem> items = f.complete(types + "  " + c.value + "\nimplementation\nend.\n");
    EXPECT_THAT(symbol_labels(items), UnorderedElementsAreArray(c.fields));
  }
}

// An override hides the method it overrides: after a qualifier and inside a
// method alike, a method overridden down the hierarchy is listed once; an
// overload of another signature stays.
TEST(Completion, AnOverriddenMethodIsListedOnce) {
  // Draw is declared in three classes and Size in two, both by override, so each must appear once.
  // TMid declares Move with two parameters as an overload and does not override the one with a
  // single parameter, so Move must appear twice.
  const std::string types =
      "unit U;\ninterface\ntype\n"
      "  TBase = class\n    procedure Draw; virtual;\n    function Size: Integer; virtual;\n"
      "    procedure Move(X: Integer); overload; virtual;\n  end;\n"
      "  TMid = class(TBase)\n    procedure Draw; override;\n    procedure Move(X, Y: Integer); overload;\n  end;\n"
      "  TLeaf = class(TMid)\n    procedure Draw; override;\n    function Size: Integer; override;\n"
      "    procedure Run;\n  end;\n"
      "var Leaf: TLeaf;\nimplementation\n"
      "procedure TBase.Draw; begin end;\nfunction TBase.Size: Integer; begin Result := 0; end;\n"
      "procedure TBase.Move(X: Integer); begin end;\nprocedure TMid.Draw; begin end;\n"
      "procedure TMid.Move(X, Y: Integer); begin end;\nprocedure TLeaf.Draw; begin end;\n"
      "function TLeaf.Size: Integer; begin Result := 1; end;\n";
  // The first place reaches the members through a variable, the second stands inside a method
  // where the members are visible without a qualifier. The hiding of overridden methods has to
  // hold on both paths.
  const char* const places[] = {
      "procedure Other;\nbegin\n  Leaf.|\nend;\nend.\n",
      "procedure TLeaf.Run;\nbegin\n  |\nend;\nend.\n",
  };
  for (const char* place : places) {
    SCOPED_TRACE(place);
    Fixture f;
    // The labels are kept in a vector, since the repeats are what is being counted.
    std::vector<std::string> offered = symbol_labels(f.complete(types + place));
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "Draw"), 1);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "Size"), 1);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "Move"), 2);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "Run"), 1);
  }
}

// Members of every visibility, declared in U itself or in Used.
const std::string kVisibilityTypes =
    "type\n"
    "  TBase = class\n    FNone: Integer;\n"
    "  strict private\n    FStrictPrivate: Integer;\n"
    "  private\n    FPrivate: Integer;\n"
    "  strict protected\n    FStrictProtected: Integer;\n"
    "  protected\n    FProtected: Integer;\n"
    "  public\n    FPublic: Integer;\n    procedure Own;\n"
    "  published\n    property Pub: Integer read FPublic;\n"
    "  automated\n    procedure Auto;\n"
    "  public\n  type\n    TNested = class\n      procedure Nested;\n    end;\n  end;\n"
    "  TRec = record\n  private\n    FRecPrivate: Integer;\n  public\n    RecPublic: Integer;\n"
    "    class operator Implicit(A: Integer): TRec;\n  end;\n"
    "  TGen<T> = record\n  strict private\n    fComparer: Integer;\n  private\n    fValue: T;\n"
    "    fHasValue: Boolean;\n  public\n    function GetValue: T;\n"
    "    class operator Implicit(const A: T): TGen<T>;\n"
    "    class operator Equal(const A, B: TGen<T>): Boolean;\n  end;\n"
    "var\n  B: TBase;\n  R: TRec;\n  N: TGen<Integer>;\n";

// What completion offers follows Delphi's visibility: the place (a method of
// the class, of a nested type, of a descendant or of a helper, another
// routine of the declaring unit, another unit) and the type the members are
// reached through decide which sections it may use; a class operator is
// never offered by name after a qualifier.
TEST(Completion, OnlyTheMembersThePlaceMayUse) {
  // Only these names are compared. A place without a qualifier also lists routines, types and
  // variables, which would otherwise break the exact match. A member added to the types above has
  // to be added here as well, or its presence goes unchecked.
  const std::vector<std::string> universe = {
      "FNone", "FStrictPrivate", "FPrivate", "FStrictProtected", "FProtected", "FPublic", "Own", "Pub", "Auto",
      "TNested", "FRecPrivate", "RecPublic", "Implicit", "Equality", "fComparer", "fValue", "fHasValue", "GetValue",
      "M", "H"};
  // What any unit may use. FNone is among them because it stands before the first section heading
  // of the class, and Auto because the automated section is as open as a public one.
  const std::vector<std::string> everyone = {"FNone", "FPublic", "Own", "Pub", "Auto", "TNested"};
  // The list is taken by value, so the shared base list stays as it is for the next row.
  auto with = [](std::vector<std::string> names, std::initializer_list<const char*> more) {
    names.insert(names.end(), more.begin(), more.end());
    return names;
  };
  // The two prefixes decide which side of the unit boundary the place is on: here U declares the
  // types itself, while the texts built on the next prefix get them from Used.
  const std::string own = "unit U;\ninterface\n" + kVisibilityTypes + "implementation\n";
  const std::string other = "unit U;\ninterface\nuses Used;\n";
  const std::string descendant = other + "type\n  TDesc = class(TBase)\n    procedure M;\n  end;\n";
  struct Case {
    const char* place;
    std::string text;
    std::vector<std::string> offered;
  };
  // The rows turn on one rule each. Strict private needs a method of the class or of a type nested
  // in it, private needs the declaring unit. Protected also opens to a descendant: a plain routine
  // in the unit that declares TDesc sees FProtected through D but not through B, and
  // FStrictProtected through neither. Inside TDesc.M even B gives both protected fields.
  const Case cases[] = {
      {"the class's own method", own + "procedure TBase.Own;\nbegin\n  B.|\nend;\nend.\n",
       with(everyone, {"FStrictPrivate", "FPrivate", "FStrictProtected", "FProtected"})},
      {"a method of a nested type", own + "procedure TBase.TNested.Nested;\nbegin\n  B.|\nend;\nend.\n",
       with(everyone, {"FStrictPrivate", "FPrivate", "FStrictProtected", "FProtected"})},
      {"another routine of the declaring unit", own + "procedure Run;\nbegin\n  B.|\nend;\nend.\n",
       with(everyone, {"FPrivate", "FProtected"})},
      {"a descendant's method in another unit",
       descendant + "implementation\nprocedure TDesc.M;\nbegin\n  B.|\nend;\nend.\n",
       with(everyone, {"FStrictProtected", "FProtected"})},
      {"a unit declaring a descendant, through it",
       descendant + "implementation\nprocedure Run;\nvar D: TDesc;\nbegin\n  D.|\nend;\nend.\n",
       with(everyone, {"FProtected", "M"})},
      {"a descendant's method in another unit, without a qualifier",
       descendant + "implementation\nprocedure TDesc.M;\nbegin\n  |\nend;\nend.\n",
       with(everyone, {"FStrictProtected", "FProtected", "M"})},
      {"a unit declaring a descendant, in a with-statement on it",
       descendant + "implementation\nprocedure Run;\nvar D: TDesc;\nbegin\n  with D do\n    |\nend;\nend.\n",
       with(everyone, {"FProtected", "M"})},
      {"a unit declaring a descendant, through the base",
       descendant + "implementation\nprocedure Run;\nbegin\n  B.|\nend;\nend.\n", everyone},
      {"an unrelated unit", other + "implementation\nprocedure Run;\nbegin\n  B.|\nend;\nend.\n", everyone},
      {"a helper's method in another unit",
       other + "type\n  THelp = class helper for TBase\n    procedure H;\n  end;\n"
               "implementation\nprocedure THelp.H;\nbegin\n  B.|\nend;\nend.\n",
       with(everyone, {"FStrictProtected", "FProtected", "H"})},
      {"a record of another unit", other + "implementation\nprocedure Run;\nbegin\n  R.|\nend;\nend.\n",
       {"RecPublic"}},
      {"a record of the same unit", own + "procedure Run;\nbegin\n  R.|\nend;\nend.\n",
       {"FRecPrivate", "RecPublic"}},
      {"a generic instance of another unit", other + "implementation\nprocedure Run;\nbegin\n  N.|\nend;\nend.\n",
       {"GetValue"}},
      {"the generic's own method", own + "function TGen<T>.GetValue: T;\nbegin\n  Self.|\nend;\nend.\n",
       {"fComparer", "fValue", "fHasValue", "GetValue"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    Fixture f;
    // Replaces the stub of Used with one that declares the types, before complete() starts the
    // first analysis on this fixture. In the rows where U declares the types itself Used is not in
    // its uses clause, so the equal names do not meet.
    f.write("Used.pas", "unit Used;\ninterface\n" + kVisibilityTypes + "implementation\nend.\n");
    std::vector<std::string> offered;
    for (const std::string& label : symbol_labels(f.complete(c.text)))
      if (std::find(universe.begin(), universe.end(), label) != universe.end()) offered.push_back(label);
    EXPECT_THAT(offered, UnorderedElementsAreArray(c.offered));
  }
  // The rows above reach the operators through values; this part covers the type's own name, where
  // static members are offered but operators must not be.
  for (const char* type : {"TRec", "TGen<Integer>"}) {
    SCOPED_TRACE(type);
    Fixture f;
    std::vector<std::string> offered =
        symbol_labels(f.complete(own + "procedure Run;\nbegin\n  " + type + ".|\nend;\nend.\n"));
    EXPECT_THAT(offered, Not(Contains("Implicit")));
    EXPECT_THAT(offered, Not(Contains("Equality")));
  }
}

// Types of every kind with members on the instance side and on the type's
// own side.
const std::string kTypeNameTypes =
    "type\n"
    "  TBase = class\n    Field: Integer;\n    class var Shared: Integer;\n    procedure Inst;\n"
    "    function InstF: Integer;\n    class procedure Cls;\n    class function Stat: Integer; static;\n"
    "    constructor Create;\n    destructor Done; virtual;\n    property Prop: Integer read Field;\n"
    "    class property SharedProp: Integer read Shared;\n  const\n    Limit = 3;\n"
    "  type\n    TNested = record end;\n  end;\n"
    "  TBaseClass = class of TBase;\n"
    "  TBaseHelper = class helper for TBase\n    procedure HelperInst;\n    class procedure HelperCls;\n  end;\n"
    "  TDesc = class(TBase)\n    procedure Own;\n  end;\n"
    "  TRec = record\n    Field: Integer;\n    class var Shared: Integer;\n    procedure Inst;\n"
    "    class procedure Cls; static;\n    constructor Create(A: Integer);\n    property Prop: Integer read Field;\n"
    "    class property SharedProp: Integer read Shared;\n    class operator Implicit(A: Integer): TRec;\n"
    "  const\n    Limit = 3;\n  type\n    TNested = record end;\n  end;\n"
    "  TPlain = record\n    Field: Integer;\n  end;\n"
    "  TObj = object\n    Field: Integer;\n    procedure Inst;\n    constructor Create;\n  end;\n"
    "  IFoo = interface\n    procedure Inst;\n    function InstF: Integer;\n"
    "    property Prop: Integer read InstF;\n  end;\n"
    "  TGen<T> = class\n    Field: T;\n    procedure Inst;\n    class procedure Cls;\n    constructor Create;\n  end;\n"
    "  TColor = (Red, Green);\n"
    "  TColorHelper = record helper for TColor\n    function InstF: Integer;\n"
    "    class function Stat: Integer; static;\n  end;\n"
    "{$SCOPEDENUMS ON}\n  TScoped = (First, Second);\n{$SCOPEDENUMS OFF}\n"
    "  TAlias = TRec;\n"
    "var\n  B: TBase;\n  C: TBaseClass;\n  R: TRec;\n  P: Pointer;\n";

// Through a type's name completion offers what a type may be qualified by
// (class and static members, constructors of classes and records, constants,
// nested types, enumeration elements), never what needs an instance; the
// same holds through a class reference. A method of a class or of a
// descendant, or of an object type, may call the instance methods of the
// type it names, and "@" takes any method's address.
TEST(Completion, ThroughATypeOnlyWhatNeedsNoInstance) {
  // As in the visibility test, labels outside this list are ignored, so a new member of the types
  // has to be named here to be checked.
  const std::vector<std::string> universe = {
      "Field", "Shared", "Inst", "InstF", "Cls", "Stat", "Create", "Done", "Prop", "SharedProp", "Limit", "TNested",
      "Implicit", "Red", "Green", "First", "Second", "HelperInst", "HelperCls", "Own"};
  // What TBase offers without an instance. Create belongs here because a constructor is called on
  // the type, whereas the destructor Done needs an object. HelperCls comes from the class helper
  // and not from TBase.
  const std::vector<std::string> class_side = {"Shared", "Cls",   "Stat",    "Create",
                                               "SharedProp", "Limit", "TNested", "HelperCls"};
  const std::vector<std::string> record_side = {"Shared", "Cls", "Create", "SharedProp", "Limit", "TNested"};
  auto with = [](std::vector<std::string> names, std::initializer_list<const char*> more) {
    names.insert(names.end(), more.begin(), more.end());
    return names;
  };
  const std::string unit = "unit U;\ninterface\n" + kTypeNameTypes + "implementation\n";
  // Builds a routine around an unfinished expression and puts the cursor directly behind it: a
  // heading of "procedure Run;" with "TBase." gives a body whose only line is "TBase.|". The
  // heading decides whose method the place is in.
  auto in = [&](std::string_view heading, std::string_view expr) {
    return unit + std::string(heading) + "\nbegin\n  " + std::string(expr) + "|\nend;\nend.\n";
  };
  auto in_run = [&](std::string_view expr) { return in("procedure Run;", expr); };
  struct Case {
    const char* qualifier;
    std::string text;
    std::vector<std::string> offered;
  };
  // The same qualifier changes with its place. "TBase." in Run gives the class side; in TBase.Inst
  // or a method of TDesc it adds the instance methods, but not Field or Prop; in a class method
  // there is no instance to call them on, so nothing is added. After "@" the methods are offered
  // everywhere, as only their address is taken. TColor takes Stat from its helper but not InstF.
  const Case cases[] = {
      {"a class type", in_run("TBase."), class_side},
      {"a record type", in_run("TRec."), record_side},
      {"a record type through an alias", in_run("TAlias."), record_side},
      {"a unit-qualified record type", in_run("U.TRec."), record_side},
      {"a record without methods", in_run("TPlain."), {}},
      {"an object type", in_run("TObj."), {}},
      {"an interface type", in_run("IFoo."), {}},
      {"a generic instance", in_run("TGen<Integer>."), {"Cls", "Create"}},
      {"a helper type", in_run("TBaseHelper."), class_side},
      {"an enumeration", in_run("TColor."), {"Red", "Green", "Stat"}},
      {"a scoped enumeration", in_run("TScoped."), {"First", "Second"}},
      {"a class reference", in_run("C."), class_side},
      {"Self in a class method", in("class procedure TBase.Cls;", "Self."), class_side},
      {"a class instance", in_run("B."),
       with(class_side, {"Field", "Inst", "InstF", "Done", "Prop", "HelperInst"})},
      {"a typecast to a class", in_run("TBase(P)."),
       with(class_side, {"Field", "Inst", "InstF", "Done", "Prop", "HelperInst"})},
      {"a record instance", in_run("R."), with(record_side, {"Field", "Inst", "Prop"})},
      {"a class type in its own method", in("procedure TBase.Inst;", "TBase."),
       with(class_side, {"Inst", "InstF", "Done", "HelperInst"})},
      {"a class type in a descendant's method", in("procedure TDesc.Own;", "TBase."),
       with(class_side, {"Inst", "InstF", "Done", "HelperInst"})},
      {"a class type in its own class method", in("class procedure TBase.Cls;", "TBase."), class_side},
      {"a class type in an unrelated method", in("procedure TGen<T>.Inst;", "TBase."), class_side},
      {"an object type in its own method", in("procedure TObj.Inst;", "TObj."), {"Inst", "Create"}},
      {"a record type in its own method", in("procedure TRec.Inst;", "TRec."), record_side},
      {"a record type after @", in_run("P := @TRec."), with(record_side, {"Inst"})},
      {"a class type after @", in_run("P := @TBase."), with(class_side, {"Inst", "InstF", "Done", "HelperInst"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.qualifier);
    Fixture f;
    // A set drops repeated labels, so this test is about which names are offered and not how
    // often.
    std::set<std::string> offered;
    for (const std::string& label : symbol_labels(f.complete(c.text)))
      if (std::find(universe.begin(), universe.end(), label) != universe.end()) offered.insert(label);
    EXPECT_THAT(offered, UnorderedElementsAreArray(c.offered));
  }
}

// The text ends at the cursor, in the middle of the class, since the parse needs nothing behind
// it. An instance property may read only the instance field and function, a class property only
// the shared ones, and neither may offer itself. Other names are tolerated, as the positive check
// is a superset.
TEST(Completion, APropertyAccessorOffersTheMembersOfItsKindButNotTheProperty) {
  const std::string body =
      "unit U;\ninterface\ntype\n  TCls = class\n    FValue: Integer;\n    class var FShared: Integer;\n"
      "    function GetValue: Integer;\n    class function GetShared: Integer; static;\n";
  struct Case {
    const char* what;
    std::string tail;
    std::vector<std::string> offered, not_offered;
  };
  const Case cases[] = {
      {"an instance property", "    property Value: Integer read |", {"FValue", "GetValue"},
       {"Value", "FShared", "GetShared"}},
      {"a class property", "    class property Shared: Integer read |", {"FShared", "GetShared"},
       {"Shared", "FValue", "GetValue"}},
  };
  for (const Case& c : cases) {
    Fixture f;
    std::vector<std::string> offered = symbol_labels(f.complete(body + c.tail));
    EXPECT_THAT(offered, IsSupersetOf(c.offered)) << c.what;
    for (const std::string& name : c.not_offered) EXPECT_THAT(offered, Not(Contains(name))) << c.what;
  }
}

// Used is missing because the clause already names it, and U because it is the unit being
// completed. Both appears once although the package and the search path each hold a file of that
// name. The namespaces are the parts before the dot: three units share System, Lib comes from
// Lib.One.
TEST(Completion, AUsesClauseOffersEachUnitOnceAndNotTheOnesAlreadyUsed) {
  Fixture f;
  std::vector<CompletionItem> items = f.complete("unit U;\ninterface\nuses Used, |\nimplementation\nend.\n");
  std::vector<std::string> units = labels(items, kKindUnit);
  EXPECT_THAT(units, UnorderedElementsAreArray(
                         {"Both", "System.Twin", "Lib.One", "Other", "System.Classes", "System.SysUtils"}));
  EXPECT_THAT(labels(items, kKindNamespace), UnorderedElementsAreArray({"System", "Lib"}));
  EXPECT_EQ(labels(items, kKindKeyword).size(), 0u);
  for (const CompletionItem& item : items) EXPECT_FALSE(item.sort_text) << item.label.view();

  // Switching the namespaces off must not disturb the units; the comparison below includes their
  // order.
  std::vector<CompletionItem> without = f.complete("unit U;\ninterface\nuses Used, |\nimplementation\nend.\n",
                                                   {.namespaces = false});
  EXPECT_EQ(labels(without, kKindNamespace).size(), 0u);
  EXPECT_EQ(labels(without, kKindUnit), labels(items, kKindUnit));
}

// The labels are only what is still to be typed after the prefix, so "System.Twin" appears as
// "Twin". Twin comes from the package, the other two from the search path. No namespace may be
// offered, as nothing below System has a further dot.
TEST(Completion, AUnitPrefixOffersOnlyTheUnitsThatBeginWithIt) {
  Fixture f;
  for (std::string_view prefix : {"System.", "system.", "SYSTEM."}) {
    std::vector<CompletionItem> items =
        f.complete("unit U;\ninterface\nuses Used, " + std::string(prefix) + "|\nimplementation\nend.\n");
    EXPECT_THAT(labels(items, kKindUnit), UnorderedElementsAreArray({"Twin", "Classes", "SysUtils"})) << prefix;
    EXPECT_EQ(labels(items, kKindNamespace).size(), 0u) << prefix;
  }
}

TEST(Completion, TypePositionsOfferTypesThatFitTheSite) {
  Fixture f;
  const std::string types =
      "unit U;\ninterface\ntype\n  TBase = class end;\n  IFoo = interface end;\n  TRec = record end;\n"
      "  TEnum = (eA, eB);\n";
  struct Case {
    const char* what;
    std::string tail;
    std::vector<std::string> offered, not_offered;
  };
  // Each site narrows the types in its own way. A variable takes any of the four, but not the
  // enumeration element eA, which is no type. The ancestor place rejects the interface, the
  // record, the enumeration and TNew itself. An array index needs an ordinal type, which leaves
  // only TEnum.
  const Case cases[] = {
      {"a variable's type", "var V: |", {"TBase", "IFoo", "TRec", "TEnum"}, {"eA"}},
      {"a class's ancestor", "  TNew = class(|", {"TBase"}, {"IFoo", "TRec", "TEnum", "TNew"}},
      {"an ordinal index", "var A: array[|", {"TEnum"}, {"TBase", "IFoo", "TRec"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> offered = symbol_labels(f.complete(types + c.tail));
    EXPECT_THAT(offered, IsSupersetOf(c.offered)) << c.what;
    for (const std::string& name : c.not_offered) EXPECT_THAT(offered, Not(Contains(name))) << c.what;
  }
}

// After a plain analysis of the unit, completion in a heritage list reads
// the records of types that analysis declared after the cursor; the parse
// those reads start stops at the cursor again and must not escape: the
// items listed before it stand.
TEST(Completion, AfterAPlainAnalysisTheTypesPastTheCursorDoNotStopTheList) {
  // Both texts declare a generic type behind the cursor. In the second, another one stands before
  // it and the cursor is at the second place of the heritage list, so both the start and the
  // continuation of a list are covered.
  const char* const texts[] = {
      "unit U;\ninterface\ntype\n  TA = class(|) end;\n  TLater<T> = class end;\nimplementation\nend.\n",
      "unit U;\ninterface\ntype\n  TB<K> = class end;\n  TA<V> = class(TObject, |) end;\n  TLater<T, U> = record end;\n"
      "implementation\nend.\n",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    Fixture f;
    // The plain analysis must see the text without the bar, the same text that complete() will
    // store, and must run before it. Without that first pass there would be no records of the
    // later types to read.
    std::string plain = text;
    plain.erase(plain.find('|'), 1);
    f.db.set_SourceFile_text(f.unit, plain);
    types::UnitInfo info = db::project_model::resolve_file_unit(f.db, f.project, f.unit);
    (void)db::module_unit(f.db, f.db.unit(info));
    // Declared outside the assertion, because the macro puts its statement in a block of its own
    // and the items are checked afterwards.
    std::vector<CompletionItem> items;
    ASSERT_NO_THROW(items = f.complete(text));
    EXPECT_FALSE(items.empty());
  }
}

// Completion in a generic type, after a run stopped at another cursor: the
// listing reads the type parameters of symbols that the parse stopped at
// the cursor made but did not give type parameters (yet). They are read as
// not given, without parsing the unit again (which stopped at the cursor
// once more and cut the list short), and not as what a full analysis gave
// the earlier symbol of the same id (the type parameter T showed as "T<T>").
TEST(Completion, AListingReadsTheTypeParametersThatTheStoppedParseDidNotGiveAsNone) {
  // The cursor stands in the heading of Add, inside IList, while IRead is already complete before
  // it. That leaves the parse with one generic type finished and one still open.
  const std::string text =
      "unit U;\ninterface\ntype\n  IRead<T> = interface\n    function First: T;\n  end;\n"
      "  IList<T> = interface\n    function Add(const Value: |T): Integer;\n  end;\nimplementation\nend.\n";
  Fixture f;
  std::string plain = text;
  // The bar's index stays valid after its removal, because nothing before it changes. The same
  // goes for the position of "First", which is searched in the text without the bar.
  const uint32_t at = uint32_t(plain.find('|'));
  plain.erase(at, 1);
  f.db.set_SourceFile_text(f.unit, plain);
  types::UnitInfo info = db::project_model::resolve_file_unit(f.db, f.project, f.unit);
  (void)db::module_unit(f.db, f.db.unit(info));
  // A type-definition run on the first method's name.
  f.db.set_kibitz(db::Kibitz{info, {f.unit, uint32_t(plain.find("First") + 3)}, db::KibitzMode::TypeDefinition});
  (void)analysis::definition_targets(f.db, f.project, f.unit);
  // Ends the first run before the second cursor is set. What the database kept from the full
  // analysis and from that run is the state this test is about.
  f.db.set_kibitz(std::nullopt);
  f.db.set_kibitz(db::Kibitz{info, {f.unit, at}, db::KibitzMode::Completion});
  std::optional<sema::KibitzResult> stop = analysis::run_kibitz(f.db, f.project, f.unit);
  ASSERT_TRUE(stop.has_value());
  // Takes the stop directly, instead of going through completions_at, so a missing stop fails
  // above and is not mistaken for an empty list. The cursor stays set during the listing, because
  // the reads of type parameters under test happen here.
  std::vector<CompletionItem> items = complete_at_cursor(f.db, *stop, CompletionOptions{});
  f.db.set_kibitz(std::nullopt);
  // TObject and Integer show that the list runs on to its end and is not cut at the generic types.
  // IRead and IList carry their parameter in the label, while T, a parameter itself, must appear
  // bare.
  EXPECT_THAT(symbol_labels(items), IsSupersetOf({"IRead<T>", "IList<T>", "T", "TObject", "Integer"}));
  EXPECT_THAT(symbol_labels(items), Not(Contains("T<T>")));
}

TEST(Completion, NothingInAStringLiteralOrACommentOrWithoutAStop) {
  Fixture f;
  const std::string body = "unit U;\ninterface\nimplementation\nvar S: string;\nbegin\n";
  // The places cover an ordinary, an empty and an unterminated literal, a doubled quote, a literal
  // after a character code, a literal over several lines and the three comment styles. The last
  // row has code on both sides of the comment, so the surrounding expression must not bring items
  // in.
  const char* const places[] = {
      "  S := 'ab|c';",
      "  S := '|';",
      "  S := 'it''s |not';",
      "  S := #13'|x';",
      "  S := S + 'unterminated |",
      "  S := '''\n  a text |block\n  ''';",
      "  { a | comment }",
      "  // a | comment",
      "  (* a | comment *)",
      "  S := S { a | comment } + S;",
  };
  for (const char* place : places) {
    SCOPED_TRACE(place);
    const std::vector<CompletionItem> items = f.complete(body + place + "\nend.\n");
    EXPECT_THAT(symbol_labels(items), IsEmpty());
    EXPECT_THAT(labels(items, kKindKeyword), IsEmpty());
    EXPECT_EQ(items.size(), 0u) << "nor an item of another kind";
  }
  // The same in a constant's value, outside any routine body, where the parse reaches the literal
  // by another way.
  EXPECT_TRUE(f.complete("unit U;\ninterface\nconst\n  C = 'o|ne';\nimplementation\nend.\n").empty());
  // Right after a closed literal an operator may follow.
  EXPECT_THAT(labels(f.complete(body + "  S := 'abc' |\nend.\n"), kKindKeyword), Contains("and"));
  // The cursor in another file's unit: U's parse does not stop.
  f.db.set_SourceFile_text(f.unit, "unit U;\ninterface\nimplementation\nend.\n");
  EXPECT_TRUE(completions_at(f.db, f.project, f.unit, {}).empty());
}

}  // namespace
}  // namespace completion
