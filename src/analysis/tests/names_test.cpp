// Definition and hover on the kinds of names that statements, variant
// records, generic parameter lists, labels, attributes and the other less
// common declaration forms bring in: each case names the place of the
// cursor and the declaration it must reach.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/entries.h"
#include "analysis/hover.h"
#include "analysis/implementations.h"
#include "analysis/symbols.h"
#include "analysis/tests/link_bytes.h"
#include "analysis/tests/project_fixture.h"

namespace analysis {
namespace {

using Units = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// "A in 'A.pas', B in 'B.pas'" for the units given.
std::string uses_of(Units units) {
  std::string out;
  // The text becomes the project's list of used units, in the order given. For {"GenT.pas", ...}
  // and {"GenU.pas", ...} it grows from "GenT in 'GenT.pas'" to "GenT in 'GenT.pas', GenU in
  // 'GenU.pas'". An empty list gives an empty string.
  for (const auto& [file, text] : units) {
    // The cut is at the last dot, so a dotted unit keeps its namespace: "Vendor.Lib.Strings.pas"
    // gives the unit name "Vendor.Lib.Strings", where a cut at the first dot would leave "Vendor".
    // A file name without a dot is kept whole, since rfind then returns npos and substr takes
    // everything.
    std::string name(file.substr(0, file.rfind('.')));
    // The separator goes in front of every entry but the first, so the list ends without a comma.
    if (!out.empty()) out += ", ";
    out += name + " in '" + std::string(file) + "'";
  }
  return out;
}

// A project of the given units whose files can be asked for by name, with one call for each editor
// request. Each request puts the cursor into the database, runs the query and takes the cursor out
// again, so that the cases of a test can share one project without a cursor left over from the
// case before.
struct NamesFixture : test::ProjectFixture {
  // Keyed by the file name with its extension, as the cases write it. The transparent comparison
  // std::less<> lets find take a string_view without building a std::string for each lookup.
  std::map<std::string, types::SourceFile, std::less<>> by_name;

  // The base class gets the units first and fills files; the body then pairs names with files. The
  // main block is all that follows the program's uses list, so a test may put a var section before
  // its begin, as kStatementsProgram does.
  NamesFixture(std::string_view scratch, Units units, std::string_view main_block = "begin end.")
      : ProjectFixture(scratch, uses_of(units), units, main_block) {
    std::size_t i = 0;
    // Names and files are matched by position alone, so files must hold the units' files in the
    // order of the list. The index moves on once for each unit.
    for (const auto& unit : units) by_name.emplace(std::string(unit.first), files[i++]);
    // The program itself has no entry in the list of units, so it is added under a name of its own
    // for the cases that place the cursor in the main block.
    by_name.emplace("App.dpr", main_file);
  }

  // An unknown name fails the test but does not stop it: the function returns a value, so a fatal
  // ASSERT is not possible here, and a default SourceFile stands in for the file that was not
  // found.
  types::SourceFile file(std::string_view name) {
    auto it = by_name.find(name);
    EXPECT_NE(it, by_name.end()) << name;
    return it == by_name.end() ? types::SourceFile{} : it->second;
  }
  std::vector<DeclTarget> definition(types::SourceFile f, uint32_t offset) {
    // The cursor is an input of the database and not an argument of the query, so it must be set
    // before definition_targets runs. It names the unit as well as the file and the offset, and
    // the mode says which request is being answered.
    db.set_kibitz(db::Kibitz{unit_of(f), {f, offset}, db::KibitzMode::Definition});
    std::vector<DeclTarget> out = definition_targets(db, project, f);
    // The targets are held in a local by now. Clearing comes after the query and before the
    // return, so the next request does not start with this cursor.
    db.set_kibitz(std::nullopt);
    return out;
  }
  std::optional<std::string> hover(types::SourceFile f, uint32_t offset) {
    db.set_kibitz(db::Kibitz{unit_of(f), {f, offset}, db::KibitzMode::Hover});
    // The declaration's place reaches the hover through the function given here, which builds
    // links from byte ranges; the fixture needs no line and column conversion for them.
    std::optional<std::string> out = hover_text(db, project, f, &test::link_bytes);
    db.set_kibitz(std::nullopt);
    return out;
  }
  // The names of the attribute types that the symbol a hover at `offset`
  // designates keeps, in order; none without a symbol. Read while the
  // hover's parse is current: its symbols are its own.
  std::optional<std::vector<std::string>> attributes_at(types::SourceFile f, uint32_t offset) {
    // The hover mode is used because the symbol under the cursor is wanted, and not the place that
    // a definition request would lead to.
    db.set_kibitz(db::Kibitz{unit_of(f), {f, offset}, db::KibitzMode::Hover});
    std::optional<sema::KibitzResult> result = run_kibitz(db, project, f);
    std::optional<std::vector<std::string>> names;
    // Two outcomes are kept apart here: without a symbol the result stays nullopt, while a symbol
    // that has no attributes gives an empty list, because the vector is made before its attributes
    // are looked at.
    if (result && result->context.sym) {
      names.emplace();
      if (const types::SymAttrs& attrs = db.Sym_attrs(result->context.sym)) {
        // The name comes from the attribute's resolved type and not from the text in the brackets,
        // so [Mark] is reported as "MarkAttribute". The names are copied into strings, which stay
        // valid after the cursor is cleared and the parse is gone.
        for (const types::Attribute& a : *attrs) names->emplace_back(db.Ty_data(a.ty).sym.name_text(db));
      }
    }
    db.set_kibitz(std::nullopt);
    return names;
  }
};

// The cursor stands at the "|" of `at` (or at its end) in `file`; the
// definition must select the name that starts at the "|" of `target` in
// `target_file` (the same file when empty), and the hover's declaration
// must hold `hover`.
struct NameCase {
  const char* what;
  std::string_view file;
  std::string_view at;
  // Counted from one, over the matches of `at` in the file. In kAttributes "const [Ref|] A" stands
  // in the interface and again in the implementation, so 1 is the declaration and 2 the
  // implementing heading.
  int occurrence;
  // There is no occurrence for the target, so its text must pick the place by what stands around
  // it. "|Pub;\nbegin" is the heading with the body, since the interface's "procedure Pub;" is not
  // followed by begin.
  std::string_view target;
  // A part of the hover's text and not the whole of it, so a case gives just as much as tells its
  // declaration from others, often with the owner's name in front, as in "TBase.Run(A: Integer)".
  std::string_view hover;
  std::string_view target_file = {};
};

// Runs both requests from the same cursor for each case. Checks that fail are recorded and the
// loop goes on, so one run shows every case that fails; the trace gives the case's description and
// cursor text to tell them apart.
void expect_names(NamesFixture& f, std::span<const NameCase> cases) {
  for (const NameCase& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " @ " + std::string(c.at));
    types::SourceFile file = f.file(c.file);
    // The fallback is the cursor's file and not the program's, so cases within one unit can leave
    // the last field out.
    types::SourceFile target_file = f.file(c.target_file.empty() ? c.file : c.target_file);
    uint32_t offset = f.offset_of(file, c.at, c.occurrence);
    std::vector<DeclTarget> targets = f.definition(file, offset);
    // Exactly one target is asked for: a second one means that an overload or a name of the same
    // spelling was not ruled out. The test of the size below guards targets[0], because EXPECT_EQ
    // does not stop the function when there are none.
    EXPECT_EQ(targets.size(), 1u) << "definition";
    if (targets.size() == 1) {
      EXPECT_EQ(targets[0].location.file, target_file);
      // Both sides are offsets into the target file, so the selected name must start exactly at
      // the "|" of the target text. A selection that began at the keyword before the name would
      // fail.
      EXPECT_EQ(f.selection_offset(targets[0].location), f.offset_of(target_file, c.target));
    }
    std::optional<std::string> hover = f.hover(file, offset);
    EXPECT_TRUE(hover) << "hover";
    // A missing hover has been reported above; the guard keeps the optional from being read when
    // it is empty.
    if (hover) {
      EXPECT_NE(hover->find(c.hover), std::string::npos) << *hover;
    }
  }
}

// Names that are declared in the middle of statements and not in a var section: by an on clause,
// by both forms of for var and by inline variables in the body, in a nested block and in a branch
// of a case. The initialization and finalization sections have such names too, although no routine
// is around them. Each name is read once after its declaration, mostly into Z or G, so that there
// is a use to start from.
constexpr std::string_view kStatements =
    "unit Stmts;\n"
    "interface\n"
    "type\n"
    "  EFoo = class\n"
    "    Code: Integer;\n"
    "  end;\n"
    "var\n"
    "  G: Integer;\n"
    "  List: array of Integer;\n"
    "procedure Run;\n"
    "implementation\n"
    "procedure Run;\n"
    "var Z: Integer;\n"
    "begin\n"
    "  try\n"
    "    Z := 1;\n"
    "  except\n"
    "    on E: EFoo do E.Code := Z;\n"
    "  end;\n"
    "  for var I := 0 to 1 do Z := I;\n"
    "  for var K in List do Z := K;\n"
    "  var S: string := '';\n"
    "  begin\n"
    "    var N: Integer := 1;\n"
    "    Z := N + Length(S);\n"
    "  end;\n"
    "  case Z of\n"
    "    1: begin var M: Integer := 2; Z := M; end;\n"
    "  end;\n"
    "  Z := 0;\n"
    "end;\n"
    "initialization\n"
    "  for G := 0 to 1 do ;\n"
    "  var T: Integer := 1;\n"
    "  G := T;\n"
    "finalization\n"
    "  var F: Integer := 2;\n"
    "  G := F;\n"
    "end.\n";

// The program's counterpart to the unit's sections: P is declared before begin and used as a
// control variable, and Q is declared by the loop itself. The second loop uses P as its start
// value and assigns to it, so both names meet in one statement.
constexpr std::string_view kStatementsProgram =
    "var\n"
    "  P: Integer;\n"
    "begin\n"
    "  for P := 0 to 1 do ;\n"
    "  for var Q := P to 2 do P := Q;\n"
    "end.\n";

TEST(NamesDeclaredByStatements, NavigateAndHover) {
  // The second source goes in as the main block, which is why two of the cases look in App.dpr and
  // not in the unit.
  NamesFixture f("analysis_names_statements", {{"Stmts.pas", kStatements}}, kStatementsProgram);
  // The names are single letters, so the cursor text carries its neighbours: "Z := M|;" finds the
  // use in the case branch, where "M" alone would match many places. The targets are chosen
  // likewise: "for var |I :=" is the declaration in the loop heading.
  const NameCase cases[] = {
      {"an exception variable at its declaration", "Stmts.pas", "on E|: EFoo", 1, "on |E: EFoo", "E: EFoo"},
      {"an exception variable as a qualifier", "Stmts.pas", "do E|.Code", 1, "on |E: EFoo", "E: EFoo"},
      {"the member through the exception variable", "Stmts.pas", "E.Code| :=", 1, "    |Code: Integer", "Code: Integer"},
      {"a for var control variable", "Stmts.pas", "Z := I|;", 1, "for var |I :=", "I: Integer"},
      {"a for-in var control variable", "Stmts.pas", "Z := K|;", 1, "for var |K in", "K: Integer"},
      {"an inline var of the body", "Stmts.pas", "Length(S|)", 1, "var |S: string", "S: string"},
      {"an inline var of a nested block", "Stmts.pas", "Z := N| +", 1, "var |N: Integer", "N: Integer"},
      {"an inline var of a case branch", "Stmts.pas", "Z := M|;", 1, "var |M: Integer", "M: Integer"},
      {"a for control variable of an initialization section", "Stmts.pas", "for G| := 0", 1, "  |G: Integer",
       "G: Integer"},
      {"an inline var of an initialization section", "Stmts.pas", "G := T|;", 1, "var |T: Integer", "T: Integer"},
      {"an inline var of a finalization section", "Stmts.pas", "G := F|;", 1, "var |F: Integer", "F: Integer"},
      {"a for control variable of a program's main block", "App.dpr", "for P| := 0", 1, "  |P: Integer",
       "P: Integer"},
      {"a for var of a program's main block", "App.dpr", "P := Q|;", 1, "for var |Q :=", "Q: Integer"},
  };
  expect_names(f, cases);
}

// Variant parts nested in one another: Depth lies in the branch True within kA, and Flat in the
// branch 0 within False within kA. All of them are still fields of TShape itself, so the code
// below writes R.Depth and R.Flat without naming a branch. Kind and Tag are tags with a name and
// so fields as well, while "case Boolean of" has a type but no name and adds no field.
constexpr std::string_view kVariants =
    "unit Variants;\n"
    "interface\n"
    "type\n"
    "  TKind = (kA, kB);\n"
    "  TShape = record\n"
    "    Size: Integer;\n"
    "    case Kind: TKind of\n"
    "      kA: (Width, Height: Integer;\n"
    "           case Boolean of\n"
    "             True: (Depth: Integer);\n"
    "             False: (case Tag: Byte of 0: (Flat: Boolean)));\n"
    "      kB: (Radius: Double);\n"
    "  end;\n"
    "implementation\n"
    "procedure Use(var R: TShape);\n"
    "begin\n"
    "  if R.Kind = kA then R.Width := R.Depth + R.Height;\n"
    "  R.Radius := R.Tag;\n"
    "  R.Flat := True;\n"
    "end;\n"
    "end.\n";

// Every member use here starts at R, so the lookup has to go down into the nested parts to find
// it. Width and Height share one type, and the hover must give each of them with it: "Height:
// Integer" for the second name of the list.
TEST(NamesOfVariantParts, NavigateAndHover) {
  NamesFixture f("analysis_names_variants", {{"Variants.pas", kVariants}});
  const NameCase cases[] = {
      {"the named tag at its declaration", "Variants.pas", "case Kind|:", 1, "case |Kind:", "Kind: TKind"},
      {"the named tag as a member", "Variants.pas", "R.Kind| =", 1, "case |Kind:", "Kind: TKind"},
      {"the first of two fields of a variant", "Variants.pas", "R.Width| :=", 1, "(|Width,", "Width: Integer"},
      {"the second of two fields of a variant", "Variants.pas", "R.Height|;", 1, "Width, |Height", "Height: Integer"},
      {"a field of a nested variant", "Variants.pas", "R.Depth| +", 1, "(|Depth:", "Depth: Integer"},
      {"the tag of a nested variant", "Variants.pas", "R.Tag|;", 1, "case |Tag:", "Tag: Byte"},
      {"a field two variants deep", "Variants.pas", "R.Flat| :=", 1, "(|Flat:", "Flat: Boolean"},
      {"a field of the second variant", "Variants.pas", "R.Radius| :=", 1, "(|Radius:", "Radius: Double"},
  };
  expect_names(f, cases);
}

// Type parameters of classes, records, methods and routines, some with a constraint. The
// implementation headings repeat the parameters: TBox<T>.Find<K> leaves out the constraint that
// the class gives K, whereas Max<M: IFoo> states it again. T is used as a plain type and behind
// "^" and "array of", and E behind "file of", since each of these forms reads its element type in
// its own place.
constexpr std::string_view kGenerics =
    "unit Gen;\n"
    "interface\n"
    "type\n"
    "  TBase = class\n"
    "    procedure BaseMethod;\n"
    "  end;\n"
    "  IFoo = interface\n"
    "    procedure FooMethod;\n"
    "  end;\n"
    "  TBox<T: TBase> = class\n"
    "    Item: T;\n"
    "    Ptr: ^T;\n"
    "    Items: array of T;\n"
    "    function Get<X>(A: T): X;\n"
    "    function Find<K: IFoo>(A: K): K;\n"
    "    procedure Use;\n"
    "  end;\n"
    "  TStore<E> = record\n"
    "    Data: file of E;\n"
    "  end;\n"
    "  TFooBox<I: IFoo> = record\n"
    "    Item: I;\n"
    "    procedure Use;\n"
    "  end;\n"
    "procedure P<Q>(A: Q);\n"
    "function Max<M: IFoo>(const A, B: M): M;\n"
    "implementation\n"
    "procedure TBase.BaseMethod; begin end;\n"
    "function TBox<T>.Get<X>(A: T): X;\n"
    "begin\n"
    "  Item.BaseMethod;\n"
    "end;\n"
    "function TBox<T>.Find<K>(A: K): K;\n"
    "begin\n"
    "  A.FooMethod;\n"
    "  Result := A;\n"
    "end;\n"
    "procedure TBox<T>.Use;\n"
    "begin\n"
    "  Item.BaseMethod;\n"
    "end;\n"
    "procedure TFooBox<I>.Use;\n"
    "begin\n"
    "  Item.FooMethod;\n"
    "end;\n"
    "procedure P<Q>(A: Q);\n"
    "var L: Q;\n"
    "begin\n"
    "end;\n"
    "function Max<M: IFoo>(const A, B: M): M;\n"
    "begin\n"
    "  A.FooMethod;\n"
    "  Result := A;\n"
    "end;\n"
    "end.\n";

// The class's T leads to the class heading from every place, the implementation headings included.
// X is declared in both headings of Get, and each use goes to the heading it stands in: the text
// after it, "\n    function" or "\nbegin", tells the two apart. Q in the body of P goes to the
// interface's declaration, which is the one followed by "\nfunction". A member found through a
// constraint follows the usual rule: BaseMethod has a body and is reached there, while the
// interface's FooMethod has just its declaration.
TEST(NamesOfTypeParameters, NavigateAndHover) {
  NamesFixture f("analysis_names_generics", {{"Gen.pas", kGenerics}});
  const NameCase cases[] = {
      {"at its declaration", "Gen.pas", "TBox<T|:", 1, "TBox<|T:", "type T"},
      {"a field's type", "Gen.pas", "Item: T|;", 1, "TBox<|T:", "type T"},
      {"after ^", "Gen.pas", "Ptr: ^T|;", 1, "TBox<|T:", "type T"},
      {"after array of", "Gen.pas", "array of T|;", 1, "TBox<|T:", "type T"},
      {"after file of", "Gen.pas", "file of E|;", 1, "TStore<|E>", "type E"},
      {"a class's in a method heading", "Gen.pas", "(A: T|): X;\n    function", 1, "TBox<|T:", "type T"},
      {"a method's own", "Gen.pas", "(A: T): X|;\n    function", 1, "Get<|X>(A: T): X;\n    function", "type X"},
      {"a routine's own at its declaration", "Gen.pas", "P<Q|>", 1, "P<|Q>", "type Q"},
      {"a routine's own in its parameters", "Gen.pas", "(A: Q|);\nfunction", 1, "P<|Q>", "type Q"},
      {"the class's in an implementation's qualifier", "Gen.pas", "function TBox<T|>.Get", 1, "TBox<|T:", "type T"},
      {"the class's in an implementation heading", "Gen.pas", "Get<X>(A: T|): X;\nbegin", 1, "TBox<|T:", "type T"},
      {"the method's own in an implementation heading", "Gen.pas", "(A: T): X|;\nbegin", 1,
       "Get<|X>(A: T): X;\nbegin", "type X"},
      {"a routine's own in the body", "Gen.pas", "var L: Q|;", 1, "P<|Q>(A: Q);\nfunction", "type Q"},
      {"a member through a class constraint (at its body)", "Gen.pas", "Item.BaseMethod|;", 1,
       "TBase.|BaseMethod; begin", "procedure TBase.BaseMethod"},
      {"a member through it in a method with type parameters", "Gen.pas", "Item.BaseMethod|;", 2,
       "TBase.|BaseMethod; begin", "procedure TBase.BaseMethod"},
      {"a member through an interface constraint", "Gen.pas", "Item.FooMethod|;", 1, "procedure |FooMethod;",
       "procedure IFoo.FooMethod"},
  };
  expect_names(f, cases);
}

// The same unit as in the test before, now with the cursor on the constraints. "Max<M: IFoo|>"
// occurs in the interface and in the implementation, hence the occurrences 1 and 2, but "Find<K:
// IFoo|>" occurs once. The first A.FooMethod is in the body of Find, whose heading has no
// constraint, so it resolves only if K takes over the one from the class declaration; the second
// is in Max.
TEST(NamesOfRoutineConstraints, NavigateAndHover) {
  NamesFixture f("analysis_names_constraints", {{"Gen.pas", kGenerics}});
  const NameCase cases[] = {
      {"a constraint of a routine's declaration", "Gen.pas", "Max<M: IFoo|>", 1, "  |IFoo = interface", "type IFoo = interface"},
      {"a constraint of a routine's implementation", "Gen.pas", "Max<M: IFoo|>", 2, "  |IFoo = interface", "type IFoo = interface"},
      {"a constraint of a method's declaration", "Gen.pas", "Find<K: IFoo|>", 1, "  |IFoo = interface",
       "type IFoo = interface"},
      {"a member through a method's constraint", "Gen.pas", "A.FooMethod|;", 1, "procedure |FooMethod;",
       "procedure IFoo.FooMethod"},
      {"a member through a routine's constraint", "Gen.pas", "A.FooMethod|;", 2, "procedure |FooMethod;",
       "procedure IFoo.FooMethod"},
  };
  expect_names(f, cases);
}

// The generic types live in a unit of their own, so a type argument in GenU has to be found
// through the uses clause. TUtil is not generic but has a generic method, which gives type
// arguments after a method's name as well as after a type's name.
constexpr std::string_view kGenericTypes =
    "unit GenT;\n"
    "interface\n"
    "type\n"
    "  TFoo = class end;\n"
    "  TBar = class end;\n"
    "  TPair<K, V> = record Key: K; Value: V; end;\n"
    "  TMap<K, V> = class\n"
    "    class function Make: TMap<K, V>;\n"
    "  end;\n"
    "  TUtil = class\n"
    "    class function Conv<X, Y>(N: Integer): Integer;\n"
    "  end;\n"
    "implementation\n"
    "class function TMap<K, V>.Make: TMap<K, V>; begin Result := nil; end;\n"
    "class function TUtil.Conv<X, Y>(N: Integer): Integer; begin Result := N; end;\n"
    "end.\n";

// In an expression "<" may open a list of type arguments or be a comparison, and the parser has to
// choose. TMap<TFoo, TBar>.Make and Conv<TFoo, TBar>(1) are lists, while (Lo < N) and (Hi > N) has
// both signs and no list. In TMap<TFoo, TMap<TBar, TFoo>> the closing ">>" must end two lists, one
// inside the other.
constexpr std::string_view kGenericUses =
    "unit GenU;\n"
    "interface\n"
    "procedure Run;\n"
    "implementation\n"
    "uses GenT;\n"
    "procedure Run;\n"
    "var O: TObject; N, Lo, Hi: Integer; P: TPair<TFoo, TBar>; Q: Boolean;\n"
    "begin\n"
    "  O := TMap<TFoo, TBar>.Make;\n"
    "  N := TUtil.Conv<TFoo, TBar>(1);\n"
    "  O := TMap<TFoo, TMap<TBar, TFoo>>.Make;\n"
    "  Q := O is TMap<TBar, TFoo>;\n"
    "  P := Default(TPair<TFoo, TBar>);\n"
    "  Q := Odd(Lo) or (Lo < N) and (Hi > N);\n"
    "end;\n"
    "end.\n";

// Every type argument of a name in an expression, as in a type position.
TEST(NamesOfTypeArgumentsInExpressions, NavigateAndHover) {
  NamesFixture f("analysis_names_expr_type_args", {{"GenT.pas", kGenericTypes}, {"GenU.pas", kGenericUses}});
  // The declarations are in GenT.pas, so these cases name the target file; the last one leaves it
  // out, as N is a local variable of GenU. The cursor is mostly on an argument behind the first,
  // because a list that was taken for a comparison at "<" would lose the names that follow. The
  // hover writes type parameters without a space, so it is searched for "TMap<K,V>" although the
  // source has "TMap<K, V>".
  const NameCase cases[] = {
      {"a qualifier's first", "GenU.pas", "TMap<TFoo|, TBar>.Make", 1, "  |TFoo = class", "type TFoo = class",
       "GenT.pas"},
      {"a qualifier's second", "GenU.pas", "TMap<TFoo, TBar|>.Make", 1, "  |TBar = class", "type TBar = class",
       "GenT.pas"},
      {"the member after it", "GenU.pas", "TBar>.Make|", 1, "TMap<K, V>.|Make:", "class function", "GenT.pas"},
      {"a call's second", "GenU.pas", "Conv<TFoo, TBar|>(1)", 1, "  |TBar = class", "type TBar = class",
       "GenT.pas"},
      {"a nested instance", "GenU.pas", "TMap<TFoo, TMap|<TBar", 1, "  |TMap<K, V> = class", "type TMap<K,V> = class",
       "GenT.pas"},
      {"a nested instance's first", "GenU.pas", "TMap<TFoo, TMap<TBar|, TFoo>>", 1, "  |TBar = class",
       "type TBar = class", "GenT.pas"},
      {"a nested instance's last, before \">>\"", "GenU.pas", "TMap<TBar, TFoo|>>", 1, "  |TFoo = class",
       "type TFoo = class", "GenT.pas"},
      {"after is", "GenU.pas", "is TMap<TBar, TFoo|>", 1, "  |TFoo = class", "type TFoo = class", "GenT.pas"},
      {"in Default", "GenU.pas", "Default(TPair<TFoo, TBar|>)", 1, "  |TBar = class", "type TBar = class",
       "GenT.pas"},
      {"comparisons stay comparisons", "GenU.pas", "(Hi > N|)", 1, "|N, Lo, Hi", "N: Integer"},
  };
  expect_names(f, cases);
}

// The upper bound of a subrange is an expression, and "=" is also a comparison: read too far,
// "0..31 = 5" would become a bound of 31 = 5, and the constant would lose its value. The unit has
// this form at the top level, inside "set of" and "array of", on a variable and in a routine, each
// followed by another declaration that must still be found.
constexpr std::string_view kSubrangeConsts =
    "unit SubC;\n"
    "interface\n"
    "const\n"
    "  fxMax = 7;\n"
    "  Small: 0..31 = 5;\n"
    "  fxValid: set of 0..fxMax = [0..fxMax - 1];\n"
    "  D2D: array [0..2] of 1..3 = (3, 1, 2);\n"
    "  After = 1;\n"
    "var\n"
    "  V: 1..3 = 2;\n"
    "function Quote(B: Boolean; C: Integer): Boolean;\n"
    "implementation\n"
    "function Quote(B: Boolean; C: Integer): Boolean;\n"
    "const NOTTOQUOTE: array[Boolean] of set of 0..31 = ([0..31], [1]);\n"
    "var Total: Integer;\n"
    "begin\n"
    "  Total := Small + After + V;\n"
    "  Result := C in NOTTOQUOTE[B];\n"
    "end;\n"
    "end.\n";

// The declarations after a typed constant or variable whose type ends in a
// subrange, and the names of its value.
TEST(NamesAfterSubrangeTypedConstants, NavigateAndHover) {
  NamesFixture f("analysis_names_subrange_consts", {{"SubC.pas", kSubrangeConsts}});
  // The names after the typed declarations matter as much as those in them: After, Total and the
  // parameter B resolve only if the declaration before them ended at its semicolon. The target for
  // B ends in ";\nconst", which is the implementing heading, since the interface's heading is
  // followed by the word implementation.
  const NameCase cases[] = {
      {"a bound's constant", "SubC.pas", "set of 0..fxMax|", 1, "  |fxMax = 7", "const fxMax = 7"},
      {"a name of the value", "SubC.pas", "[0..fxMax| - 1]", 1, "  |fxMax = 7", "const fxMax = 7"},
      {"the typed constant", "SubC.pas", "Small| +", 1, "  |Small: 0..31", "Small: 0..31"},
      {"a constant declared after it", "SubC.pas", "After| +", 1, "  |After = 1", "const After = 1"},
      {"an initialised variable", "SubC.pas", "V|;\n", 1, "  |V: 1..3", "V: 1..3"},
      {"a local typed constant", "SubC.pas", "in NOTTOQUOTE|", 1, "const |NOTTOQUOTE", "NOTTOQUOTE"},
      {"a local variable after it", "SubC.pas", "  Total| :=", 1, "var |Total", "Total: Integer"},
      {"a parameter after it", "SubC.pas", "NOTTOQUOTE[B|]", 1, "Quote(|B: Boolean; C: Integer): Boolean;\nconst",
       "B: Boolean"},
  };
  expect_names(f, cases);
}

// Attributes in each place that takes them here: after const, before a group of parameters, on
// elements of an enumeration, on a type parameter, and on a line before a routine or a var
// section. They are written without the suffix, so [Ref] stands for RefAttribute. In "procedure
// Marked; [Ref] var Global" the attribute follows a finished heading and belongs to the variable
// and not to the routine before it.
constexpr std::string_view kAttributes =
    "unit Attrs;\n"
    "interface\n"
    "type\n"
    "  RefAttribute = class\n"
    "  end;\n"
    "  MarkAttribute = class\n"
    "  end;\n"
    "  TColor = ([Mark] cRed, [Ref, Mark] cGreen);\n"
    "  TBox<[Mark] T> = class\n"
    "  end;\n"
    "  TRec = record\n"
    "    X: Integer;\n"
    "  end;\n"
    "procedure Take(const [Ref] A: TRec; [Mark] B, C: Integer);\n"
    "[Mark]\n"
    "procedure Marked;\n"
    "[Ref]\n"
    "var Global: Integer;\n"
    "implementation\n"
    "procedure Take(const [Ref] A: TRec; [Mark] B, C: Integer);\n"
    "begin\n"
    "end;\n"
    "[Ref]\n"
    "procedure Local;\n"
    "begin\n"
    "end;\n"
    "procedure Marked;\n"
    "[Mark]\n"
    "var Counter: Integer;\n"
    "begin\n"
    "end;\n"
    "end.\n";

// Covers the brackets and what comes after them: the cursor on a name in brackets must reach the
// attribute's class, and the cursor on the parameter or element behind them must still reach its
// own declaration. For A in the interface that declaration is the parameter of the implementing
// heading, told apart by ";\nbegin" at the end of the target.
TEST(NamesOfAttributes, NavigateAndHover) {
  NamesFixture f("analysis_names_attributes", {{"Attrs.pas", kAttributes}});
  const NameCase cases[] = {
      {"on a parameter after its modifier", "Attrs.pas", "const [Ref|] A", 1, "  |RefAttribute = class",
       "type RefAttribute"},
      {"on a parameter group", "Attrs.pas", "[Mark|] B", 1, "  |MarkAttribute = class", "type MarkAttribute"},
      {"on a parameter of an implementation", "Attrs.pas", "const [Ref|] A", 2, "  |RefAttribute = class",
       "type RefAttribute"},
      {"on an enumeration element", "Attrs.pas", "([Mark|] cRed", 1, "  |MarkAttribute = class",
       "type MarkAttribute"},
      {"the second of a list on an enumeration element", "Attrs.pas", "[Ref, Mark|] cGreen", 1,
       "  |MarkAttribute = class", "type MarkAttribute"},
      {"on a type parameter", "Attrs.pas", "TBox<[Mark|] T>", 1, "  |MarkAttribute = class", "type MarkAttribute"},
      {"before a section-level routine", "Attrs.pas", "[Mark|]\nprocedure Marked", 1, "  |MarkAttribute = class",
       "type MarkAttribute"},
      {"a parameter after an attribute (its place at the body)", "Attrs.pas", "[Ref] A|: TRec;", 1,
       "|A: TRec; [Mark] B, C: Integer);\nbegin", "A: TRec"},
      {"a parameter of an implementation after an attribute", "Attrs.pas", "[Ref] A|: TRec;", 2,
       "|A: TRec; [Mark] B, C: Integer);\nbegin", "A: TRec"},
      {"the element after an attribute", "Attrs.pas", "Mark] cRed|", 1, "Mark] |cRed", "cRed"},
  };
  expect_names(f, cases);
}

// The attributes a declaration keeps: the names of their types, in order.
TEST(NamesOfAttributes, DeclarationsKeepTheirAttributes) {
  NamesFixture f("analysis_names_attributes_kept", {{"Attrs.pas", kAttributes}});
  // A table of its own, because these cases ask which attributes a declaration holds and not where
  // a name leads. The attribute names are given in full, as attributes_at reads them from the
  // types.
  struct Case {
    const char* what;
    std::string_view at;  // the declared name, "|" at the cursor
    int occurrence;
    std::vector<std::string> attributes;
  };
  // An attribute before "B, C: Integer" belongs to both names of the group, so C has it although
  // another name stands between them. The list of cGreen is compared as a vector, so [Ref, Mark]
  // must come back with RefAttribute first. Counter shows that an attribute between a routine's
  // heading and its var section goes to the local variable.
  const Case cases[] = {
      {"a parameter's own", "[Ref] A|: TRec", 1, {"RefAttribute"}},
      {"the first of a group", "[Mark] B|, C", 1, {"MarkAttribute"}},
      {"the second of a group", "[Mark] B, C|:", 1, {"MarkAttribute"}},
      {"an enumeration element's", "[Mark] cRed|", 1, {"MarkAttribute"}},
      {"an element's list of two", "[Ref, Mark] cGreen|", 1, {"RefAttribute", "MarkAttribute"}},
      {"a type parameter's", "[Mark] T|>", 1, {"MarkAttribute"}},
      {"a routine's in the interface", "procedure Marked|;", 1, {"MarkAttribute"}},
      {"a routine's in the implementation", "procedure Local|;", 1, {"RefAttribute"}},
      // Before a section keyword: its first declaration's.
      {"a variable's after a routine heading", "var Global|:", 1, {"RefAttribute"}},
      {"a local variable's", "var Counter|:", 1, {"MarkAttribute"}},
  };
  types::SourceFile file = f.file("Attrs.pas");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<std::vector<std::string>> names = f.attributes_at(file, f.offset_of(file, c.at, c.occurrence));
    EXPECT_TRUE(names) << "no symbol";
    // A case without a symbol is reported as such, apart from one whose list is wrong; the guard
    // also keeps the empty optional from being read.
    if (names) {
      EXPECT_EQ(*names, c.attributes);
    }
  }
}

// Calls with inherited from an overriding method, a class helper and a record helper. TBase has
// two overloads of Run, so a bare inherited must be matched by the parameters of the method around
// it. The helpers have a method of the same name as the type they help, and there inherited means
// the helped type's method and not the helper's own.
constexpr std::string_view kInherited =
    "unit Inh;\n"
    "interface\n"
    "type\n"
    "  TBase = class\n"
    "    procedure Run(A: Integer); overload; virtual;\n"
    "    procedure Run(const S: string); overload; virtual;\n"
    "    procedure Go; virtual;\n"
    "  end;\n"
    "  TDerived = class(TBase)\n"
    "    procedure Run(A: Integer); overload; override;\n"
    "    procedure Run(const S: string); overload; override;\n"
    "    procedure Go; override;\n"
    "  end;\n"
    "  TItem = class\n"
    "    procedure Show;\n"
    "  end;\n"
    "  TItemHelper = class helper for TItem\n"
    "    procedure Show;\n"
    "  end;\n"
    "  TRec = record\n"
    "    procedure Reset;\n"
    "  end;\n"
    "  TRecHelper = record helper for TRec\n"
    "    procedure Reset;\n"
    "  end;\n"
    "implementation\n"
    "procedure TBase.Run(A: Integer); begin end;\n"
    "procedure TBase.Run(const S: string); begin end;\n"
    "procedure TBase.Go; begin end;\n"
    "procedure TDerived.Run(A: Integer);\n"
    "begin\n"
    "  inherited;\n"
    "end;\n"
    "procedure TDerived.Run(const S: string);\n"
    "begin\n"
    "  inherited;\n"
    "  inherited Run(1);\n"
    "  inherited Run(S);\n"
    "end;\n"
    "procedure TDerived.Go;\n"
    "begin\n"
    "  inherited Go;\n"
    "end;\n"
    "procedure TItem.Show; begin end;\n"
    "procedure TItemHelper.Show;\n"
    "begin\n"
    "  inherited;\n"
    "  inherited Show;\n"
    "end;\n"
    "procedure TRec.Reset; begin end;\n"
    "procedure TRecHelper.Reset;\n"
    "begin\n"
    "  inherited Reset;\n"
    "end;\n"
    "end.\n";

// "  inherited|;" matches just the bare form, because the named calls have a space and a name
// before the semicolon. Its three occurrences are the bodies of Run(A: Integer), Run(const S:
// string) and TItemHelper.Show, in this order. Every ancestor method here has a body, so the
// targets are implementation headings such as "TBase.|Run(A: Integer); begin".
TEST(NamesAfterInherited, NavigateAndHover) {
  NamesFixture f("analysis_names_inherited", {{"Inh.pas", kInherited}});
  const NameCase cases[] = {
      {"a bare inherited takes the overload of the first parameter list", "Inh.pas", "  inherited|;", 1,
       "TBase.|Run(A: Integer); begin", "TBase.Run(A: Integer)"},
      {"a bare inherited takes the overload of the second parameter list", "Inh.pas", "  inherited|;", 2,
       "TBase.|Run(const S: string); begin", "TBase.Run(const S: string)"},
      {"a named inherited picks the overload by an integer argument", "Inh.pas", "inherited Run|(1)", 1,
       "TBase.|Run(A: Integer); begin", "TBase.Run(A: Integer)"},
      {"a named inherited picks the overload by a string argument", "Inh.pas", "inherited Run|(S)", 1,
       "TBase.|Run(const S: string); begin", "TBase.Run(const S: string)"},
      {"a named inherited without arguments", "Inh.pas", "inherited Go|;", 1, "TBase.|Go; begin", "TBase.Go"},
      {"a bare inherited in a class helper reaches the helped class", "Inh.pas", "  inherited|;", 3,
       "TItem.|Show; begin", "TItem.Show"},
      {"a named inherited in a class helper", "Inh.pas", "inherited Show|;", 1, "TItem.|Show; begin", "TItem.Show"},
      {"a named inherited in a record helper", "Inh.pas", "inherited Reset|;", 1, "TRec.|Reset; begin",
       "TRec.Reset"},
  };
  expect_names(f, cases);
}

// More forms of inherited: in constructors, a destructor and class methods, within an expression,
// and on properties. TMiddle stands between TDerived and TBase and adds Run(D: Double), so the
// nearest ancestor with a Run is not always the one that is meant. TShowHelper descends from
// another helper for the same class, and TGenDerived from an instance of a generic class.
constexpr std::string_view kInheritedForms =
    "unit InhForms;\n"
    "interface\n"
    "type\n"
    "  TItem = class\n"
    "    Name: string;\n"
    "  end;\n"
    "  TBase = class\n"
    "    FCount: Integer;\n"
    "    function GetItem(I: Integer): TItem;\n"
    "    constructor Create; overload;\n"
    "    constructor Create(AOwner: TBase); overload;\n"
    "    destructor Destroy; virtual;\n"
    "    procedure Run(A: Integer); overload; virtual;\n"
    "    procedure Run(const S: string); overload; virtual;\n"
    "    function Find(const S: string): TItem; virtual;\n"
    "    class function Make(N: Integer): TBase; virtual;\n"
    "    class procedure Reset; virtual;\n"
    "    procedure Show;\n"
    "    property Items[I: Integer]: TItem read GetItem;\n"
    "    property Count: Integer read FCount;\n"
    "  end;\n"
    "  TMiddle = class(TBase)\n"
    "    procedure Run(D: Double); overload;\n"
    "  end;\n"
    "  TDerived = class(TMiddle)\n"
    "    constructor Create; overload;\n"
    "    constructor Create(AOwner: TBase); overload;\n"
    "    destructor Destroy; override;\n"
    "    procedure Run(A: Integer); overload; override;\n"
    "    procedure Run(const S: string); overload; override;\n"
    "    function Find(const S: string): TItem; override;\n"
    "    class function Make(N: Integer): TBase; override;\n"
    "    class procedure Reset; override;\n"
    "    function Total: Integer;\n"
    "  end;\n"
    "  TBaseHelper = class helper for TBase\n"
    "    procedure Show;\n"
    "    procedure Hide;\n"
    "  end;\n"
    "  TShowHelper = class helper(TBaseHelper) for TBase\n"
    "    procedure Show;\n"
    "    procedure Hide;\n"
    "  end;\n"
    "  TGenBase<T> = class\n"
    "    procedure Put(A: T); overload; virtual;\n"
    "    procedure Put(const S: string); overload; virtual;\n"
    "  end;\n"
    "  TGenDerived = class(TGenBase<Integer>)\n"
    "    procedure Put(A: Integer); override;\n"
    "  end;\n"
    "implementation\n"
    "constructor TDerived.Create;\n"
    "begin\n"
    "  inherited;\n"
    "end;\n"
    "constructor TDerived.Create(AOwner: TBase);\n"
    "begin\n"
    "  inherited;\n"
    "  inherited Create(AOwner);\n"
    "end;\n"
    "destructor TDerived.Destroy;\n"
    "begin\n"
    "  inherited;\n"
    "end;\n"
    "procedure TDerived.Run(A: Integer);\n"
    "begin\n"
    "  inherited;\n"
    "end;\n"
    "procedure TDerived.Run(const S: string);\n"
    "begin\n"
    "  inherited Run(1);\n"
    "  inherited Run(S);\n"
    "  inherited Run(1.5);\n"
    "end;\n"
    "function TDerived.Find(const S: string): TItem;\n"
    "begin\n"
    "  Result := inherited Find(S);\n"
    "  S := inherited Find(S).Name;\n"
    "  S := inherited Items[0].Name;\n"
    "end;\n"
    "class function TDerived.Make(N: Integer): TBase;\n"
    "begin\n"
    "  Result := inherited Make(N);\n"
    "end;\n"
    "class procedure TDerived.Reset;\n"
    "begin\n"
    "  inherited;\n"
    "end;\n"
    "function TDerived.Total: Integer;\n"
    "begin\n"
    "  Result := inherited Count;\n"
    "end;\n"
    "procedure TBase.Show; begin end;\n"
    "procedure TShowHelper.Show;\n"
    "begin\n"
    "  inherited Show;\n"
    "end;\n"
    "procedure TShowHelper.Hide;\n"
    "begin\n"
    "  inherited Hide;\n"
    "end;\n"
    "procedure TGenDerived.Put(A: Integer);\n"
    "begin\n"
    "  inherited;\n"
    "end;\n"
    "end.\n";

// Most methods of TBase have no body in this unit, so their definition is the declaration in the
// class; TBase.Show has one and is reached there. Several cases come in pairs, with the cursor on
// the keyword and then on the name, since both must lead to the same member.
TEST(NamesOfInheritedCalls, NavigateAndHover) {
  NamesFixture f("analysis_names_inherited_forms", {{"InhForms.pas", kInheritedForms}});
  // The six bare calls are counted in source order: both constructors, the destructor, Run(A:
  // Integer), the class procedure Reset and TGenDerived.Put. The fourth must pass over TMiddle,
  // whose Run takes a Double, to TBase.Run(A: Integer). Of the named calls, Run(1) also goes to
  // TBase, although a Double could take the 1, and Run(1.5) stays at TMiddle. In TShowHelper, Show
  // is found in TBase before TBaseHelper, and Hide, which TBase does not have, in TBaseHelper.
  const NameCase cases[] = {
      {"a bare inherited in a constructor", "InhForms.pas", "  inherited|;", 1, "    constructor |Create; overload;",
       "TBase.Create"},
      {"a bare inherited in an overloaded constructor", "InhForms.pas", "  inherited|;", 2,
       "    constructor |Create(AOwner: TBase);", "TBase.Create(AOwner: TBase)"},
      {"the keyword before a constructor's name", "InhForms.pas", "inherited| Create(AOwner)", 1,
       "    constructor |Create(AOwner: TBase);", "TBase.Create(AOwner: TBase)"},
      {"a constructor's name after the keyword", "InhForms.pas", "inherited Create|(AOwner)", 1,
       "    constructor |Create(AOwner: TBase);", "TBase.Create(AOwner: TBase)"},
      {"a bare inherited in a destructor", "InhForms.pas", "  inherited|;", 3, "    destructor |Destroy; virtual;",
       "TBase.Destroy"},
      {"a bare inherited past an ancestor that adds an overload", "InhForms.pas", "  inherited|;", 4,
       "    procedure |Run(A: Integer); overload; virtual;", "TBase.Run(A: Integer)"},
      {"the keyword before a name picks by an integer", "InhForms.pas", "inherited| Run(1)", 1,
       "    procedure |Run(A: Integer); overload; virtual;", "TBase.Run(A: Integer)"},
      {"the keyword before a name picks by a string", "InhForms.pas", "inherited| Run(S)", 1,
       "    procedure |Run(const S: string); overload; virtual;", "TBase.Run(const S: string)"},
      {"an overload of the nearer ancestor", "InhForms.pas", "inherited Run|(1.5)", 1, "    procedure |Run(D: Double)",
       "TMiddle.Run(D: Double)"},
      {"the keyword before the nearer ancestor's overload", "InhForms.pas", "inherited| Run(1.5)", 1,
       "    procedure |Run(D: Double)", "TMiddle.Run(D: Double)"},
      {"the keyword before a function", "InhForms.pas", "inherited| Find(S);", 1,
       "    function |Find(const S: string): TItem; virtual;", "TBase.Find(const S: string)"},
      {"a member of an inherited function's result", "InhForms.pas", "inherited Find(S).Name|", 1,
       "    |Name: string", "Name: string"},
      {"an inherited indexed property", "InhForms.pas", "inherited Items|[0]", 1, "    property |Items[I: Integer]",
       "property TBase.Items"},
      {"the keyword before an indexed property", "InhForms.pas", "inherited| Items[0]", 1,
       "    property |Items[I: Integer]", "property TBase.Items"},
      {"a member of an inherited property's element", "InhForms.pas", "inherited Items[0].Name|", 1,
       "    |Name: string", "Name: string"},
      {"an inherited class function", "InhForms.pas", "inherited Make|(N)", 1,
       "    class function |Make(N: Integer): TBase; virtual;", "TBase.Make(N: Integer)"},
      {"the keyword before a class function", "InhForms.pas", "inherited| Make(N)", 1,
       "    class function |Make(N: Integer): TBase; virtual;", "TBase.Make(N: Integer)"},
      {"a bare inherited in a class procedure", "InhForms.pas", "  inherited|;", 5,
       "    class procedure |Reset; virtual;", "TBase.Reset"},
      {"an inherited property", "InhForms.pas", "inherited Count|;", 1, "    property |Count: Integer",
       "property TBase.Count"},
      {"the keyword before a property", "InhForms.pas", "inherited| Count;", 1, "    property |Count: Integer",
       "property TBase.Count"},
      {"a helper reaches the helped type's member first", "InhForms.pas", "inherited Show|;", 1,
       "TBase.|Show; begin", "TBase.Show"},
      {"the keyword in a helper", "InhForms.pas", "inherited| Show;", 1, "TBase.|Show; begin", "TBase.Show"},
      {"then the helper's ancestor helper", "InhForms.pas", "inherited Hide|;", 1, "    procedure |Hide;",
       "TBaseHelper.Hide"},
      {"a bare inherited takes the generic ancestor's overload under its type arguments", "InhForms.pas",
       "  inherited|;", 6, "    procedure |Put(A: T);", "TGenBase<Integer>.Put(A: Integer)"},
  };
  expect_names(f, cases);
}

// A property redeclared by name alone, as in "property Header;", has no type, index or accessor of
// its own and takes them from the ancestor's property. TDeepTree.Header goes back over
// TTree.Header to TBaseTree.Header and its type THeader. TEditor.Gutter gets its type from a
// generic ancestor: T is TGutter there. TOwnColumns redeclares a default property without the word
// default, and Own[3] must work all the same.
constexpr std::string_view kRedeclared =
    "unit Redecl;\n"
    "interface\n"
    "type\n"
    "  TColumn = class\n"
    "    Width: Integer;\n"
    "  end;\n"
    "  TColumns = class\n"
    "    function GetItem(I: Integer): TColumn;\n"
    "    property Items[I: Integer]: TColumn read GetItem; default;\n"
    "  end;\n"
    "  THeader = class\n"
    "    Columns: TColumns;\n"
    "  end;\n"
    "  TBaseTree = class\n"
    "  private\n"
    "    FHeader: THeader;\n"
    "    function GetNode(I: Integer): TColumn;\n"
    "  protected\n"
    "    property Header: THeader read FHeader;\n"
    "    property Nodes[I: Integer]: TColumn read GetNode;\n"
    "  end;\n"
    "  TTree = class(TBaseTree)\n"
    "  published\n"
    "    property Header;\n"
    "    property Nodes;\n"
    "  end;\n"
    "  TDeepTree = class(TTree)\n"
    "  public\n"
    "    property Header;\n"
    "  end;\n"
    "  TGutter = class\n"
    "    Width: Integer;\n"
    "  end;\n"
    "  TEditorBase<T: class> = class\n"
    "    function GetGutter: T;\n"
    "    property Gutter: T read GetGutter;\n"
    "  end;\n"
    "  TEditor = class(TEditorBase<TGutter>)\n"
    "  published\n"
    "    property Gutter;\n"
    "  end;\n"
    "  TOwnColumns = class(TColumns)\n"
    "  public\n"
    "    property Items;\n"
    "  end;\n"
    "implementation\n"
    "procedure Use(Tree: TTree; Deep: TDeepTree; Editor: TEditor; Own: TOwnColumns);\n"
    "var N: Integer;\n"
    "begin\n"
    "  N := Tree.Header.Columns[0].Width;\n"
    "  N := Deep.Header.Columns[1].Width;\n"
    "  N := Tree.Nodes[2].Width;\n"
    "  N := Editor.Gutter.Width;\n"
    "  N := Own[3].Width;\n"
    "  N := Own.Items[4].Width;\n"
    "  with Tree.Header do Columns.Free;\n"
    "end;\n"
    "end.\n";

// Starts at members behind a redeclared property, which can be found just when the type came
// through. TColumn and TGutter both have a Width, so the targets include the class line:
// Editor.Gutter.Width must reach the one under TGutter. The direction differs with the place of
// the cursor: a use of Tree.Header goes to the redeclaration in TTree, but the cursor on that
// redeclaration goes on to the full property in TBaseTree.
TEST(NamesThroughRedeclaredProperties, NavigateAndHover) {
  NamesFixture f("analysis_names_redeclared", {{"Redecl.pas", kRedeclared}});
  const NameCase cases[] = {
      {"the redeclared name goes to the redeclaration", "Redecl.pas", "Tree.Header|.", 1,
       "published\n    property |Header;", "property TTree.Header"},
      {"a member of the redeclared property's type", "Redecl.pas", "Tree.Header.Columns|[", 1, "    |Columns: TColumns",
       "Columns: TColumns"},
      {"through the redeclared property's type and a default property", "Redecl.pas", "Columns[0].Width|", 1,
       "  TColumn = class\n    |Width", "Width: Integer"},
      {"a redeclaration of a redeclaration", "Redecl.pas", "Deep.Header|.", 1, "public\n    property |Header;",
       "property TDeepTree.Header"},
      {"a member two redeclarations down", "Redecl.pas", "Columns[1].Width|", 1, "  TColumn = class\n    |Width",
       "Width: Integer"},
      {"a redeclared indexed property", "Redecl.pas", "Tree.Nodes|[", 1, "    property |Nodes;", "property TTree.Nodes"},
      {"an element of a redeclared indexed property", "Redecl.pas", "Nodes[2].Width|", 1,
       "  TColumn = class\n    |Width", "Width: Integer"},
      {"a redeclared property of a generic ancestor", "Redecl.pas", "Editor.Gutter.Width|", 1,
       "  TGutter = class\n    |Width", "Width: Integer"},
      {"a redeclared default property", "Redecl.pas", "Own[3].Width|", 1, "  TColumn = class\n    |Width",
       "Width: Integer"},
      {"a redeclared default property named", "Redecl.pas", "Own.Items[4].Width|", 1, "  TColumn = class\n    |Width",
       "Width: Integer"},
      {"a with over a redeclared property", "Redecl.pas", "do Columns|.Free", 1, "    |Columns: TColumns",
       "Columns: TColumns"},
      {"the redeclaration's own name goes to the inherited property", "Redecl.pas", "published\n    property Header|;",
       1, "    property |Header: THeader", "property TTree.Header"},
  };
  expect_names(f, cases);
}

// Elements of indexed properties whose type is a type parameter of an ancestor. TSwap<A, B>
// descends from TPair<B, A>, so for TSwap<TPerson, TNode> K is TNode and V is TPerson: Swap[2],
// through the default property Values, is a TPerson, and Swap.Keys[3] is a TNode. TDeepFooList
// needs the argument carried up from TFooList's TObjectList<TFoo> to TStore<T>. TLookup has two
// default properties, chosen by the type of the index.
constexpr std::string_view kGenericIndexers =
    "unit GenIdx;\n"
    "interface\n"
    "type\n"
    "  TPerson = class\n"
    "    Name: string;\n"
    "  end;\n"
    "  TNode = class\n"
    "    Value: Integer;\n"
    "  end;\n"
    "  TFoo = class\n"
    "    Member: Integer;\n"
    "  end;\n"
    "  TStore<T> = class\n"
    "    function GetItem(I: Integer): T;\n"
    "    property Items[I: Integer]: T read GetItem; default;\n"
    "  end;\n"
    "  TPeople = class(TStore<TPerson>)\n"
    "  end;\n"
    "  TPair<K, V> = class\n"
    "    function GetKey(I: Integer): K;\n"
    "    function GetValue(I: Integer): V;\n"
    "    property Keys[I: Integer]: K read GetKey;\n"
    "    property Values[I: Integer]: V read GetValue; default;\n"
    "  end;\n"
    "  TSwap<A, B> = class(TPair<B, A>)\n"
    "  end;\n"
    "  IStore<T> = interface\n"
    "    function GetItem(I: Integer): T;\n"
    "    property Items[I: Integer]: T read GetItem; default;\n"
    "  end;\n"
    "  IList = interface(IStore<TNode>)\n"
    "  end;\n"
    "  TObjectList<T: class> = class(TStore<T>)\n"
    "  end;\n"
    "  TFooList = class(TObjectList<TFoo>)\n"
    "  end;\n"
    "  TDeepFooList = class(TFooList)\n"
    "  end;\n"
    "  TLookup<T> = class\n"
    "    function GetAt(I: Integer): T;\n"
    "    function GetNamed(const S: string): T;\n"
    "    property Items[I: Integer]: T read GetAt; default;\n"
    "    property Items[const S: string]: T read GetNamed; default;\n"
    "  end;\n"
    "  TPersonLookup = class(TLookup<TPerson>)\n"
    "  end;\n"
    "implementation\n"
    "procedure Use(People: TPeople; Swap: TSwap<TPerson, TNode>; List: IList; Foos: TFooList;\n"
    "  Deep: TDeepFooList; Lookup: TPersonLookup);\n"
    "var I: Integer; S: string;\n"
    "begin\n"
    "  S := People[0].Name;\n"
    "  S := People.Items[1].Name;\n"
    "  S := Swap[2].Name;\n"
    "  I := Swap.Keys[3].Value;\n"
    "  I := List[4].Value;\n"
    "  I := Foos[I].Member;\n"
    "  I := Deep[5].Member;\n"
    "  S := Lookup[6].Name;\n"
    "  S := Lookup['x'].Name;\n"
    "end;\n"
    "end.\n";

// The three element classes have one field each, under different names, so a wrong type argument
// cannot pass by chance: had K and V not been swapped for Swap, Swap[2] would be a TNode, which
// has no Name, and the case would find no target.
TEST(NamesThroughGenericIndexers, NavigateAndHover) {
  NamesFixture f("analysis_names_generic_indexers", {{"GenIdx.pas", kGenericIndexers}});
  const NameCase cases[] = {
      {"the default property of a generic ancestor", "GenIdx.pas", "People[0].Name|", 1, "    |Name: string",
       "Name: string"},
      {"an indexed property of a generic ancestor by name", "GenIdx.pas", "People.Items[1].Name|", 1,
       "    |Name: string", "Name: string"},
      {"an ancestor's arguments swapped: the second", "GenIdx.pas", "Swap[2].Name|", 1, "    |Name: string",
       "Name: string"},
      {"an ancestor's arguments swapped: the first", "GenIdx.pas", "Swap.Keys[3].Value|", 1, "    |Value: Integer",
       "Value: Integer"},
      {"the default property of a generic ancestor interface", "GenIdx.pas", "List[4].Value|", 1,
       "    |Value: Integer", "Value: Integer"},
      {"through a generic ancestor of a generic ancestor", "GenIdx.pas", "Foos[I].Member|", 1, "    |Member: Integer",
       "Member: Integer"},
      {"three steps up", "GenIdx.pas", "Deep[5].Member|", 1, "    |Member: Integer", "Member: Integer"},
      {"overloaded default properties of a generic ancestor by an integer", "GenIdx.pas", "Lookup[6].Name|", 1,
       "    |Name: string", "Name: string"},
      {"overloaded default properties of a generic ancestor by a string", "GenIdx.pas", "Lookup['x'].Name|", 1,
       "    |Name: string", "Name: string"},
  };
  expect_names(f, cases);
}

// Labels by name and by number. The second routine declares 10, $1F, %101 and 0007, whose values
// are 10, 31, 5 and 7, and then refers to them in other spellings: goto 31 means $1F, goto 5 means
// %101, and both goto 0010 and goto $0A mean 10. Both routines have a label 10, and each goto must
// stay within its own.
constexpr std::string_view kLabels =
    "unit Labels;\n"
    "interface\n"
    "procedure Run;\n"
    "implementation\n"
    "procedure Run;\n"
    "label Again, 10;\n"
    "var N: Integer;\n"
    "begin\n"
    "  N := 0;\n"
    "Again:\n"
    "  N := N + 1;\n"
    "  if N < 3 then goto Again;\n"
    "10:\n"
    "  if N < 5 then goto 10;\n"
    "end;\n"
    "procedure Numbers;\n"
    "label 10, $1F, %101, 0007;\n"
    "begin\n"
    "$1F:\n"
    "  goto $1F;\n"
    "%101: goto %101;\n"
    "10: goto 0010;\n"
    "7: goto 31;\n"
    "  goto 5;\n"
    "  goto $0A;\n"
    "  goto $7;\n"
    "end;\n"
    "end.\n";

// The texts tell the two labels 10 apart: "Again, |10;" is the one in Run, and "label |10, $1F"
// the one in Numbers. For the statements, "10|:\n" matches in Run alone, since in Numbers a goto
// follows on the same line. The hover shows the label as it was declared and not as it was
// referred to, so goto 31 gives "label $1F" and goto $7 gives "label 0007".
TEST(NamesOfLabels, NavigateAndHover) {
  NamesFixture f("analysis_names_labels", {{"Labels.pas", kLabels}});
  const NameCase cases[] = {
      {"a goto's label", "Labels.pas", "goto Again|;", 1, "label |Again", "label Again"},
      {"a labelled statement's label", "Labels.pas", "Again|:\n", 1, "label |Again", "label Again"},
      {"a goto's number label", "Labels.pas", "goto 10|;", 1, "Again, |10;", "label 10"},
      {"a labelled statement's number label", "Labels.pas", "10|:\n", 1, "Again, |10;", "label 10"},
      {"at its declaration", "Labels.pas", "label Again|,", 1, "label |Again", "label Again"},
      // Number labels are told apart by their value, written in any base.
      {"a hexadecimal label's statement", "Labels.pas", "$1F|:\n", 1, "10, |$1F,", "label $1F"},
      {"a goto's hexadecimal label", "Labels.pas", "goto $1F|;", 1, "10, |$1F,", "label $1F"},
      {"a binary label's statement", "Labels.pas", "%101|: goto", 1, "$1F, |%101,", "label %101"},
      {"a goto's binary label", "Labels.pas", "goto %101|;", 1, "$1F, |%101,", "label %101"},
      {"a goto's label with leading zeros", "Labels.pas", "goto 0010|;", 1, "label |10, $1F", "label 10"},
      {"a statement's label without the declaration's zeros", "Labels.pas", "7|: goto", 1, "%101, |0007;",
       "label 0007"},
      {"the decimal value of a hexadecimal label", "Labels.pas", "goto 31|;", 1, "10, |$1F,", "label $1F"},
      {"the decimal value of a binary label", "Labels.pas", "goto 5|;", 1, "$1F, |%101,", "label %101"},
      {"the hexadecimal value of a decimal label", "Labels.pas", "goto $0A|;", 1, "label |10, $1F", "label 10"},
      {"the hexadecimal value of a label with zeros", "Labels.pas", "goto $7|;", 1, "%101, |0007;", "label 0007"},
  };
  expect_names(f, cases);
}

// Clauses such as "procedure IFoo.Bar = Baz;" say which method of the class stands for the
// interface's method. Baz is declared further down, after a nested class with a Baz of its own, so
// the name can be resolved only once the whole class is known, and then among TImpl's own members.
// Count comes from the ancestor class, and the third clause names an instance of a generic
// interface.
constexpr std::string_view kClauses =
    "unit Clauses;\n"
    "interface\n"
    "type\n"
    "  IFoo = interface\n"
    "    procedure Bar;\n"
    "    function Size: Integer;\n"
    "  end;\n"
    "  IBox<T> = interface\n"
    "    procedure Put(A: T);\n"
    "  end;\n"
    "  TBaseImpl = class\n"
    "    function Count: Integer;\n"
    "  end;\n"
    "  TImpl = class(TBaseImpl, IFoo, IBox<Integer>)\n"
    "    procedure IFoo.Bar = Baz;\n"
    "    function IFoo.Size = Count;\n"
    "    procedure IBox<Integer>.Put = Store;\n"
    "  type\n"
    "    TInner = class\n"
    "      procedure Baz;\n"
    "    end;\n"
    "  public\n"
    "    procedure Baz;\n"
    "    procedure Store(A: Integer);\n"
    "  end;\n"
    "implementation\n"
    "function TBaseImpl.Count: Integer; begin Result := 0; end;\n"
    "procedure TImpl.TInner.Baz; begin end;\n"
    "procedure TImpl.Baz; begin end;\n"
    "procedure TImpl.Store(A: Integer); begin end;\n"
    "end.\n";

// On each side of the "=" another type is searched: the interface for the name on the left, the
// class and its ancestors for the one on the right. The target "TImpl.|Baz; begin" does not match
// "TImpl.TInner.Baz; begin", so ending up at the nested class's method fails the case. The
// interface's methods have no body and are reached at their declaration.
TEST(NamesOfMethodResolutionClauses, NavigateAndHover) {
  NamesFixture f("analysis_names_clauses", {{"Clauses.pas", kClauses}});
  const NameCase cases[] = {
      {"the interface", "Clauses.pas", "procedure IFoo|.Bar", 1, "  |IFoo = interface", "type IFoo = interface"},
      {"the interface's method", "Clauses.pas", "IFoo.Bar|", 1, "procedure |Bar;", "procedure IFoo.Bar"},
      {"the implementing method, declared later", "Clauses.pas", "= Baz|;", 1, "TImpl.|Baz; begin",
       "procedure TImpl.Baz"},
      {"the interface's function", "Clauses.pas", "IFoo.Size|", 1, "function |Size:", "function IFoo.Size"},
      {"an inherited implementing function", "Clauses.pas", "= Count|;", 1, "TBaseImpl.|Count: Integer; begin",
       "function TBaseImpl.Count"},
      {"a generic interface's method", "Clauses.pas", "Integer>.Put|", 1, "procedure |Put(A: T)", "IBox"},
      {"the implementing method of a generic interface's", "Clauses.pas", "= Store|;", 1, "TImpl.|Store(A",
       "procedure TImpl.Store"},
  };
  expect_names(f, cases);
}

// Reserved words used as names by means of an ampersand. The ampersand is not a part of the name:
// &Label and &&Label are the same variable, and after a dot Type may stand without it. The
// declarations are a field, a method, a property and a variable, and the body uses them in each of
// these spellings.
constexpr std::string_view kEscaped =
    "unit Esc;\n"
    "interface\n"
    "type\n"
    "  TThing = class\n"
    "    &Type: Integer;\n"
    "    procedure &Begin;\n"
    "    property &End: Integer read &Type;\n"
    "  end;\n"
    "var\n"
    "  &Label: TThing;\n"
    "implementation\n"
    "procedure TThing.&Begin;\n"
    "begin\n"
    "  &Type := 1;\n"
    "  Self.&Begin;\n"
    "  &&Label.Type := &Label.&End;\n"
    "  &Label.&&Begin;\n"
    "end;\n"
    "end.\n";

// The selection starts at the ampersand, as in "|&Type", because the range covers the name as it
// is written. The hover shows the name without it: "TThing.Begin" would not be found in a text
// that says "TThing.&Begin".
TEST(NamesEscaped, NavigateAndHover) {
  NamesFixture f("analysis_names_escaped", {{"Esc.pas", kEscaped}});
  const NameCase cases[] = {
      {"a field at its declaration", "Esc.pas", "&Type|: Integer", 1, "    |&Type: Integer", "Type: Integer"},
      {"a field in a body", "Esc.pas", "  &Type| := 1", 1, "    |&Type: Integer", "Type: Integer"},
      {"a field as an accessor", "Esc.pas", "read &Type|;", 1, "    |&Type: Integer", "Type: Integer"},
      {"a method after a dot", "Esc.pas", "Self.&Begin|;", 1, "TThing.|&Begin;\nbegin", "TThing.Begin"},
      {"a variable written with two ampersands", "Esc.pas", "&&Label|.Type", 1, "  |&Label: TThing",
       "Label: TThing"},
      {"a field after a dot, unescaped", "Esc.pas", "&&Label.Type|", 1, "    |&Type: Integer", "Type: Integer"},
      {"a property after a dot", "Esc.pas", "&Label.&End|;", 1, "property |&End", "property TThing.End"},
      {"a method written with two ampersands", "Esc.pas", "&Label.&&Begin|;", 1, "TThing.|&Begin;\nbegin",
       "TThing.Begin"},
  };
  expect_names(f, cases);
}

// Helper has no declaration in the interface, and Inner is local to Outer, so each heading with
// its body is the only declaration there is. The calls in their own bodies need the name to be
// known before the body has ended. Pub calls Helper and itself through the unit's own name, which
// here works as a qualifier inside the unit.
constexpr std::string_view kImplementationOnly =
    "unit Impl;\n"
    "interface\n"
    "procedure Pub;\n"
    "implementation\n"
    "procedure Helper(N: Integer);\n"
    "begin\n"
    "  if N > 0 then Helper(N - 1);\n"
    "end;\n"
    "procedure Outer;\n"
    "  procedure Inner(K: Integer);\n"
    "  begin\n"
    "    if K > 0 then Inner(K - 1);\n"
    "  end;\n"
    "begin\n"
    "  Inner(2);\n"
    "end;\n"
    "procedure Pub;\n"
    "begin\n"
    "  Impl.Helper(1);\n"
    "  Impl.Pub;\n"
    "  Pub;\n"
    "end;\n"
    "end.\n";

// Impl.Helper is found although the interface does not declare it, since the qualifier is the unit
// that the call stands in. For Pub, which has a declaration and a body, the target "|Pub;\nbegin"
// is the heading with the body. The last cursor text starts with two spaces and ends in "\nend",
// which picks the plain call and not "Impl.Pub;" on the line before it.
TEST(NamesOfImplementationOnlyRoutines, NavigateAndHover) {
  NamesFixture f("analysis_names_implementation", {{"Impl.pas", kImplementationOnly}});
  const NameCase cases[] = {
      {"a recursive call", "Impl.pas", "then Helper|(", 1, "procedure |Helper(N", "procedure Helper(N: Integer)"},
      {"a recursive call of a nested routine", "Impl.pas", "then Inner|(", 1, "procedure |Inner(K",
       "procedure Inner(K: Integer)"},
      {"a call of a nested routine", "Impl.pas", "  Inner|(2)", 1, "procedure |Inner(K",
       "procedure Inner(K: Integer)"},
      {"qualified by the unit's name", "Impl.pas", "Impl.Helper|(1)", 1, "procedure |Helper(N",
       "procedure Helper(N: Integer)"},
      {"the unit's name as the qualifier", "Impl.pas", "  Impl|.Helper", 1, "unit |Impl;", "unit Impl"},
      {"an interface routine qualified by the unit's name", "Impl.pas", "Impl.Pub|;", 1, "procedure |Pub;\nbegin",
       "procedure Pub"},
      {"a recursive call of an interface routine", "Impl.pas", "  Pub|;\nend", 1, "procedure |Pub;\nbegin",
       "procedure Pub"},
  };
  expect_names(f, cases);
}

constexpr std::string_view kPlainStrings =
    "unit Strings;\n"
    "interface\n"
    "function Plain(const S: string): string;\n"
    "implementation\n"
    "function Plain(const S: string): string; begin Result := S; end;\n"
    "end.\n";

// Besides its routine, this unit has a type, so that the dotted name can be tried as a qualifier
// in a declaration as well as in a statement.
constexpr std::string_view kVendorStrings =
    "unit Vendor.Lib.Strings;\n"
    "interface\n"
    "type TName = record N: Integer; end;\n"
    "function Upper(const S: string): string;\n"
    "implementation\n"
    "function Upper(const S: string): string; begin Result := S; end;\n"
    "end.\n";

// There is no plain unit Words in the project, which makes this the one candidate for "uses
// Words"; the test expects that the entry still does not reach it.
constexpr std::string_view kVendorWords =
    "unit Vendor.Lib.Words;\n"
    "interface\n"
    "function Shout(const S: string): string;\n"
    "implementation\n"
    "function Shout(const S: string): string; begin Result := S; end;\n"
    "end.\n";

// Of its unqualified uses entries, Strings names the unit of that name,
// though its own namespace has one too, and Words no unit, though its own
// namespace has one.
constexpr std::string_view kVendorMain =
    "unit Vendor.Lib.Main;\n"
    "interface\n"
    "uses Strings, Words;\n"
    "implementation\n"
    "procedure Run;\n"
    "begin\n"
    "  Plain('a');\n"
    "  Strings.Plain('b');\n"
    "  Shout('c');\n"
    "  Words.Shout('d');\n"
    "end;\n"
    "end.\n";

// The same uses entry as in Vendor.Lib.Main, seen from a unit without a namespace: Strings must
// mean the same unit in both places.
constexpr std::string_view kOther =
    "unit Other;\n"
    "interface\n"
    "uses Strings;\n"
    "implementation\n"
    "procedure Run;\n"
    "begin\n"
    "  Plain('a');\n"
    "end;\n"
    "end.\n";

// The full dotted name in a uses clause, as the qualifier of a type and as the qualifier of a
// call. Three identifiers together name one unit, and a fourth names something in it.
constexpr std::string_view kDottedUser =
    "unit DottedUser;\n"
    "interface\n"
    "uses Vendor.Lib.Strings;\n"
    "var X: Vendor.Lib.Strings.TName;\n"
    "implementation\n"
    "procedure Run;\n"
    "begin\n"
    "  Vendor.Lib.Strings.Upper('a');\n"
    "end;\n"
    "end.\n";

// The file names carry the full dotted unit names, from which the fixture makes the project's list
// of units. With both Strings.pas and Vendor.Lib.Strings.pas in it, an entry resolved by its last
// part alone would be ambiguous.
TEST(NamesOfDottedUnits, NavigateAndHover) {
  NamesFixture f("analysis_names_dotted",
                 {{"Strings.pas", kPlainStrings},
                  {"Vendor.Lib.Strings.pas", kVendorStrings},
                  {"Vendor.Lib.Words.pas", kVendorWords},
                  {"Vendor.Lib.Main.pas", kVendorMain},
                  {"Other.pas", kOther},
                  {"DottedUser.pas", kDottedUser}});
  const std::string_view vendor = "Vendor.Lib.Strings.pas";
  // Shared by the cases on the parts of the dotted name: whether the cursor is on Vendor, Lib or
  // Strings, the whole unit is meant, so each of them leads to the start of the same heading and
  // shows the same hover.
  const std::string_view unit_heading = "unit |Vendor.Lib.Strings;";
  const NameCase cases[] = {
      {"the first part of a uses entry", "DottedUser.pas", "uses Vendor|.Lib", 1, unit_heading,
       "unit Vendor.Lib.Strings", vendor},
      {"the middle part of a uses entry", "DottedUser.pas", "uses Vendor.Lib|.Strings", 1, unit_heading,
       "unit Vendor.Lib.Strings", vendor},
      {"the last part of a uses entry", "DottedUser.pas", "uses Vendor.Lib.Strings|;", 1, unit_heading,
       "unit Vendor.Lib.Strings", vendor},
      {"the first part of a qualified name", "DottedUser.pas", "  Vendor|.Lib.Strings.Upper", 1, unit_heading,
       "unit Vendor.Lib.Strings", vendor},
      {"the middle part of a qualified name", "DottedUser.pas", "  Vendor.Lib|.Strings.Upper", 1, unit_heading,
       "unit Vendor.Lib.Strings", vendor},
      {"the unit's last part in a qualified name", "DottedUser.pas", "  Vendor.Lib.Strings|.Upper", 1,
       unit_heading, "unit Vendor.Lib.Strings", vendor},
      {"the first part of a qualified type name", "DottedUser.pas", "X: Vendor|.Lib", 1, unit_heading,
       "unit Vendor.Lib.Strings", vendor},
      {"the middle part of a qualified type name", "DottedUser.pas", "X: Vendor.Lib|.Strings", 1, unit_heading,
       "unit Vendor.Lib.Strings", vendor},
      {"the type of a qualified type name", "DottedUser.pas", "Strings.TName|;", 1, "type |TName =",
       "type TName = record", vendor},
      {"the routine of a qualified name", "DottedUser.pas", "Strings.Upper|(", 1,
       "function |Upper(const S: string): string; begin",
       "function Upper", vendor},
      {"an unqualified uses entry that a unit has as its name", "Vendor.Lib.Main.pas", "uses Strings|,", 1,
       "unit |Strings;", "unit Strings", "Strings.pas"},
      {"a routine of the unit it names", "Vendor.Lib.Main.pas", "  Plain|('a')", 1,
       "function |Plain(const S: string): string; begin", "function Plain", "Strings.pas"},
      {"the unit by its name as a qualifier", "Vendor.Lib.Main.pas", "  Strings|.Plain", 1, "unit |Strings;",
       "unit Strings", "Strings.pas"},
      {"an unqualified uses entry outside the namespace", "Other.pas", "uses Strings|;", 1, "unit |Strings;",
       "unit Strings", "Strings.pas"},
  };
  expect_names(f, cases);
  // Words is no unit here: the own namespace's Vendor.Lib.Words is not searched.
  types::SourceFile main = f.file("Vendor.Lib.Main.pas");
  // Three places that depend on Words: the uses entry, a routine that only the unit
  // Vendor.Lib.Words declares, and the name as a qualifier. An empty list is the expected answer,
  // so these cannot go through expect_names, which asks for exactly one target.
  for (std::string_view at : {"Words|;", "  Shout|('c')", "  Words|.Shout"})
    EXPECT_TRUE(f.definition(main, f.offset_of(main, at)).empty()) << at;
}

// Record values whose fields are given by name. The type of each value decides where its names are
// looked up: "(D: 3; F: 4)" belongs to TInner because it is the value of Inner. For the array A
// two levels of parentheses are elements of the two dimensions before a record begins, and in P
// the type of Value is the type argument TInner. Q gives a field of a nested record by the dotted
// name Inner.D.
constexpr std::string_view kRecordConstants =
    "unit RecConsts;\n"
    "interface\n"
    "type\n"
    "  TInner = record D, F: Integer; end;\n"
    "  TPair<K, V> = record Key: K; Value: V; end;\n"
    "  TRec = record\n"
    "    Size: Integer;\n"
    "    Inner: TInner;\n"
    "    case Kind: Byte of\n"
    "      0: (Small: Byte);\n"
    "      1: (Big: record Lo, Hi: Word; end);\n"
    "  end;\n"
    "const\n"
    "  R: TRec = (Size: 2; Inner: (D: 3; F: 4); Kind: 1; Big: (Lo: 5; Hi: 6));\n"
    "  A: array[0..1, 0..0] of TInner = (((D: 7; F: 8)), ((D: 9; F: 10)));\n"
    "  Q: TRec = (Inner.D: 11; Small: 12);\n"
    "  P: array[0..0] of TPair<string, TInner> = ((Key: 'k'; Value: (D: 13; F: 14)));\n"
    "var\n"
    "  V: TRec = (Size: 15);\n"
    "implementation\n"
    "end.\n";

// The numbers in the source differ from each other, from 2 to 15, so that each cursor text fits
// one place: "(D|: 9" is the second row of the array and "(D|: 13" the record within TPair. All
// the names D lead to the one declaration in TInner. For Value the hover shows the type of the
// instance, "Value: TInner", although the declaration says V.
TEST(NamesOfRecordConstantFields, NavigateAndHover) {
  NamesFixture f("analysis_names_record_constants", {{"RecConsts.pas", kRecordConstants}});
  const NameCase cases[] = {
      {"the first field of a record value", "RecConsts.pas", "(Size|: 2", 1, "    |Size:", "Size: Integer"},
      {"a field holding a nested record", "RecConsts.pas", "Inner|: (D", 1, "    |Inner:", "Inner: TInner"},
      {"the first field of the nested record", "RecConsts.pas", "(D|: 3", 1, "record |D, F", "D: Integer"},
      {"a later field of the nested record", "RecConsts.pas", "F|: 4", 1, "record D, |F", "F: Integer"},
      {"the tag of a variant part", "RecConsts.pas", "Kind|: 1", 1, "case |Kind:", "Kind: Byte"},
      {"a field of a variant", "RecConsts.pas", "Big|: (", 1, "(|Big:", "Big: record"},
      {"a field of a variant's anonymous record", "RecConsts.pas", "Hi|: 6", 1, "Lo, |Hi", "Hi: Word"},
      {"a record element of a two-dimensional array", "RecConsts.pas", "(D|: 9", 1, "record |D, F", "D: Integer"},
      {"the first part of a dotted field name", "RecConsts.pas", "(Inner|.D", 1, "    |Inner:", "Inner: TInner"},
      {"the last part of a dotted field name", "RecConsts.pas", "Inner.D|: 11", 1, "record |D, F", "D: Integer"},
      {"a field of a generic record's instance", "RecConsts.pas", "Value|: (D", 1, "Key: K; |Value",
       "Value: TInner"},
      {"a field of a type argument's record", "RecConsts.pas", "(D|: 13", 1, "record |D, F", "D: Integer"},
      {"a field of an initialised variable's value", "RecConsts.pas", "(Size|: 15", 1, "    |Size:",
       "Size: Integer"},
  };
  expect_names(f, cases);
}

// Two clauses that refer to something declared elsewhere: absolute, with a global variable or a
// parameter as its target, and the items of exports. P is overloaded, so its items repeat the
// parameter list to say which one is exported. The items also have name and index in either order,
// and one is qualified by the unit's own name.
constexpr std::string_view kAbsoluteAndExports =
    "unit Absolutes;\n"
    "interface\n"
    "var\n"
    "  Base: Integer;\n"
    "  Alias: Integer absolute Base;\n"
    "procedure P(A: Integer); overload;\n"
    "procedure P(const S: string); overload;\n"
    "function F: Integer;\n"
    "implementation\n"
    "procedure Local(X: Integer);\n"
    "var Y: Cardinal absolute X;\n"
    "begin\n"
    "end;\n"
    "procedure P(A: Integer); begin end;\n"
    "procedure P(const S: string); begin end;\n"
    "function F: Integer; begin Result := 0; end;\n"
    "exports\n"
    "  P(const S: string) name 'PStr' index 3,\n"
    "  P(A: Integer) name 'PInt',\n"
    "  F index 4 name 'TheF' resident,\n"
    "  Absolutes.F name 'F2';\n"
    "end.\n";

// The cursor texts for the exports items start with two spaces, which sets "  P(const S" apart
// from the headings, where one space follows the word procedure. The exported routines all have
// bodies, so the targets are the implementing headings. With the cursor in "Absolutes.F" the two
// parts lead to different places: the unit's heading and the function.
TEST(NamesOfAbsoluteTargetsAndExports, NavigateAndHover) {
  NamesFixture f("analysis_names_absolute_exports", {{"Absolutes.pas", kAbsoluteAndExports}});
  const NameCase cases[] = {
      {"a global variable as an absolute target", "Absolutes.pas", "absolute Base|;", 1, "  |Base: Integer",
       "Base: Integer"},
      {"a parameter as an absolute target", "Absolutes.pas", "absolute X|;", 1, "Local(|X:", "X: Integer"},
      {"an exported overload named by its parameters", "Absolutes.pas", "  P|(const S", 1,
       "procedure |P(const S: string); begin", "procedure P(const S: string)"},
      {"the other overload", "Absolutes.pas", "  P|(A: Integer) name", 1, "procedure |P(A: Integer); begin",
       "procedure P(A: Integer)"},
      {"an exported routine with index and name", "Absolutes.pas", "  F| index", 1,
       "function |F: Integer; begin", "function F: Integer"},
      {"the routine of a qualified exports item", "Absolutes.pas", "Absolutes.F| name", 1,
       "function |F: Integer; begin", "function F: Integer"},
      {"the unit of a qualified exports item", "Absolutes.pas", "  Absolutes|.F", 1, "unit |Absolutes;",
       "unit Absolutes"},
  };
  expect_names(f, cases);
}

// An implementation heading without parameters (a short heading) names the
// routine its interface declares: with a body, or imported (external, with
// or without a name or an index, delayed), which it then has instead of one.
constexpr std::string_view kImported =
    "unit Imported;\n"
    "interface\n"
    "procedure MessageTone(Kind: Cardinal);\n"
    "function Beep(Freq, Len: Cardinal): LongBool; stdcall;\n"
    "function Slot(N: Integer): Integer;\n"
    "procedure Later(N: Integer);\n"
    "procedure Plain(N: Integer);\n"
    "procedure Tone; overload;\n"
    "procedure Tone(N: Integer); overload;\n"
    "implementation\n"
    "procedure MessageTone; external 'user32.dll' name 'MessageBeep';\n"
    "function Beep; external 'kernel32.dll';\n"
    "function Slot; external 'k.dll' index 7;\n"
    "procedure Later; external 'k.dll' name 'Later' delayed;\n"
    "procedure Plain;\n"
    "begin\n"
    "  MessageTone(1);\n"
    "  Beep(1, 2);\n"
    "  Tone(Slot(1));\n"
    "  Tone;\n"
    "  Later(2);\n"
    "end;\n"
    "procedure Tone(N: Integer); external 'k.dll' name 'ToneN';\n"
    "procedure Tone; external 'k.dll' name 'Tone';\n"
    "end.\n";

// Goes both ways between a routine's two headings. From a short heading the target is the
// interface's declaration, and the hover shows the parameters that the heading itself leaves out,
// with "Freq, Len: Cardinal" written as two parameters. "procedure Tone; external" is not short
// for Tone(N: Integer): an overload without parameters exists, and it belongs to that one.
TEST(NamesOfShortHeadings, NavigateAndHover) {
  NamesFixture f("analysis_names_short_headings", {{"Imported.pas", kImported}});
  const NameCase cases[] = {
      {"an external procedure's short heading", "Imported.pas", "procedure MessageTone|;", 1,
       "procedure |MessageTone(Kind", "procedure MessageTone(Kind: Cardinal)"},
      {"an external function's short heading", "Imported.pas", "function Beep|;", 1, "function |Beep(Freq",
       "function Beep(Freq: Cardinal; Len: Cardinal): LongBool"},
      {"an external heading with an index", "Imported.pas", "function Slot|;", 1, "function |Slot(N",
       "function Slot(N: Integer): Integer"},
      {"a delayed external heading", "Imported.pas", "procedure Later|;", 1, "procedure |Later(N",
       "procedure Later(N: Integer)"},
      {"a short heading with a body", "Imported.pas", "procedure Plain|;", 1, "procedure |Plain(N",
       "procedure Plain(N: Integer)"},
      {"an external overload's full heading", "Imported.pas", "procedure Tone|(N: Integer); external", 1,
       "procedure |Tone(N: Integer); overload", "procedure Tone(N: Integer)"},
      {"an external overload without parameters", "Imported.pas", "procedure Tone|; external", 1,
       "procedure |Tone; overload", "procedure Tone"},
      // A call goes where the routine is implemented: its external heading.
      {"a call of an external procedure", "Imported.pas", "  MessageTone|(1)", 1,
       "procedure |MessageTone; external", "procedure MessageTone(Kind: Cardinal)"},
      {"a call of an external function", "Imported.pas", "  Beep|(1, 2)", 1, "function |Beep; external",
       "function Beep(Freq: Cardinal; Len: Cardinal): LongBool"},
      {"a call of an imported overload", "Imported.pas", "  Tone|(Slot", 1, "procedure |Tone(N: Integer); external",
       "procedure Tone(N: Integer)"},
      {"a call of the other imported overload", "Imported.pas", "  Tone|;\n", 1, "procedure |Tone; external",
       "procedure Tone"},
      {"a call of a delayed import", "Imported.pas", "  Later|(2)", 1, "procedure |Later; external",
       "procedure Later(N: Integer)"},
  };
  expect_names(f, cases);
}

// Go to implementation from the interface declaration reaches the heading
// that implements it, an imported one too.
TEST(NamesOfShortHeadings, ImplementationReachesTheImplementingHeading) {
  NamesFixture f("analysis_names_short_heading_implementations", {{"Imported.pas", kImported}});
  types::SourceFile file = f.file("Imported.pas");
  // One package serves all the cases: it depends on the project, which does not change in the
  // loop, and not on the cursor.
  types::Package package = f.db.fetch<db::queries::Project_package>(f.project);
  struct Case {
    std::string_view at;  // in the interface
    std::string_view target;
  };
  const Case cases[] = {
      {"procedure MessageTone|(Kind", "procedure |MessageTone; external"},
      {"function Beep|(Freq", "function |Beep; external"},
      {"function Slot|(N", "function |Slot; external"},
      {"procedure Later|(N", "procedure |Later; external"},
      {"procedure Plain|(N", "procedure |Plain;\nbegin"},
      {"procedure Tone|; overload", "procedure |Tone; external"},
      {"procedure Tone|(N: Integer); overload", "procedure |Tone(N: Integer); external"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.at));
    f.db.set_kibitz(db::Kibitz{f.unit_of(file), {file, f.offset_of(file, c.at)}, db::KibitzMode::Implementation});
    // Goes in two steps: the symbol under the cursor is read first, while the cursor is set, and
    // the search then works from the item's unit and key. That is why the cursor can be cleared
    // between the two.
    std::optional<KibitzItem> item = symbols_at_cursor(f.db, f.project, file);
    f.db.set_kibitz(std::nullopt);
    // A fatal check, which the test body may use as it returns nothing: the next lines read the
    // item, and without one there is nothing to search for. The size is checked in the same way
    // before found[0] is read. Either failure ends the test and leaves the remaining cases unrun.
    ASSERT_TRUE(item);
    std::vector<DeclTarget> found = find_implementations(f.db, item->unit, item->key, package);
    ASSERT_EQ(found.size(), 1u);
    // The interface heading under the cursor must not be the answer. For the two overloads of Tone
    // the implementing headings stand in the reverse order of their declarations, so pairing them
    // by position would give the wrong one.
    EXPECT_EQ(f.selection_offset(found[0].location), f.offset_of(file, c.target));
  }
}

}  // namespace
}  // namespace analysis
