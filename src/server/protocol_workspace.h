// The workspace extension of the protocol: project groups, projects, build
// configurations, workspace loading and the merged document-symbol answer.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "server/json_record.h"
#include "server/protocol_lsp.h"
#include "server/url.h"

namespace server {

// Names a project by its URI alone. ProjectGroupIdentifier has the same shape but is a type of its
// own, so the compiler keeps the two apart and json_record can be overloaded on each.
struct ProjectIdentifier {
  Url uri;
};

struct ProjectGroupIdentifier {
  Url uri;
};

struct BuildConfiguration {
  std::string name;
  std::string platform;
  std::optional<std::map<std::string, std::string>> properties;
};

// The full description of one project. current_config and current_platform are plain strings
// beside the two lists, and nothing in the record ties them to an entry of configurations or
// platforms; the code that fills the record has to keep them consistent.
struct ProjectInfo {
  Url uri;
  std::string name;
  std::string application_type;
  std::optional<std::string> framework_type;
  Url main_source;
  std::optional<TextDocumentItem> main_source_document;
  std::vector<std::string> configurations;
  std::vector<std::string> platforms;
  std::string current_config;
  std::string current_platform;
  std::optional<BuildConfiguration> active_configuration;
};

// One row of an adjacency list: if A needs B and C, the row has project A and dependencies [B, C].
// Both sides are bare URIs, so a row must be matched with the ProjectInfo of the same URI to learn
// more about either.
struct ProjectDependencyList {
  ProjectIdentifier project;
  std::vector<ProjectIdentifier> dependencies;  // absent on input: empty
};

struct ProjectGroupInfo {
  Url uri;
  std::string name;
  std::vector<ProjectInfo> projects;
  std::vector<ProjectDependencyList> dependencies;
};

// Written as one object: "kind" ("project" or "projectGroup") first, then
// the members of the variant's record.
struct WorkspaceItem {
  // A default-constructed item holds an empty ProjectInfo, the first alternative.
  // Codec<WorkspaceItem> tests for ProjectInfo and treats everything else as a group, so a new
  // alternative needs its own branch there.
  std::variant<ProjectInfo, ProjectGroupInfo> item;
};

// Holds WorkspaceItem, whose codec has write but no read, so this record and the
// LoadWorkspaceResponse around it can be encoded but not decoded.
struct WorkspaceInfo {
  std::vector<WorkspaceItem> projects;
  std::optional<ProjectIdentifier> active_project;
};

struct ProjectLoadFailure {
  Url uri;
  std::string error;
};

// Carries the workspace and the failures side by side, so projects that did not load can be
// reported together with those that did.
struct LoadWorkspaceResponse {
  WorkspaceInfo workspace;
  std::optional<std::vector<ProjectLoadFailure>> failures;
};

struct LoadWorkspaceParams {
  // No value and an empty list are distinct states; a handler has to decide what each one means.
  std::optional<std::vector<Url>> uris;
};

struct DidOpenProjectGroupParams {
  ProjectGroupInfo project_group;
  std::optional<ProjectIdentifier> active_project;
};

struct DidCloseProjectGroupParams {
  ProjectGroupIdentifier project_group;
};

// A delta and not the new state: added entries are complete ProjectInfo records, while removed
// ones need only their URIs. Either side can be missing independently of the other.
struct DidChangeProjectGroupParams {
  std::optional<std::vector<ProjectInfo>> added;
  std::optional<std::vector<ProjectIdentifier>> removed;
};

struct DidChangeActiveProjectParams {
  ProjectIdentifier project;
};

struct DidChangeProjectConfigurationParams {
  ProjectIdentifier project;
  BuildConfiguration configuration;
};

// One node of the merged outline, built by symbols::to_merged_document_symbol. It has a uri of its
// own because a child may lie in another file than its parent; both ranges are positions in that
// file.
struct MergedDocumentSymbol {
  std::string name;
  std::optional<std::string> detail;
  uint32_t kind = 0;  // LSP SymbolKind
  std::optional<std::vector<uint32_t>> tags;
  Url uri;
  Range range;
  Range selection_range;
  // The type contains itself through a vector, which the standard library allows for a type that
  // is still incomplete at this point. A plain optional of the struct would not compile.
  std::optional<std::vector<MergedDocumentSymbol>> children;
};

// The pointer parameter is unnamed and never read: its type alone selects the overload for a
// record. The overloads live in the records' own namespace, where argument-dependent lookup can
// find them. The string given to json::field is the key on the wire, so renaming a C++ member
// leaves the protocol unchanged as long as that string stays.
constexpr auto json_record(const ProjectIdentifier*) {
  return json::record("struct ProjectIdentifier", json::field("uri", &ProjectIdentifier::uri));
}
constexpr auto json_record(const ProjectGroupIdentifier*) {
  return json::record("struct ProjectGroupIdentifier", json::field("uri", &ProjectGroupIdentifier::uri));
}
constexpr auto json_record(const BuildConfiguration*) {
  using R = BuildConfiguration;
  return json::record("struct BuildConfiguration", json::field("name", &R::name),
                      json::field("platform", &R::platform),
                      json::field("properties", &R::properties).null_when_absent());
}
constexpr auto json_record(const ProjectInfo*) {
  using R = ProjectInfo;
  // Of the three optional members only frameworkType is marked null_when_absent, so the markers
  // have to be kept member by member and not applied to the record as a whole.
  return json::record(
      "struct ProjectInfo", json::field("uri", &R::uri), json::field("name", &R::name),
      json::field("applicationType", &R::application_type),
      json::field("frameworkType", &R::framework_type).null_when_absent(),
      json::field("mainSource", &R::main_source),
      json::field("mainSourceDocument", &R::main_source_document),
      json::field("configurations", &R::configurations), json::field("platforms", &R::platforms),
      json::field("currentConfig", &R::current_config),
      json::field("currentPlatform", &R::current_platform),
      json::field("activeConfiguration", &R::active_configuration));
}
constexpr auto json_record(const ProjectDependencyList*) {
  using R = ProjectDependencyList;
  // This marker is what lets a row without "dependencies" decode to an empty list. The list of the
  // same name in ProjectGroupInfo does not carry it.
  return json::record("struct ProjectDependencyList", json::field("project", &R::project),
                      json::field("dependencies", &R::dependencies).default_when_absent());
}
constexpr auto json_record(const ProjectGroupInfo*) {
  using R = ProjectGroupInfo;
  return json::record("struct ProjectGroupInfo", json::field("uri", &R::uri), json::field("name", &R::name),
                      json::field("projects", &R::projects), json::field("dependencies", &R::dependencies));
}
constexpr auto json_record(const WorkspaceInfo*) {
  return json::record("struct WorkspaceInfo", json::field("projects", &WorkspaceInfo::projects),
                      json::field("activeProject", &WorkspaceInfo::active_project));
}
constexpr auto json_record(const ProjectLoadFailure*) {
  return json::record("struct ProjectLoadFailure", json::field("uri", &ProjectLoadFailure::uri),
                      json::field("error", &ProjectLoadFailure::error));
}
constexpr auto json_record(const LoadWorkspaceResponse*) {
  return json::record("struct LoadWorkspaceResponse", json::field("workspace", &LoadWorkspaceResponse::workspace),
                      json::field("failures", &LoadWorkspaceResponse::failures).null_when_absent());
}
constexpr auto json_record(const LoadWorkspaceParams*) {
  return json::record("struct LoadWorkspaceParams", json::field("uris", &LoadWorkspaceParams::uris));
}
constexpr auto json_record(const DidOpenProjectGroupParams*) {
  using R = DidOpenProjectGroupParams;
  return json::record("struct DidOpenProjectGroupParams", json::field("projectGroup", &R::project_group),
                      json::field("activeProject", &R::active_project));
}
constexpr auto json_record(const DidCloseProjectGroupParams*) {
  return json::record("struct DidCloseProjectGroupParams",
                      json::field("projectGroup", &DidCloseProjectGroupParams::project_group));
}
constexpr auto json_record(const DidChangeProjectGroupParams*) {
  using R = DidChangeProjectGroupParams;
  return json::record("struct DidChangeProjectGroupParams", json::field("added", &R::added),
                      json::field("removed", &R::removed));
}
constexpr auto json_record(const DidChangeActiveProjectParams*) {
  return json::record("struct DidChangeActiveProjectParams",
                      json::field("project", &DidChangeActiveProjectParams::project));
}
constexpr auto json_record(const DidChangeProjectConfigurationParams*) {
  using R = DidChangeProjectConfigurationParams;
  return json::record("struct DidChangeProjectConfigurationParams", json::field("project", &R::project),
                      json::field("configuration", &R::configuration));
}
constexpr auto json_record(const MergedDocumentSymbol*) {
  using R = MergedDocumentSymbol;
  return json::record("struct MergedDocumentSymbol", json::field("name", &R::name),
                      json::field("detail", &R::detail), json::field("kind", &R::kind),
                      json::field("tags", &R::tags), json::field("uri", &R::uri),
                      json::field("range", &R::range), json::field("selectionRange", &R::selection_range),
                      json::field("children", &R::children));
}

}  // namespace server

namespace server::json {

// Written only.
template <>
struct Codec<WorkspaceItem> {
  static std::string_view expecting() { return "struct WorkspaceItem"; }
  // This specialization has to be declared before anything instantiates Codec<WorkspaceItem>, or
  // the program is ill-formed.
  static bool write(const WorkspaceItem& v, Json& out, std::string& err) {
    // The object is created and given its kind first; write_members then adds the record's members
    // to the same object, which keeps the result flat instead of nesting the record under a key.
    out = Json::object();
    if (const auto* p = std::get_if<ProjectInfo>(&v.item)) {
      out["kind"] = "project";
      return Codec<ProjectInfo>::write_members(*p, out, err);
    }
    out["kind"] = "projectGroup";
    // std::get throws std::bad_variant_access if the item holds anything but a group, so this line
    // relies on the variant having exactly two alternatives.
    return Codec<ProjectGroupInfo>::write_members(std::get<ProjectGroupInfo>(v.item), out, err);
  }
};

}  // namespace server::json
