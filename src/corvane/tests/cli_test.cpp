/*
 * Checks the command-line parser through what it returns: either Args, for a run that can start,
 * or a ParseExit with the status and the text for each output stream. Most tests are tables of
 * argument lists sent through a local helper that supplies the program name. The log variables
 * belong to the whole process and give the options their defaults, so the tests that depend on
 * them also clear them.
 */
#include "corvane/cli.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace cli {
namespace {

// Numbers run from 1 for Error to 5 for Trace, and a leading plus is accepted, so "+3" is Info. A
// sign alone, a trailing space or a number outside the range gives no level, not the nearest one.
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

// Takes the list by value because it puts the program name in front. No null pointer follows the
// last argument, so the parser has to go by the count.
std::variant<Args, ParseExit> parse(std::vector<const char*> argv, Colours colours = {}) {
  argv.insert(argv.begin(), "corvane");
  return Args::parse(int(argv.size()), argv.data(), colours);
}

// The text without its ANSI styles.
std::string unstyled(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      // Leaves i on the closing 'm', which the loop's increment then passes: in "\x1b[36mPATH" the
      // search gives 4 and copying resumes at 5.
      i = text.find('m', i);
      // Without this stop, an unterminated sequence would leave i at npos, the increment would
      // wrap it to 0 and the loop would start over without end.
      if (i == std::string_view::npos) break;
      continue;
    }
    out += text[i];
  }
  return out;
}

TEST(CommandLine, ParsesTheLspSubcommand) {
  // A level or file inherited from the caller's environment would replace the defaults that the
  // rows without options expect.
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
    // The streamed text is evaluated only on failure, when the result does hold a ParseExit; on
    // success std::get would throw here.
    ASSERT_TRUE(std::holds_alternative<Args>(got)) << std::get<ParseExit>(got).err;
    const Args& args = std::get<Args>(got);
    // Holds for the rows without --stdio too: the flag is accepted but changes nothing.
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
  // Cleared before the first ASSERT, which may leave the test early and would otherwise pass these
  // values on to later tests. The three parses above are therefore finished by now.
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

// Help or a version that was asked for exits with 0 and writes to standard output alone. Mistakes,
// a command line with no arguments among them, exit with 2 and write to standard error alone.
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
    // An empty expectation needs its own branch, since a search for "" succeeds in any text and
    // would not show that the stream is empty.
    if (*c.out_has) EXPECT_NE(exit.out.find(c.out_has), std::string::npos) << args << exit.out;
    else EXPECT_EQ(exit.out, "") << args;
    if (*c.err_has) EXPECT_NE(exit.err.find(c.err_has), std::string::npos) << args << exit.err;
    else EXPECT_EQ(exit.err, "") << args;
    EXPECT_EQ(exit.out.find("stdio"), std::string::npos) << args << ": the flag is hidden";
  }
  // The rows above only look for a part, so the whole version text is compared once here.
  EXPECT_EQ(std::get<ParseExit>(parse({"-V"})).out, "corvane 1.1.0.2\n");
}

// The long description heads --help and the help subcommand; -h and the
// help shown for no argument at all have the short one.
TEST(CommandLine, LongHelpHasTheLongDescription) {
  struct Case {
    std::vector<const char*> argv;
    bool long_description;
  } cases[] = {
      {{"--help"}, true}, {{"help"}, true}, {{"-h"}, false}, {{}, false},
  };
  for (const Case& c : cases) {
    ParseExit exit = std::get<ParseExit>(parse(c.argv));
    // Help that was requested comes on standard output with status 0; the help for an empty
    // command line comes on standard error with status 2.
    const std::string& text = exit.status == 0 ? exit.out : exit.err;
    // The whole first line is compared because the short description begins with the text of the
    // long one, so a search for the latter would match both.
    const std::string first_line = text.substr(0, text.find('\n'));
    EXPECT_EQ(first_line, c.long_description ? "Corvane Language Server" : "Corvane Language Server for Delphi")
        << (c.argv.empty() ? "(none)" : c.argv[0]);
  }
}

// Colours go only to a stream that is a terminal, and never with NO_COLOR
// set to a text that is not empty.
TEST(CommandLine, ColoursForTerminalsWithoutNoColor) {
  struct Case {
    bool out_tty, err_tty;
    const char* no_color;
    bool out, err;
  } cases[] = {
      {true, true, nullptr, true, true}, {true, false, nullptr, true, false}, {false, true, nullptr, false, true},
      {true, true, "", true, true},      {true, true, "1", false, false},     {false, false, nullptr, false, false},
  };
  for (const Case& c : cases) {
    // The terminal flags and the variable's text are arguments, so the rule can be tested without
    // a terminal or a change to the environment.
    Colours got = colours_for(c.out_tty, c.err_tty, c.no_color);
    EXPECT_EQ(got.out, c.out) << c.out_tty << c.err_tty << (c.no_color ? c.no_color : "(unset)");
    EXPECT_EQ(got.err, c.err) << c.out_tty << c.err_tty << (c.no_color ? c.no_color : "(unset)");
  }
}

// With colours the help and the errors carry the styles of each part; without
// them the same text has none.
TEST(CommandLine, HelpAndErrorStyles) {
  // Each expected part below is a complete span of opening code, text and reset, so a style that
  // runs on past its word fails the check.
  const std::string green_bold = "\x1b[1;32m", bright_cyan = "\x1b[96m", cyan = "\x1b[36m",
                    red_bold = "\x1b[1;31m", valid = "\x1b[1;4;36m", reset = "\x1b[0m";
  struct Case {
    std::vector<const char*> argv;
    std::vector<std::string> styled;  // in the output shown (standard output, else standard error)
  } cases[] = {
      {{"--help"},
       {green_bold + "Usage:" + reset, green_bold + "Options:" + reset, green_bold + "Subcommands:" + reset,
        bright_cyan + "lsp" + reset, bright_cyan + "-h, --help" + reset}},
      {{"lsp", "--help"}, {bright_cyan + "--log-level" + reset, cyan + "LEVEL" + reset, cyan + "PATH" + reset}},
      {{"lsp", "--bogus"}, {red_bold + "error:" + reset, green_bold + "Usage:" + reset}},
      {{"lsp", "--log-level", "verbose"},
       {red_bold + "error:" + reset, red_bold + "verbose" + reset, valid + "error" + reset, valid + "trace" + reset}},
      {{"foo"}, {red_bold + "error:" + reset}},
  };
  for (const Case& c : cases) {
    std::string args;
    for (const char* a : c.argv) args += std::string(a) + " ";
    ParseExit plain = std::get<ParseExit>(parse(c.argv));
    ParseExit styled = std::get<ParseExit>(parse(c.argv, Colours{true, true}));
    // Each row fills one stream, help going to standard output and errors to standard error; the
    // filled one is searched.
    const std::string& shown = styled.out.empty() ? styled.err : styled.out;
    for (const std::string& part : c.styled) EXPECT_NE(shown.find(part), std::string::npos) << args << part << "\n" << shown;
    // Shows first that the plain text has no escapes, so that the comparison with the stripped
    // text below means something.
    EXPECT_EQ(plain.out.find('\x1b'), std::string::npos) << args;
    EXPECT_EQ(plain.err.find('\x1b'), std::string::npos) << args;
    // The styles change no character and no column.
    EXPECT_EQ(unstyled(styled.out), plain.out) << args;
    EXPECT_EQ(unstyled(styled.err), plain.err) << args;
    EXPECT_EQ(styled.status, plain.status) << args;
  }
  // Colours for one stream only touch that stream.
  ParseExit out_only = std::get<ParseExit>(parse({"lsp", "--bogus"}, Colours{true, false}));
  // The usage error goes to standard error, the stream whose colours are off here.
  EXPECT_EQ(out_only.err.find('\x1b'), std::string::npos);
}

// A usage error shows the message, the usage line and where to find more.
TEST(CommandLine, UsageErrorsShowTheUsageLine) {
  ParseExit exit = std::get<ParseExit>(parse({"lsp", "--bogus"}));
  EXPECT_TRUE(exit.err.starts_with("error: ")) << exit.err;
  // The line breaks on both sides pin the usage to a line of its own.
  EXPECT_NE(exit.err.find("\nUsage: corvane lsp [OPTIONS]\n"), std::string::npos) << exit.err;
  ParseExit unknown = std::get<ParseExit>(parse({"foo"}));
  EXPECT_TRUE(unknown.err.starts_with("error: The subcommand 'foo' wasn't recognized\n")) << unknown.err;
  // An unknown subcommand gets the usage of the program itself, while a bad option after lsp gets
  // that of lsp.
  EXPECT_NE(unknown.err.find("\nUsage: corvane [OPTIONS] SUBCOMMAND\n"), std::string::npos) << unknown.err;
}

}  // namespace
}  // namespace cli
