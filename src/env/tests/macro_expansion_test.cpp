#include "env/macro_expansion.h"

#include <gtest/gtest.h>

namespace env {
namespace {

TEST(ExpandMacros, Table) {
  VariableMap vars{{"ROOT", "C:\\Studio\\23.0"}, {"My.Var-1", "dotted"}, {"A", "a"},
                   {"B", "b"}, {"Other", "o"}, {"Ref", "$(Other)"},
                   {"\xC3\x9Cnic\xC3\xB6" "de", "u"}, {"x\xE2\x80\x8Dy", "joined"},
                   {"A B", "never"}, {"A$(B", "never"}};
  struct Case {
    std::string_view text, expanded;
  } cases[] = {
      {"$(ROOT)\\lib", "C:\\Studio\\23.0\\lib"},
      {"$(root)\\lib", "C:\\Studio\\23.0\\lib"},
      {"$(Missing)\\x", "\\x"},
      {"$(My.Var-1)", "dotted"},
      {"$(A B)", "$(A B)"},
      {"$()", "$()"},
      {"$(A", "$(A"},
      {"$( A)", "$( A)"},
      {"$(A$(B))", "$(Ab)"},
      {"$$(A)", "$a"},
      {"$(Ref)", "$(Other)"},
      {"$(A)$(A)", "aa"},
      {"$(A)x$(B)", "axb"},
      {"$(\xC3\x9Cnic\xC3\xB6" "de)", "u"},       // Unicode letters are word characters
      {"$(x\xE2\x80\x8Dy)", "joined"},            // so is a zero-width joiner
      {"$(a\xC2\xA0" "b)", "$(a\xC2\xA0" "b)"},   // a no-break space is not
      {"$(a\xFF)", "$(a\xFF)"},                   // nor an invalid byte
      {"$(A)\xFF", "a\xFF"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(expand_macros(c.text, vars), c.expanded) << c.text;
}

TEST(ExpandMacros, TextWithoutReferenceIsReturnedItself) {
  VariableMap vars{{"A", "a"}};
  std::string storage = "untouched";
  for (std::string_view text : {"C:\\Program Files\\x", "$(A B)", "$(", "$()"}) {
    std::string_view out = expand_macros(text, vars, storage);
    EXPECT_EQ(out.data(), text.data());
    EXPECT_EQ(out.size(), text.size());
  }
  EXPECT_EQ(storage, "untouched");
}

TEST(ExpandMacros, OnlyTheMapIsConsulted) {
  // HOME is set in any test environment but is not in the map.
  EXPECT_EQ(expand_macros("$(HOME)/x", VariableMap{}), "/x");
}

}  // namespace
}  // namespace env
