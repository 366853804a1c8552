// The command line of `corvane`: the subcommand "lsp" with its options, the
// argument record it is parsed into, and the parse that ends the process on
// help, version or a usage error.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "utils/log.h"

namespace CLI {
class App;
}  // namespace CLI

namespace cli {

using LogLevel = utils::log::Level;

inline constexpr std::string_view kVersion = "1.1.0.2";

struct LogOptions {
  std::optional<std::string> log_file;  // absent when neither the option nor CORVANE_LOG_FILE is given
  LogLevel log_level = LogLevel::Debug;
};

struct Command;
struct ParseExit;

// The one subcommand, "lsp".
struct ServerCmd {
  bool stdio = true;  // accepted for compatibility, never read
  LogOptions log;

  // The record from a parsed command whose subcommand is "lsp".
  static ServerCmd from_matches(const Command& command);
};

// Whether the help and the errors are styled, per stream.
struct Colours {
  bool out = false;  // standard output: help and version
  bool err = false;  // standard error: usage errors
};
// Colours for the streams that are terminals, none when NO_COLOR holds a
// text that is not empty.
Colours colours_for(bool out_is_terminal, bool err_is_terminal, const char* no_color);

struct Args {
  ServerCmd cmd;

  // Builds the command and matches the arguments against it. On help,
  // version or a usage error the result says what to print and the status
  // the process ends with.
  static std::variant<Args, struct ParseExit> parse(int argc, const char* const* argv, Colours colours = {});
};

// "error", "warn", "info", "debug", "trace" in any letter case, or 1 to 5
// with an optional "+".
std::optional<LogLevel> parse_log_level(std::string_view text);

// The declaration of the command, with the targets its options fill.
// CLI11 is for cli.cpp alone: the command is built and matched there.
struct Command {
  Command();
  ~Command();
  std::unique_ptr<CLI::App> app;
  CLI::App* lsp = nullptr;
  CLI::App* help = nullptr;
  bool stdio = false;
  std::optional<std::string> log_file;
  std::string log_level;
};
// `styled`: the help and the messages carry ANSI styles.
std::unique_ptr<Command> build_command(bool styled = false);

// Either the record or the process's end: the status and what to print.
struct ParseExit {
  int status = 0;
  std::string out;  // for standard output (help, version)
  std::string err;  // for standard error
};

}  // namespace cli
