#include "corvane/cli.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace cli {
namespace {

TEST(LogLevelText, NamesInAnyCaseOrOneToFive) {
  struct Case {
    const char* text;
    std::optional<LogLevel> level;
  } cases[] = {
      {"error", LogLevel::Error}, {"WARN", LogLevel::Warn},   {"Info", LogLevel::Info},
      {"INFO", LogLevel::Info},   {"3", LogLevel::Info},      {"+3", LogLevel::Info},
      {"debug", LogLevel::Debug}, {"TRACE", LogLevel::Trace}, {"5", LogLevel::Trace},
      {"1", LogLevel::Error},     {"0", std::nullopt},        {"6", std::nullopt},
      {"verbose", std::nullopt},  {"", std::nullopt},         {"+", std::nullopt},
      {"-1", std::nullopt},       {"3 ", std::nullopt},       {"off", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_log_level(c.text), c.level) << c.text;
}

std::variant<Args, ParseExit> parse(std::vector<const char*> argv) {
  argv.insert(argv.begin(), "corvane");
  return Args::parse(int(argv.size()), argv.data());
}

TEST(CommandLine, ParsesTheLspSubcommand) {
  unsetenv("CORVANE_LOG_LEVEL");
  unsetenv("CORVANE_LOG_FILE");
  struct Case {
    std::vector<const char*> argv;
    std::optional<std::string> log_file;
    LogLevel level;
  } cases[] = {
      {{"lsp"}, std::nullopt, LogLevel::Debug},
      {{"lsp", "--stdio"}, std::nullopt, LogLevel::Debug},
      {{"lsp", "--log-file", "a/s.log", "--log-level", "INFO"}, "a/s.log", LogLevel::Info},
      {{"lsp", "--log-level=3", "--stdio"}, std::nullopt, LogLevel::Info},
      {{"lsp", "--log-level", "trace"}, std::nullopt, LogLevel::Trace},
      {{"lsp", "--log-level", "5"}, std::nullopt, LogLevel::Trace},
  };
  for (const Case& c : cases) {
    auto got = parse(c.argv);
    ASSERT_TRUE(std::holds_alternative<Args>(got)) << std::get<ParseExit>(got).err;
    const Args& args = std::get<Args>(got);
    EXPECT_TRUE(args.cmd.stdio);
    EXPECT_EQ(args.cmd.log.log_file, c.log_file);
    EXPECT_EQ(args.cmd.log.log_level, c.level);
  }
}

TEST(CommandLine, EnvironmentGivesDefaultsThatTheOptionsOverride) {
  setenv("CORVANE_LOG_LEVEL", "trace", 1);
  setenv("CORVANE_LOG_FILE", "/tmp/env.log", 1);
  auto from_env = parse({"lsp"});
  auto from_option = parse({"lsp", "--log-level", "warn", "--log-file", "/tmp/opt.log"});
  setenv("CORVANE_LOG_LEVEL", "verbose", 1);
  auto bad_env = parse({"lsp"});
  unsetenv("CORVANE_LOG_LEVEL");
  unsetenv("CORVANE_LOG_FILE");
  ASSERT_TRUE(std::holds_alternative<Args>(from_env));
  EXPECT_EQ(std::get<Args>(from_env).cmd.log.log_level, LogLevel::Trace);
  EXPECT_EQ(std::get<Args>(from_env).cmd.log.log_file, "/tmp/env.log");
  ASSERT_TRUE(std::holds_alternative<Args>(from_option));
  EXPECT_EQ(std::get<Args>(from_option).cmd.log.log_level, LogLevel::Warn);
  EXPECT_EQ(std::get<Args>(from_option).cmd.log.log_file, "/tmp/opt.log");
  ASSERT_TRUE(std::holds_alternative<ParseExit>(bad_env));
  EXPECT_EQ(std::get<ParseExit>(bad_env).status, 2);
}

TEST(CommandLine, HelpVersionAndUsageErrors) {
  struct Case {
    std::vector<const char*> argv;
    int status;
    const char* out_has;   // "" when standard output must be empty
    const char* err_has;   // "" when standard error must be empty
  } cases[] = {
      {{}, 2, "", "Corvane Language Server for Delphi"},
      {{"--version"}, 0, "corvane 1.1.0.2\n", ""},
      {{"-V"}, 0, "corvane 1.1.0.2\n", ""},
      {{"--help"}, 0, "lsp", ""},
      {{"-h"}, 0, "Run the language server", ""},
      {{"help"}, 0, "Run the language server", ""},
      {{"lsp", "--help"}, 0, "--log-level", ""},
      {{"help", "lsp"}, 0, "--log-file", ""},
      {{"foo"}, 2, "", "The subcommand 'foo' wasn't recognized"},
      {{"help", "foo"}, 2, "", "The subcommand 'foo' wasn't recognized"},
      {{"--log-level", "info"}, 2, "", "subcommand"},
      {{"lsp", "--bogus"}, 2, "", "--bogus"},
      {{"lsp", "--log-file"}, 2, "", "log-file"},
      {{"lsp", "--log-level", "0"}, 2, "", "error, warn, info, debug, trace"},
      {{"lsp", "--log-level", "6"}, 2, "", "error, warn, info, debug, trace"},
      {{"lsp", "--log-level", "verbose"}, 2, "", "error, warn, info, debug, trace"},
  };
  for (const Case& c : cases) {
    auto got = parse(c.argv);
    std::string args;
    for (const char* a : c.argv) args += std::string(a) + " ";
    ASSERT_TRUE(std::holds_alternative<ParseExit>(got)) << args;
    const ParseExit& exit = std::get<ParseExit>(got);
    EXPECT_EQ(exit.status, c.status) << args;
    if (*c.out_has) EXPECT_NE(exit.out.find(c.out_has), std::string::npos) << args << exit.out;
    else EXPECT_EQ(exit.out, "") << args;
    if (*c.err_has) EXPECT_NE(exit.err.find(c.err_has), std::string::npos) << args << exit.err;
    else EXPECT_EQ(exit.err, "") << args;
    EXPECT_EQ(exit.out.find("stdio"), std::string::npos) << args << ": the flag is hidden";
  }
  EXPECT_EQ(std::get<ParseExit>(parse({"-V"})).out, "corvane 1.1.0.2\n");
}

}  // namespace
}  // namespace cli
