// The handlers of the provider-dependent groups, apart from the main loop's
// own registrations: they instantiate most of the protocol's codecs.
#include "server/main_loop.h"
#include "server/position_requests.h"
#include "server/server.h"
#include "server/symbols.h"

namespace server {

// Ties the routes in this function to the providers in `caps`, so a method whose provider is
// absent gets no handler here. With `hoverProvider` alone, this body adds the hover route and the
// closing call adds four more that need no provider.
void register_feature_handlers(Router<Server>& router, const Json& caps) {
  // One provider opens two routes: the standard symbol request and the merged variant, which takes
  // the same parameters but answers with its own symbol type.
  if (has_provider(caps, "documentSymbolProvider")) {
    router.on_request("textDocument/documentSymbol",
                      routing::request_handler<DocumentSymbolParams, std::vector<DocumentSymbol>, Server>(
                          &handle_document_symbol));
    router.on_request("halvik/textDocument/mergedDocumentSymbol",
                      routing::request_handler<DocumentSymbolParams, std::vector<MergedDocumentSymbol>, Server>(
                          &handle_merged_document_symbol));
  }
  if (has_provider(caps, "workspaceSymbolProvider"))
    router.on_request("workspace/symbol",
                      routing::request_handler<WorkspaceSymbolParams, std::vector<WorkspaceSymbol>, Server>(
                          &symbols::handle_workspace_symbol));
  // The optional result lets the handler succeed with no hover to show, which is distinct from a
  // failure.
  if (has_provider(caps, "hoverProvider"))
    router.on_request("textDocument/hover",
                      routing::request_handler<TextDocumentPositionParams, std::optional<Hover>, Server>(&handle_hover));
  using Links = std::vector<LocationLink>;
  // Definition, type definition and implementation share parameter and result types, but each has
  // its own provider test and can be offered without the others.
  if (has_provider(caps, "definitionProvider"))
    router.on_request("textDocument/definition",
                      routing::request_handler<TextDocumentPositionParams, Links, Server>(&handle_definition));
  if (has_provider(caps, "typeDefinitionProvider"))
    router.on_request("textDocument/typeDefinition",
                      routing::request_handler<TextDocumentPositionParams, Links, Server>(&handle_type_definition));
  if (has_provider(caps, "implementationProvider"))
    router.on_request("textDocument/implementation",
                      routing::request_handler<TextDocumentPositionParams, Links, Server>(&handle_implementation));
  // Stands outside the tests above because the callee does its own check for completion and adds
  // its remaining routes regardless.
  register_hierarchy_handlers(router, caps);
}

}  // namespace server
