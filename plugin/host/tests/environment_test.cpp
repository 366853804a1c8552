/*
 * Checks the environment block's layout, the data folder's trailing slash and the table of file
 * versions. The tests change process-wide state and put it back afterwards.
 */
#include "host/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace host {
namespace {

TEST(Environment, BlockHoldsEntriesEachEndedByNulAndAFinalNul) {
  ::setenv("CORVANE_HOST_TEST", "x=y", 1);
  std::string block = environment_block();
  ASSERT_GE(block.size(), 2u);
  EXPECT_EQ(block.substr(block.size() - 2), std::string("\0\0", 2));
  // The explicit length of 23 keeps the embedded NULs. The leading NUL shows that the name starts
  // an entry, and the second "=" must survive in the value.
  EXPECT_NE(block.find(std::string("\0CORVANE_HOST_TEST=x=y\0", 23)), std::string::npos);
  ::unsetenv("CORVANE_HOST_TEST");
}

TEST(Environment, LocalAppDataFolder) {
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied because setenv may invalidate the pointer from getenv.
  std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", "/tmp/data", 1);
  EXPECT_EQ(local_app_data_folder(), "/tmp/data/");
  ::setenv("XDG_DATA_HOME", "/tmp/data/", 1);
  EXPECT_EQ(local_app_data_folder(), "/tmp/data/");
  if (old)
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
}

TEST(Environment, FileVersionTable) {
  set_file_version("/ide/bds", 0x0001000200030004ull);
  EXPECT_EQ(file_version("/ide/bds"), 0x0001000200030004ull);
  EXPECT_EQ(file_version("/ide/other"), std::nullopt);
  clear_file_versions();
  EXPECT_EQ(file_version("/ide/bds"), std::nullopt);
}

}  // namespace
}  // namespace host
