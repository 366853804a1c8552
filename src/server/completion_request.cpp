/*
 * Answers completion by asking the engine for records at the cursor and turning them into protocol
 * items. The work on the snapshot happens inside the function handed to `cursor_road`, which
 * places the request and turns a cancelled run into a failure.
 */
#include "server/completion_request.h"

#include "server/cursor_road.h"
#include "server/protocol_kinds.h"

namespace server {

namespace convert {
std::vector<CompletionItem> to_completion_items(const std::vector<completion::CompletionItem>& records) {
  std::vector<CompletionItem> items;
  items.reserve(records.size());
  for (const completion::CompletionItem& record : records) {
    CompletionItem& item = items.emplace_back();
    // The text is copied out of the record's view, so an item can outlive the records.
    item.label = std::string(record.label.view());
    item.kind = to_completion_item_kind(record.kind);
    if (record.detail) item.detail = std::string(record.detail->view());
    if (record.sort_text) item.sort_text = std::string(record.sort_text->view());
  }
  return items;
}
}  // namespace convert

RequestResult<CompletionList> handle_completion(Server& server, TextDocumentPositionParams params) {
  return cursor_road(server, params, db::KibitzMode::Completion, CompletionList{},
                     [](db::DatabaseSnapshot& snapshot, const ProjectPosition& at) {
                       std::vector<completion::CompletionItem> records =
                           completion::completions_at(snapshot, at.project, at.file, completion::CompletionOptions{});
                       // False marks the list as complete, so the client may narrow it by itself
                       // while the user types on.
                       return RequestResult<CompletionList>(CompletionList{false, convert::to_completion_items(records)});
                     });
}

RequestResult<CompletionItem> handle_completion_resolve(CompletionItem item) { return item; }

}  // namespace server
