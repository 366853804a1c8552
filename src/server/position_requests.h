// The bodies of the requests that point at one place in one document, and
// the steps they share: the identifier boundaries of a cursor and the
// code-insight cursor road (cursor written, snapshot taken, feature asked,
// snapshot released, cursor cleared).
#pragma once

#include <optional>
#include <vector>

#include "server/documents.h"
#include "server/protocol_lsp.h"
#include "server/router.h"
#include "source/positions.h"

namespace db {
class QueryDb;
class DatabaseSnapshot;
}

namespace server {

struct TextDocumentPositionParams {
  TextDocumentIdentifier text_document;
  Position position;
  std::optional<ProgressToken> work_done_token;
  std::optional<ProgressToken> partial_result_token;
};

struct LocationLink {
  Url target_uri;
  Range target_range;
  Range target_selection_range;
};

constexpr auto json_record(const TextDocumentPositionParams*) {
  using P = TextDocumentPositionParams;
  return json::record("struct TextDocumentPositionParams", json::field("textDocument", &P::text_document),
                      json::field("position", &P::position), json::field("workDoneToken", &P::work_done_token),
                      json::field("partialResultToken", &P::partial_result_token));
}
constexpr auto json_record(const LocationLink*) {
  return json::record("struct LocationLink", json::field("targetUri", &LocationLink::target_uri),
                      json::field("targetRange", &LocationLink::target_range),
                      json::field("targetSelectionRange", &LocationLink::target_selection_range));
}

// A protocol position placed in the project that analyses the file.
struct ProjectPosition {
  types::Project project;
  types::SourceFile file;
  uint32_t line = 0;
  uint32_t character = 0;
};

// An identifier byte: ASCII letter or digit, "_", or any byte from 0x80.
bool is_identifier_byte(unsigned char c);
// The end of the identifier at or through `offset` (unchanged on another byte).
source::FileOffset identifier_end(db::QueryDb& db, types::SourceFile file, uint32_t offset);
// The start of the identifier that ends at `offset`.
source::FileOffset identifier_start(db::QueryDb& db, types::SourceFile file, uint32_t offset);

db::DatabaseSnapshot snapshot_database(Server& server);

RequestResult<std::vector<LocationLink>> handle_definition(Server& server, TextDocumentPositionParams params);
RequestResult<std::vector<LocationLink>> handle_type_definition(Server& server, TextDocumentPositionParams params);
// The implementations of the symbol at the position, searched with no cursor
// set over the active project's package (else the symbol's own package).
RequestResult<std::vector<LocationLink>> handle_implementation(Server& server, TextDocumentPositionParams params);
RequestResult<std::vector<LocationLink>> handle_containing_declaration(Server& server,
                                                                      TextDocumentPositionParams params);

}  // namespace server
