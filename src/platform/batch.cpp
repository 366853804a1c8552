/*
 * Evaluates a "/C" command line inside this process, on a private copy of the environment, and
 * collects the output in strings. run_command_interpreter strips the "/C" and outer quotes,
 * reduces the environment to one entry per name and hands the line to an Interpreter. run_chain
 * splits it at "&&" and passes the commands to run_command, which runs "set" or reads a batch file
 * through run_batch. A batch file started from another runs on the same object and shares its
 * variables and output. output() moves the collected text out, so it must come after run_chain.
 */
#include "platform/batch.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/registry.h"
#include "platform/wine_prefix.h"
#include "utils/ascii.h"

// POSIX leaves this declaration to the program. It stands outside the namespace because it names
// the global C variable.
extern char** environ;

namespace platform {
namespace {

// Nonzero, so an unknown command also ends a "&&" chain.
constexpr int kUnknownCommand = 9009;

std::string_view trim(std::string_view s) { return utils::ascii::trim(s, utils::ascii::kBlanks); }

bool upper_less(const EnvVar& a, const EnvVar& b) {
  return utils::ascii::compare_upper_ignore_case(a.name, b.name) < 0;
}

// The first word of a command and the text after it.
std::pair<std::string_view, std::string_view> split_word(std::string_view s) {
  size_t end = 0;
  while (end < s.size() && s[end] != ' ' && s[end] != '\t') ++end;
  return {s.substr(0, end), s.substr(end)};
}

class Interpreter {
 public:
  // The environment is copied, so "set" does not change the caller's.
  explicit Interpreter(const std::vector<EnvVar>& environment) : env_(environment) {}

  int run_chain(std::string_view line) {
    int code = 0;
    for (std::string_view command : split_and(line)) {
      code = run_command(trim(command));
      // terminated_ is tested as well as the code because a batch file's "exit 0" must stop the
      // chain too. After "exit /b 0" the next command still runs.
      if (terminated_ || code != 0) break;
    }
    return terminated_ ? terminate_code_ : code;
  }

  ProcessOutput output(int exit_code) { return ProcessOutput{exit_code, std::move(out_), std::move(err_)}; }

 private:
  // Splits at "&&" outside double quotes.
  static std::vector<std::string_view> split_and(std::string_view line) {
    std::vector<std::string_view> parts;
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      // An unclosed quote keeps the rest of the line in one part.
      if (line[i] == '"') quoted = !quoted;
      else if (!quoted && line.compare(i, 2, "&&") == 0) {
        parts.push_back(line.substr(start, i - start));
        // Steps over both "&": in "a&&b" the match is at 1, i becomes 2 and start 3, so the parts
        // are "a" and "b".
        start = ++i + 1;
      }
    }
    parts.push_back(line.substr(start));
    return parts;
  }

  int run_command(std::string_view command) {
    const auto [word, rest] = split_word(command);
    if (reg_name_equal(word, "set")) return set_command(trim(rest));
    std::string program(word);
    // A quoted path may hold blanks, where split_word has cut it, so it is taken again up to the
    // closing quote, or to the end without one.
    if (!command.empty() && command.front() == '"') {
      const size_t close = command.find('"', 1);
      program = command.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    }
    const std::string_view ext = program.size() >= 4 ? std::string_view(program).substr(program.size() - 4) : "";
    // Words after the program are not passed on, which agrees with expand() giving nothing for %1
    // to %9.
    if (reg_name_equal(ext, ".bat") || reg_name_equal(ext, ".cmd")) return run_batch(program);
    err_ += "'" + program + "' is not recognized as an internal or external command,\r\noperable program or batch file.\r\n";
    return kUnknownCommand;
  }

  int run_batch(const std::string& path) {
    std::ifstream in(host_path(path), std::ios::binary);
    if (!in) {
      err_ += "The system cannot find the path specified.\r\n";
      return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
      err_ += "The system cannot find the path specified.\r\n";
      return 1;
    }
    // The code of the last command run, and the batch file's result if no "exit" is met. A failing
    // "set" makes it 1; a successful one leaves it alone.
    int level = 0;
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string_view raw(text.data() + start, end - start);
      // For a last line without a newline this is one past the size, which ends the loop.
      start = end + 1;
      if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
      // The line is expanded before its command is recognised, so a variable can supply the
      // command word, and values set by earlier lines are seen.
      const std::string line = expand(raw, path);
      // Trailing blanks stay: "set NAME=VALUE  " keeps them in the value.
      std::string_view command = trim_left_only(line);
      while (!command.empty() && command.front() == '@') command = trim_left_only(command.substr(1));
      if (command.empty() || command.front() == ':') continue;  // labels and "::" comments
      const auto [word, rest] = split_word(command);
      if (reg_name_equal(word, "rem")) continue;
      if (reg_name_equal(word, "echo") || (word.size() > 4 && reg_name_equal(word.substr(0, 5), "echo."))) {
        // Cuts after "echo" and keeps the blank or dot that follows, for echo() to remove.
        echo(command.substr(4));
        continue;
      }
      if (reg_name_equal(word, "exit")) {
        auto [flag, number] = split_word(trim(rest));
        const bool batch_only = reg_name_equal(flag, "/b");
        if (!batch_only) number = flag;
        // "exit /b 3" has its number after the flag, while in "exit 3" the first word is the
        // number. Without a readable number "/b" returns the current level and plain "exit"
        // returns 0.
        const int code = parse_int(trim(number)).value_or(batch_only ? level : 0);
        if (!batch_only) {
          terminated_ = true;
          terminate_code_ = code;
        }
        return code;
      }
      if (reg_name_equal(word, "set")) {
        // Handled here because run_command trims both ends of the arguments and would lose the
        // value's trailing blanks.
        if (set_command(trim_left_only(rest)) != 0) level = 1;
        continue;
      }
      level = run_command(command);
    }
    return level;
  }

  static std::string_view trim_left_only(std::string_view s) {
    return utils::ascii::trim_start(s, utils::ascii::kBlanks);
  }

  static std::optional<int> parse_int(std::string_view s) {
    if (s.empty()) return std::nullopt;
    bool negative = s.front() == '-';
    if (negative) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    long long v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return std::nullopt;
      // Capping at every digit keeps v far from overflow: "99999999999" ends as 2147483647.
      v = std::min<long long>(v * 10 + (c - '0'), INT32_MAX);
    }
    return int(negative ? -v : v);
  }

  void echo(std::string_view text) {
    const std::string_view word = trim(text);
    if (reg_name_equal(word, "off") || reg_name_equal(word, "on")) return;
    // One separator is removed and no more, so "echo" followed by three blanks and "x" prints two
    // blanks and "x".
    if (!text.empty() && (text.front() == ' ' || text.front() == '.')) text.remove_prefix(1);
    out_.append(text);
    out_ += "\r\n";
  }

  // %NAME% expansion as in a batch file: undefined names and a lone "%"
  // vanish, "%%" is one "%", %0 is the batch path and %1..%9 are empty.
  std::string expand(std::string_view line, std::string_view self) const {
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] != '%') {
        out += line[i];
        continue;
      }
      if (i + 1 < line.size() && line[i + 1] == '%') {
        out += '%';
        ++i;
      } else if (i + 1 < line.size() && line[i + 1] >= '0' && line[i + 1] <= '9') {
        if (line[i + 1] == '0') out += self;
        ++i;
      } else {
        const size_t close = line.find('%', i + 1);
        if (close == std::string_view::npos) continue;
        if (const EnvVar* var = find(line.substr(i + 1, close - i - 1))) out += var->value;
        // Leaves i on the closing "%", which the loop then steps past. The inserted value is not
        // scanned again, so a "%" inside it stays.
        i = close;
      }
    }
    return out;
  }

  // The pointer leads into env_ and may dangle once set_command adds or erases a variable.
  const EnvVar* find(std::string_view name) const {
    for (const EnvVar& var : env_)
      if (reg_name_equal(var.name, name)) return &var;
    return nullptr;
  }

  int set_command(std::string_view args) {
    if (!args.empty() && args.front() == '/') {
      err_ += "The syntax of the command is incorrect.\r\n";
      return 1;
    }
    std::string_view assignment = args;
    if (!args.empty() && args.front() == '"') {
      // The last quote closes the assignment and text after it is dropped. Position 0 means the
      // opening quote is the sole one, and the rest of the line is taken.
      const size_t close = args.rfind('"');
      assignment = close == 0 ? args.substr(1) : args.substr(1, close - 1);
    }
    // The first "=" splits, so "A=B=C" sets A to "B=C". Without one the text is a prefix to list.
    const size_t eq = assignment.find('=');
    if (eq == std::string_view::npos) return show(trim(assignment));
    const std::string_view name = assignment.substr(0, eq);
    const std::string_view value = assignment.substr(eq + 1);
    if (name.empty()) {
      err_ += "The syntax of the command is incorrect.\r\n";
      return 1;
    }
    auto it = std::find_if(env_.begin(), env_.end(), [&](const EnvVar& v) { return reg_name_equal(v.name, name); });
    // "NAME=" removes the variable, and succeeds even when there was none.
    if (value.empty()) {
      if (it != env_.end()) env_.erase(it);
    } else if (it != env_.end()) {
      // An existing variable keeps its place and the spelling of its name.
      it->value = value;
    } else {
      env_.push_back(EnvVar{std::string(name), std::string(value)});
    }
    return 0;
  }

  // "set" alone prints every variable in the interpreter's order; "set P"
  // those whose names start with P.
  int show(std::string_view prefix) {
    // Sorting a copy leaves env_ in its own order.
    std::vector<EnvVar> sorted = env_;
    std::stable_sort(sorted.begin(), sorted.end(), upper_less);
    bool any = false;
    for (const EnvVar& var : sorted) {
      if (var.name.size() < prefix.size() || !reg_name_equal(std::string_view(var.name).substr(0, prefix.size()), prefix))
        continue;
      any = true;
      out_ += var.name + "=" + var.value + "\r\n";
    }
    if (!any) {
      err_ += "Environment variable " + std::string(prefix) + " not defined\r\n";
      return 1;
    }
    return 0;
  }

  // Holds one entry per name: find() and set_command() stop at the first match, so a duplicate
  // would outlive its removal.
  std::vector<EnvVar> env_;
  std::string out_, err_;
  bool terminated_ = false;
  int terminate_code_ = 0;
};

}  // namespace

std::vector<EnvVar> process_environment() {
  std::vector<EnvVar> vars;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text = *entry;
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos) continue;
    vars.push_back(EnvVar{std::string(text.substr(0, eq)), std::string(text.substr(eq + 1))});
  }
  return vars;
}

// An Error means the argument does not start with "/C"; failures of the commands themselves come
// back as an exit code and error text.
utils::Result<ProcessOutput> run_command_interpreter(std::string_view raw_argument,
                                                     const std::vector<EnvVar>& environment) {
  std::string_view line = trim(raw_argument);
  if (line.size() < 2 || line[0] != '/' || (line[1] != 'C' && line[1] != 'c'))
    return utils::Error{"The command interpreter runs only \"/C\" command lines here"};
  line = trim(line.substr(2));
  // cmd's rule: a line that starts with a quote loses it and its last quote.
  if (!line.empty() && line.front() == '"') {
    const size_t last = line.rfind('"');
    // Dropping the outer pair lets a quoted path survive: ""C:\a b.bat"" becomes "C:\a b.bat" with
    // one pair left for run_command.
    line = last == 0 ? line.substr(1) : line.substr(1, last - 1);
  }
  // Build the environment with cmd's name rule: one entry per name.
  std::vector<EnvVar> start;
  for (const EnvVar& var : environment) {
    // A later duplicate replaces the value but keeps the first spelling and place: Path=a then
    // PATH=b gives Path=b.
    auto it = std::find_if(start.begin(), start.end(), [&](const EnvVar& v) { return reg_name_equal(v.name, var.name); });
    if (it == start.end()) start.push_back(var);
    else it->value = var.value;
  }
  Interpreter interpreter(start);
  const int code = interpreter.run_chain(line);
  return interpreter.output(code);
}

}  // namespace platform
