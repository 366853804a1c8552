#include "corvane/cli.h"

#include <sstream>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "utils/ascii.h"

namespace cli {
namespace {

constexpr std::string_view kAcceptedLevels =
    "error, warn, info, debug, trace (in any letter case) or 1 to 5";

}  // namespace

namespace {
std::string unknown_subcommand(std::string_view name) {
  return fmt::format("The subcommand '{}' wasn't recognized\n\n{}", name, build_command()->app->help());
}
}  // namespace

std::optional<LogLevel> parse_log_level(std::string_view text) {
  static constexpr std::pair<std::string_view, LogLevel> kNames[] = {
      {"error", LogLevel::Error}, {"warn", LogLevel::Warn},   {"info", LogLevel::Info},
      {"debug", LogLevel::Debug}, {"trace", LogLevel::Trace},
  };
  const std::string name = utils::ascii::to_lower(text);
  for (auto [n, level] : kNames)
    if (name == n) return level;
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 5) return std::nullopt;
  return LogLevel(value);
}

Command::Command() = default;
Command::~Command() = default;

std::unique_ptr<Command> build_command() {
  auto cmd = std::make_unique<Command>();
  cmd->app = std::make_unique<CLI::App>("Corvane Language Server for Delphi", "corvane");
  CLI::App& app = *cmd->app;
  app.set_version_flag("-V,--version", fmt::format("corvane {}", kVersion), "Print version");
  app.set_help_flag("-h,--help", "Print help");
  app.require_subcommand(1);
  app.footer("Corvane Language Server, by Halvik");

  cmd->lsp = app.add_subcommand("lsp", "Run the language server");
  cmd->lsp->set_help_flag("-h,--help", "Print help");
  cmd->lsp->add_flag("--stdio", cmd->stdio, "Use stdio for communication (dummy option for compatibility)")
      ->group("");  // hidden
  cmd->lsp->add_option("--log-file", cmd->log_file, "Log detailed messages to a specified file")
      ->type_name("PATH")
      ->envname("CORVANE_LOG_FILE");
  cmd->lsp->add_option("--log-level", cmd->log_level, "Log level")
      ->type_name("LEVEL")
      ->envname("CORVANE_LOG_LEVEL")
      ->default_val("debug")
      ->check(CLI::Validator(
          [](std::string& value) -> std::string {
            if (parse_log_level(value)) return "";
            return fmt::format("invalid value '{}'; accepted values: {}", value, kAcceptedLevels);
          },
          "", "log level"));

  cmd->help = app.add_subcommand("help", "Print this message or the help of the given subcommand(s)");
  cmd->help->allow_extras();
  return cmd;
}

std::variant<Args, ParseExit> Args::parse(int argc, const char* const* argv) {
  std::unique_ptr<Command> cmd = build_command();
  CLI::App& app = *cmd->app;
  if (argc <= 1) return ParseExit{2, "", app.help()};

  std::string_view first = argv[1];
  if (!first.empty() && first[0] != '-' && first != "lsp" && first != "help")
    return ParseExit{2, "", unknown_subcommand(first)};

  std::ostringstream out, err;
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int status = app.exit(e, out, err);
    return ParseExit{status == 0 ? 0 : 2, out.str(), err.str()};
  }
  if (cmd->help->parsed()) {
    std::vector<std::string> names = cmd->help->remaining();
    // Rebuilt, as the parse above left the command in its parsed state.
    if (names.empty()) return ParseExit{0, build_command()->app->help(), ""};
    if (names.size() == 1 && names[0] == "lsp") return ParseExit{0, cmd->lsp->help(), ""};
    return ParseExit{2, "", unknown_subcommand(names[0])};
  }
  // The command requires exactly one subcommand, so it is "lsp" here.
  return Args{ServerCmd::from_matches(*cmd)};
}

ServerCmd ServerCmd::from_matches(const Command& command) {
  ServerCmd cmd;
  cmd.stdio = true;
  cmd.log.log_file = command.log_file;
  // The option's validator accepted the text (or it is the default).
  cmd.log.log_level = parse_log_level(command.log_level).value_or(LogLevel::Debug);
  return cmd;
}

}  // namespace cli
