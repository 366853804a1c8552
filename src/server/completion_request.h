// The completion request and the completion-item resolve: the cursor road
// with the cursor at the start of the word being typed, and the protocol's
// completion item, list and conversion.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "completion/completion.h"
#include "server/position_requests.h"

namespace server {

// The protocol's completion item. Completion fills label, kind, detail and
// sortText; the rest is what a client may send back to be resolved.
struct CompletionItem {
  std::string label;
  std::optional<Json> label_details;
  std::optional<uint32_t> kind;
  std::optional<std::vector<uint32_t>> tags;
  std::optional<std::string> detail;
  std::optional<Json> documentation;
  std::optional<bool> deprecated;
  std::optional<bool> preselect;
  std::optional<std::string> sort_text;
  std::optional<std::string> filter_text;
  std::optional<std::string> insert_text;
  std::optional<uint32_t> insert_text_format;
  std::optional<uint32_t> insert_text_mode;
  std::optional<Json> text_edit;
  std::optional<std::string> text_edit_text;
  std::optional<Json> additional_text_edits;
  std::optional<std::vector<std::string>> commit_characters;
  std::optional<Json> command;
  std::optional<Json> data;
};

struct CompletionList {
  bool is_incomplete = false;
  std::vector<CompletionItem> items;
};

constexpr auto json_record(const CompletionItem*) {
  using C = CompletionItem;
  return json::record(
      "struct CompletionItem", json::field("label", &C::label), json::field("labelDetails", &C::label_details),
      json::field("kind", &C::kind), json::field("tags", &C::tags), json::field("detail", &C::detail),
      json::field("documentation", &C::documentation), json::field("deprecated", &C::deprecated),
      json::field("preselect", &C::preselect), json::field("sortText", &C::sort_text),
      json::field("filterText", &C::filter_text), json::field("insertText", &C::insert_text),
      json::field("insertTextFormat", &C::insert_text_format), json::field("insertTextMode", &C::insert_text_mode),
      json::field("textEdit", &C::text_edit), json::field("textEditText", &C::text_edit_text),
      json::field("additionalTextEdits", &C::additional_text_edits),
      json::field("commitCharacters", &C::commit_characters), json::field("command", &C::command),
      json::field("data", &C::data));
}
constexpr auto json_record(const CompletionList*) {
  return json::record("struct CompletionList", json::field("isIncomplete", &CompletionList::is_incomplete),
                      json::field("items", &CompletionList::items));
}

namespace convert {
// One item per record, in order: label, kind and, when the record has them,
// detail and sortText.
std::vector<CompletionItem> to_completion_items(const std::vector<completion::CompletionItem>& records);
}  // namespace convert

// The completion context of the params is accepted and not read.
RequestResult<CompletionList> handle_completion(Server& server, TextDocumentPositionParams params);
// Answers the item as decoded.
RequestResult<CompletionItem> handle_completion_resolve(CompletionItem item);

}  // namespace server
