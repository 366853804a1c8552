// Project evaluation as the server does it at workspace load: every
// configuration × platform of a large IDE-shaped project, file parse included.
// Also the pieces on the hot path: property expansion (hand scanner against
// RE2 with the same pattern) and condition evaluation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <re2/re2.h>

#include "msbuild/condition.h"
#include "msbuild/evaluate.h"
#include "msbuild/file_systems.h"
#include "msbuild/project_file.h"
#include "msbuild/project_xml.h"
#include "msbuild/tests/large_project.h"

namespace {

// Measures project evaluation, from whole files down to single expansions and conditions. A
// synthetic project is assembled as text from the configuration and platform names below and
// served from memory, while the corpus benchmark reads a real one from disk; both go through the
// same parse-and-evaluate loop. The smaller benchmarks share one set of sample properties, so the
// hand scanner and RE2 expand identical input.
const std::vector<std::string> kConfigs = {"Debug", "Release", "Profile", "CI"};
const std::vector<std::string> kPlatforms = {"Win32",       "Win64",  "Win64x",   "Android64",
                                             "iOSDevice64", "OSX64",  "OSXArm64", "Linux64"};

// Each property puts its own value in front of the one it already had, so active groups stack up.
// For Debug and Win32, DCC_Setting0 ends as "Cfg_1_Win32_0;Cfg_1_0;Base_Win32_0;Base_0;". This
// makes later groups expand longer values than earlier ones.
void add_group(std::string& out, const std::string& condition, int properties,
               const std::string& tag) {
  out += "    <PropertyGroup Condition=\"" + condition + "\">\n";
  for (int i = 0; i < properties; ++i) {
    std::string n = "DCC_Setting" + std::to_string(i);
    out += "        <" + n + ">" + tag + "_" + std::to_string(i) + ";$(" + n + ")</" + n + ">\n";
  }
  out += "        <DCC_Define>" + tag + ";$(DCC_Define)</DCC_Define>\n";
  out += "        <DCC_UnitSearchPath>..\\Common\\" + tag +
         ";.\\$(Platform)\\$(Config);$(DCC_UnitSearchPath)</DCC_UnitSearchPath>\n";
  out += "    </PropertyGroup>\n";
}

// The IDE's layout: chained Base / Cfg_N / Cfg_N_Platform selector groups,
// then one settings group per key, then items and the extension section.
std::string large_dproj() {
  std::string out = "<Project xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">\n"
                    "    <PropertyGroup>\n        <ProjectGuid>{00000000-0000-0000-0000-000000000001}"
                    "</ProjectGuid>\n        <MainSource>Big.dpr</MainSource>\n"
                    "        <Base>True</Base>\n        <Config Condition=\"'$(Config)'==''\">Debug"
                    "</Config>\n        <Platform Condition=\"'$(Platform)'==''\">Win32</Platform>\n"
                    "    </PropertyGroup>\n";
  // Collects the selector names in the order they are written: 1 base, 8 base platforms and 4 × (1
  // + 8) configuration keys, 45 in all. Each gets a settings group of 32 properties further down.
  std::vector<std::string> keys = {"Base"};
  out += "    <PropertyGroup Condition=\"'$(Config)'=='Base' or '$(Base)'!=''\">\n"
         "        <Base>true</Base>\n    </PropertyGroup>\n";
  // These conditions test $(Base), which the group above sets. Evaluation runs top to bottom, so
  // the base selector has to come first.
  for (const std::string& p : kPlatforms) {
    std::string key = "Base_" + p;
    keys.push_back(key);
    out += "    <PropertyGroup Condition=\"('$(Platform)'=='" + p + "' and '$(Base)'=='true') or '$(" +
           key + ")'!=''\">\n        <" + key + ">true</" + key + ">\n        <CfgParent>Base"
           "</CfgParent>\n        <Base>true</Base>\n    </PropertyGroup>\n";
  }
  for (size_t c = 0; c < kConfigs.size(); ++c) {
    // Keys are numbered from one: Debug is Cfg_1 and CI is Cfg_4.
    std::string cfg = "Cfg_" + std::to_string(c + 1);
    keys.push_back(cfg);
    out += "    <PropertyGroup Condition=\"'$(Config)'=='" + kConfigs[c] + "' or '$(" + cfg +
           ")'!=''\">\n        <" + cfg + ">true</" + cfg + ">\n        <CfgParent>Base"
           "</CfgParent>\n        <Base>true</Base>\n    </PropertyGroup>\n";
    // A platform key tests its configuration's key, so it must follow the group that sets it. With
    // Debug and Win64, Cfg_1 becomes true first and then switches on Cfg_1_Win64.
    for (const std::string& p : kPlatforms) {
      std::string key = cfg + "_" + p;
      keys.push_back(key);
      out += "    <PropertyGroup Condition=\"('$(Platform)'=='" + p + "' and '$(" + cfg +
             ")'=='true') or '$(" + key + ")'!=''\">\n        <" + key + ">true</" + key +
             ">\n        <CfgParent>" + cfg + "</CfgParent>\n        <" + cfg + ">true</" + cfg +
             ">\n        <Base>true</Base>\n    </PropertyGroup>\n";
    }
  }
  // Settings come after all the selectors, since their conditions only ask whether a key is
  // non-empty. For one configuration and platform, four of the 45 groups apply: Base, Base_Win32,
  // Cfg_1 and Cfg_1_Win32 for Debug and Win32.
  for (const std::string& key : keys) add_group(out, "'$(" + key + ")'!=''", 30, key);
  out += "    <ItemGroup>\n";
  for (int i = 0; i < 300; ++i) {
    out += "        <DCCReference Include=\"src\\Unit" + std::to_string(i) + ".pas\"/>\n";
  }
  for (const std::string& c : kConfigs) {
    out += "        <BuildConfiguration Include=\"" + c + "\"><Key>Cfg</Key>"
           "<CfgParent>Base</CfgParent></BuildConfiguration>\n";
  }
  out += "    </ItemGroup>\n    <ProjectExtensions><BorlandProject><Platforms>\n";
  for (const std::string& p : kPlatforms) out += "        <Platform value=\"" + p + "\">True</Platform>\n";
  // The import is guarded by Exists. The in-memory benchmark adds no file but the project itself,
  // so there the condition is evaluated but no targets file is brought in.
  out += "    </Platforms></BorlandProject></ProjectExtensions>\n"
         "    <Import Project=\"$(BDS)\\Bin\\CodeGear.Delphi.Targets\" "
         "Condition=\"Exists('$(BDS)\\Bin\\CodeGear.Delphi.Targets')\"/>\n</Project>\n";
  return out;
}

// Parse plus one evaluation per configuration × platform, as at workspace load.
void evaluate_all(benchmark::State& state, const std::string& path, msbuild::ProjectFileSystem& files,
                  const std::vector<std::string>& configs, const std::vector<std::string>& platforms) {
  msbuild::PropertyMap environment;
  // Gives $(BDS) a value, so the import's path and its Exists condition expand to a full path.
  environment.set("BDS", "/opt/studio/23.0");
  size_t evaluations = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::optional<std::string> text = files.read_text(path);
    pugi::xml_document doc;
    // parse_project_xml gives a true value on failure, hence the test without negation. The
    // missing-text check must come first because the text is dereferenced in the second operand.
    if (!text || msbuild::parse_project_xml(*text, doc)) {
      state.SkipWithError("project does not parse");
      return;
    }
    for (const std::string& config : configs) {
      for (const std::string& platform : platforms) {
        // The globals are built afresh for each pair, while the parsed document is shared by all
        // pairs of one iteration.
        msbuild::PropertyMap globals;
        globals.set("Config", config);
        globals.set("Platform", platform);
        auto map = msbuild::evaluate_project_properties({path, files, globals, environment}, doc);
        benchmark::DoNotOptimize(map.size());
        ++evaluations;
      }
    }
  }
  std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  // This is the count for a single iteration, 4 × 8 = 32 for the synthetic project. The time below
  // is divided by the running total over all iterations and includes each evaluation's share of
  // reading and parsing.
  state.counters["evaluations"] = double(configs.size() * platforms.size());
  state.counters["ms_per_evaluation"] = elapsed.count() / double(std::max<size_t>(evaluations, 1));
}

void BM_EvaluateLargeProject(benchmark::State& state) {
  msbuild::MemoryFileSystem files;
  std::string text = large_dproj();
  files.add("/w/Big/Big.dproj", text);
  // Integer division drops the remainder, so the label rounds down to whole KiB.
  state.SetLabel(std::to_string(text.size() / 1024) + " KiB");
  evaluate_all(state, "/w/Big/Big.dproj", files, kConfigs, kPlatforms);
}
BENCHMARK(BM_EvaluateLargeProject)->Unit(benchmark::kMillisecond);

// Ten megabytes of conditional groups in one file (the shape of a generated
// project): one evaluation, parse included.
void BM_EvaluateTenMegabytes(benchmark::State& state) {
  // The text is generated before the timed loop; only parsing and evaluation are measured.
  const std::string body = msbuild::testing::large_condition_groups(10'000'000);
  const std::string text = "<Project xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">" + body + "</Project>";
  msbuild::MemoryFileSystem files;
  files.add("/w/Big.dproj", text);
  msbuild::PropertyMap globals, environment;
  globals.set("Config", "Debug");
  globals.set("Platform", "Win64");
  globals.set("Cfg_3", "true");
  for (auto _ : state) {
    pugi::xml_document doc;
    if (msbuild::parse_project_xml(text, doc)) {
      state.SkipWithError("project does not parse");
      return;
    }
    auto map = msbuild::evaluate_project_properties({"/w/Big.dproj", files, globals, environment}, doc);
    benchmark::DoNotOptimize(map.size());
  }
  state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_EvaluateTenMegabytes)->Unit(benchmark::kMillisecond);

// The largest project of the corpus, every configuration and platform it names.
void BM_EvaluateCorpusProject(benchmark::State& state) {
  std::filesystem::path corpus = CORVANE_CORPUS_DIR;
  std::string best;
  uintmax_t best_size = 0;
  std::error_code ec;
  if (std::filesystem::exists(corpus, ec)) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(corpus, ec)) {
      if (e.path().extension() == ".dproj" && e.file_size(ec) > best_size) {
        best_size = e.file_size(ec);
        best = e.path().string();
      }
    }
  }
  // Covers both a missing corpus directory and one that holds no .dproj file.
  if (best.empty()) {
    state.SkipWithError("corpus not present");
    return;
  }
  msbuild::DiskFileSystem files;
  auto info = msbuild::read_dproj(files.read_text(best).value_or(""));
  if (!info) {
    state.SkipWithError("largest corpus project does not read");
    return;
  }
  state.SetLabel(std::filesystem::path(best).filename().string() + ", " +
                 std::to_string(best_size / 1024) + " KiB");
  std::vector<std::string> configs = info->configurations, platforms = info->platforms;
  // With an empty list the nested loops would evaluate nothing, so the project's current
  // configuration, and likewise its current platform, stands in.
  if (configs.empty()) configs.push_back(info->current_config);
  if (platforms.empty()) platforms.push_back(info->current_platform);
  evaluate_all(state, best, files, configs, platforms);
}
BENCHMARK(BM_EvaluateCorpusProject)->Unit(benchmark::kMillisecond);

// The search path value itself contains $(BDS), which is not defined here, so a lookup can return
// text that still holds a reference.
msbuild::PropertyMap sample_properties() {
  msbuild::PropertyMap map;
  map.set("Config", "Debug");
  map.set("Platform", "Win64");
  map.set("DCC_UnitSearchPath", "..\\Common;..\\Lib;$(BDS)\\lib");
  return map;
}

const std::string kWithReferences = "..\\Common;.\\$(Platform)\\$(Config);$(DCC_UnitSearchPath)";
// Has no reference at all, so it shows the cost of scanning text that needs no substitution.
const std::string kWithout = "System;Xml;Data;Datasnap;Web;Soap;Winapi;System.Win;Data.Win";

void BM_ExpandScanner(benchmark::State& state, const std::string& text) {
  msbuild::PropertyMap map = sample_properties();
  // Kept outside the loop so that capacity gained in one iteration can serve the next.
  std::string storage;
  for (auto _ : state) benchmark::DoNotOptimize(msbuild::expand_properties(map, text, storage));
  state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_ExpandScanner, references, kWithReferences);
BENCHMARK_CAPTURE(BM_ExpandScanner, none, kWithout);

// The same expansion through RE2, for the choice of the hand scanner.
void BM_ExpandRe2(benchmark::State& state, const std::string& text) {
  msbuild::PropertyMap map = sample_properties();
  // Matches "$(", at least one character other than ")", then ")". An empty "$()" does not match
  // and is copied as it stands. Being static, the pattern is compiled once and not in the timed
  // loop.
  static const re2::RE2 pattern(R"(\$\(([^)]+)\))");
  std::string out;
  for (auto _ : state) {
    out.clear();
    re2::StringPiece input(text), name;
    // Marks the start of the input not yet written to out. It must point into text itself, because
    // the lengths below are pointer differences.
    const char* copied = text.data();
    while (re2::RE2::FindAndConsume(&input, pattern, &name)) {
      // The captured name starts two characters after the match, past "$(", so stepping back two
      // gives the end of the literal text before it.
      const char* match = name.data() - 2;
      out.append(copied, size_t(match - copied));
      // An undefined name adds nothing. A value is appended without being scanned again, so
      // $(DCC_UnitSearchPath) leaves "$(BDS)\lib" in the output.
      if (auto v = map.get(std::string_view(name.data(), name.size()))) out.append(*v);
      // FindAndConsume has moved input past the closing parenthesis, which is where the next
      // literal stretch begins.
      copied = input.data();
    }
    // Copies the tail after the last match. For text with no references this one call copies the
    // whole string.
    out.append(copied, size_t(text.data() + text.size() - copied));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_ExpandRe2, references, kWithReferences);
BENCHMARK_CAPTURE(BM_ExpandRe2, none, kWithout);

void BM_ConditionHolds(benchmark::State& state) {
  msbuild::PropertyMap map = sample_properties();
  msbuild::MemoryFileSystem files;
  msbuild::EvalContext context{"/w/App/App.dproj", map, files};
  // With the sample properties the platform matches but Cfg_1 is unset, so the left side is false;
  // Cfg_1_Win64 is unset too, so the right side compares two empty strings and fails. The result
  // is false, and it takes both sides of the "or" to reach it.
  const std::string condition = "('$(Platform)'=='Win64' and '$(Cfg_1)'=='true') or '$(Cfg_1_Win64)'!=''";
  for (auto _ : state) benchmark::DoNotOptimize(msbuild::condition_holds(condition, context));
}
BENCHMARK(BM_ConditionHolds);

}  // namespace

BENCHMARK_MAIN();
