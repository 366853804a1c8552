/*
 * Parses registry files in three text formats into a Registry and keeps the process registry in
 * step with its files. The bytes are decoded and split into lines, the header picks the format,
 * and Loader takes the rest: a key line selects the current node, and the value lines after it
 * write there. A bad line goes into the report and loading continues, while an unreadable file, an
 * empty one or an unknown header fails as a whole. The last part lists the files, compares them
 * with the previous load and builds a new Registry when something differs.
 */
#include "platform/registry_file.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "platform/utf16.h"
#include "platform/wine_prefix.h"
#include "utils/ascii.h"
#include "utils/log.h"

namespace platform {
namespace {

constexpr std::string_view kLogTarget = "tessit_platform::registry";

std::string_view trim_left(std::string_view s) { return utils::ascii::trim_start(s, utils::ascii::kBlanks); }
// A line keeps no trailing carriage return.
std::string_view trim_line(std::string_view s) { return utils::ascii::trim_end(trim_left(s), " \t\r"); }

using utils::ascii::hex_value;

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && reg_name_equal(s.substr(0, prefix.size()), prefix);
}

// The whole file as UTF-8: a UTF-16LE file carries its byte-order mark.
std::string file_text(std::string_view bytes) {
  if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
    // The mark has to go, or the header comparison would fail on it.
    bytes.remove_prefix(2);
    return utf16le_to_utf8({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return std::string(bytes);
}

// Puts the low byte first: "A" with a terminator gives 41 00 00 00. Names are converted without
// the terminator, which would otherwise become part of them.
std::vector<uint8_t> le_bytes(std::u16string_view units, bool terminate) {
  std::vector<uint8_t> out;
  out.reserve(units.size() * 2 + 2);
  for (char16_t u : units) {
    out.push_back(uint8_t(u & 0xFF));
    out.push_back(uint8_t(u >> 8));
  }
  if (terminate) out.insert(out.end(), {0, 0});
  return out;
}

// One pass over one file. The line handlers share the position and the current key; the lines, the
// report and the registry belong to the caller and must outlive the run.
class Loader {
 public:
  Loader(Registry& registry, RegFileFormat format, RegRoot wine_root)
      : registry_(registry), format_(format), wine_root_(wine_root) {}

  void run(const std::vector<std::string_view>& lines, size_t first, RegFileReport& report) {
    lines_ = &lines;
    report_ = &report;
    // The position is a member because hex_bytes moves it over continuation lines; the loop then
    // goes on after the last line used.
    for (line_ = first; line_ < lines.size(); ++line_) {
      const std::string_view line = trim_line(lines[line_]);
      if (line.empty()) continue;
      if (line.front() == ';') {
        // Wine states the root of a hive in a comment, so its comments have to be looked at.
        if (format_ == RegFileFormat::Wine) note_wine_root(line);
        continue;
      }
      // Wine puts such lines below a key, for its time stamp among others. In the regedit formats
      // they count as a problem.
      if (line.front() == '#' && format_ == RegFileFormat::Wine) continue;
      if (line.front() == '[') {
        key_line(line.substr(1));
      } else if (line.front() == '"' || line.front() == '@') {
        value_line(line);
      } else {
        problem("not a key or a value");
      }
    }
  }

 private:
  // The index counts from zero, the message from one. For hex data over several lines it names the
  // line reached.
  void problem(std::string_view what) { report_->problems.push_back(fmt::format("line {}: {}", line_ + 1, what)); }

  // ";; All keys relative to \\User\\S-1-5-21-..." or "... \\Machine".
  void note_wine_root(std::string_view line) {
    const size_t at = line.find("relative to ");
    if (at == std::string_view::npos) return;
    // Skips the 12 characters of the phrase itself. A comment naming neither root leaves the
    // current choice in place.
    const std::string_view rest = line.substr(at + 12);
    if (starts_with_nocase(rest, "\\\\Machine")) wine_root_ = RegRoot::LocalMachine;
    else if (starts_with_nocase(rest, "\\\\User")) wine_root_ = RegRoot::CurrentUser;
  }

  // One escaped character of a quoted text or a Wine key name.
  void unescape(std::string_view s, size_t& i, std::u16string& out) {
    // On entry the index is just past the backslash and must lie inside the text, which both
    // callers check first.
    const char c = s[i++];
    if (format_ != RegFileFormat::Wine) {
      // regedit escapes only the backslash and the quote.
      // Any other backslash is text; the character after it is read again.
      if (c == '\\' || c == '"') out += char16_t(c);
      else out += u'\\', --i;
      return;
    }
    switch (c) {
      case 'a': out += u'\a'; return;
      case 'b': out += u'\b'; return;
      case 't': out += u'\t'; return;
      case 'n': out += u'\n'; return;
      case 'v': out += u'\v'; return;
      case 'f': out += u'\f'; return;
      case 'r': out += u'\r'; return;
      case 'e': out += u'\x1b'; return;
      case 'x': {
        // Up to four digits make one UTF-16 unit, so \x20ac gives U+20AC. Without a digit the x
        // stands for itself.
        char16_t unit = 0;
        int digits = 0;
        for (; digits < 4 && i < s.size() && hex_value(s[i]) >= 0; ++digits) unit = char16_t(unit * 16 + hex_value(s[i++]));
        out += digits ? unit : u'x';
        return;
      }
      // A byte from 0x80 up belongs to a longer UTF-8 character. The index then steps back, so
      // that the caller converts the character whole with its next run.
      default:
        if (c >= '0' && c <= '7') {
          // Up to three octal digits, the first already read: \101 goes 1, 8, 65 and gives "A".
          char16_t unit = char16_t(c - '0');
          for (int digits = 1; digits < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++digits)
            unit = char16_t(unit * 8 + (s[i++] - '0'));
          out += unit;
          return;
        }
        // Any other escaped character stands for itself.
        if (static_cast<unsigned char>(c) < 0x80) out += char16_t(c);
        else --i;
    }
  }

  // Reads the quoted text whose opening quote is at `i`; on return `i` is
  // past the closing quote. None when the text is not closed.
  std::optional<std::u16string> quoted(std::string_view s, size_t& i) {
    std::u16string out;
    // Start of the run not yet converted. Runs are converted in one go, since single bytes of a
    // UTF-8 character mean nothing alone.
    size_t plain = ++i;
    while (i < s.size()) {
      if (s[i] == '"' || s[i] == '\\') {
        out += utf8_to_utf16(s.substr(plain, i - plain));
        if (s[i] == '"') {
          ++i;
          return out;
        }
        // A backslash at the very end leaves unescape no character to read.
        if (++i == s.size()) return std::nullopt;
        unescape(s, i, out);
        plain = i;
      } else {
        ++i;
      }
    }
    return std::nullopt;
  }

  void key_line(std::string_view body) {
    // Cleared first, so that values below a bad or deleting key line cannot land in the key before
    // it.
    node_.reset();
    seen_key_ = true;
    bool remove = false;
    if (format_ == RegFileFormat::Wine) {
      std::u16string name;
      size_t i = 0, plain = 0;
      // The first bare bracket closes the name; an escaped one is part of it. Whatever follows the
      // bracket is ignored.
      for (; i < body.size() && body[i] != ']';) {
        if (body[i] == '\\') {
          name += utf8_to_utf16(body.substr(plain, i - plain));
          if (++i == body.size()) break;
          unescape(body, i, name);
          plain = i;
        } else {
          ++i;
        }
      }
      if (i >= body.size()) return problem("key name is not closed");
      name += utf8_to_utf16(body.substr(plain, i - plain));
      // The line holds no root name, so the root comes from the file's comment or the caller. The
      // name was gathered in UTF-16 because escapes yield UTF-16 units.
      return open_node(wine_root_, utf16le_to_utf8(le_bytes(name, false)));
    }
    // The last bracket closes the name, because a key name may contain one: [HKCU\a]b] names the
    // key "a]b".
    const size_t close = body.rfind(']');
    if (close == std::string_view::npos) return problem("key name is not closed");
    std::string_view path = body.substr(0, close);
    if (!path.empty() && path.front() == '-') {
      remove = true;
      path.remove_prefix(1);
    }
    // "HKCU\Software\X" splits into "HKCU" and "Software\X". Without a separator the path is empty
    // and means the root itself.
    const size_t cut = path.find('\\');
    const std::string_view root_name = path.substr(0, cut);
    path = cut == std::string_view::npos ? std::string_view{} : path.substr(cut + 1);
    RegRoot root;
    if (reg_name_equal(root_name, "HKEY_CURRENT_USER") || reg_name_equal(root_name, "HKCU")) root = RegRoot::CurrentUser;
    else if (reg_name_equal(root_name, "HKEY_LOCAL_MACHINE") || reg_name_equal(root_name, "HKLM"))
      root = RegRoot::LocalMachine;
    else return problem(fmt::format("unsupported root key '{}'", root_name));
    if (remove) return registry_.delete_key(root, path);
    open_node(root, path);
  }

  // A key that appears twice is no problem: create_key returns the existing node, and the new
  // values join the old.
  void open_node(RegRoot root, std::string_view path) {
    const uint32_t node = registry_.create_key(root, path);
    if (node == Registry::kNoNode) return problem("empty key name in the key path");
    node_ = node;
  }

  // The bytes of a hex list starting at `rest`, following "\" continuations.
  std::optional<std::vector<uint8_t>> hex_bytes(std::string_view rest) {
    std::vector<uint8_t> out;
    for (;;) {
      rest = trim_line(rest);
      bool more = false;
      if (!rest.empty() && rest.back() == '\\') {
        more = true;
        rest.remove_suffix(1);
      }
      size_t i = 0;
      while (i < rest.size()) {
        while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
        if (i == rest.size()) break;
        // A byte takes exactly two digits, so "1,02" is refused.
        if (i + 1 >= rest.size() || hex_value(rest[i]) < 0 || hex_value(rest[i + 1]) < 0) return std::nullopt;
        out.push_back(uint8_t(hex_value(rest[i]) * 16 + hex_value(rest[i + 1])));
        i += 2;
        while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
        // A comma may come last, as in "01,02,\", where the next byte stands on the following
        // line.
        if (i < rest.size()) {
          if (rest[i] != ',') return std::nullopt;
          ++i;
        }
      }
      // An empty list is valid and gives no bytes.
      if (!more) return out;
      // A continuation into a blank line or the end of the file is cut off.
      if (line_ + 1 >= lines_->size() || trim_line((*lines_)[line_ + 1]).empty()) return std::nullopt;
      rest = (*lines_)[++line_];
    }
  }

  void value_line(std::string_view line) {
    size_t i = 0;
    std::string name;
    if (line[0] == '@') {
      i = 1;
    } else {
      auto n = quoted(line, i);
      if (!n) return problem("value name is not closed");
      name = utf16le_to_utf8(le_bytes(*n, false));
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || line[i] != '=') return problem("expected '=' after the value name");
    if (!node_) {
      // After a bad or deleted key its values are dropped without a word.
      if (!seen_key_) problem("value outside a key");
      return;
    }
    std::string_view data = trim_left(line.substr(i + 1));
    // Only the bare dash deletes; the text "-" arrives in quotes and is stored.
    if (data == "-") return registry_.delete_value(*node_, name);
    // A failure has already been reported by parse_data, and an earlier value of that name stays.
    if (std::optional<RegValue> value = parse_data(data)) registry_.set_value(*node_, name, std::move(*value));
  }

  std::optional<RegValue> parse_data(std::string_view data) {
    RegType type = RegType::Sz;
    if (format_ == RegFileFormat::Wine && data.starts_with("str(")) {
      const size_t close = data.find("):");
      // In "str(2):" the bracket is at 5, so one character from 4 is read and the type is
      // ExpandSz. The number is hexadecimal and need not have a RegType name.
      const auto number = close == std::string_view::npos ? std::nullopt : hex_number(data.substr(4, close - 4));
      if (!number) return fail("bad str() type");
      type = RegType(*number);
      data.remove_prefix(close + 2);
    } else if (format_ == RegFileFormat::Wine && data.starts_with("str:")) {
      data.remove_prefix(4);
    }
    if (!data.empty() && data.front() == '"') {
      size_t i = 0;
      auto text = quoted(data, i);
      if (!text) return fail("text is not closed");
      if (!trim_line(data.substr(i)).empty()) return fail("unexpected text after the value");
      // Quoted text has no terminator in the file, so one is added here; hex data must bring its
      // own.
      return RegValue{type, le_bytes(*text, true)};
    }
    if (starts_with_nocase(data, "dword:")) {
      const auto number = hex_number(trim_line(data.substr(6)));
      if (!number || trim_line(data.substr(6)).size() > 8) return fail("bad dword");
      const uint32_t v = *number;
      // Low byte first: dword:00000010 is 16 and is stored as 10 00 00 00.
      return RegValue{RegType::Dword, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}};
    }
    if (starts_with_nocase(data, "hex")) {
      data.remove_prefix(3);
      // Plain "hex:" means Binary; a number in brackets replaces that, so "hex(b):" is 11, Qword.
      type = RegType::Binary;
      if (!data.empty() && data.front() == '(') {
        const size_t close = data.find(')');
        const auto number = close == std::string_view::npos ? std::nullopt : hex_number(data.substr(1, close - 1));
        if (!number) return fail("bad hex() type");
        type = RegType(*number);
        data.remove_prefix(close + 1);
      }
      if (data.empty() || data.front() != ':') return fail("expected ':' after hex");
      auto bytes = hex_bytes(data.substr(1));
      if (!bytes) return fail("bad or cut-off hex data");
      // REGEDIT4 writes text values as single-byte characters.
      if (format_ == RegFileFormat::Regedit4 &&
          (type == RegType::Sz || type == RegType::ExpandSz || type == RegType::MultiSz)) {
        // Each byte becomes one UTF-16 unit, so 41 00 turns into 41 00 00 00, the form text has in
        // the registry.
        std::u16string units(bytes->begin(), bytes->end());
        *bytes = le_bytes(units, false);
      }
      return RegValue{type, std::move(*bytes)};
    }
    return fail("unknown value data");
  }

  std::optional<uint32_t> hex_number(std::string_view s) {
    // Eight digits fill 32 bits, so a longer number is refused before it can overflow.
    if (s.empty() || s.size() > 8) return std::nullopt;
    uint32_t v = 0;
    for (char c : s) {
      if (hex_value(c) < 0) return std::nullopt;
      v = v * 16 + uint32_t(hex_value(c));
    }
    return v;
  }

  // The return type lets parse_data report and give up in one statement.
  std::nullopt_t fail(std::string_view what) {
    problem(what);
    return std::nullopt;
  }

  Registry& registry_;
  RegFileFormat format_;
  RegRoot wine_root_;
  const std::vector<std::string_view>* lines_ = nullptr;
  RegFileReport* report_ = nullptr;
  size_t line_ = 0;
  // Empty until a key line succeeds, and again after one that fails or deletes.
  std::optional<uint32_t> node_;
  bool seen_key_ = false;
};

}  // namespace

// Errors are returned before anything is written, so a failed call leaves the registry as it was.
// Later problems appear in the report of a successful call.
utils::Result<RegFileReport> load_registry_text(Registry& registry, std::string_view bytes, RegRoot wine_root) {
  const std::string text = file_text(bytes);
  std::vector<std::string_view> lines;
  // The comparison includes the end, so an empty text still gives one line. The lines are views
  // into the decoded text, which has to stay alive until the run ends.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  size_t first = 0;
  while (first < lines.size() && trim_line(lines[first]).empty()) ++first;
  if (first == lines.size()) return utils::Error{"not a registry file: the file is empty"};
  const std::string_view header = trim_line(lines[first]);
  RegFileReport report;
  if (header == "Windows Registry Editor Version 5.00") report.format = RegFileFormat::Regedit5;
  else if (header == "REGEDIT4") report.format = RegFileFormat::Regedit4;
  else if (header == "WINE REGISTRY Version 2") report.format = RegFileFormat::Wine;
  else return utils::Error{"not a registry file: unknown header"};
  // The whole vector is passed with a start index, so that reported numbers count from the top of
  // the file.
  Loader(registry, report.format, wine_root).run(lines, first + 1, report);
  return report;
}

utils::Result<RegFileReport> load_registry_file(Registry& registry, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return utils::Error{fmt::format("cannot read the registry file {}", path)};
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return utils::Error{fmt::format("cannot read the registry file {}", path)};
  // Wine keeps the machine hive under this name. The choice matters for the Wine format alone, and
  // a root comment in the file overrides it.
  const bool machine = std::filesystem::path(path).filename() == "system.reg";
  return load_registry_text(registry, bytes, machine ? RegRoot::LocalMachine : RegRoot::CurrentUser);
}

std::vector<std::string> process_registry_files() {
  std::vector<std::string> files;
  if (const char* setting = std::getenv("CORVANE_REGISTRY"); setting && *setting) {
    std::string_view rest = setting;
    while (!rest.empty()) {
      const size_t cut = rest.find(':');
      // Empty entries are passed over: "a::b" gives "a" and "b".
      if (cut) files.emplace_back(rest.substr(0, cut));
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
    // A setting that is not empty decides alone; the Wine prefix is not consulted even when it
    // yields no file.
    return files;
  }
  const std::string prefix = wine_prefix();
  if (prefix.empty()) return files;
  std::error_code ec;
  for (const char* hive : {"/system.reg", "/user.reg"})
    if (std::filesystem::is_regular_file(prefix + hive, ec)) files.push_back(prefix + hive);
  return files;
}

namespace {

// What the process registry was loaded from: each file with its size and
// modification time, so that a changed, added or removed file is noticed.
struct Source {
  std::string path;
  std::uintmax_t size = 0;
  std::filesystem::file_time_type modified{};
  bool exists = false;
  friend bool operator==(const Source&, const Source&) = default;
};

std::vector<Source> current_sources() {
  std::vector<Source> sources;
  for (std::string& file : process_registry_files()) {
    Source source{std::move(file)};
    std::error_code ec;
    source.size = std::filesystem::file_size(source.path, ec);
    // A missing file stays in the list, so its later appearance counts as a change.
    source.exists = !ec;
    if (source.exists) source.modified = std::filesystem::last_write_time(source.path, ec);
    sources.push_back(std::move(source));
  }
  return sources;
}

std::unique_ptr<Registry> load_process_registry(const std::vector<Source>& sources) {
  auto registry = std::make_unique<Registry>();
  // The files share one registry in list order, so a later file can replace values or delete keys
  // of an earlier one.
  for (const Source& source : sources) {
    if (!source.exists) {
      CORVANE_LOG(Warn, kLogTarget, "Skipped the registry file {}: it cannot be read", source.path);
      continue;
    }
    auto report = load_registry_file(*registry, source.path);
    if (!report) {
      CORVANE_LOG(Warn, kLogTarget, "Skipped the registry file {}: {}", source.path, report.error().message);
    } else if (!report->problems.empty()) {
      CORVANE_LOG(Warn, kLogTarget, "Registry file {}: {} lines skipped, the first at {}", source.path,
                  report->problems.size(), report->problems.front());
    }
  }
  return registry;
}

struct ProcessRegistry {
  std::mutex mutex;
  std::vector<Source> sources;
  std::unique_ptr<Registry> current;
  // Replaced registries stay alive: keys opened in them may still be in use.
  std::vector<std::unique_ptr<Registry>> retired;

  Registry& refresh(bool force) {
    std::lock_guard lock(mutex);
    // Taken before loading, so that a file changed meanwhile differs from this record at the next
    // call and is loaded again.
    std::vector<Source> now = current_sources();
    // The test for no registry matters on a first call without files, when both lists are empty
    // and equal.
    if (force || !current || now != sources) {
      // Moving the pointer leaves the Registry at its address, so references handed out earlier
      // still hold.
      if (current) retired.push_back(std::move(current));
      current = load_process_registry(now);
      sources = std::move(now);
    }
    return *current;
  }
};

ProcessRegistry& process_registry_state() {
  // Built on first use, which C++ guarantees to happen once even with several threads.
  static ProcessRegistry state;
  return state;
}

}  // namespace

// Two calls may return different registries, so related lookups should keep one reference.
Registry& process_registry() { return process_registry_state().refresh(false); }

void reload_process_registry() { process_registry_state().refresh(true); }

}  // namespace platform
