#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "parser/tests/test_support.h"
#include "sema/lookup_cache.h"
#include "types/display.h"
#include "types/sym.h"
#include "types/ty.h"

namespace parser {
namespace {

using types::Sym;
using types::Ty;

// While alive, every answer of the lookup cache is checked against a walk.
class CheckedLookups {
 public:
  CheckedLookups() { sema::lookup_cache_check() = {.verify = true}; }
  ~CheckedLookups() { sema::lookup_cache_check() = {}; }
  std::uint64_t hits() const { return sema::lookup_cache_check().hits; }
  std::uint64_t mismatches() const { return sema::lookup_cache_check().mismatches; }
  std::uint64_t stale() const { return sema::lookup_cache_check().stale; }
};

// The name of the declaration that holds the type of `sym` (for a routine, of
// its first parameter): the unit, a class or a routine; "" for an unresolved type.
std::string type_holder(testing::FrontEndDb& db, Sym sym) {
  Ty ty = db.Sym_data(sym).ty;
  if (ty && db.Sym_data(sym).kind.is_method()) {
    const auto& params = db.ProcDef_data(ty.proc_def_id(db)).params;
    ty = params.empty() ? Ty{} : db.Sym_data(params.front()).ty;
  }
  Sym named = ty ? db.Ty_data(ty).sym : Sym{};
  Sym holder = named ? db.Sym_data(named).parent : Sym{};
  return holder ? std::string(holder.name_text(db)) : std::string();
}

Sym member(testing::FrontEndDb& db, types::Unit unit, std::string_view type, std::string_view name) {
  Sym owner = test::own_sym(db, unit, type);
  Ty ty = owner ? db.Sym_data(owner).ty : Ty{};
  const auto* obj = ty ? db.Ty_data(ty).data.get<types::TyObject>() : nullptr;
  return obj ? db.ObjectDef_data(obj->def).members.get(name, 0) : Sym{};
}

// A name resolved, then declared again where the next walk finds it first:
// the cache must not answer with the first symbol. The generations turn the
// kept answer down when the walk runs over the same scopes; a routine's scope
// (with its parameters) and a with level are new scopes to the cache.
TEST(LookupCache, ALaterDeclarationShadowsANameResolvedBefore) {
  struct Case {
    const char* what;
    std::string text;
    bool turned_down;     // over the same scopes: a generation must refuse the kept answer
    const char* type;     // the class of the checked method, or ""
    const char* checked;  // whose type is resolved after the shadowing declaration
    const char* holder;   // the declaration that holds that type
  };
  const Case cases[] = {
      {"local type", test::unit_text("type TX = record end; procedure P;",
                                     "procedure P; var A: TX; type TX = record F: Byte; end; var B: TX; begin end;"),
       true, "", "", ""},
      {"routine scope with parameters",
       test::unit_text("type TX = record end; procedure P(TX: Integer); procedure Q(A: TX);",
                       "procedure P(TX: Integer); type TX = record F: Byte; end; var A: TX; begin end; "
                       "procedure Q(A: TX); var B: TX; begin end;"),
       false, "", "", ""},
      {"class member", test::unit_text("type TX = record end; TA = class procedure P(A: TX); public type TX = "
                                       "record F: Byte; end; public procedure Q(A: TX); end;"),
       true, "TA", "Q", "TA"},
      {"ancestor completed after a forward class",
       test::unit_text("type TB = class; TA = class(TB) end; "
                       "TBase = class public type TBase = record end; end; "
                       "TB = class(TBase) procedure Q(A: TBase); end;"),
       true, "TB", "Q", "TBase"},
      {"helper", test::unit_text("type TX = record end; TA = class procedure P(A: TX); procedure Q(A: TX); end;",
                                 "procedure TA.P(A: TX); begin end; "
                                 "type TH = class helper for TA public type TX = record F: Byte; end; end; "
                                 "procedure TA.Q(A: TX); begin end;"),
       true, "", "", ""},
      {"helped type named in the helper's heading",
       test::unit_text("type TA = class public type TA = record end; end; "
                       "TH = class helper for TA procedure P(A: TA); end;"),
       true, "TH", "P", "TA"},
      {"with", test::unit_text("type TX = record end; TR = record type TX = record F: Byte; end; end; procedure P;",
                               "procedure P; var R: TR; begin var A: TX; with R do begin var B: TX; end; "
                               "var C: TX; end;"),
       false, "", "", ""},
      {"implementation over interface",
       test::unit_text("type TX = record end; TA = class procedure P(A: TX); procedure Q(A: TX); end;",
                       "procedure TA.P(A: TX); begin end; type TX = record F: Byte; end; "
                       "procedure TA.Q(A: TX); begin end;"),
       true, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CheckedLookups check;
    testing::FrontEndDb db(test::default_options());
    test::Run run = test::parse_text(db, "U.pas", c.text);
    if (c.turned_down) {
      EXPECT_GT(check.stale(), 0u);
    }
    EXPECT_EQ(check.mismatches(), 0u);
    if (*c.checked) {
      EXPECT_EQ(type_holder(db, member(db, run.parsed.unit, c.type, c.checked)), c.holder);
    }
  }
}

// Each parameter type of the unit's routines and of its classes' methods, as
// its display, its placeholder name and arguments when it is one, and its owner.
std::vector<std::string> parameter_types(testing::FrontEndDb& db, types::Unit unit) {
  std::vector<std::string> out;
  auto describe_routine = [&](Sym sym) {
    Ty ty = db.Sym_data(sym).ty;
    if (!ty || !db.Sym_data(sym).kind.is_method()) return;
    for (Sym param : db.ProcDef_data(ty.proc_def_id(db)).params) {
      Ty param_ty = db.Sym_data(param).ty;
      std::string text = std::string(sym.name_text(db)) + "." + std::string(param.name_text(db)) + ": ";
      if (!param_ty) {
        out.push_back(text + "none");
        continue;
      }
      const types::TyRecord& record = db.Ty_data(param_ty);
      text += types::fmt::display_ty_text(db, param_ty);
      if (const auto* g = record.data.get<types::TyGenericInstance>()) {
        text += " placeholder " + std::string(g->name.text(db)) + "/" +
                std::to_string(g->args ? g->args.len(db) : 0);
      }
      Sym owner = record.owner ? db.Ty_data(record.owner).sym : Sym{};
      out.push_back(text + " in " + (owner ? std::string(owner.name_text(db)) : std::string("-")));
    }
  };
  for (const types::SymTable::Entry& e : db.Unit_data(unit).symbols.iter()) {
    describe_routine(e.value);
    Ty ty = db.Sym_data(e.value).ty;
    const auto* obj = ty ? db.Ty_data(ty).data.get<types::TyObject>() : nullptr;
    if (!obj) continue;
    for (const types::SymTable::Entry& m : db.ObjectDef_data(obj->def).members.iter()) describe_routine(m.value);
  }
  return out;
}

// A plain type name asked again at once takes the last answer, and the name
// interned for its placeholder, whole: checked against the walk, and the
// parse's types against those of a parse where the walk answers every name;
// also in a code-insight parse, whose headings before the cursor are skimmed.
TEST(LookupCache, ATypeNameAskedAgainAnswersAsTheWalk) {
  struct Case {
    const char* what;
    std::string interface_part;
    std::string implementation_part;  // a last body is added for the cursor
  };
  const Case cases[] = {
      {"same name", "type TX = record end; procedure P(A: TX); procedure Q(A: TX);"},
      {"same length, other name",
       "type TX = record end; TY = record end; procedure P(A: TX); procedure Q(A: TY); procedure R(A: TY);"},
      {"other spelling", "type TX = record end; procedure P(A: TX); procedure Q(A: tx); procedure R(A: tx);"},
      {"unresolved names", "procedure P(A: TFoo); procedure Q(A: TFoo); procedure R(A: TFOO); procedure S(A: TFoo);"},
      {"declared after its use",
       "type TC = class procedure P(A: TLater); procedure Q(A: TLater); end; "
       "TLater = record end; procedure R(A: TLater); procedure S(A: TLater);"},
      {"type arguments", "procedure P(A: TList<Byte>); procedure Q(A: TList<Word>); procedure R(A: TList<Word>);"},
      {"generic and plain",
       "type TList<T> = record end; TList = record end; "
       "procedure P(A: TList<Byte>); procedure Q(A: TList); procedure R(A: TList<Byte>);"},
      {"longer than held",
       "procedure P(A: TTypeNameOfThirtyOneBytesInAll); procedure Q(A: TTypeNameOfThirtyOneBytesInAll);"},
      {"other scope",
       "type TX = record end; TC = class public type TX = record F: Byte; end; "
       "procedure P(A: TX); procedure Q(A: TX); end; procedure R(A: TX);"},
      {"implementation headings",
       "type TC = class procedure P(A: TX); procedure Q(A: TX); procedure R(A: TX); end; TX = record end;",
       "procedure TC.P(A: TX); begin end; procedure TC.Q(A: TX); begin end; "
       "procedure TC.R(A: TX); var B: TX; begin end;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = test::unit_text(c.interface_part, c.implementation_part + " procedure Z; begin end;");
    ParseCursor insight = test::cursor_at(static_cast<std::uint32_t>(text.rfind("begin")), sema::KibitzMode::Hover);
    for (ParseCursor cursor : {ParseCursor{}, insight}) {
      std::vector<std::string> walked;
      {
        CheckedLookups check;
        testing::FrontEndDb db(test::default_options());
        test::Run run = test::parse_text(db, "U.pas", text, cursor);
        EXPECT_GT(check.hits(), 0u);
        EXPECT_EQ(check.mismatches(), 0u);
        walked = parameter_types(db, run.parsed.unit);
      }
      testing::FrontEndDb db(test::default_options());
      test::Run run = test::parse_text(db, "U.pas", text, cursor);
      EXPECT_EQ(parameter_types(db, run.parsed.unit), walked);
      EXPECT_FALSE(walked.empty());
    }
  }
}

// A unit name is seen by the walks without used units once a uses clause names it.
TEST(LookupCache, AUsedUnitNameResolvesAfterTheUsesClause) {
  CheckedLookups check;
  testing::FrontEndDb db(test::default_options());
  db.add_main(db.add_text("V.pas", "unit V; interface type TX = record end; implementation end."),
              types::ModuleKind::Unit);
  test::Run run = test::parse_text(db, "U.pas",
                                   test::unit_text("var G1: V.TX; G2: V.TX;", "uses V; var G3: V.TX; G4: V.TX;"));
  EXPECT_GT(check.hits(), 0u);
  EXPECT_GT(check.stale(), 0u);
  EXPECT_EQ(check.mismatches(), 0u);
  EXPECT_EQ(type_holder(db, test::own_sym(db, run.parsed.unit, "G1")), "");
  EXPECT_EQ(type_holder(db, test::own_sym(db, run.parsed.unit, "G4")), "V");
}

// Over real code, the cache answers as the walk does.
TEST(LookupCacheCorpusSlow, AnswersAsTheWalkOverTheCorpus) {
  namespace fs = std::filesystem;
  fs::path root(CORVANE_CORPUS_DIR);
  std::error_code ec;
  if (root.empty() || !fs::is_directory(root, ec)) GTEST_SKIP() << "corpus not found at " << CORVANE_CORPUS_DIR;
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (ec) break;
    if (it->is_regular_file(ec) && runestr::eq_ignore_ascii_case(it->path().extension().string(), ".pas"))
      files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  CheckedLookups check;
  std::size_t parsed = 0;
  for (const fs::path& path : files) {
    testing::FrontEndDb db(test::default_options(), {path.parent_path()});
    std::optional<source::SourceFile> file = db.add_file(path);
    if (!file) continue;
    ParseCursor typing;
    typing.postfix = 1;
    try {
      (void)testing::parse_main(db, db.add_main(*file, types::ModuleKind::Unit), typing);
      ++parsed;
    } catch (...) {
      ADD_FAILURE() << path;
    }
    ASSERT_EQ(check.mismatches(), 0u) << "first in " << path;
  }
  EXPECT_GT(parsed, 0u);
  EXPECT_GT(check.hits(), 0u);
}

}  // namespace
}  // namespace parser
