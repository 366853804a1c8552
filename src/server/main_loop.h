// Method registration of the main loop.
#pragma once

#include "server/router.h"

namespace server {

class Server;

// Registers every handler in the table's order; the provider-dependent
// groups only when `capabilities` holds that provider member.
void register_handlers(Router<Server>& router, const Json& capabilities);

// The workspace group: toolchain, load, project group and project
// notifications, in the table's order.
void register_workspace_handlers(Router<Server>& router);

// The groups that follow the document handlers, each when `capabilities`
// holds its provider member, and the type hierarchy and containing
// declaration always.
void register_feature_handlers(Router<Server>& router, const Json& capabilities);
// The last of them (hierarchy_routes.cpp): completion, the type hierarchy and
// the containing declaration.
void register_hierarchy_handlers(Router<Server>& router, const Json& capabilities);

inline bool has_provider(const Json& capabilities, std::string_view member) {
  return capabilities.is_object() && capabilities.contains(member);
}

// The dynamic-registration flag: textDocument.documentSymbol.dynamicRegistration is true.
bool supports_document_symbol_registration(const Json& client_capabilities);

}  // namespace server
