#include "features/main_data_module.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(MainDataModule, SymbolActionsShowOnlyWhileTheyApply) {
  TCorvaneMainDataModule module;
  ASSERT_EQ(module.SymbolActions->actions.size(), 7u);
  auto visible = [&] {
    size_t count = 0;
    for (const auto& action : module.SymbolActions->actions) count += action->visible ? 1 : 0;
    return count;
  };
  EXPECT_EQ(visible(), 7u);  // as created, before the first update
  module.SymbolActions->UpdateActions();
  EXPECT_EQ(visible(), 0u);  // no function: hidden
  bool applies = true;
  module.ShowSymbolActions = [&] { return applies; };
  module.SymbolActions->UpdateActions();
  EXPECT_EQ(visible(), 7u);
  applies = false;
  module.SymbolActions->UpdateActions();
  EXPECT_EQ(visible(), 0u);
  // The other lists have no update of their own.
  module.MainActions->UpdateActions();
  EXPECT_TRUE(module.FindAction("actCheckForUpdates")->visible);
  EXPECT_FALSE(module.FindAction("actCheckForUpdates")->Update());
}

}  // namespace
}  // namespace corvane
