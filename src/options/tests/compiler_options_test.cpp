/*
 * Fixes the start values, log text, equality and copying of the options record, and the replace
 * rule of its alias list. The switches are counted by expanding the same `options/switches.def`
 * that declares them, so a change there needs matching changes to the counts and the expected
 * text. The equality test builds two identical records for each row, changes one and compares them
 * both ways.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "options/compiler_options.h"

namespace options {
namespace {

using runestr::RuneStr;

TEST(CompilerOptions, Defaults) {
  CompilerOptions o(DelphiVersion::Delphi12, Platform::Win32);
  EXPECT_EQ(o.version, DelphiVersion::Delphi12);
  EXPECT_EQ(o.platform, Platform::Win32);
  EXPECT_TRUE(o.conditional_defines.empty());
  EXPECT_TRUE(o.unit_search_paths.empty());
  EXPECT_TRUE(o.library_paths.empty());
  EXPECT_TRUE(o.browsing_paths.empty());
  EXPECT_TRUE(o.unit_aliases.empty());
  EXPECT_TRUE(o.unit_scopes.empty());
  EXPECT_FALSE(o.use_packages.has_value());
  EXPECT_EQ(o.align, 8);
  EXPECT_EQ(o.min_enum_size, 1);
  EXPECT_EQ(o.app_type, AppType::Gui);
  // The eleven switches that start on; every other one starts off.
  const std::vector<bool CompilerOptions::*> on = {
      &CompilerOptions::assertions,        &CompilerOptions::debug_info,
      &CompilerOptions::definition_info,   &CompilerOptions::extended_syntax,
      &CompilerOptions::imported_data,     &CompilerOptions::io_checks,
      &CompilerOptions::local_symbols,     &CompilerOptions::long_strings,
      &CompilerOptions::open_strings,      &CompilerOptions::optimization,
      &CompilerOptions::var_string_checks,
  };
  // Reads each switch through a pointer to member, so the list above is checked by the compiler
  // for names and type.
  for (auto field : on) EXPECT_TRUE(o.*field);
  // The loop above shows that the eleven named switches are on; a total of exactly eleven then
  // shows that no other one is.
  int switches = 0, switched_on = 0;
#define CORVANE_SWITCH(member, name, directive, def) \
  ++switches;                                       \
  switched_on += o.member ? 1 : 0;
#include "options/switches.def"
  EXPECT_EQ(switches, 50);
  EXPECT_EQ(switched_on, 11);
  // Neither name is in the list above, so the count already implies both results.
  EXPECT_FALSE(o.hints);
  EXPECT_FALSE(o.warnings);
}

TEST(CompilerOptions, DebugTextOfDefaults) {
  CompilerOptions o(DelphiVersion::Delphi12, Platform::Win64);
  // Comparing the whole text also fixes the order of the switches: inserting or moving one in
  // `options/switches.def` changes this string, in which `old_obj_warn` comes last.
  EXPECT_EQ(
      debug_text(o),
      "CompilerOptions { version: Delphi12, platform: Win64, conditional_defines: [], "
      "unit_search_paths: [], library_paths: [], browsing_paths: [], unit_aliases: {}, "
      "unit_scopes: [], use_packages: None, assertions: true, bool_eval: false, "
      "compatible_literals: false, debug_info: true, definition_info: true, "
      "deny_package_unit: false, design_only: false, duplicate_enable: false, "
      "dynamic_base: false, excess_precision: false, extended_compatibility: false, "
      "extended_syntax: true, finite_float: false, high_char_unicode: false, hints: false, "
      "implicit_build: false, imported_data: true, inline: false, io_checks: true, "
      "legacy_if_end: false, local_symbols: true, long_strings: true, method_info: false, "
      "native_cpp_interfaces: false, obj_export_all: false, old_type_layout: false, "
      "open_strings: true, optimization: true, overflow_checks: false, pointer_math: false, "
      "range_checks: false, real_compatibility: false, reference_info: false, run_only: false, "
      "safe_divide: false, scoped_enums: false, stack_checks: false, stack_frames: false, "
      "string_checks: false, strong_link_types: false, typed_address: false, type_info: false, "
      "var_prop_setter: false, var_string_checks: true, warnings: false, weak_link_rtti: false, "
      "weak_package_unit: false, writeable_const: false, zero_based_strings: false, "
      "old_obj_warn: false, align: 8, min_enum_size: 1, app_type: Gui }");
}

TEST(CompilerOptions, DebugTextOfFilledLists) {
  CompilerOptions o(DelphiVersion::Delphi7, Platform::Linux64);
  // The quote in this define and the backslash in the second search path test the escaping: each
  // must come out behind a backslash, while the space in `/src/a b` stays as it is.
  o.conditional_defines = {"DEBUG", "A\"B"};
  o.unit_search_paths = {"/src/a b", "/x\\y"};
  o.unit_aliases.insert("WinTypes", "Winapi.Windows");
  o.unit_aliases.insert("WinProcs", "Winapi.Windows");
  o.unit_scopes = {"System", "Vcl"};
  o.use_packages = std::vector<RuneStr>{"rtl"};
  o.app_type = AppType::Console;
  o.align = 4;
  // Goes through the fmt formatter, which hands on what debug_text returns, so both are covered
  // here.
  std::string text = fmt::format("{}", o);
  // Only these parts are searched for, which leaves the long run of switches out. Each part but
  // the last ends with its separator, so a field that wrongly ended the text would be noticed.
  for (std::string_view part : {
           "version: Delphi7, platform: Linux64, ",
           "conditional_defines: [\"DEBUG\", \"A\\\"B\"], ",
           "unit_search_paths: [\"/src/a b\", \"/x\\\\y\"], library_paths: [], ",
           "unit_aliases: {\"WinTypes\": \"Winapi.Windows\", \"WinProcs\": \"Winapi.Windows\"}, ",
           "unit_scopes: [\"System\", \"Vcl\"], use_packages: Some([\"rtl\"]), ",
           "align: 4, min_enum_size: 1, app_type: Console }",
       }) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\nin: " << text;
  }
  CompilerOptions empty_packages(DelphiVersion::Delphi7, Platform::Win32);
  // emplace without arguments makes a list that is present but empty, which must print as
  // `Some([])` and not as `None`.
  empty_packages.use_packages.emplace();
  EXPECT_NE(debug_text(empty_packages).find("use_packages: Some([])"), std::string::npos);
}

// The common start of every equality row. Rows change elements by index and dereference
// `use_packages`, so the defines, search paths and packages need at least two elements, the scopes
// and browsing paths at least one, and the package list must be present.
CompilerOptions filled() {
  CompilerOptions o(DelphiVersion::Delphi11, Platform::Win64);
  o.conditional_defines = {"DEBUG", "MadExcept"};
  o.unit_search_paths = {"/p/src", "/p/lib"};
  o.library_paths = {"/bds/lib"};
  o.browsing_paths = {"/bds/source"};
  o.unit_aliases.insert("WinTypes", "Winapi.Windows");
  o.unit_scopes = {"System", "Vcl"};
  o.use_packages = std::vector<RuneStr>{"rtl", "vcl"};
  return o;
}

TEST(CompilerOptions, Equality) {
  // `change` is applied to one of two equal records, and `equal` is the result expected
  // afterwards.
  struct Case {
    std::string_view what;
    std::function<void(CompilerOptions&)> change;
    bool equal;
  };
  // The rows that stay equal change nothing or only the ASCII case of a name. Case counts in
  // paths, so `/p/Lib` differs from `/p/lib`, and so does order in lists, as the swapped defines
  // show.
  const Case cases[] = {
      {"nothing", [](CompilerOptions&) {}, true},
      {"define case", [](CompilerOptions& o) { o.conditional_defines[1] = "MADEXCEPT"; }, true},
      {"scope case", [](CompilerOptions& o) { o.unit_scopes[0] = "system"; }, true},
      {"package case", [](CompilerOptions& o) { (*o.use_packages)[1] = "VCL"; }, true},
      {"alias key case", [](CompilerOptions& o) {
         // The list is emptied first because inserting WINTYPES into the filled one would keep the
         // key spelled WinTypes, and the row would then test nothing.
         o.unit_aliases = {};
         o.unit_aliases.insert("WINTYPES", "Winapi.Windows");
       }, true},
      {"alias target case", [](CompilerOptions& o) { o.unit_aliases.insert("wintypes", "WINAPI.windows"); }, true},
      {"version", [](CompilerOptions& o) { o.version = DelphiVersion::Delphi12; }, false},
      {"platform", [](CompilerOptions& o) { o.platform = Platform::Win64x; }, false},
      {"define order", [](CompilerOptions& o) { std::swap(o.conditional_defines[0], o.conditional_defines[1]); }, false},
      {"extra define", [](CompilerOptions& o) { o.conditional_defines.push_back("X"); }, false},
      {"define text", [](CompilerOptions& o) { o.conditional_defines[0] = "DEBUX"; }, false},
      {"search path", [](CompilerOptions& o) { o.unit_search_paths[1] = "/p/lib2"; }, false},
      {"search path case", [](CompilerOptions& o) { o.unit_search_paths[1] = "/p/Lib"; }, false},
      {"library path", [](CompilerOptions& o) { o.library_paths.clear(); }, false},
      {"browsing path", [](CompilerOptions& o) { o.browsing_paths[0] = "/bds/src"; }, false},
      {"alias target", [](CompilerOptions& o) { o.unit_aliases.insert("WinTypes", "Windows"); }, false},
      {"extra alias", [](CompilerOptions& o) { o.unit_aliases.insert("WinProcs", "Winapi.Windows"); }, false},
      {"scope", [](CompilerOptions& o) { o.unit_scopes.pop_back(); }, false},
      {"packages absent", [](CompilerOptions& o) { o.use_packages.reset(); }, false},
      {"packages empty", [](CompilerOptions& o) { o.use_packages->clear(); }, false},
      {"first switch", [](CompilerOptions& o) { o.assertions = false; }, false},
      {"last switch", [](CompilerOptions& o) { o.old_obj_warn = true; }, false},
      {"inline switch", [](CompilerOptions& o) { o.inline_ = true; }, false},
      {"align", [](CompilerOptions& o) { o.align = 16; }, false},
      {"min enum size", [](CompilerOptions& o) { o.min_enum_size = 4; }, false},
      {"app type", [](CompilerOptions& o) { o.app_type = AppType::Console; }, false},
  };
  for (const Case& c : cases) {
    // Both records are built anew for each row, so no change carries over into the next one.
    CompilerOptions a = filled();
    CompilerOptions b = filled();
    c.change(b);
    // Both directions are compared because the alias check walks one map and looks its keys up in
    // the other.
    EXPECT_EQ(a == b, c.equal) << c.what;
    EXPECT_EQ(b == a, c.equal) << c.what;
  }
}

TEST(CompilerOptions, AbsentPackagesDifferFromEmptyList) {
  CompilerOptions absent(DelphiVersion::Delphi12, Platform::Win32);
  CompilerOptions empty = absent;
  empty.use_packages.emplace();
  // The two records differ only in whether the list exists; neither holds a package name.
  EXPECT_FALSE(absent == empty);
  CompilerOptions also_absent = absent;
  // With both lists absent the comparison passes over them without dereferencing either.
  EXPECT_TRUE(absent == also_absent);
}

TEST(CompilerOptions, CopySharesLongNames) {
  CompilerOptions o(DelphiVersion::Delphi12, Platform::Win32);
  o.conditional_defines = {RuneStr("A_RATHER_LONG_CONDITIONAL_SYMBOL")};
  CompilerOptions copy = o;
  // Equal data pointers show that copying the record shares the characters of this long name
  // instead of duplicating them.
  EXPECT_EQ(copy.conditional_defines[0].data(), o.conditional_defines[0].data());
  // Only the characters are shared, not the list: appending to the copy leaves the original with
  // its single define.
  copy.conditional_defines.push_back("MORE");
  EXPECT_EQ(o.conditional_defines.size(), 1u);
}

TEST(UnitAliasMap, KeepsFirstSpellingAndReplacesTarget) {
  UnitAliasMap m;
  m.insert("WinTypes", "Windows");
  // Matches the first key when case is ignored, so one entry remains, with the key of the first
  // call and the target of this one.
  m.insert("WINTYPES", "Winapi.Windows");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m.begin()->first, "WinTypes");
  EXPECT_EQ(m.begin()->second, "Winapi.Windows");
  // An ASSERT, since the next line dereferences the result; a null pointer ends the test here.
  ASSERT_NE(m.find("wintypes"), nullptr);
  EXPECT_EQ(*m.find("wintypes"), "Winapi.Windows");
  EXPECT_EQ(m.find("WinProcs"), nullptr);
}

}  // namespace
}  // namespace options
