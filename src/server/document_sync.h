// Document synchronisation: didOpen, didChange and didClose turn the
// client's editor buffers into file texts and the open-file set of the
// database. The texts travel from the parsed message into the database
// without a copy.
#pragma once

#include <string>
#include <string_view>

#include "server/position_encoding.h"
#include "server/protocol_sync.h"
#include "server/router.h"
#include "types/ids.h"

namespace server {

class Server;

inline constexpr std::string_view kWorkspaceTarget = "tessit_server::server::workspace";

// The file of a document URI, created on first sight: as
// `source_file_for_uri`, but a URI that names no file fails with
// "Failed to convert uri to file path. `URI`".
RequestResult<types::SourceFile> source_file_for_uri_create(Server& server, const Url& uri);

void handle_did_open(Server& server, DidOpenTextDocumentParams params);
void handle_did_change(Server& server, DidChangeTextDocumentParams params);
// Reverts the file to its disk text and takes it out of the open files.
void handle_did_close(Server& server, DidCloseTextDocumentParams params);

// Applies the changes in order to `text`: a change with a range replaces
// that range (positions in `encoding`; a range past the end is clamped to
// the end, a reversed one is empty at its start), one without a range
// replaces the whole text. The last whole-text change is moved, not copied.
void apply_content_changes(std::string& text, std::vector<TextDocumentContentChangeEvent>& changes,
                           PositionEncoding encoding);

// Sets the file's text to the client's (one write; a leading byte-order mark
// is no Pascal text, `Database::set_SourceFile_client_text`) and logs its
// size and digest at DEBUG.
void set_file_text(Server& server, types::SourceFile file, std::string text);
// Adds the file to the open-file set or takes it out (one write).
void set_file_open(Server& server, types::SourceFile file, bool open);

// Notification handlers for the router: as `routing::notification_handler`,
// but the document texts are moved out of the message before the rest is
// decoded.
void register_document_handlers(Router<Server>& router);

}  // namespace server
