/*
 * Gives each message body a C++ record that lists its own members for the JSON codec. The wire
 * name of a member is the camelCase form of the first JsonField argument, so TextDocument travels
 * as textDocument, unless a third argument names it outright. Renaming that string therefore
 * changes the message the server sees. The contracts in lsp/protocols.h pair these records with
 * method names, and the smaller records they embed come from lsp/protocol.h.
 */
#pragma once
// Params and results of the methods in the plug-in's method table.
#include "lsp/protocol.h"

namespace halvik::lsp {

struct TDidOpenTextDocumentParams {
  TTextDocumentItem TextDocument;
  HALVIK_JSON_RECORD(TDidOpenTextDocumentParams, JsonField("TextDocument", &Self::TextDocument))
};

struct TDidCloseTextDocumentParams {
  TTextDocumentIdentifier TextDocument;
  HALVIK_JSON_RECORD(TDidCloseTextDocumentParams, JsonField("TextDocument", &Self::TextDocument))
};

// Under the protocol the changes apply in vector order, each to the text the one before it left,
// so the order must be kept.
struct TDidChangeTextDocumentParams {
  TVersionedTextDocumentIdentifier TextDocument;
  std::vector<TTextDocumentContentChangeEvent> ContentChanges;
  HALVIK_JSON_RECORD(TDidChangeTextDocumentParams, JsonField("TextDocument", &Self::TextDocument),
                     JsonField("ContentChanges", &Self::ContentChanges))
};

struct TDocumentSymbolParams {
  TTextDocumentIdentifier TextDocument;
  HALVIK_JSON_RECORD(TDocumentSymbolParams, JsonField("TextDocument", &Self::TextDocument))
};

struct TWorkspaceSymbolParams {
  std::string Query;
  HALVIK_JSON_RECORD(TWorkspaceSymbolParams, JsonField("Query", &Self::Query))
};

// Shared by hover, by the definition-like requests and by the first step of the type hierarchy.
// Position is filled with a 1-based line; the codec converts it, so a caller must not subtract one
// itself.
struct TTextDocumentPositionParams {
  TTextDocumentIdentifier TextDocument;
  TPosition Position;
  HALVIK_JSON_RECORD(TTextDocumentPositionParams, JsonField("TextDocument", &Self::TextDocument),
                     JsonField("Position", &Self::Position))
};

// Takes an item that a prepareTypeHierarchy or an earlier hierarchy request returned, whole,
// because the server may need its Data to find the type again.
struct TTypeHierarchySupertypesParams {
  TTypeHierarchyItem Item;
  HALVIK_JSON_RECORD(TTypeHierarchySupertypesParams, JsonField("Item", &Self::Item))
};

struct TTypeHierarchySubtypesParams {
  TTypeHierarchyItem Item;
  HALVIK_JSON_RECORD(TTypeHierarchySubtypesParams, JsonField("Item", &Self::Item))
};

// Id is text even when it holds a number: cancelling request 1 sends {"id":"1"}.
struct TCancelParams {
  std::string Id;
  HALVIK_JSON_RECORD(TCancelParams, JsonField("Id", &Self::Id))
};

// The protocol falls back to UTF-16 columns when no encoding is agreed on. As TPosition counts
// UTF-8 bytes, "utf-8" has to be offered here, or columns after a non-ASCII character would mean
// different places to the two sides.
struct TGeneralClientCapabilities {
  std::vector<TPositionEncodingKind> PositionEncodings;
  HALVIK_JSON_RECORD(TGeneralClientCapabilities, JsonField("PositionEncodings", &Self::PositionEncodings))
};

struct TClientCapabilities {
  TGeneralClientCapabilities General;
  HALVIK_JSON_RECORD(TClientCapabilities, JsonField("General", &Self::General))
};

struct TServerCapabilities {
  // Starts as None, so a result that was never filled in claims no document sync.
  TTextDocumentSyncKind TextDocumentSync = TTextDocumentSyncKind::None;
  HALVIK_JSON_RECORD(TServerCapabilities, JsonField("TextDocumentSync", &Self::TextDocumentSync))
};

struct TToolchainOptions {
  std::string Kind;
  std::string Version;
  std::string Arch;
  std::string RegKey;
  HALVIK_JSON_RECORD(TToolchainOptions, JsonField("Kind", &Self::Kind), JsonField("Version", &Self::Version),
                     JsonField("Arch", &Self::Arch), JsonField("RegKey", &Self::RegKey))
};

// Three of the wire names differ from the member names and are given outright.
// EnvironmentVariables is a vector of pairs, so it keeps its order, and TMapConverter handles its
// wire form.
struct TInitializationOptions {
  std::optional<TToolchainOptions> Toolchain;
  std::string CompilerVersion;
  std::string BaseRegistryKey;
  std::vector<TStringPair> EnvironmentVariables;
  HALVIK_JSON_RECORD(TInitializationOptions, JsonField("Toolchain", &Self::Toolchain),
                     JsonField("CompilerVersion", &Self::CompilerVersion, "delphiVersion"),
                     JsonField("BaseRegistryKey", &Self::BaseRegistryKey, "baseRegKey"),
                     JsonField<TMapConverter>("EnvironmentVariables", &Self::EnvironmentVariables, "envVars"))
};

struct TClientInfo {
  std::string Name;
  std::string Version;
  HALVIK_JSON_RECORD(TClientInfo, JsonField("Name", &Self::Name), JsonField("Version", &Self::Version))
};

struct TInitializeParams {
  std::optional<TClientInfo> ClientInfo;
  std::optional<std::string> RootPath;
  std::optional<TDocumentUri> RootUri;
  TClientCapabilities Capabilities;
  TInitializationOptions InitializationOptions;
  HALVIK_JSON_RECORD(TInitializeParams, JsonField("ClientInfo", &Self::ClientInfo),
                     JsonField("RootPath", &Self::RootPath), JsonField("RootUri", &Self::RootUri),
                     JsonField("Capabilities", &Self::Capabilities),
                     JsonField("InitializationOptions", &Self::InitializationOptions))
};

struct TInitializeResult {
  TServerCapabilities Capabilities;
  HALVIK_JSON_RECORD(TInitializeResult, JsonField("Capabilities", &Self::Capabilities))
};

// The error data of a failed initialize. In the protocol a true Retry invites the client to send
// the request again once the user has seen the error.
struct TInitializeError {
  bool Retry = false;
  HALVIK_JSON_RECORD(TInitializeError, JsonField("Retry", &Self::Retry))
};

// ProjectGroup carries its projects in full, while ActiveProject refers to one by Uri alone and
// may be empty.
struct TDidOpenProjectGroupParams {
  TProjectGroupInfo ProjectGroup;
  std::optional<TProjectIdentifier> ActiveProject;
  HALVIK_JSON_RECORD(TDidOpenProjectGroupParams, JsonField("ProjectGroup", &Self::ProjectGroup),
                     JsonField("ActiveProject", &Self::ActiveProject))
};

struct TDidCloseProjectGroupParams {
  TProjectGroupIdentifier ProjectGroup;
  HALVIK_JSON_RECORD(TDidCloseProjectGroupParams, JsonField("ProjectGroup", &Self::ProjectGroup))
};

struct TDidActivateProjectParams {
  TProjectIdentifier Project;
  HALVIK_JSON_RECORD(TDidActivateProjectParams, JsonField("Project", &Self::Project))
};

// New is a complete description with no mark for unchanged fields, so it is filled as for a newly
// opened project, not with the differences.
struct TDidChangeProjectParams {
  TProjectIdentifier Project;
  TProjectInfo New;
  HALVIK_JSON_RECORD(TDidChangeProjectParams, JsonField("Project", &Self::Project), JsonField("New", &Self::New))
};

// The update requests' records, camelCase on the wire.
enum class TUpdateCheckMode : uint8_t { Auto, Manual };

struct TUpdateCheckRequestParams {
  TUpdateCheckMode Mode = TUpdateCheckMode::Auto;
  bool AutoDownload = false;
  std::string UpdatesDir;
  HALVIK_JSON_RECORD(TUpdateCheckRequestParams, JsonField("Mode", &Self::Mode),
                     JsonField("AutoDownload", &Self::AutoDownload), JsonField("UpdatesDir", &Self::UpdatesDir))
};

// Travels both ways: it arrives in a check response and goes back to the server in
// TUpdateDownloadParams. A field dropped on the way is lost to the download.
struct TUpdateInfo {
  std::string Version;
  std::string ReleaseDate;
  std::string ReleaseNotesUrl;
  std::string DownloadUrl;
  std::string FileName;
  // 64 bits wide, so sizes of 4 GiB and more fit.
  uint64_t FileSize = 0;
  std::string Checksum;
  HALVIK_JSON_RECORD(TUpdateInfo, JsonField("Version", &Self::Version), JsonField("ReleaseDate", &Self::ReleaseDate),
                     JsonField("ReleaseNotesUrl", &Self::ReleaseNotesUrl),
                     JsonField("DownloadUrl", &Self::DownloadUrl), JsonField("FileName", &Self::FileName),
                     JsonField("FileSize", &Self::FileSize), JsonField("Checksum", &Self::Checksum))
};

// The two updates are independent optionals: a response can offer both, one or neither, and a
// reader has to test each.
struct TUpdateCheckResponse {
  std::string AppName;
  std::string CurrentVersion;
  std::optional<TUpdateInfo> MinorUpdate;
  std::optional<TUpdateInfo> MajorUpdate;
  std::optional<std::string> ReleaseNotesHtmlPath;
  // Optional here because a check need not have an installer to show, whereas
  // TUpdateDownloadResponse has a plain string.
  std::optional<std::string> VerifiedInstallerPath;
  HALVIK_JSON_RECORD(TUpdateCheckResponse, JsonField("AppName", &Self::AppName),
                     JsonField("CurrentVersion", &Self::CurrentVersion), JsonField("MinorUpdate", &Self::MinorUpdate),
                     JsonField("MajorUpdate", &Self::MajorUpdate),
                     JsonField("ReleaseNotesHtmlPath", &Self::ReleaseNotesHtmlPath),
                     JsonField("VerifiedInstallerPath", &Self::VerifiedInstallerPath))
};

struct TUpdateDownloadParams {
  std::string UpdatesDir;
  TUpdateInfo Update;
  HALVIK_JSON_RECORD(TUpdateDownloadParams, JsonField("UpdatesDir", &Self::UpdatesDir),
                     JsonField("Update", &Self::Update))
};

struct TUpdateDownloadResponse {
  std::string VerifiedInstallerPath;
  HALVIK_JSON_RECORD(TUpdateDownloadResponse, JsonField("VerifiedInstallerPath", &Self::VerifiedInstallerPath))
};

}  // namespace halvik::lsp
