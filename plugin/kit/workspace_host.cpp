/*
 * Turns live IDE objects into plain protocol records. The functions nest: a project group record
 * collects project records, and each of those takes in the document of its main source, when an
 * editor for it is found, and the properties of its build configuration. File names leave here as
 * URIs, and missing optional values become a default or stay empty, while a null project or a null
 * set of configurations raises. The handshake record is built separately, from the IDE's profile,
 * its root folder and registry key, and the process environment.
 */
#include "kit/workspace_host.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "foundation/log.h"
#include "foundation/utils.h"
#include "host/environment.h"
#include "kit/editor.h"
#include "kit/registry_facts.h"
#include "lsp/uri.h"

namespace ambrel {

using namespace halvik::lsp;

std::string THostTextDocument::GetFileName() const { return UriToFileName(uri_); }

bool IsSourceFile(std::string_view file_name) {
  return halvik::HasAnyFileExt(file_name, {".pas", ".dpr", ".dpk", ".inc"});
}
bool IsProjectFile(std::string_view file_name) { return halvik::HasAnyFileExt(file_name, {".dproj", ".cproj"}); }
bool IsProjectGroupFile(std::string_view file_name) { return halvik::HasFileExt(file_name, ".groupproj"); }

std::string LanguageIdOf(std::string_view file_name) { return IsSourceFile(file_name) ? "pascal" : ""; }

// The enum value is the index, so the names must stand in the order of ide::TDelphiVersion. A new
// version needs its name at the matching place: a table one name short would end in a null
// pointer, from which no string can be built.
std::string DelphiDisplayName(ide::TDelphiVersion version) {
  static constexpr const char* kNames[ide::kDelphiVersionCount] = {
      "Delphi 7",    "Delphi 2005", "Delphi 2006", "Delphi 2007", "Delphi 2009", "Delphi 2010",
      "Delphi XE",   "Delphi XE2",  "Delphi XE3",  "Delphi XE4",  "Delphi XE5",  "Delphi XE6",
      "Delphi XE7",  "Delphi XE8",  "Delphi 10",   "Delphi 10.1", "Delphi 10.2", "Delphi 10.3",
      "Delphi 10.4", "Delphi 11",   "Delphi 12",   "Delphi 13"};
  return kNames[static_cast<size_t>(version)];
}

namespace {

// "Delphi13" less every "Delphi", ignoring case.
std::string short_version(ide::TDelphiVersion version) {
  std::string name(ide::DelphiVersionName(version)), out;
  for (size_t i = 0; i < name.size();) {
    // Near the end substr yields fewer than six characters, which cannot equal "Delphi", so the
    // tail is copied one character at a time.
    if (ide::SameText(std::string_view(name).substr(i, 6), "Delphi")) {
      i += 6;
    } else {
      out += name[i++];
    }
  }
  return out;
}

std::string version_text(uint64_t packed) {
  char text[64];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned(packed & 0xFFFF), unsigned(packed >> 16 & 0xFFFF),
                unsigned(packed >> 32 & 0xFFFF), unsigned(packed >> 48 & 0xFFFF));
  return text;
}

std::vector<halvik::TStringPair> environment_pairs() {
  std::vector<halvik::TStringPair> pairs;
  std::string block = host::environment_block();
  // Each entry ends with a zero byte; an empty entry or the end of the string stops the walk.
  for (size_t at = 0; at < block.size() && block[at] != '\0';) {
    size_t end = block.find('\0', at);
    if (end == std::string::npos) end = block.size();
    std::string_view entry(block.data() + at, end - at);
    // Searching from position 1 splits "=C:=C:\src" into the name "=C:" and the value "C:\src". An
    // entry without a further '=' becomes a name with an empty value.
    size_t eq = entry.find('=', 1);  // a leading '=' belongs to the name
    if (eq == std::string_view::npos) pairs.push_back({std::string(entry), ""});
    else pairs.push_back({std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1))});
    at = end + 1;
  }
  return pairs;
}

std::shared_ptr<ide::IOTASourceEditor> editor_of(ide::IOTAModule& module) { return module.GetCurrentEditor(); }

}  // namespace

TInitializeParams CreateInitializeParams() {
  const ide::BuildProfile& profile = ide::Services().Profile();
  TInitializeParams params;
  TClientInfo info;
  info.Name = DelphiDisplayName(profile.version) + (profile.win64 ? " (x64)" : "");
  TIdeEnvironmentOptions environment = RunningIdeEnvironment();
  std::string root = environment.GetRootDir();
  if (!root.empty()) {
    // Either slash counts as a separator, so "C:/IDE" and "C:/IDE/" lead to the same path. Without
    // a root or a file version, info.Version is not set.
    if (root.back() != '/' && root.back() != '\\') root += '/';
    if (auto packed = host::file_version(root + "bin/bds.exe")) info.Version = version_text(*packed);
  }
  params.ClientInfo = info;
  // Offering UTF-8 alone asks the server to count columns in bytes; the protocol's default is
  // UTF-16 units.
  params.Capabilities.General.PositionEncodings = {"utf-8"};
  TToolchainOptions toolchain;
  toolchain.Kind = "delphi";
  toolchain.Version = short_version(profile.version);
  toolchain.Arch = profile.win64 ? "x64" : "x86";
  toolchain.RegKey = environment.BaseRegistryKey();
  params.InitializationOptions.Toolchain = toolchain;
  params.InitializationOptions.EnvironmentVariables = environment_pairs();
  return params;
}

// The buffer must not be null. An unknown age gives version 0, whereas CreateTextDocumentItem
// falls back to the clock.
TextDocument CreateTextDocument(const std::shared_ptr<ide::IOTAEditBuffer>& buffer) {
  std::string file_name = buffer->GetFileName();
  int64_t version = buffer->GetContentAge().value_or(0);
  return std::make_shared<THostTextDocument>(FileNameToUri(file_name), LanguageIdOf(file_name), version);
}

// Age and text come from the buffer of the editor's first view. Without a view, buffer or age, the
// item carries the current Unix time as its version and no text. The language is "pascal" whatever
// the extension; LanguageIdOf is not asked.
TTextDocumentItem CreateTextDocumentItem(const std::shared_ptr<ide::IOTASourceEditor>& editor) {
  TTextDocumentItem item;
  item.Uri = FileNameToUri(editor->GetFileName());
  item.LanguageId = "pascal";
  std::shared_ptr<ide::IOTAEditBuffer> buffer =
      editor->GetEditViewCount() > 0 && editor->GetEditView(0) ? editor->GetEditView(0)->GetBuffer() : nullptr;
  std::optional<int64_t> age = buffer ? buffer->GetContentAge() : std::nullopt;
  item.Version = age ? *age : static_cast<int64_t>(std::time(nullptr));
  if (age) item.Text = buffer->GetText();
  return item;
}

TProjectGroupInfo CreateProjectGroupInfo(ide::IOTAProjectGroup& group) {
  std::string file_name = group.GetFileName();
  if (halvik::IsLogEnabled(halvik::TLogLevel::Debug)) halvik::Debug("Workspace", "CreateProjectGroupInfo: " + file_name);
  TProjectGroupInfo info;
  info.Name = halvik::ExtractFileNameWithoutExt(file_name);
  info.Uri = FileNameToUri(file_name);
  for (const auto& project : group.Projects()) info.Projects.push_back(CreateProjectInfo(project));
  return info;
}

TProjectInfo CreateProjectInfo(const std::shared_ptr<ide::IOTAProject>& project) {
  if (!project) throw halvik::EArgumentNilException("Specified argument cannot be nil: project");
  TProjectInfo info;
  std::string file_name = project->GetFileName();
  info.Name = halvik::ExtractFileNameWithoutExt(file_name);
  info.Uri = FileNameToUri(file_name);
  info.Personality = project->GetProperty("Personality");
  info.ProjectType = project->GetProperty("ProjectType");
  info.ApplicationType = project->GetProperty("ApplicationType");
  info.FrameworkType = project->GetProperty("FrameworkType");
  info.ProjectGuid = project->GetProjectGUID();
  // The server drops a group whose project has no main source, so it is
  // named even while its editor is not open.
  info.MainSource = FileNameToUri(project->MainSourceFileName());
  // An open module refines the name set above: its editor's own file name replaces it, and the
  // editor's document goes along.
  if (auto module = ide::Services().FindModule(file_name))
    if (auto editor = editor_of(*module)) {
      info.MainSource = FileNameToUri(editor->GetFileName());
      info.MainSourceDocument = CreateTextDocumentItem(editor);
    }
  info.CurrentConfig = project->CurrentConfiguration();
  info.CurrentPlatform = project->CurrentPlatform();
  // Win32 stands in only when the project reports no platform list; a list that is present but
  // empty stays empty.
  info.Platforms = project->Platforms().value_or(std::vector<std::string>{"Win32"});
  // Without an active configuration neither the names nor ActiveConfiguration are filled in. The
  // base is left out by pointer, so a base, Debug and Release give "Debug" and "Release".
  if (auto configurations = project->BuildConfigurations())
    if (auto active = configurations->ActiveConfiguration()) {
      auto base = configurations->BaseConfiguration();
      for (const auto& c : configurations->Configurations())
        if (c != base) info.Configurations.push_back(c->GetName());
      info.ActiveConfiguration =
          CreateBuildConfigurationInfo(configurations, info.CurrentPlatform, info.CurrentConfig);
    }
  return info;
}

TBuildConfigurationInfo CreateBuildConfigurationInfo(
    const std::shared_ptr<ide::IOTAProjectOptionsConfigurations>& configurations, std::string platform,
    std::string configuration_name) {
  if (!configurations) throw halvik::EArgumentNilException("Specified argument cannot be nil: configurations");
  // Blanks are filled before the lookup by name below; with no active configuration they stay
  // blank.
  auto active = configurations->ActiveConfiguration();
  if (active && platform.empty()) platform = active->GetPlatform();
  if (active && configuration_name.empty()) configuration_name = active->GetName();
  auto base_config = configurations->BaseConfiguration();
  std::shared_ptr<ide::IOTABuildConfiguration> named;
  for (const auto& c : configurations->Configurations())
    if (ide::SameText(c->GetName(), configuration_name)) {
      named = c;
      break;
    }
  auto base = base_config ? base_config->PlatformConfiguration(platform) : nullptr;
  auto config = named ? named->PlatformConfiguration(platform) : nullptr;
  TBuildConfigurationInfo info;
  if (!base || !config) return info;
  std::vector<std::string> names;  // first spelling wins, compared ignoring case
  // Config and its parents come before the base, so their spelling survives: "Define" in config
  // and "DEFINE" in the base give the one entry "Define".
  for (const auto& start : {config, base})
    for (auto c = start; c; c = c->GetParent())
      for (std::string& name : c->GetPropertyNames())
        if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return ide::SameText(n, name); }))
          names.push_back(std::move(name));
  info.Name = config->GetName();
  info.Platform = config->GetPlatform();
  // Config is asked for every value, even where the name was found only in a parent or the base.
  for (const std::string& name : names) info.Properties.emplace_back(name, config->GetValue(name));
  return info;
}

}  // namespace ambrel
