// The server capability record built at start-up, and the initialize answer
// derived from it.
#pragma once

#include <cstdint>

#include "server/position_encoding.h"
#include "server/protocol_toolchain.h"
#include "server/version.h"

namespace server {

// The standard capabilities object: full text sync, hover, completion with
// its trigger and commit characters, definition, type definition,
// implementation, document and workspace symbols; nothing else.
Json server_capabilities();

// How the client learns of document symbols: by the loop's dynamic
// registration, or, for a client that does not declare it (and so must not
// be sent one), from "documentSymbolProvider" in the answer.
enum class DocumentSymbolAnnouncement : uint8_t { Registered, Static };

// The answer: the record with "positionEncoding" set and
// "documentSymbolProvider" kept only for a static announcement, the type
// hierarchy extension, and the product's name and version.
InitializeResultEx initialize_result(const Json& capabilities, PositionEncoding encoding,
                                     DocumentSymbolAnnouncement document_symbols, const std::string& product_name,
                                     const Version& version);

}  // namespace server
