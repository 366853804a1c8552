// The server capability record built at start-up, and the initialize answer
// derived from it.
#pragma once

#include "server/position_encoding.h"
#include "server/protocol_toolchain.h"
#include "server/version.h"

namespace server {

// The standard capabilities object: full text sync, hover, completion with
// its trigger and commit characters, definition, type definition,
// implementation, document and workspace symbols; nothing else.
Json server_capabilities();

// The answer: the record with "positionEncoding" set and
// "documentSymbolProvider" removed (it is registered dynamically), the type
// hierarchy extension, and the product's name and version.
InitializeResultEx initialize_result(const Json& capabilities, PositionEncoding encoding,
                                     const std::string& product_name, const Version& version);

}  // namespace server
