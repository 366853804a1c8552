/*
 * Answers the requests that start from a cursor position: hover, definition, type definition,
 * implementation and containing declaration. The first four go through cursor_road, which hands a
 * callback a database snapshot and the project position; the last places the position with
 * place_request and passes it to the query directly. Results leave in the negotiated position
 * encoding. Handlers that take their own snapshot also turn a cancelled query into a
 * CanceledError.
 */
#include "server/position_requests.h"

#include "analysis/entries.h"
#include "analysis/hover.h"
#include "analysis/implementations.h"
#include "db/database.h"
#include "quern/panic.h"
#include "server/convert.h"
#include "server/cursor_road.h"
#include "server/server.h"
#include "utils/ascii.h"

namespace server {

namespace {

using Links = std::vector<LocationLink>;

Links target_links(db::QueryDb& db, const std::vector<analysis::DeclTarget>& targets, PositionEncoding encoding) {
  std::vector<analysis::DeclLocation> locations;
  locations.reserve(targets.size());
  for (const analysis::DeclTarget& t : targets) locations.push_back(t.location);
  return convert::to_location_links(db, locations, encoding);
}

// The cursor road of definition and type definition.
RequestResult<Links> definition_road(Server& server, const TextDocumentPositionParams& params, db::KibitzMode mode) {
  // The query is given only the project and file, not the position, so definition and type
  // definition differ here by the mode alone.
  return cursor_road(server, params, mode, Links{}, [&](db::DatabaseSnapshot& snapshot, const ProjectPosition& at) {
    return RequestResult<Links>(
        target_links(snapshot, analysis::definition_targets(snapshot, at.project, at.file), server.position_encoding));
  });
}

}  // namespace

// The encoding is captured by value, so the linker holds no reference to the server. One location
// goes in and only the first link is used; a location that yields no link gives nullopt.
analysis::DeclLinker hover_linker(PositionEncoding encoding) {
  return [encoding](db::QueryDb& db, const analysis::DeclLocation& location) -> std::optional<xmldoc::DocLocationLink> {
    std::vector<LocationLink> links = convert::to_location_links(db, {location}, encoding);
    if (links.empty()) return std::nullopt;
    auto range = [](const Range& r) {
      return xmldoc::DocRange{{r.start.line, r.start.character}, {r.end.line, r.end.character}};
    };
    const LocationLink& l = links.front();
    return xmldoc::DocLocationLink{std::nullopt, l.target_uri.href(), range(l.target_range),
                                   range(l.target_selection_range)};
  };
}

RequestResult<std::optional<Hover>> handle_hover(Server& server, TextDocumentPositionParams params) {
  using Answer = std::optional<Hover>;
  return cursor_road(server, params, db::KibitzMode::Hover, Answer{},
                     [&](db::DatabaseSnapshot& snapshot, const ProjectPosition& at) -> RequestResult<Answer> {
                       std::optional<std::string> text = analysis::hover_text(snapshot, at.project, at.file,
                                                                              hover_linker(server.position_encoding));
                       // Having no hover text is a successful empty answer, not a failure.
                       if (!text) return Answer{};
                       return Answer{Hover{MarkupContent{MarkupKind::Markdown, std::move(*text)}}};
                     });
}

CursorGuard::CursorGuard(db::Database& db, const db::Kibitz& cursor) : db_(db) { db_.set_kibitz(cursor); }

// Clears the cursor on every way out of the scope, exceptions included. It sets none rather than
// the earlier cursor, so the end of an inner guard would also clear the cursor of an outer one.
CursorGuard::~CursorGuard() { db_.set_kibitz(std::nullopt); }

RequestResult<PlacedPosition> place_request(Server& server, const TextDocumentPositionParams& params) {
  RequestResult<ProjectFile> found = document_of_request(server, params.text_document.uri);
  if (auto* failure = std::get_if<Failure>(&found)) return *failure;
  const ProjectFile& pf = std::get<ProjectFile>(found);
  db::Database& db = *server.database;
  const std::string& text = db.SourceFile_text(pf.file);
  const source::LineMap& lines = db.SourceFile_line_map(pf.file);
  std::optional<uint32_t> offset = offset_of_position(text, lines, params.position, server.position_encoding);
  ProjectPosition position{pf.project, pf.file, params.position.line, params.position.character};
  if (offset) {
    source::LineColumn at = lines.line_col_of(*offset);
    position.character = at.column;
  }
  return PlacedPosition{position, offset};
}

// Bytes from 0x80 up count, so a multi-byte UTF-8 character is walked over whole without being
// decoded.
bool is_identifier_byte(unsigned char c) { return utils::ascii::is_letter(char(c)) || utils::ascii::is_digit(char(c)) || c == '_' || c >= 0x80; }

source::FileOffset identifier_end(db::QueryDb& db, types::SourceFile file, uint32_t offset) {
  const std::string& text = db.SourceFile_text(file);
  // An offset past the text is cut to its length. From offset 0, "$1F+" gives 3: the sign is
  // passed because a hex digit follows, then the loop takes 1 and F. In "$x" the sign is not
  // passed and the result stays 0.
  std::size_t end = std::min<std::size_t>(offset, text.size());
  // The "$" or "%" of a number label, which names like an identifier.
  if (end + 1 < text.size() && ((text[end] == '$' && utils::ascii::hex_value(text[end + 1]) >= 0) ||
                                (text[end] == '%' && (text[end + 1] == '0' || text[end + 1] == '1')))) {
    ++end;
  }
  while (end < text.size() && is_identifier_byte(static_cast<unsigned char>(text[end]))) ++end;
  return source::FileOffset{file, uint32_t(end)};
}

// Walks back over identifier bytes only and stops at a "$" or "%", so in "$1F" offset 3 gives 1,
// not 0.
source::FileOffset identifier_start(db::QueryDb& db, types::SourceFile file, uint32_t offset) {
  const std::string& text = db.SourceFile_text(file);
  std::size_t start = std::min<std::size_t>(offset, text.size());
  while (start > 0 && is_identifier_byte(static_cast<unsigned char>(text[start - 1]))) --start;
  return source::FileOffset{file, uint32_t(start)};
}

db::DatabaseSnapshot snapshot_database(Server& server) { return server.database->snapshot(); }

RequestResult<Links> handle_definition(Server& server, TextDocumentPositionParams params) {
  return definition_road(server, params, db::KibitzMode::Definition);
}

RequestResult<Links> handle_type_definition(Server& server, TextDocumentPositionParams params) {
  return definition_road(server, params, db::KibitzMode::TypeDefinition);
}

RequestResult<Links> handle_implementation(Server& server, TextDocumentPositionParams params) {
  // The symbol at the cursor, carried past the cursor's clearing as its reference text.
  using Ref = std::optional<std::string>;
  RequestResult<Ref> found = cursor_road(server, params, db::KibitzMode::Implementation, Ref{},
                                         [](db::DatabaseSnapshot& snapshot, const ProjectPosition& at) -> RequestResult<Ref> {
                                           std::optional<analysis::KibitzItem> item =
                                               analysis::symbols_at_cursor(snapshot, at.project, at.file);
                                           // A missing item and an item without a unit both lead
                                           // to an empty list below, not to a failure.
                                           if (!item || !item->unit) return Ref{};
                                           return Ref{convert::encode_symbol_ref(item->unit, item->key, snapshot)};
                                         });
  if (auto* failure = std::get_if<Failure>(&found)) return *failure;
  const Ref& ref = std::get<Ref>(found);
  if (!ref) return Links{};
  // The search runs on a new snapshot, so the reference is decoded against that one; a reference
  // that does not decode there gives an empty list.
  db::DatabaseSnapshot snapshot = snapshot_database(server);
  try {
    std::optional<convert::SymbolRef> symbol = convert::decode_symbol_ref(snapshot, *ref);
    if (!symbol) return Links{};
    const analysis::SearchScope scope =
        analysis::search_scope(snapshot, server.active_project, symbol->unit, symbol->key);
    std::vector<analysis::DeclTarget> targets =
        analysis::find_implementations(snapshot, scope.unit, symbol->key, scope.package);
    return target_links(snapshot, targets, server.position_encoding);
  } catch (const quern::Cancelled&) {
    // Catching the cancellation here turns it into an ordinary failure answer instead of letting
    // the exception leave the handler.
    return Failure(CanceledError{});
  }
}

RequestResult<Links> handle_containing_declaration(Server& server, TextDocumentPositionParams params) {
  RequestResult<PlacedPosition> placed = place_request(server, params);
  if (auto* failure = std::get_if<Failure>(&placed)) return *failure;
  const PlacedPosition& p = std::get<PlacedPosition>(placed);
  // Without an offset the line lies past the text's last line and the character is not a byte
  // column, so the position must not reach the query.
  if (!p.offset) return Links{};
  db::DatabaseSnapshot snapshot = snapshot_database(server);
  try {
    const analysis::DocumentPosition position{p.position.project, p.position.file, p.position.line,
                                              p.position.character};
    std::optional<analysis::DeclLocation> found = analysis::containing_declaration(snapshot, position);
    if (!found) return Links{};
    return convert::to_location_links(snapshot, {*found}, server.position_encoding);
  } catch (const quern::Cancelled&) {
    return Failure(CanceledError{});
  }
}

}  // namespace server
