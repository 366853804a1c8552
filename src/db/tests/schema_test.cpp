/*
 * Pins the numbering of the database's ingredients, so that a reordered, added or dropped entry
 * fails a test or the build. A hand-written table of names and indices is compared row by row with
 * kIngredients, and each index is then looked up again through find_ingredient. Compile-time
 * checks fix the key and value types of some query descriptors and which queries are specifiable
 * or keyless. The last test expands types/queries.def with its own QUERY macro and counts slots,
 * so its totals follow the definitions and not the table here.
 */
#include "db/schema.h"

#include <set>

#include <gtest/gtest.h>

namespace db {
namespace {

// The index packs two numbers: the high 16 bits are the ingredient's kind, the low 16 bits its
// member number within that kind. For package_resolve_unit, 0x40016 gives kind 4 and member 0x16,
// which is 22.
struct Row {
  const char* name;
  uint32_t index;
};

// The ingredient table in storage order, as the storage lays it out.
const Row kExpected[] = {
    {"SymName", 0x00000}, {"SourceFile", 0x00001}, {"NameEntry", 0x00002},
    {"UnitRef", 0x00003}, {"UnitInfo", 0x00004}, {"TypeArgs", 0x00005},
    {"SymKey", 0x00006}, {"DirPath", 0x00007}, {"GenericInstance", 0x00008},
    {"SymSpelling", 0x00009},
    {"Package", 0x30000}, {"Unit", 0x30001}, {"UnitModule", 0x30002},
    {"Sym", 0x30003}, {"Ty", 0x30004}, {"ObjectDef", 0x30005},
    {"ProcDef", 0x30006}, {"EnumDef", 0x30007},
    {"unit", 0x40000}, {"unit_module", 0x40001}, {"Unit_ty", 0x40002},
    {"Unit_intf", 0x40003}, {"Unit_source_map", 0x40004}, {"package_deps", 0x40005},
    {"package_units", 0x40006}, {"SourceFile_text", 0x40007},
    {"SourceFile_line_map", 0x40008}, {"open_index_type", 0x40009},
    {"Unit_builtin_types", 0x4000A}, {"Unit_special_types", 0x4000B},
    {"package_main_source", 0x4000C}, {"ProjectGroup_package_projects", 0x4000D},
    {"ProjectGroup_project_names", 0x4000E}, {"Project_package", 0x4000F},
    {"Project_compiler_options", 0x40010}, {"package_source_project", 0x40011},
    {"Project_contained_source_files", 0x40012}, {"new_error_package", 0x40013},
    {"parse_state", 0x40014}, {"syntax_tree", 0x40015}, {"package_resolve_unit", 0x40016},
    {"package_resolve_file", 0x40017}, {"package_options", 0x40018},
    {"sym_type_params", 0x40019}, {"Sym_attrs", 0x4001A}, {"Sym_doc", 0x4001B},
    {"package_dep_graph", 0x4001C}, {"unit_symbol_index", 0x4001D},
    {"Unit_sym_key_map", 0x4001E}, {"ObjectDef_inherited_members", 0x4001F},
    {"unit_type_relations", 0x40020}, {"package_type_relations", 0x40021},
    {"directory_unit_map", 0x40022}, {"package_unit_search_paths", 0x40023},
    {"GenericInstance_resolve", 0x40024}, {"unit_parse_mode", 0x40025},
    {"parse_project_info", 0x40026}, {"unit_member_relations", 0x40027},
    {"package_member_relations", 0x40028}, {"SourceFile_client_mark", 0x40029},
    {"unit_interface_uses", 0x4002A}, {"unit_interface_names", 0x4002B}, {"unit_cycle_part", 0x4002C},
    {"unit_cycle_breaks", 0x4002D}, {"package_unit_cycles", 0x4002E},
    {"EnvOptions", 0x20000}, {"ProjectGroup", 0x20001}, {"OpenFiles", 0x20002},
    {"DiskStamp", 0x20003}, {"KibitzCursor", 0x20004},
    {"Project", 0x10000},
};

// Walks both tables in step, so position counts as well as content. Storage order is not numeric
// order: the kind 4 rows come before those of kinds 2 and 1, so the table must not be sorted by
// index.
TEST(Schema, IngredientTableInStorageOrder) {
  // 10 rows of kind 0, 8 of kind 3, 47 of kind 4, 5 of kind 2 and 1 of kind 1 make 71.
  static_assert(std::size(kExpected) == 71);
  // This has to be fatal: the loop runs to kIngredients.size() and uses the same i on kExpected,
  // so a longer ingredient table would read past the rows.
  ASSERT_EQ(kIngredients.size(), std::size(kExpected));
  std::set<uint32_t> seen;
  for (std::size_t i = 0; i < kIngredients.size(); ++i) {
    SCOPED_TRACE(kExpected[i].name);
    EXPECT_EQ(kIngredients[i].name, kExpected[i].name);
    EXPECT_EQ(kIngredients[i].index(), kExpected[i].index);
    EXPECT_EQ(uint32_t(kIngredients[i].kind), kExpected[i].index >> 16);
    EXPECT_EQ(kIngredients[i].member, kExpected[i].index & 0xFFFF);
    // insert reports false for an index already in the set, so two rows sharing an index fail
    // here.
    EXPECT_TRUE(seen.insert(kExpected[i].index).second);
    auto found = find_ingredient(kExpected[i].index);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, kExpected[i].name);
  }
  // One past the last kind 4 member, 0x4002E, and then the first index of a kind without rows:
  // both lookups must come back empty.
  EXPECT_FALSE(find_ingredient(0x4002F));
  EXPECT_FALSE(find_ingredient(0x50000));
}

TEST(Schema, QueryDescriptors) {
  static_assert(queries::unit::kIndex.value == 0x40000);
  static_assert(queries::package_member_relations::kIndex.value == 0x40028);
  static_assert(queries::SourceFile_client_mark::kIndex.value == 0x40029);
  static_assert(queries::package_unit_cycles::kIndex.value == 0x4002E);
  // Ties kQueryCount to the highest query number, so a new last query has to be named here.
  static_assert(uint16_t(QueryKind::package_unit_cycles) + 1 == kQueryCount);
  static_assert(std::same_as<queries::Unit_ty::Key, types::Unit>);
  static_assert(std::same_as<queries::Unit_ty::Value, types::Ty>);
  static_assert(std::same_as<queries::unit::Key, types::UnitInfo>);
  static_assert(std::same_as<queries::open_index_type::Key, types::OrdRepr>);
  static_assert(std::same_as<queries::GenericInstance_resolve::Key, types::GenericInstance>);
  EXPECT_EQ(queries::Sym_doc::kName, "Sym_doc");
}

// Specifiable is decided at compile time: these hold or the build fails.
static_assert(Specifiable<queries::Unit_ty>);
static_assert(Specifiable<queries::Unit_intf>);
static_assert(Specifiable<queries::Unit_source_map>);
static_assert(Specifiable<queries::Unit_builtin_types>);
static_assert(Specifiable<queries::Unit_special_types>);
static_assert(Specifiable<queries::package_main_source>);
static_assert(Specifiable<queries::package_source_project>);
static_assert(Specifiable<queries::parse_state>);
static_assert(Specifiable<queries::syntax_tree>);
static_assert(Specifiable<queries::package_options>);
static_assert(Specifiable<queries::sym_type_params>);
static_assert(Specifiable<queries::Sym_attrs>);
static_assert(Specifiable<queries::Sym_doc>);
// A concept that accepted every query would pass the checks above; the negated ones rule that out.
static_assert(!Specifiable<queries::unit>);
static_assert(!Specifiable<queries::unit_module>);
static_assert(!Specifiable<queries::package_deps>);
static_assert(!Specifiable<queries::SourceFile_text>);
static_assert(!Specifiable<queries::Unit_sym_key_map>);
static_assert(!Specifiable<queries::GenericInstance_resolve>);
static_assert(!Specifiable<queries::package_member_relations>);

static_assert(Keyless<queries::ProjectGroup_package_projects>);
static_assert(Keyless<queries::ProjectGroup_project_names>);
static_assert(Keyless<queries::package_dep_graph>);
static_assert(!Keyless<queries::unit>);

TEST(Schema, SlotCounts) {
  int specifies = 0, refuses = 0, empty = 0, keyless = 0;
// The macro must exist before the include, which expands it once per query. The slot argument
// names a SpecifySlot enumerator, and each comparison adds 0 or 1 to its counter; key, value and
// side go unused.
#define QUERY(name, key, value, slot, side)                                \
  specifies += SpecifySlot::slot == SpecifySlot::Specifies;                \
  refuses += SpecifySlot::slot == SpecifySlot::Refuses;                    \
  empty += SpecifySlot::slot == SpecifySlot::Empty;                        \
  keyless += Keyless<queries::name>;
#include "types/queries.def"
#undef QUERY
  // The three slot counts add up to the 47 kind 4 rows: 13 + 11 + 23. The 13 match the positive
  // Specifiable assertions above. Keyless queries are counted separately, so they also appear in
  // one of the slot totals.
  EXPECT_EQ(specifies, 13);
  EXPECT_EQ(refuses, 11);
  EXPECT_EQ(empty, 23);
  EXPECT_EQ(keyless, 3);
}

}  // namespace
}  // namespace db
