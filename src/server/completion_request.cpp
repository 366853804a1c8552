#include "server/completion_request.h"

#include "db/database.h"
#include "quern/panic.h"
#include "server/protocol_kinds.h"
#include "server/server.h"

namespace server {

namespace convert {
std::vector<CompletionItem> to_completion_items(const std::vector<completion::CompletionItem>& records) {
  std::vector<CompletionItem> items;
  items.reserve(records.size());
  for (const completion::CompletionItem& record : records) {
    CompletionItem& item = items.emplace_back();
    item.label = std::string(record.label.view());
    item.kind = to_completion_item_kind(record.kind);
    if (record.detail) item.detail = std::string(record.detail->view());
    if (record.sort_text) item.sort_text = std::string(record.sort_text->view());
  }
  return items;
}
}  // namespace convert

RequestResult<CompletionList> handle_completion(Server& server, TextDocumentPositionParams params) {
  RequestResult<PlacedPosition> placed = place_request(server, params);
  if (auto* failure = std::get_if<Failure>(&placed)) return *failure;
  const PlacedPosition& p = std::get<PlacedPosition>(placed);
  if (!p.offset) return CompletionList{};
  db::Database& db = *server.database;
  const source::FileOffset at = identifier_start(db, p.position.file, *p.offset);
  const types::UnitInfo unit = resolve_file_unit(p.position.project, p.position.file, db);
  CursorGuard cursor(db, db::Kibitz{unit, at, db::KibitzMode::Completion});
  db::DatabaseSnapshot snapshot = snapshot_database(server);
  try {
    std::vector<completion::CompletionItem> records =
        completion::completions_at(snapshot, p.position.project, p.position.file, completion::CompletionOptions{});
    return CompletionList{false, convert::to_completion_items(records)};
  } catch (const quern::Cancelled&) {
    return Failure(CanceledError{});
  }
}

RequestResult<CompletionItem> handle_completion_resolve(CompletionItem item) { return item; }

}  // namespace server
