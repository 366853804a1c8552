/*
 * Collects the variables of one IDE installation by laying three sources over one another.
 * discover_ide_environment starts from environment.proj, puts the environment printed by the
 * command interpreter after rsvars.bat over it, and then applies the user's registry overrides, so
 * the later source wins. EnvironmentFileReader turns expat's callbacks into map entries, with the
 * current element name and the pending text as the state they share. An unreadable
 * environment.proj is only logged, whereas a failing batch run ends the discovery.
 * absolute_normalized_path stands apart from this flow.
 */
#include "env/ide_environment.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include <expat.h>
#include <fmt/format.h>

#include "env/library_paths.h"
#include "platform/batch.h"
#include "platform/host_path.h"
#include "platform/wine_prefix.h"
#include "utils/ascii.h"
#include "utils/log.h"
#include "utils/text_encoding.h"

namespace env {
namespace {

constexpr std::string_view kFsTarget = "tessit_env::fs";

// XML's white space.
std::string_view trim_xml(std::string_view s) { return utils::ascii::trim(s, " \t\r\n"); }

// Walks the events of environment.proj: an element's text becomes the value
// of the variable named by the element.
class EnvironmentFileReader {
 public:
  explicit EnvironmentFileReader(VariableMap& out) : out_(out) {}

  // Returns none on success, else the message. Meant for one call per reader, as the element state
  // and `refused_` are not reset; on an error `out_` may already hold the variables read before
  // it.
  std::optional<std::string> parse(std::string_view text) {
    // The caller has checked the bytes are UTF-8; a declared encoding is overridden.
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (!parser) return std::string("out of memory");
    parser_ = parser;
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &on_start, &on_end);
    XML_SetCharacterDataHandler(parser, &on_text);
    XML_SetCdataSectionHandler(parser, &on_cdata_start, &on_cdata_end);
    XML_SetCommentHandler(parser, &on_boundary_comment);
    XML_SetProcessingInstructionHandler(parser, &on_boundary_pi);
    XML_SetStartDoctypeDeclHandler(parser, &on_doctype);
    // Entities the file declares itself are refused: only the predefined
    // entities and character references decode.
    XML_SetEntityDeclHandler(parser, &on_entity_decl);
    std::optional<std::string> error;
    // The whole text goes in as the final piece, so an element left open at the end is an error
    // too.
    if (XML_Parse(parser, text.data(), int(text.size()), XML_TRUE) == XML_STATUS_ERROR) {
      // A stopped parser also reports an error, so `refused_` decides which message fits. Expat
      // counts columns from 0, hence the + 1.
      error = refused_ ? std::string("entity declarations are not supported")
                       : fmt::format("{} at line {}, column {}", XML_ErrorString(XML_GetErrorCode(parser)),
                                     XML_GetCurrentLineNumber(parser), XML_GetCurrentColumnNumber(parser) + 1);
    }
    XML_ParserFree(parser);
    return error;
  }

 private:
  static EnvironmentFileReader& self(void* data) { return *static_cast<EnvironmentFileReader*>(data); }

  // Ends one run of text. A run that is blank or has no current element is dropped, and a later
  // run replaces an earlier one: `<A>x<!-- c -->y</A>` stores x at the comment, then y at the end
  // tag, leaving A = y.
  void flush() {
    const std::string_view value = trim_xml(text_);
    if (!value.empty() && current_) out_.insert_or_assign(runestr::RuneStr(*current_), std::string(value));
    text_.clear();
  }

  static void on_start(void* data, const XML_Char* name, const XML_Char**) {
    auto& r = self(data);
    // Must come before `current_` changes, so that text ahead of a child is stored under the
    // enclosing element.
    r.flush();
    r.before_start_ = r.current_;
    const std::string_view n = name;
    if (n != "Project" && n != "ProjectGroup") r.current_ = std::string(n);
  }
  // After a real end tag no element is current, not even the parent: `<A>x<B>y</B>z</A>` gives A =
  // x and B = y, and z is dropped. With `<B/>` in the middle A becomes current again, and z
  // replaces x.
  static void on_end(void* data, const XML_Char*) {
    auto& r = self(data);
    r.flush();
    // An empty-element tag ends with no bytes of its own: it changes nothing.
    if (XML_GetCurrentByteCount(r.parser_) == 0) r.current_ = r.before_start_;
    else r.current_.reset();
  }
  // Expat may deliver one run in several calls, so the pieces are joined until the next flush.
  // Text inside a CDATA section is ignored.
  static void on_text(void* data, const XML_Char* s, int len) {
    auto& r = self(data);
    if (!r.in_cdata_) r.text_.append(s, size_t(len));
  }
  static void on_cdata_start(void* data) {
    // Splits the text around the section into two runs: `<A>x<![CDATA[y]]>z</A>` ends with A = z.
    self(data).flush();
    self(data).in_cdata_ = true;
  }
  static void on_cdata_end(void* data) { self(data).in_cdata_ = false; }
  static void on_boundary_comment(void* data, const XML_Char*) { self(data).flush(); }
  static void on_boundary_pi(void* data, const XML_Char*, const XML_Char*) { self(data).flush(); }
  static void on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) { self(data).flush(); }
  static void on_entity_decl(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                             const XML_Char*, const XML_Char*) {
    auto& r = self(data);
    // Set before the stop so that parse can tell this refusal from a syntax error. XML_FALSE makes
    // the stop final, and XML_Parse then returns an error.
    r.refused_ = true;
    XML_StopParser(r.parser_, XML_FALSE);
  }

  VariableMap& out_;
  // Needed by the callbacks that query or stop the parser; valid only while parse runs.
  XML_Parser parser_ = nullptr;
  // The element that receives the text; none before the first variable element and after a real
  // end tag.
  std::optional<std::string> current_;
  // The value of `current_` just before the latest start tag, put back when that tag turns out to
  // be an empty element.
  std::optional<std::string> before_start_;
  std::string text_;
  bool in_cdata_ = false;
  bool refused_ = false;
};

EnvResult<std::string> read_file(const std::string& windows_path) {
  const std::string path = platform::host_path(windows_path);
  // Cleared so that an error left by an earlier call is not reported for this file; if opening
  // sets none, ENOENT stands in.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int code = errno ? errno : ENOENT;
    return EnvError::text(fmt::format("{} (os error {})", std::strerror(code), code));
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return EnvError::text(fmt::format("{} (os error {})", std::strerror(EIO), EIO));
  return bytes;
}

}  // namespace

EnvResult<VariableMap> read_ide_environment_file(const std::string& path) {
  auto bytes = read_file(path);
  if (!bytes) return bytes.error();
  // Has to precede the parse, which tells expat the bytes are UTF-8 whatever the file declares.
  if (!utils::text_encoding::is_valid_utf8(*bytes)) return EnvError::text("stream did not contain valid UTF-8");
  VariableMap variables;
  if (auto error = EnvironmentFileReader(variables).parse(*bytes))
    return EnvError::text("Failed to parse the environment.proj. " + *error);
  return variables;
}

// Both version checks come before `appdata` is used, so whether this fails depends on the version
// alone. A BDS version of 23 gives the last folder "23.0".
EnvResult<std::string> ide_user_folder(DelphiVersion version, std::string_view appdata) {
  const auto bds = DelphiVersion::bds_version(version);
  if (!bds) return EnvError::text("BDSVersion is required.");
  if (version.index() < DelphiVersion::Delphi2007) return EnvError::text("Delphi 2007 or higher is supported.");
  return join_windows_path(appdata, fmt::format("{}\\BDS\\{}.0", registry_vendor(version), *bds));
}

// With more than two quotes after /C, cmd.exe strips the first and the last, leaving `"<batch>" &&
// set`. That keeps a path with spaces in one piece, and `set` runs in the same interpreter, where
// the batch file's variables are visible, and only if the batch succeeded.
std::string rsvars_command_argument(std::string_view batch) { return fmt::format("/C \"\"{}\" && set\"", batch); }

EnvResult<VariableMap> discover_ide_environment(const IdeInstallKey& install_key) {
  const DelphiVersion version = install_key.version;
  // The folder's failures come first, before APPDATA is looked at.
  auto probe = ide_user_folder(version, "");
  if (!probe) return probe.error();
  const char* appdata = std::getenv("APPDATA");
  if (!appdata) return EnvError::text("environment variable not found");
  if (!utils::text_encoding::is_valid_utf8(appdata)) return EnvError::text("environment variable was not valid unicode");
  // Dereferenced unchecked: the probe has already shown that this version has a folder.
  const std::string environment_file = join_windows_path(*ide_user_folder(version, appdata), "environment.proj");

  VariableMap environment;
  // The file is optional: on failure the map stays empty and the later sources still fill it.
  if (auto file = read_ide_environment_file(environment_file)) {
    environment = std::move(*file);
  } else {
    CORVANE_LOG(Warn, kFsTarget, "Failed to read environment.proj: {}", file.error().message);
  }

  auto root = install_key.root_dir();
  if (!root) return root.error();
  const std::string batch = join_windows_path(join_windows_path(*root, "bin"), "rsvars.bat");
  const std::string argument = rsvars_command_argument(batch);
  // The interpreter's output, never a shell: the path is one argument, as written.
  auto run = platform::run_command_interpreter(argument, platform::process_environment());
  if (!run) return EnvError::text(run.error().message);
  if (run->exit_code != 0) return EnvError::text(fmt::format("Failed to execute the cmd. \"cmd.exe\" {}", argument));
  const std::string& output = run->standard_output;
  if (!utils::text_encoding::is_valid_utf8(output)) return EnvError::text("Failed to convert the output to UTF-8.");

  VariableMap interpreter;
  // Splits the output into NAME=value lines. Only the first "=" separates, so "A=b=c" gives A the
  // value "b=c"; a line without one is skipped. A last line with no newline ends at the end of the
  // output.
  for (size_t start = 0; start < output.size();) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string_view line(output.data() + start, end - start);
    start = end + 1;
    // The interpreter ends its lines with CR LF, and the CR would otherwise become part of the
    // value.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    interpreter.insert_or_assign(runestr::RuneStr(line.substr(0, eq)), std::string(line.substr(eq + 1)));
  }
  for (auto& [name, value] : interpreter) environment.insert_or_assign(name, std::move(value));

  auto overrides = read_environment_variables_key(install_key);
  if (!overrides) {
    // A missing key only means the user set no overrides.
    if (overrides.error().os_code != platform::kErrorFileNotFound) return overrides.error();
    return environment;
  }
  for (const auto& [name, value] : *overrides) {
    // Expanded before it is stored, so an override that refers to its own name sees the earlier
    // value, and one that refers to an override enumerated before it sees the new one. Reordering
    // the loop would change results.
    std::string expanded = expand_macros(value, environment);
    environment.insert_or_assign(runestr::RuneStr(name), std::move(expanded));
  }
  return environment;
}

EnvResult<std::string> absolute_normalized_path(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return EnvError::text("path contains a NUL character");
  // Normalising works on the text alone: "/a/b/../c" becomes "/a/c" without a look at whether b is
  // a link. Only the search after it consults the disk, and a path it does not find is returned as
  // normalised.
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
  if (ec) return EnvError::text(fmt::format("{} (os error {})", ec.message(), ec.value()));
  absolute = absolute.lexically_normal();
  if (auto existing = platform::find_case_insensitive("/", absolute)) return existing->string();
  return absolute.string();
}

}  // namespace env
