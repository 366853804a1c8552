/*
 * Checks how type names, type arguments and generic parameter lists are read, and how the
 * resulting types refer to one another. Most tests parse a whole unit into a database and then
 * look up its symbols there; a few call a single parse function on a bare piece of text, or build
 * types directly without parsing. Units that are used by others are added to the database before
 * the unit under test, because its uses clause looks for them there. The last test places the
 * cursor at computed offsets and checks where code insight stops.
 */
#include <gtest/gtest.h>

#include "parser/generic_params.h"
#include "parser/tests/test_support.h"
#include "parser/type_exprs.h"
#include "parser/type_names.h"
#include "sema/type_build.h"
#include "types/display.h"
#include "types/unit.h"

namespace parser {
namespace {

using test::parse_text;
using types::Ty;
using types::TyTag;

using test::unit_text;

using test::own_sym;

TEST(TypeNames, GenericArgumentsNestAndCloseWithTwoAngles) {
  testing::FrontEndDb db(test::default_options());
  // Both closings run into the next character: ">>" has to end two lists, and in "TList<Byte>=
  // nil" the angle must be split from the "=" that starts the value.
  auto run = parse_text(db, "U.pas",
                        unit_text("type TPair<K, V> = record end; TList<T> = class end;"
                                  " var L: TList<TPair<Integer, string>>; N: Integer; const C: TList<Byte>= nil;"));
  ASSERT_TRUE(run.messages.empty()) << run.messages.front();
  Ty l = db.Sym_data(own_sym(db, run.parsed.unit, "L")).ty;
  // A generic type with arguments is an instance that holds the argument list; the pair inside it
  // is an instance again, with two arguments of its own.
  const auto* outer = db.Ty_data(l).data.get<types::TyGenericInstance>();
  ASSERT_TRUE(outer);
  std::span<const Ty> args = outer->args.items(db);
  ASSERT_EQ(args.size(), 1u);
  const auto* inner = db.Ty_data(args[0]).data.get<types::TyGenericInstance>();
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->args.len(db), 2u);
  // The instance points to the generic declaration, which is found only with arity 1.
  EXPECT_EQ(db.Ty_data(l).sym, own_sym(db, run.parsed.unit, "TList", 1));
  EXPECT_EQ(types::fmt::display_ty_text(db, l), "TList<TPair<Integer,string>>");
  // N and C are declared only if the text after ">>" and after ">=" was taken up at the right
  // place.
  EXPECT_TRUE(own_sym(db, run.parsed.unit, "N"));
  EXPECT_TRUE(own_sym(db, run.parsed.unit, "C"));
}

TEST(TypeNames, ClosingTheOutermostListRestoresTheModeInForceBefore) {
  const lexer::LexMode modes[] = {lexer::LexMode::Normal, lexer::LexMode::ControlCharacter,
                                  lexer::LexMode::DirectiveBody};
  for (lexer::LexMode mode : modes) {
    testing::FrontEndDb db(test::default_options());
    // The inner list closes first and must leave the mode alone, because the outer one still has
    // ", Byte>" to read.
    Parser p = parser_over(db, "U.pas", "<TFoo<Integer>, Byte>) = 8");
    // Set by hand to each mode in turn, so a parser that simply went back to Normal would fail for
    // the other two.
    p.lex_mode = mode;
    types::TypeArgs args = parse_type_args(p);
    EXPECT_EQ(args.len(db), 2u);
    EXPECT_EQ(p.lex_mode, mode);
    EXPECT_EQ(p.type_arg_depth, 0);
    // The token after the outer angle is already current, and nothing beyond it has been consumed.
    EXPECT_TRUE(at(p, TokenKind::CloseParen));
  }
}

TEST(TypeNames, DottedNamesResolveStepByStep) {
  testing::FrontEndDb db(test::default_options());
  // Has to be in the database before U is parsed, or "uses Other" would have nothing to find.
  db.add_main(db.add_text("Other.pas", "unit Other; interface type TThing = Integer; implementation end."),
              types::ModuleKind::Unit);
  auto run = parse_text(db, "U.pas",
                        unit_text("uses Other; type TBox<T> = record end; var A: Other.TThing; B: System.Byte;"
                                  " C: TBox<Other.TThing>; D: Other.TMissing; E: string; F: file;"));
  ASSERT_TRUE(run.messages.empty()) << run.messages.front();
  auto ty = [&](std::string_view n) { return db.Sym_data(own_sym(db, run.parsed.unit, n)).ty; };
  // The type is resolved first, since a name from another unit may be held as a reference to it.
  // TThing is an alias, so it is displayed as Integer and not under its own name.
  EXPECT_EQ(db.Ty_data(ty("A").resolve(db)).data.tag(), TyTag::Ordinal);
  EXPECT_EQ(types::fmt::display_ty_text(db, ty("A")), "Integer");
  EXPECT_EQ(types::fmt::display_ty_text(db, ty("B")), "Byte");
  const auto* box = db.Ty_data(ty("C")).data.get<types::TyGenericInstance>();
  ASSERT_TRUE(box);
  EXPECT_EQ(db.Ty_data(box->args.items(db)[0].resolve(db)).data.tag(), TyTag::Ordinal);
  // A name missing from a known unit gives no message here; it is kept as a generic instance that
  // still carries the name.
  EXPECT_EQ(db.Ty_data(ty("D")).data.tag(), TyTag::GenericInstance);
  EXPECT_EQ(db.Ty_data(ty("E")).data.tag(), TyTag::String);
  EXPECT_EQ(db.Ty_data(ty("F")).data.tag(), TyTag::File);
}

TEST(TypeNames, TreeShapes) {
  testing::FrontEndDb db(test::default_options());
  Parser p = parser_over(db, "U.pas", "Outer.Inner<T>.Deep;", test::tree_cursor());
  parse_type_name(p, TypeRefKind::unspecified());
  ASSERT_TRUE(p.tree);
  std::vector<syntax::NodeKind> kinds;
  // The entries also hold items that are not nodes; they are skipped, which leaves the nodes in
  // the order of the tree.
  for (const syntax::TreeEntry& e : p.tree->entries()) {
    if (e.is_node()) kinds.push_back(e.node_kind());
  }
  using K = syntax::NodeKind;
  // Each "." wraps everything read so far.
  std::vector<K> expected{K::QualifiedTypeName, K::QualifiedTypeName, K::Name, K::GenericName,
                          K::TypeArgumentList, K::Name, K::Name};
  // Parents come before their children: the first qualified name belongs to ".Deep", the second to
  // ".Inner". Then follow Outer, the generic name with its argument list and T, and last Deep.
  EXPECT_EQ(kinds, expected);
}

TEST(GenericParams, GroupsConstraintsAndTheirTypes) {
  testing::FrontEndDb db(test::default_options());
  auto run = parse_text(db, "U.pas",
                        unit_text("type IFoo<T> = interface end; TBase = class end;"
                                  " TMap<K, V: class, constructor; W: IFoo<K>, TBase; X: record, unmanaged> = class end;"
                                  " TOne<A, > = record end;"));
  ASSERT_TRUE(run.messages.empty()) << run.messages.front();
  // The arity counts the parameters of all groups: K and V, then W, then X make 4.
  types::Sym map = own_sym(db, run.parsed.unit, "TMap", 4);
  ASSERT_TRUE(map);
  const types::SymTypeParams& params = db.sym_type_params(map);
  ASSERT_TRUE(params && params->size() == 4);
  auto param = [&](std::size_t i) { return *db.Ty_data(db.Sym_data((*params)[i]).ty).data.get<types::TyGenParam>(); };
  // The index runs on across the groups, so X is 3 although it stands alone in the third.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(param(i).index, i);
  // K and V share one list; W has two named constraints in order.
  ASSERT_TRUE(param(0).constraints);
  EXPECT_EQ(param(0).constraints, param(1).constraints);
  EXPECT_TRUE(param(0).constraints->class_pos && param(0).constraints->constructor_pos);
  EXPECT_FALSE(param(0).constraints->record_pos);
  const types::TypeConstraints& w = *param(2).constraints;
  ASSERT_EQ(w.constraint_types.size(), 2u);
  EXPECT_EQ(types::fmt::display_ty_text(db, w.constraint_types[0]), "IFoo<K>");
  // A constraint given by name holds the very handle of TBase, not a copy.
  EXPECT_EQ(w.constraint_types[1], db.Sym_data(own_sym(db, run.parsed.unit, "TBase")).ty);
  EXPECT_TRUE(param(3).constraints->record_pos && param(3).constraints->unmanaged_pos);
  // The comma before the closing angle adds no parameter, so TOne is found with arity 1.
  EXPECT_TRUE(own_sym(db, run.parsed.unit, "TOne", 1));
}

TEST(GenericParams, ListErrors) {
  struct Case {
    const char* text;
    std::vector<std::string> messages;
  };
  // IX is declared nowhere, yet the last case expects no message: an unknown constraint is not
  // reported here. Its ">>" also closes the arguments of IX and the parameter list at once.
  const Case cases[] = {
      {"type T<A B> = class end;", {"E2029 'GreaterThan' expected but identifier 'B' found"}},
      {"type T<A: 1> = class end;", {"E2029 Identifier expected but number found"}},
      {"type T<A; B: IX<A>> = class end;", {}},
  };
  for (const Case& c : cases) {
    testing::FrontEndDb db(test::default_options());
    auto run = parse_text(db, "U.pas", unit_text(c.text));
    // More messages than expected may follow an error, so only the leading ones are compared. An
    // empty expectation is strict and is checked separately below.
    ASSERT_GE(run.messages.size(), c.messages.size()) << c.text;
    for (std::size_t i = 0; i < c.messages.size(); ++i) EXPECT_EQ(run.messages[i], c.messages[i]) << c.text;
    if (c.messages.empty()) {
      EXPECT_TRUE(run.messages.empty()) << c.text << ": " << run.messages.front();
    }
  }
}

TEST(TypeArgs, OuterArgumentsComeFirst) {
  testing::FrontEndDb db(test::default_options());
  // Makes bare type parameters that differ by index, so that the order of the joined list can be
  // seen.
  auto gen = [&](std::uint8_t i) { return Ty::create(db, {}, types::TyData{types::TyGenParam{i}}, {}); };
  Ty t = gen(0), u = gen(1), v = gen(2);
  types::TypeArgs outer = types::TypeArgs::create(db, std::vector<Ty>{t, u});
  types::TypeArgs own = types::TypeArgs::create(db, std::vector<Ty>{v});
  Ty generic_class = Ty::create(db, {}, types::TyData{types::TyObject{outer, types::ObjectDef::create(db, {})}}, {});
  Ty plain_class = Ty::create(db, {}, types::TyData{types::TyObject{{}, types::ObjectDef::create(db, {})}}, {});
  struct Case {
    const char* name;
    Ty container;
    types::TypeArgs own;
    std::vector<Ty> items;
    // How many of the leading items came from the container: with {t, u} outside and {v} inside
    // the list is t, u, v and the count 2.
    std::uint8_t outer;
  };
  const Case cases[] = {
      {"no container", {}, own, {v}, 0},
      {"container without arguments", plain_class, own, {v}, 0},
      {"generic container and own", generic_class, own, {t, u, v}, 2},
      {"generic container only", generic_class, {}, {t, u}, 2},
      {"neither", {}, {}, {}, 0},
  };
  for (const Case& c : cases) {
    auto [args, count] = sema::ty::instantiate_type_args(db, c.container, c.own);
    std::vector<Ty> items;
    // With no arguments on either side the result is empty and must not be asked for its items.
    if (args) items.assign(args.items(db).begin(), args.items(db).end());
    EXPECT_EQ(items, c.items) << c.name;
    EXPECT_EQ(count, c.outer) << c.name;
  }
  // 256 arguments are one more than an 8-bit count can hold, and the count then comes back as 0.
  std::vector<Ty> many(256, t);
  Ty wide = Ty::create(db, {}, types::TyData{types::TyObject{types::TypeArgs::create(db, many), types::ObjectDef::create(db, {})}}, {});
  EXPECT_EQ(sema::ty::instantiate_type_args(db, wide, {}).second, 0);
}

TEST(CircularUses, InterfacesUsingEachOtherAnalyseWithOneDiagnostic) {
  testing::FrontEndDb db(test::default_options());
  testing::DiagnosticList seen;
  // Catches what is reported while B is analysed on behalf of A, which need not appear among the
  // messages of A's own run.
  db.observer = &seen;
  db.add_main(db.add_text("B.pas", "unit B; interface uses A; const BMax = 7; implementation uses A; end."),
              types::ModuleKind::Unit);
  // The bound's lookup analyses B while A's interface is being analysed.
  auto run = parse_text(db, "A.pas", "unit A; interface uses B; type TR = 0..BMax; implementation end.");
  // The two lists are joined because the test asks for one message in total, whichever side
  // reports it.
  std::vector<std::string> all = run.messages;
  for (const std::string& m : seen.messages()) all.push_back(m);
  EXPECT_EQ(all, std::vector<std::string>{"F2047 Circular unit reference to 'A'"});
  ASSERT_TRUE(run.parsed.result);
  types::Sym tr = own_sym(db, run.parsed.unit, "TR");
  ASSERT_TRUE(tr);
  // Despite the circle TR is a proper ordinal, so the bound BMax did not spoil the type.
  EXPECT_EQ(db.Ty_data(db.Sym_data(tr).ty).data.tag(), TyTag::Ordinal);
}

TEST(TypeNames, CodeInsightStops) {
  const std::string text =
      "unit U; interface type TFoo = class end; TBar = record end; PFoo = ^TFoo; var A: TFoo; B: TBar; C: U.TFoo;"
      " implementation end.";
  // Finds the first occurrence, so a marker carries some of the text after it: "TFoo; B" picks the
  // type of variable A, where "TFoo" alone would pick the class declaration.
  auto offset = [&](std::string_view marker, std::size_t skip = 0) {
    return static_cast<std::uint32_t>(text.find(marker) + skip);
  };
  // Completion at the start of a type, and after a qualifier's dot.
  auto completion = parse_text("U.pas", text, test::cursor_at(offset("TFoo; B"), sema::KibitzMode::Completion));
  ASSERT_TRUE(completion.parsed.kibitz);
  EXPECT_EQ(completion.parsed.kibitz->context.completion_kind.tag,
            static_cast<std::uint8_t>(KibitzTypeSite::Tag::Type));
  // Two characters past the start of "U.TFoo" is the place right after the dot, before any of the
  // member's name.
  auto member = parse_text("U.pas", text, test::cursor_at(offset("U.TFoo", 2), sema::KibitzMode::Completion));
  ASSERT_TRUE(member.parsed.kibitz);
  EXPECT_EQ(member.parsed.kibitz->context.completion_kind, sema::CompletionContext::of(sema::CompletionTag::Member, 1));
  // Definition on a name stops with its symbol; on a qualifier after the next step.
  struct Case {
    std::uint32_t offset;
    const char* target;
  };
  // Each offset is at the end of its word, just past the last letter, which still counts as being
  // on the name. For U that is the position of the dot.
  const Case cases[] = {
      {offset("TBar; C", 4), "TBar"},
      {offset("U.TFoo", 1), "U"},
      {offset("TFoo; B", 4), "TFoo"},
  };
  for (const Case& c : cases) {
    // The database is held here because the symbol found has to be looked up in it afterwards; the
    // completion checks above read only plain values.
    testing::FrontEndDb db(test::default_options());
    auto run = parse_text(db, "U.pas", text, test::cursor_at(c.offset, sema::KibitzMode::Definition));
    ASSERT_TRUE(run.parsed.kibitz) << c.target;
    types::Sym target = run.parsed.kibitz->context.sym;
    ASSERT_TRUE(target) << c.target;
    EXPECT_EQ(target.name_text(db), c.target);
  }
}

}  // namespace
}  // namespace parser
