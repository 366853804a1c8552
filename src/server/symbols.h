// The bodies of documentSymbol, mergedDocumentSymbol and workspace/symbol:
// the outline and the symbol search converted to protocol records, with the
// symbol-kind mapping they share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/outline.h"
#include "db/symbols.h"
#include "server/position_encoding.h"
#include "server/position_requests.h"
#include "server/protocol_workspace.h"

namespace server {

// Only references to it appear below, so this declaration suffices here; a source that reaches
// into the server's members needs its full definition.
class Server;

// Shared by both outline requests, the plain and the merged one, so a field added here changes
// what both accept.
struct DocumentSymbolParams {
  TextDocumentIdentifier text_document;
  std::optional<ProgressToken> work_done_token;
  std::optional<ProgressToken> partial_result_token;
};

// One node of a file's outline. It carries ranges but no URI, because the request already names
// the file. The protocol requires `selection_range` to lie within `range`: the first covers the
// name, the second the whole declaration.
struct DocumentSymbol {
  std::string name;
  std::optional<std::string> detail;
  // The protocol's kinds start at 1, so the default 0 is no valid kind and whoever fills the
  // record has to set it.
  uint32_t kind = 0;  // LSP SymbolKind
  Range range;
  Range selection_range;
  // The type nests in itself through a vector, which may be declared while its element type is
  // still incomplete; a plain optional of the node could not be.
  std::optional<std::vector<DocumentSymbol>> children;
};

struct WorkspaceSymbolParams {
  std::string query;
  std::optional<ProgressToken> work_done_token;
  std::optional<ProgressToken> partial_result_token;
};

// Workspace results need the URI beside the range, since matches may come from different files.
struct Location {
  Url uri;
  Range range;
};

// A flat search result: it has no children, so nesting shows only through `container_name`.
struct WorkspaceSymbol {
  std::string name;
  uint32_t kind = 0;
  std::optional<std::string> container_name;
  Location location;
};

// The pointer parameter is unnamed and serves only to pick the overload by type, so no object is
// needed. The quoted keys are the protocol's camelCase names: a member can be renamed freely, but
// a changed key breaks the exchange with clients.
constexpr auto json_record(const DocumentSymbolParams*) {
  using P = DocumentSymbolParams;
  return json::record("struct DocumentSymbolParams", json::field("textDocument", &P::text_document),
                      json::field("workDoneToken", &P::work_done_token),
                      json::field("partialResultToken", &P::partial_result_token));
}
constexpr auto json_record(const DocumentSymbol*) {
  using R = DocumentSymbol;
  return json::record("struct DocumentSymbol", json::field("name", &R::name), json::field("detail", &R::detail),
                      json::field("kind", &R::kind), json::field("range", &R::range),
                      json::field("selectionRange", &R::selection_range), json::field("children", &R::children));
}
constexpr auto json_record(const WorkspaceSymbolParams*) {
  using P = WorkspaceSymbolParams;
  return json::record("struct WorkspaceSymbolParams", json::field("query", &P::query),
                      json::field("workDoneToken", &P::work_done_token),
                      json::field("partialResultToken", &P::partial_result_token));
}
constexpr auto json_record(const Location*) {
  return json::record("struct Location", json::field("uri", &Location::uri), json::field("range", &Location::range));
}
constexpr auto json_record(const WorkspaceSymbol*) {
  using R = WorkspaceSymbol;
  return json::record("struct WorkspaceSymbol", json::field("name", &R::name), json::field("kind", &R::kind),
                      json::field("containerName", &R::container_name), json::field("location", &R::location));
}

inline constexpr std::string_view kSymbolsTarget = "tessit_server::server::symbols";
// U+2060 WORD JOINER: starts the names of implementation headings.
inline constexpr std::string_view kWordJoiner = "\xE2\x81\xA0";

namespace symbols {

// The entry as shown in `file`, none when it lies elsewhere or is a member
// routine shown at its implementation (then appended to `implementations`).
std::optional<DocumentSymbol> to_document_symbol(db::QueryDb& db, const analysis::OutlineItem& item,
                                                 types::SourceFile file, std::vector<DocumentSymbol>& implementations,
                                                 const std::optional<std::string>& container,
                                                 PositionEncoding encoding);
// Runs of implementations of one container, each under a heading.
std::vector<DocumentSymbol> group_implementations(std::vector<DocumentSymbol> implementations);
// Unlike `to_document_symbol`, this takes neither a file nor an `implementations` list, so it can
// neither filter by a given file nor hand routines back for grouping.
std::optional<MergedDocumentSymbol> to_merged_document_symbol(db::QueryDb& db, const analysis::OutlineItem& item,
                                                              PositionEncoding encoding);

RequestResult<std::vector<WorkspaceSymbol>> handle_workspace_symbol(Server& server, WorkspaceSymbolParams params);

}  // namespace symbols

// The result holds either the symbols or a `Failure`, so callers must check which before taking
// the vector.
RequestResult<std::vector<DocumentSymbol>> handle_document_symbol(Server& server, DocumentSymbolParams params);
RequestResult<std::vector<MergedDocumentSymbol>> handle_merged_document_symbol(Server& server,
                                                                               DocumentSymbolParams params);

}  // namespace server
