/*
 * Declares the command line with CLI11, matches the arguments against it and turns each outcome
 * into a value, either the arguments or an exit status with its texts. Nothing is printed here and
 * the process is not ended. Args::parse deals with an empty command line and an unknown first word
 * itself, then lets CLI11 parse into the fields of a Command, which ServerCmd::from_matches copies
 * out. CLI11 reports help, version and errors as exceptions, which are caught here. One
 * HelpFormatter, shared by the command and its subcommands, lays out both help and usage errors.
 */
#include "corvane/cli.h"

#include <sstream>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "utils/ascii.h"

namespace cli {
namespace {

// The styles of the help's parts, as ANSI SGR sequences.
constexpr std::string_view kHeading = "\x1b[1;32m";      // headings and the usage line: green, bold
constexpr std::string_view kError = "\x1b[1;31m";        // red, bold
constexpr std::string_view kLiteral = "\x1b[96m";        // option and subcommand names: bright cyan
constexpr std::string_view kPlaceholder = "\x1b[36m";    // value names: cyan
constexpr std::string_view kValid = "\x1b[1;4;36m";      // cyan, bold, underlined
constexpr std::string_view kInvalid = "\x1b[1;31m";      // red, bold
// Ends every style at once, so painted pieces must stand side by side: a piece inside another
// would end the outer style too early.
constexpr std::string_view kReset = "\x1b[0m";

constexpr std::string_view kAbout = "Corvane Language Server for Delphi";
constexpr std::string_view kLongAbout = "Corvane Language Server";

// An empty text gets no sequences even when styled, so callers may test or join the result as if
// it were plain.
std::string paint(std::string_view text, std::string_view style, bool styled) {
  if (!styled || text.empty()) return std::string(text);
  return fmt::format("{}{}{}", style, text, kReset);
}

std::string accepted_levels(bool styled) {
  std::string out;
  for (std::string_view name : {"error", "warn", "info", "debug", "trace"})
    out += (out.empty() ? "" : ", ") + paint(name, kValid, styled);
  return out + " (in any letter case) or " + paint("1", kValid, styled) + " to " + paint("5", kValid, styled);
}

// CLI11's layout with the parts styled: each row is padded by its plain
// width, so that styles move no column. `long_help` shows the long
// description of the command (--help, the help subcommand).
class HelpFormatter final : public CLI::Formatter {
 public:
  explicit HelpFormatter(bool styled) : styled_(styled) {}
  // Set after construction by the help_of lambda in Args::parse. The formatter is shared, so
  // setting it there reaches the subcommands as well.
  bool long_help = false;

  std::string make_description(const CLI::App* app) const override {
    // Only the top command has no parent, so "lsp" keeps its own description in the long help too.
    const std::string text = long_help && !app->get_parent() ? std::string(kLongAbout) : app->get_description();
    return text.empty() ? std::string() : text + "\n";
  }

  std::string make_usage(const CLI::App* app, std::string name) const override {
    std::string out = paint("Usage:", kHeading, styled_);
    if (!name.empty()) out += " " + paint(name, kLiteral, styled_);
    if (!app->get_options([](const CLI::Option* opt) { return opt->nonpositional(); }).empty())
      out += " " + paint("[OPTIONS]", kPlaceholder, styled_);
    // Disabled and nameless subcommands do not count. The word gets brackets when none is
    // required; here exactly one is, so the usage reads "corvane [OPTIONS] SUBCOMMAND".
    if (!app->get_subcommands([](const CLI::App* sub) { return !sub->get_disabled() && !sub->get_name().empty(); })
             .empty())
      out += " " + paint(app->get_require_subcommand_min() == 0 ? "[SUBCOMMAND]" : "SUBCOMMAND", kPlaceholder, styled_);
    return out + "\n";
  }

  std::string make_group(std::string group, bool is_positional, std::vector<const CLI::Option*> opts) const override {
    std::string out = "\n" + paint(group + ":", kHeading, styled_) + "\n";
    for (const CLI::Option* opt : opts) out += make_option(opt, is_positional);
    return out;
  }

  std::string make_subcommands(const CLI::App* app, CLI::AppFormatMode) const override {
    // A subcommand with an empty group is treated as hidden. The others share one heading,
    // whatever their group.
    std::vector<const CLI::App*> subs =
        app->get_subcommands([](const CLI::App* sub) { return !sub->get_name().empty() && !sub->get_group().empty(); });
    if (subs.empty()) return {};
    std::string out = "\n" + paint("Subcommands:", kHeading, styled_) + "\n";
    for (const CLI::App* sub : subs)
      out += row(sub->get_name(), paint(sub->get_name(), kLiteral, styled_), sub->get_description());
    return out;
  }

  // For the log level the plain text is "--log-level LEVEL=debug (Env:CORVANE_LOG_LEVEL)". An
  // option whose type size is 0 shows neither a value name nor a default.
  std::string make_option(const CLI::Option* opt, bool) const override {
    std::string names;
    for (const std::string& n : opt->get_snames()) names += (names.empty() ? "-" : ", -") + n;
    for (const std::string& n : opt->get_lnames()) names += (names.empty() ? "--" : ", --") + n;
    std::string value, rest;
    if (opt->get_type_size() != 0 && !opt->get_type_name().empty()) value = opt->get_type_name();
    if (opt->get_type_size() != 0 && !opt->get_default_str().empty()) rest += "=" + opt->get_default_str();
    if (!opt->get_envname().empty()) rest += " (Env:" + opt->get_envname() + ")";
    // Must hold the same visible characters as `styled` below, because row() measures this one and
    // prints the other.
    const std::string plain = names + (value.empty() ? "" : " " + value) + rest;
    const std::string styled = paint(names, kLiteral, styled_) +
                               (value.empty() ? "" : " " + paint(value, kPlaceholder, styled_)) + rest;
    return row(plain, styled, opt->get_description());
  }

 private:
  // "  NAME" padded to the description's column, then the description.
  std::string row(std::string_view plain, std::string styled, std::string_view description) const {
    std::string out = "  " + styled;
    std::size_t width = 2 + plain.size();
    if (!description.empty()) {
      // A name that reaches the column leaves no room for a space, so the description moves to a
      // line of its own. The reset of `width` also keeps the unsigned subtraction below from
      // wrapping around.
      if (width >= column_width_) {
        out += "\n";
        width = 0;
      }
      out.append(column_width_ - width, ' ');
      out += description;
    }
    return out + "\n";
  }

  bool styled_;
};

// "error: MESSAGE", the usage line of the command that was being parsed, and
// where to find more.
std::string usage_error(const CLI::App& app, std::string_view name, std::string_view message, bool styled) {
  // Every command of build_command() formats with a HelpFormatter.
  const std::string usage = static_cast<const HelpFormatter&>(*app.get_formatter()).make_usage(&app, std::string(name));
  // The usage text ends with its own line break, so the one after it here makes the blank line
  // before the closing hint.
  return fmt::format("{} {}\n\n{}\nFor more information, try '{}'.\n", paint("error:", kError, styled), message, usage,
                     paint("--help", kLiteral, styled));
}

// The name never reached the parser, so a command is built just to supply the usage line.
std::string unknown_subcommand(std::string_view name, bool styled) {
  std::unique_ptr<Command> cmd = build_command(styled);
  return usage_error(*cmd->app, "corvane", fmt::format("The subcommand '{}' wasn't recognized", name), styled);
}

// Whether the help asked for is the long one: the first help flag is "--help".
bool asks_long_help(int argc, const char* const* argv) {
  // Starts after the program's name and stops at the first help flag: "lsp -h --help" asks for the
  // short help. Whatever follows "--" is not an option.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--") return false;
    if (arg == "--help") return true;
    if (arg == "-h") return false;
  }
  return false;
}

}  // namespace

Colours colours_for(bool out_is_terminal, bool err_is_terminal, const char* no_color) {
  // An unset and an empty variable both allow colours; each stream still needs a terminal of its
  // own.
  const bool allowed = no_color == nullptr || *no_color == '\0';
  return Colours{allowed && out_is_terminal, allowed && err_is_terminal};
}

std::optional<LogLevel> parse_log_level(std::string_view text) {
  static constexpr std::pair<std::string_view, LogLevel> kNames[] = {
      {"error", LogLevel::Error}, {"warn", LogLevel::Warn},   {"info", LogLevel::Info},
      {"debug", LogLevel::Debug}, {"trace", LogLevel::Trace},
  };
  // Lower case serves the names only; the digits are read from the original text.
  const std::string name = utils::ascii::to_lower(text);
  for (auto [n, level] : kNames)
    if (name == n) return level;
  std::string_view digits = text;
  // Drops one sign at most: "++3" fails on its second "+", and "+" alone is empty and refused.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  // Three characters keep the value below 1000, so it cannot overflow. Leading zeros fit within
  // that: "005" is 5, but "0005" is refused.
  if (digits.empty() || digits.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 5) return std::nullopt;
  // The number is taken as the enumerator's own value, so what 1 to 5 mean depends on the
  // numbering of utils::log::Level.
  return LogLevel(value);
}

// Defined here and not in the header, where CLI::App is only declared: the unique_ptr needs the
// complete type to delete it.
Command::Command() = default;
Command::~Command() = default;

// The options write into fields of the Command through references, so it lives on the heap and its
// address stays the same when the pointer is returned. Values are in those fields only after a
// parse.
std::unique_ptr<Command> build_command(bool styled) {
  auto cmd = std::make_unique<Command>();
  cmd->app = std::make_unique<CLI::App>(std::string(kAbout), "corvane");
  CLI::App& app = *cmd->app;
  // Set first: the subcommands take the formatter from here.
  app.formatter(std::make_shared<HelpFormatter>(styled));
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
          [styled](std::string& value) -> std::string {
            // For CLI11 an empty string means the value is accepted, and any other text is the
            // reason for refusal. `styled` is captured by value because the validator outlives
            // this call.
            if (parse_log_level(value)) return "";
            return fmt::format("invalid value '{}'; accepted values: {}", paint(value, kInvalid, styled),
                               accepted_levels(styled));
          },
          "", "log level"));

  cmd->help = app.add_subcommand("help", "Print this message or the help of the given subcommand(s)");
  // Lets "help lsp" parse: the words after "help" are kept as extras, and Args::parse reads them
  // through remaining().
  cmd->help->allow_extras();
  return cmd;
}

std::variant<Args, ParseExit> Args::parse(int argc, const char* const* argv, Colours colours) {
  // Without arguments the full help goes to standard error with status 2. This also guards the
  // read of argv[1] below.
  if (argc <= 1) return ParseExit{2, "", build_command(colours.err)->app->help()};
  std::string_view first = argv[1];
  // Catches an unknown first word before CLI11 sees it, so it gets the same message as "help" with
  // an unknown name. Options and an empty argument go on to the parser.
  if (!first.empty() && first[0] != '-' && first != "lsp" && first != "help")
    return ParseExit{2, "", unknown_subcommand(first, colours.err)};

  // Matched in the styles of standard error, where its messages go; the
  // help for standard output comes from a command built afresh.
  std::unique_ptr<Command> cmd = build_command(colours.err);
  auto help_of = [&](bool lsp, bool long_help) {
    std::unique_ptr<Command> shown = build_command(colours.out);
    std::static_pointer_cast<HelpFormatter>(shown->app->get_formatter())->long_help = long_help;
    // The prefix makes the subcommand's usage line read "corvane lsp" and not just "lsp".
    return lsp ? shown->lsp->help("corvane") : shown->app->help();
  };
  // The order of the handlers matters: CallForHelp and CallForVersion derive from ParseError, and
  // behind its handler they would end as usage errors with status 2.
  try {
    cmd->app->parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return ParseExit{0, help_of(first == "lsp", asks_long_help(argc, argv)), ""};
  } catch (const CLI::CallForVersion& e) {
    std::ostringstream out, err;
    // CLI11's exit() writes the text to the given streams and returns a code; it does not end the
    // process.
    cmd->app->exit(e, out, err);
    return ParseExit{0, out.str(), err.str()};
  } catch (const CLI::ParseError& e) {
    const bool in_lsp = first == "lsp";
    return ParseExit{2, "", usage_error(in_lsp ? *cmd->lsp : *cmd->app, in_lsp ? "corvane lsp" : "corvane", e.what(),
                                        colours.err)};
  }
  // Reached when nothing was thrown. "help" alone shows the long help of the whole command, and
  // "help lsp" that of the subcommand.
  if (cmd->help->parsed()) {
    std::vector<std::string> names = cmd->help->remaining();
    if (names.empty()) return ParseExit{0, help_of(false, true), ""};
    if (names.size() == 1 && names[0] == "lsp") return ParseExit{0, help_of(true, true), ""};
    return ParseExit{2, "", unknown_subcommand(names[0], colours.err)};
  }
  // The command requires exactly one subcommand, so it is "lsp" here.
  return Args{ServerCmd::from_matches(*cmd)};
}

ServerCmd ServerCmd::from_matches(const Command& command) {
  ServerCmd cmd;
  // Set whether or not --stdio was given, since the flag changes nothing.
  cmd.stdio = true;
  cmd.log.log_file = command.log_file;
  // The option's validator accepted the text (or it is the default).
  cmd.log.log_level = parse_log_level(command.log_level).value_or(LogLevel::Debug);
  return cmd;
}

}  // namespace cli
