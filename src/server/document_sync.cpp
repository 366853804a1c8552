/*
 * Applies the client's open, change and close notifications to the database's file texts and its
 * list of open files. Open and change store their text through `set_file_text`, which also records
 * the file in `client_texts`; close reverts the text and removes that record. Open and close touch
 * the open list only when a project is found for the file. The handlers for open and change are
 * wrapped so that document texts are moved out of the JSON before it is decoded and put back into
 * the decoded params afterwards.
 */
#include "server/document_sync.h"

#include <algorithm>

#include <fmt/format.h>

#include "db/database.h"
#include "server/documents.h"
#include "server/server.h"
#include "server/uri_path.h"
#include "source/line_map.h"
#include "utils/ascii.h"
#include "utils/log.h"

namespace server {
namespace {

void log_text(Server& server, types::SourceFile file, std::string_view what, std::string_view text) {
  // Returns early because the digest below reads the whole text.
  if (!utils::log::enabled(utils::log::Level::Debug, kWorkspaceTarget)) return;
  CORVANE_LOG(Debug, kWorkspaceTarget, "Text of `{}` {}: {} bytes, digest {:016x}",
              server.database->SourceFile_data(file).view(), what, text.size(),
              uint64_t(utils::ascii::hash_words<false>(text)));
}

// The byte offset of a change's position; a line past the end is the end.
size_t change_offset(std::string_view text, const source::LineMap& map, Position at, PositionEncoding encoding) {
  std::optional<uint32_t> offset = offset_of_position(text, map, at, encoding);
  // The cap keeps the offset valid for `replace`, which throws when its start lies past the end of
  // the text.
  return offset ? std::min<size_t>(*offset, text.size()) : text.size();
}

// The string at `key` of `object`, emptied into `out`; false when there is none.
bool take_string(Json& object, std::string_view key, std::string& out) {
  if (!object.is_object()) return false;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return false;
  out = std::move(it->get_ref<std::string&>());
  // A moved-from string has no specified content, so it is cleared. The key stays in place with an
  // empty string, and decoding still finds a string there.
  it->get_ref<std::string&>().clear();
  return true;
}

template <class Params>
using Body = void (*)(Server&, Params);

// Decodes the params whose texts `take` moved out, hands the texts back with
// `put` and runs the body; bad params are logged as the router does.
template <class Params, class Take, class Put>
Router<Server>::NotificationHandler text_moving_handler(std::string method, Take take, Put put,
                                                        Body<Params> body) {
  return [method = std::move(method), take, put, body](Server& server, Notification n) {
    // The texts must be taken before the decode, which then sees empty strings in their place. If
    // decoding fails, they are dropped with the notification.
    auto texts = take(n.params);
    auto params = json::decode<Params>(n.params);
    if (!params) {
      CORVANE_LOG(Error, kRoutingTarget, "Invalid params for method {}. {}", method, params.error().message);
      return;
    }
    // `put` and the body both run inside the try, so an exception from either is reported under
    // this method's name.
    try {
      Params decoded = std::move(params).value();
      put(decoded, texts);
      body(server, std::move(decoded));
    } catch (...) {
      routing::report_current_exception(method);
    }
  };
}

}  // namespace

RequestResult<types::SourceFile> source_file_for_uri_create(Server& server, const Url& uri) {
  // A URI already among the known documents passes without a path; only an unknown one must
  // convert to a file path.
  if (server.documents.find(uri.href()) == server.documents.end() && !file_path_from_uri(uri))
    return Failure("Failed to convert uri to file path. `" + uri.href() + "`");
  return source_file_for_uri(server, uri);
}

void set_file_text(Server& server, types::SourceFile file, std::string text) {
  // Logged first, because the next line moves the text away.
  log_text(server, file, "set", text);
  server.database->set_SourceFile_client_text(file, std::move(text));
  server.client_texts.insert(file);
}

void set_file_open(Server& server, types::SourceFile file, bool open) {
  // Works on a copy that is written back whole. Opening a listed file adds no duplicate, and
  // closing an unlisted one removes nothing.
  db::OpenFilesData files = server.database->OpenFiles();
  auto it = std::find(files.files.begin(), files.files.end(), file);
  if (open && it == files.files.end()) files.files.push_back(file);
  if (!open && it != files.files.end()) files.files.erase(it);
  if (utils::log::enabled(utils::log::Level::Debug, kWorkspaceTarget)) {
    std::string list;
    for (types::SourceFile f : files.files) list += fmt::format("{}SourceFile({})", list.empty() ? "" : ", ", f.value);
    CORVANE_LOG(Debug, kWorkspaceTarget, "Open files: [{}]", list);
  }
  server.database->set_OpenFiles(std::move(files));
}

void apply_content_changes(std::string& text, std::vector<TextDocumentContentChangeEvent>& changes,
                           PositionEncoding encoding) {
  // Changes before the last whole-text one cannot show.
  size_t first = 0;
  // Searches from the back for the last change without a range and takes its text as the base. For
  // ranged, whole, ranged, `first` becomes 2 and only the third change is applied as an edit. With
  // no whole text, `first` stays 0 and the edits apply to the text passed in.
  for (size_t i = changes.size(); i-- > 0;) {
    if (!changes[i].range) {
      text = std::move(changes[i].text);
      first = i + 1;
      break;
    }
  }
  // Each change from `first` on has a range, since the search above stopped at the last one
  // without, so `range` can be dereferenced.
  for (size_t i = first; i < changes.size(); ++i) {
    const TextDocumentContentChangeEvent& change = changes[i];
    // Rebuilt for each change, because its positions refer to the text as the previous change left
    // it.
    source::LineMap map = source::LineMap::from_text(text);
    size_t start = change_offset(text, map, change.range->start, encoding);
    // An end before the start is raised to the start: offsets 10 and 4 replace nothing and insert
    // at 10.
    size_t end = std::max(start, change_offset(text, map, change.range->end, encoding));
    text.replace(start, end - start, change.text);
  }
}

void handle_did_open(Server& server, DidOpenTextDocumentParams params) {
  RequestResult<types::SourceFile> file = source_file_for_uri_create(server, params.text_document.uri);
  if (auto* failure = std::get_if<Failure>(&file)) {
    CORVANE_LOG_FIELDS(Warn, kWorkspaceTarget, "Failed to convert text document uri to file path.",
                       {utils::log::field("e", failure->text())});
    return;
  }
  types::SourceFile source = std::get<types::SourceFile>(file);
  set_file_text(server, source, std::move(params.text_document.text));
  // The text is already stored at this point, so a file without a project keeps the client's text
  // but is not listed as open.
  if (std::holds_alternative<Failure>(project_for_file(server, source))) return;
  set_file_open(server, source, true);
}

void handle_did_change(Server& server, DidChangeTextDocumentParams params) {
  RequestResult<types::SourceFile> file = source_file_for_uri(server, params.text_document.uri);
  // An empty change list must stop here, as `back()` below needs at least one element.
  if (std::holds_alternative<Failure>(file) || params.content_changes.empty()) return;
  types::SourceFile source = std::get<types::SourceFile>(file);
  std::string text;
  if (params.content_changes.back().range || params.content_changes.size() > 1) {
    bool whole = std::any_of(params.content_changes.begin(), params.content_changes.end(),
                             [](const TextDocumentContentChangeEvent& c) { return !c.range; });
    // The current text is fetched only when all changes are ranged; a whole-text change would
    // replace it anyway.
    if (!whole) text = server.database->SourceFile_client_text(source);
    apply_content_changes(text, params.content_changes, server.position_encoding);
  } else {
    // A single whole-text change needs no base text and is moved straight through.
    text = std::move(params.content_changes.back().text);
  }
  set_file_text(server, source, std::move(text));
}

void handle_did_close(Server& server, DidCloseTextDocumentParams params) {
  RequestResult<types::SourceFile> file = source_file_for_uri(server, params.text_document.uri);
  if (std::holds_alternative<Failure>(file)) return;
  types::SourceFile source = std::get<types::SourceFile>(file);
  // The revert comes before the log below, which reads the text the file has afterwards.
  server.database->revert_SourceFile_text(source);
  server.client_texts.erase(source);
  // The level is checked here as well as in `log_text`, because the text argument would otherwise
  // be fetched before that check.
  if (utils::log::enabled(utils::log::Level::Debug, kWorkspaceTarget))
    log_text(server, source, "reverted to the disk", server.database->SourceFile_text(source));
  if (std::holds_alternative<Failure>(project_for_file(server, source))) return;
  set_file_open(server, source, false);
}

void register_document_handlers(Router<Server>& router) {
  router.on_notification(
      "textDocument/didOpen",
      text_moving_handler<DidOpenTextDocumentParams>(
          "textDocument/didOpen",
          [](Json& params) {
            std::string text;
            if (params.is_object()) {
              auto doc = params.find("textDocument");
              if (doc != params.end()) take_string(*doc, "text", text);
            }
            return text;
          },
          [](DidOpenTextDocumentParams& p, std::string& text) { p.text_document.text = std::move(text); },
          &handle_did_open));
  router.on_notification(
      "textDocument/didChange",
      text_moving_handler<DidChangeTextDocumentParams>(
          "textDocument/didChange",
          [](Json& params) {
            std::vector<std::string> texts;
            if (!params.is_object()) return texts;
            auto changes = params.find("contentChanges");
            if (changes == params.end() || !changes->is_array()) return texts;
            // One slot per change, so that indexes match the decoded list; a change without a
            // string "text" leaves its slot empty.
            texts.resize(changes->size());
            for (size_t i = 0; i < changes->size(); ++i) take_string((*changes)[i], "text", texts[i]);
            return texts;
          },
          [](DidChangeTextDocumentParams& p, std::vector<std::string>& texts) {
            // An empty slot has nothing to hand back, as with a pure deletion, so the decoded text
            // stays.
            for (size_t i = 0; i < p.content_changes.size() && i < texts.size(); ++i)
              if (!texts[i].empty()) p.content_changes[i].text = std::move(texts[i]);
          },
          &handle_did_change));
  // Close carries no document text, so it is registered without the text-moving wrapper.
  routing::on_notification_of<DidCloseTextDocumentParams>(router, "textDocument/didClose", &handle_did_close);
}

}  // namespace server
