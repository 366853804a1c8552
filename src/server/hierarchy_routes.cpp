// Completion, the type hierarchy and the containing declaration: the end of
// the feature handlers, in a file of its own for the codecs it instantiates.
#include "server/completion_request.h"
#include "server/main_loop.h"
#include "server/position_requests.h"
#include "server/server.h"
#include "server/type_hierarchy.h"

namespace server {

// Only the completion pair depends on `caps`; the other four routes are added for every client, so
// a caller must not expect an empty `caps` to leave the router unchanged.
void register_hierarchy_handlers(Router<Server>& router, const Json& caps) {
  using Links = std::vector<LocationLink>;
  // Both routes share one test because resolving works on an item from an earlier completion
  // answer.
  if (has_provider(caps, "completionProvider")) {
    router.on_request("textDocument/completion",
                      routing::request_handler<TextDocumentPositionParams, CompletionList, Server>(&handle_completion));
    // Takes an item and answers with the same type: the client sends back the one it wants
    // completed with further detail.
    router.on_request("completionItem/resolve", routing::request_handler<CompletionItem, CompletionItem, Server>(
                                                    &handle_completion_resolve));
  }
  using Items = std::vector<TypeHierarchyItem>;
  // The entry to the hierarchy: it turns a position into the items that the next two requests take
  // as their parameter.
  router.on_request("textDocument/prepareTypeHierarchy",
                    routing::request_handler<TextDocumentPositionParams, Items, Server>(
                        &type_hierarchy::handle_prepare_type_hierarchy));
  // The answer has the same item type as the prepare step, so a client can climb one level per
  // request.
  router.on_request("typeHierarchy/supertypes", routing::request_handler<TypeHierarchyItemParams, Items, Server>(
                                                    &type_hierarchy::handle_supertypes));
  router.on_request("typeHierarchy/subtypes", routing::request_handler<TypeHierarchyItemParams, Items, Server>(
                                                  &type_hierarchy::handle_subtypes));
  router.on_request("halvik/textDocument/containingDeclaration",
                    routing::request_handler<TextDocumentPositionParams, Links, Server>(&handle_containing_declaration));
}

}  // namespace server
