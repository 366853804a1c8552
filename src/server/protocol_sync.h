// The params of the document-synchronisation notifications: didOpen,
// didChange and didClose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/json_record.h"
#include "server/protocol_lsp.h"

namespace server {

// In a change notification LSP defines the version as that of the document after all its changes.
// It has the same 64-bit width as TextDocumentItem::version, so the two compare without narrowing.
struct VersionedTextDocumentIdentifier {
  Url uri;
  int64_t version = 0;
};

// One edit: `range` replaced by `text`; without a range, the whole text.
struct TextDocumentContentChangeEvent {
  std::optional<Range> range;
  std::optional<uint32_t> range_length;  // deprecated by the protocol; ignored
  // An empty text deletes the range, or empties the whole document when there is no range.
  std::string text;
};

struct DidOpenTextDocumentParams {
  TextDocumentItem text_document;
};

struct DidChangeTextDocumentParams {
  VersionedTextDocumentIdentifier text_document;
  // Order matters: LSP applies the edits one after another, each range referring to the text left
  // by the edit before it. After "ab" is inserted at 0:0, a following range that starts at 0:2
  // begins just behind the new text.
  std::vector<TextDocumentContentChangeEvent> content_changes;
};

// Closing needs only the URI; neither a version nor a text comes with it.
struct DidCloseTextDocumentParams {
  TextDocumentIdentifier text_document;
};

constexpr auto json_record(const VersionedTextDocumentIdentifier*) {
  using R = VersionedTextDocumentIdentifier;
  return json::record("struct VersionedTextDocumentIdentifier", json::field("uri", &R::uri),
                      json::field("version", &R::version));
}
// The rangeLength member stays mapped although its value is ignored; it is optional because
// clients may leave it out.
constexpr auto json_record(const TextDocumentContentChangeEvent*) {
  using R = TextDocumentContentChangeEvent;
  return json::record("struct TextDocumentContentChangeEvent", json::field("range", &R::range),
                      json::field("rangeLength", &R::range_length), json::field("text", &R::text));
}
constexpr auto json_record(const DidOpenTextDocumentParams*) {
  return json::record("struct DidOpenTextDocumentParams",
                      json::field("textDocument", &DidOpenTextDocumentParams::text_document));
}
constexpr auto json_record(const DidChangeTextDocumentParams*) {
  using R = DidChangeTextDocumentParams;
  return json::record("struct DidChangeTextDocumentParams", json::field("textDocument", &R::text_document),
                      json::field("contentChanges", &R::content_changes));
}
constexpr auto json_record(const DidCloseTextDocumentParams*) {
  return json::record("struct DidCloseTextDocumentParams",
                      json::field("textDocument", &DidCloseTextDocumentParams::text_document));
}

}  // namespace server
