// A generated project body of conditional property groups (the shape of a
// machine-written .dproj), shared by the evaluation tests and benchmarks.
#pragma once

#include <cstddef>
#include <string>

namespace msbuild::testing {

// At least `bytes` of PropertyGroup elements cycling through 40 Cfg_N keys.
inline std::string large_condition_groups(std::size_t bytes) {
  std::string body;
  for (int i = 0; body.size() < bytes; ++i) {
    std::string n = std::to_string(i % 40);
    body += "<PropertyGroup Condition=\"('$(Platform)'=='Win64' and '$(Cfg_" + n +
            ")'=='true') or '$(Cfg_" + n + "_Win64)'!=''\">"
            "<Cfg_" + n + "_Win64>true</Cfg_" + n + "_Win64>"
            "<DCC_Define>D" + n + ";$(DCC_Define)</DCC_Define>"
            "<DCC_UnitSearchPath>..\\Common;.\\$(Platform)\\$(Config);$(Base_Path)</DCC_UnitSearchPath>"
            "<Padding>" + std::string(700, 'x') + "</Padding>"
            "</PropertyGroup>\n";
  }
  return body;
}

}  // namespace msbuild::testing
