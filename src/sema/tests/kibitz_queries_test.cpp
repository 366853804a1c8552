/*
 * Runs the completion queries on the state left by a parse that stopped at a cursor. The fixture
 * parses a small unit up to the cursor and keeps the resulting KibitzResult; the tests then adjust
 * its container or scopes and ask again. Candidate symbols come from completion_scopes, which
 * walks either the recorded scopes or the members of a container type. A type filter accepts or
 * rejects a type, and completion_members turns symbols into list entries. Types and members that
 * the parsed text lacks are built straight in the database.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "parser/testing/frontend_db.h"
#include "sema/kibitz_queries.h"
#include "sema/lookup.h"
#include "types/sym.h"
#include "types/ty.h"
#include "utils/panic_testing.h"

namespace sema {
namespace {

using types::Sym;
using types::Ty;
namespace lk = lookup;

// OtherC and TOther stand in the interface part, so a unit that uses Other can see them; the tests
// tell them apart from Main's own names.
const char* const kOther = "unit Other;\ninterface\nconst OtherC = 1;\ntype TOther = Integer;\nimplementation\nend.\n";
// The text ends right after the "implementation" line because its length doubles as the cursor
// offset. Anything appended here moves the cursor along with it.
const char* const kMain =
    "unit Main;\ninterface\nuses Other;\nconst C1 = 1;\ntype T1 = Integer;\nvar V1: Integer;\n"
    "implementation\n";

// A completion run stopped in Main's implementation part, and a class
// hierarchy made in the database for the member walks.
class KibitzQueries : public ::testing::Test {
 protected:
  // Main uses Other, so Other is put in the database before Main is parsed.
  KibitzQueries() : db(options::CompilerOptions(options::DelphiVersion::Delphi12, options::Platform::Win32)) {
    db.add_main(db.add_text("Other.pas", kOther), types::ModuleKind::Unit);
    std::string text = std::string(kMain) + "\nend.\n";
    source::SourceFile file = db.add_text("Main.pas", text);
    types::UnitInfo key = db.add_main(file, types::ModuleKind::Unit);
    parser::ParseCursor cursor;
    cursor.tag = 1;
    cursor.mode = static_cast<std::uint8_t>(KibitzMode::Completion);
    cursor.file = file;
    // The cursor lies at the first byte behind kMain, with "\nend.\n" still ahead of it, so the
    // interface declarations have been read when the parse stops.
    cursor.offset = static_cast<std::uint32_t>(std::string(kMain).size());
    parser::testing::ParsedFile parsed = parser::testing::parse_main(db, key, cursor);
    // An ASSERT macro returns from its function and cannot be used in a constructor, so the
    // failure is recorded here and the next line guards the dereference.
    EXPECT_TRUE(parsed.kibitz);
    if (parsed.kibitz) result = std::move(*parsed.kibitz);
    unit_ty = db.Unit_ty(result.unit);
  }

  Sym make(std::string_view name, types::SymKind kind, Ty ty, Sym parent, types::SymFlags flags = {}) {
    return Sym::create(db, types::SymSpelling::create(db, name), std::move(kind), types::Visibility::Public, flags, ty,
                       parent);
  }
  // Symbol and type refer to each other: the symbol is created without a type, the type is created
  // with the symbol, and set_ty closes the circle. Without that last step the symbol would lead to
  // no type. An empty ancestor means the type has none.
  Ty object(std::string_view name, types::ObjectKind kind, Ty ancestor = {}) {
    Sym sym = make(name, types::SymKind{types::SymType{}}, {}, {});
    types::ObjectDefData def;
    def.kind = kind;
    def.ancestor = ancestor;
    Ty ty = Ty::create(db, sym, types::TyData{types::TyObject{{}, types::ObjectDef::create(db, std::move(def))}},
                       unit_ty);
    sym.set_ty(db, ty);
    return ty;
  }
  // The owner must be an object type, since the symbol goes into its member table. Names within
  // one owner have to differ because the second part of the key is 0 for all of them.
  Sym member(Ty owner, std::string_view name, types::RoutineKind kind) {
    Sym sym = make(name, types::SymKind{types::SymMethod{kind, {}}}, {}, owner.sym(db));
    db.ObjectDef_data_mut(owner.object_def(db).def).members.insert({runestr::RuneStr(name), 0}, sym);
    return sym;
  }
  // Keeps the order of the symbols, so comparing whole lists also checks the order of the walk.
  std::vector<std::string> names(const std::vector<Sym>& syms) {
    std::vector<std::string> out;
    for (Sym s : syms) out.emplace_back(s.name_text(db));
    return out;
  }
  bool has(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  }

  parser::testing::FrontEndDb db;
  KibitzResult result;
  Ty unit_ty;
};

// With no flags the walk gives Main's own names and the name of the used unit, but not what that
// unit declares. FullSearch adds the contents of Other. TypesOnly drops constants and variables,
// yet the unit name Other stays in the list.
TEST_F(KibitzQueries, ScopeWalkFollowsTheLookupAndItsFlags) {
  ASSERT_EQ(result.mode, KibitzMode::Completion);
  struct Case {
    std::uint16_t flags;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {0, {"C1", "T1", "V1", "Main", "Other"}, {"OtherC", "TOther"}},
      {lk::FullSearch, {"C1", "T1", "V1", "OtherC", "TOther"}, {}},
      {lk::FullSearch | lk::TypesOnly, {"T1", "TOther", "Other"}, {"C1", "V1", "OtherC"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> found = names(kibitz::completion_scopes(result, db, c.flags));
    for (const std::string& n : c.present) EXPECT_TRUE(has(found, n)) << c.flags << " " << n;
    for (const std::string& n : c.absent) EXPECT_FALSE(has(found, n)) << c.flags << " " << n;
  }
  // The used unit's symbols come after the unit's own.
  std::vector<std::string> full = names(kibitz::completion_scopes(result, db, lk::FullSearch));
  // A missing V1 would give end() and fail the comparison. A missing OtherC would let it pass, but
  // the table above has already checked that OtherC is there.
  EXPECT_LT(std::find(full.begin(), full.end(), "V1"), std::find(full.begin(), full.end(), "OtherC"));
}

// The expected lists are exact: once a container is set, names such as C1 from the recorded scopes
// must not appear. A type's own members come before those of its ancestor, and the ancestor's keep
// their insertion order.
TEST_F(KibitzQueries, MemberWalkListsTheTypeItsAncestorsAndOnlyThose) {
  Ty base = object("TBase", types::ObjectKind::Class);
  member(base, "Instance", types::RoutineKind::Procedure);
  member(base, "ClassSide", types::RoutineKind::ClassProcedure);
  Ty derived = object("TDerived", types::ObjectKind::Class, base);
  member(derived, "Own", types::RoutineKind::Function);
  // A class reference used as container gives the same list as the class itself with the
  // ClassReference flag: ClassSide stays, while Own and Instance are dropped.
  Ty ref = Ty::create(db, {}, types::TyData{types::TyClassRef{derived}}, unit_ty);
  struct Case {
    Ty container;
    std::uint16_t flags;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {derived, lk::FullSearch, {"Own", "Instance", "ClassSide"}},
      {derived, lk::FullSearch | lk::InstanceMembersOnly, {"Own", "Instance"}},
      {derived, lk::FullSearch | lk::ClassReference, {"ClassSide"}},
      {ref, lk::FullSearch, {"ClassSide"}},
      {base, lk::FullSearch | lk::TypesOnly, {}},
  };
  for (const Case& c : cases) {
    // Just the container changes between cases. GoogleTest builds a new fixture for each test, so
    // the change does not reach the others.
    result.context.container = c.container;
    EXPECT_EQ(names(kibitz::completion_scopes(result, db, c.flags)), c.expected) << c.flags;
  }
}

// The position is one-based: after the push, current_scope equals the size of scopes and selects
// the last entry. Zero selects nothing and panics instead of giving an empty type. Before the push
// the parse stands in no object body, so the answer is the empty Ty.
TEST_F(KibitzQueries, CurrentObjectTypeIsTheInnermostObjectScope) {
  EXPECT_EQ(kibitz::current_object_type(result), Ty{});
  Ty cls = object("TFoo", types::ObjectKind::Class);
  result.scopes.push_back(types::ObjectScope{cls});
  result.current_scope = static_cast<std::uint32_t>(result.scopes.size());
  EXPECT_EQ(kibitz::current_object_type(result), cls);
  result.current_scope = 0;
  EXPECT_PANIC(kibitz::current_object_type(result), "index out of bounds: the current scope is not among the recorded scopes");
}

TEST_F(KibitzQueries, FiltersAndEntries) {
  Ty cls = object("TCls", types::ObjectKind::Class);
  Ty rec = object("TRec", types::ObjectKind::Record);
  Sym int_sym = make("Int32", types::SymKind{types::SymType{}}, {}, {});
  Ty integer = Ty::create(db, int_sym,
                          types::TyData{types::TyOrdinal{types::OrdRepr::Int32, INT32_MIN, INT32_MAX,
                                                         types::OrdClass::Int, 0, types::EnumDef{}}},
                          unit_ty);
  int_sym.set_ty(db, integer);
  Ty error = Ty::create(db, {}, types::TyData{types::TyError{}}, unit_ty);
  // A forms filter is a mask with one bit per TyKind, the enum value being the bit position.
  std::uint32_t instance_only = 1u << static_cast<std::uint8_t>(types::TyKind::Instance);
  struct Case {
    TypeFilter filter;
    Ty candidate;
    bool accepted;
  };
  // A default filter accepts a record, whereas a forms mask of 0 has no bit set and rejects the
  // class. TRec fails the Instance mask although it is built as an object type like TCls. An error
  // type passes the assignable filter for integer.
  const Case cases[] = {
      {TypeFilter{}, rec, true},
      {TypeFilter::forms(0), cls, false},
      {TypeFilter::forms(instance_only), cls, true},
      {TypeFilter::forms(instance_only), rec, false},
      {TypeFilter::type(cls), cls, true},
      {TypeFilter::type(cls), rec, false},
      {TypeFilter::assignable(integer), integer, true},
      {TypeFilter::assignable(integer), rec, false},
      {TypeFilter::assignable(integer), error, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kibitz::type_filter_accepts(c.filter, db, c.candidate), c.accepted)
        << static_cast<int>(c.filter.tag) << " " << c.candidate.value;
  }

  // Both flags must turn up as mark bits in the entry, which all[2] checks below.
  Sym var = make("V", types::SymKind{types::SymVar{}}, integer, {}, {types::SymFlag::Builtin, types::SymFlag::Special});
  std::vector<Sym> list{rec.sym(db), cls.sym(db), var};
  std::vector<CompletionEntry> all;
  kibitz::completion_members(std::vector<Sym>(list), all, db);
  // Stops the test here if the count is wrong, because the lines below index into the vector.
  ASSERT_EQ(all.size(), 3u);
  // TRec and TCls have the same kind of symbol but get 12 and 11, so the number depends on the
  // type behind the symbol too. Entries keep the order of the input list.
  EXPECT_EQ(all[0], (CompletionEntry{runestr::RuneStr("TRec"), 12, 0}));
  EXPECT_EQ(all[1], (CompletionEntry{runestr::RuneStr("TCls"), 11, 0}));
  EXPECT_EQ(all[2], (CompletionEntry{runestr::RuneStr("V"), 21, kMarkBuiltin | kMarkSpecial}));

  // Converting one symbol alone must give the same entry as converting it within a list.
  EXPECT_EQ(kibitz::completion_entry(db, var), all[2]);
  std::vector<CompletionEntry> none;
  kibitz::completion_members({}, none, db);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace sema
