// The body of "initialize".
#pragma once

#include "server/protocol_lsp.h"
#include "server/protocol_toolchain.h"
#include "server/router.h"

namespace server {

class Server;

// Records the client's information, capabilities, position encoding and
// trace setting, applies the toolchain of the initialization options (the
// default toolchain when none), empties the open files and the project group
// and answers with the capabilities. Options that do not decode are logged
// and ignored: the handshake completes with the default toolchain.
RequestResult<InitializeResultEx> handle_initialize(Server& server, InitializeParams params);

}  // namespace server
