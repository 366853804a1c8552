// The workspace group's handlers, apart from the main loop's own
// registrations: each instantiates the codecs of its parameters.
#include "server/main_loop.h"
#include "server/server.h"
#include "server/toolchain_options.h"
#include "server/workspace.h"

namespace server {

// Binds each method name to its handler in the workspace namespace. The params type given to each
// registration selects the codec that decodes the message, so it has to match the handler's own
// parameter struct. Name strings are the contract with the client; changing one here alone breaks
// that message.
void register_workspace_handlers(Router<Server>& router) {
  routing::on_notification_of<DidChangeToolchainParams>(
      router, "halvik/workspace/didChangeToolchain", &workspace::handle_did_change_toolchain);
  // The one registration made as a request: it names a response type too, because the client waits
  // for an answer, unlike with the notifications around it.
  router.on_request("halvik/workspace/load",
                    routing::request_handler<LoadWorkspaceParams, LoadWorkspaceResponse, Server>(
                        &workspace::handle_load_workspace));
  routing::on_notification_of<DidOpenProjectGroupParams>(
      router, "halvik/workspace/didOpenProjectGroup", &workspace::handle_did_open_project_group);
  routing::on_notification_of<DidCloseProjectGroupParams>(
      router, "halvik/workspace/didCloseProjectGroup", &workspace::handle_did_close_project_group);
  routing::on_notification_of<DidChangeActiveProjectParams>(
      router, "halvik/workspace/didChangeActiveProject", &workspace::handle_did_change_active_project);
  // The one name under halvik/project/ in this list.
  routing::on_notification_of<DidChangeProjectConfigurationParams>(
      router, "halvik/project/didChangeConfiguration", &workspace::handle_did_change_configuration);
  routing::on_notification_of<DidChangeProjectGroupParams>(
      router, "halvik/workspace/didChangeProjectGroup", &workspace::handle_did_change_project_group);
}

}  // namespace server
