// Random mutations of the fixtures through every reader entry: nothing may
// crash, hang or throw. The fuzz target runs the same harness without bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "../../../fuzz/msbuild/exercise.h"
#include "fixture_files.h"
#include "log_capture.h"

namespace msbuild {
namespace {

std::string mutate(std::string text, std::mt19937& rng) {
  static constexpr std::string_view kMarkup[] = {
      "<", ">", "/>", "</PropertyGroup>", "<PropertyGroup>", "<Choose>", "<When Condition=\"",
      "<Import Project=\"App.dproj\"/>", "<Import Project=\"Local.props\"/>", "\"",
      "&amp;", "&#0;", "<![CDATA[", "]]>", "<!--", "-->", "\xFF", "<!DOCTYPE x>"};
  // Pieces that keep the document well-formed inside an attribute or text.
  static constexpr std::string_view kValue[] = {
      "$(", ")", "'", " and ", " or ", "!", "Exists(", "HasTrailingSlash(", "==", "!=", " < ",
      "(((((", "0x", "-", "$(Config)", "$(DCC_Define)", "\xC3", ",", "9223372036854775808"};
  int edits = 1 + int(rng() % 3);
  for (int i = 0; i < edits; ++i) {
    size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
    switch (rng() % 8) {
      case 0:  // flip a byte
        if (!text.empty()) text[at % text.size()] = char(rng());
        break;
      case 1:  // insert markup
        text.insert(at, kMarkup[rng() % std::size(kMarkup)]);
        break;
      case 2:  // cut a run
        text.erase(at, rng() % 64);
        break;
      case 3: {  // repeat a run
        std::string run = text.substr(at, rng() % 256);
        text.insert(at, run);
        break;
      }
      case 4:  // truncate
        text.resize(at);
        break;
      default: {  // edit a condition or a value: after a quote or a tag's end
        size_t mark = text.find_first_of("'>", at);
        if (mark != std::string::npos) text.insert(mark + 1, kValue[rng() % std::size(kValue)]);
        break;
      }
    }
  }
  return text;
}

TEST(MsbuildMutations, FixturesSurviveRandomEdits) {
  std::vector<std::string> seeds = {
      testing::read_fixture("ide/App/App.dproj"), testing::read_fixture("ide/App/Local.props"),
      testing::read_fixture("ide/Group.groupproj"),
      testing::read_fixture("ide/studio/Bin/CodeGear.Delphi.Targets")};
  testing::LogCapture log;  // keeps the warnings of broken conditions off the console
  std::mt19937 rng(20261215);
  size_t evaluated = 0;
  for (int i = 0; i < 5000; ++i) {
    std::string text = mutate(seeds[size_t(i) % seeds.size()], rng);
    if (fuzzing::exercise(text) > 0) ++evaluated;
  }
  // Many mutants stay XML and still evaluate: the edits reach the evaluator.
  EXPECT_GT(evaluated, 500u) << evaluated;
  // The unmutated project evaluates to more than the inputs and reserved ones.
  EXPECT_GT(fuzzing::exercise(seeds[0]), 10u);
}

}  // namespace
}  // namespace msbuild
