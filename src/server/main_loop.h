// Method registration of the main loop.
#pragma once

#include "server/router.h"

namespace server {

class Server;

// Registers every handler in the table's order; the provider-dependent
// groups only when `capabilities` holds that provider member.
void register_handlers(Router<Server>& router, const Json& capabilities);

// The dynamic-registration flag: textDocument.documentSymbol.dynamicRegistration is true.
bool supports_document_symbol_registration(const Json& client_capabilities);

}  // namespace server
