// The code-insight cursor road of the position requests, for the request
// bodies' own files: the request placed, the cursor written, a snapshot
// taken, the feature asked, the snapshot released, the cursor cleared.
#pragma once

#include <utility>
#include <variant>

#include "db/database.h"
#include "quern/panic.h"
#include "server/position_requests.h"
#include "server/server.h"

namespace server {

// Answers `empty` for a line past the file's end and -32800 for a cancelled
// run; otherwise `ask(snapshot, position)` with the cursor at the end of the
// identifier at the position (at its start for completion, which completes
// the word being typed).
template <class T, class Ask>
RequestResult<T> cursor_road(Server& server, const TextDocumentPositionParams& params, db::KibitzMode mode, T empty,
                             Ask&& ask) {
  RequestResult<PlacedPosition> placed = place_request(server, params);
  if (auto* failure = std::get_if<Failure>(&placed)) return *failure;
  const PlacedPosition& p = std::get<PlacedPosition>(placed);
  if (!p.offset) return empty;
  db::Database& db = *server.database;
  const source::FileOffset at = mode == db::KibitzMode::Completion ? identifier_start(db, p.position.file, *p.offset)
                                                                    : identifier_end(db, p.position.file, *p.offset);
  const types::UnitInfo unit = resolve_file_unit(p.position.project, p.position.file, db);
  CursorGuard cursor(db, db::Kibitz{unit, at, mode});
  db::DatabaseSnapshot snapshot = snapshot_database(server);
  try {
    return std::forward<Ask>(ask)(snapshot, p.position);
  } catch (const quern::Cancelled&) {
    return Failure(CanceledError{});
  }
}

}  // namespace server
