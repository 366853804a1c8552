// The workspace group's handlers, apart from the main loop's own
// registrations: each instantiates the codecs of its parameters.
#include "server/main_loop.h"
#include "server/server.h"
#include "server/toolchain_options.h"
#include "server/workspace.h"

namespace server {

void register_workspace_handlers(Router<Server>& router) {
  router.on_notification("halvik/workspace/didChangeToolchain",
                         routing::notification_handler<DidChangeToolchainParams, Server>(
                             "halvik/workspace/didChangeToolchain", &workspace::handle_did_change_toolchain));
  router.on_request("halvik/workspace/load",
                    routing::request_handler<LoadWorkspaceParams, LoadWorkspaceResponse, Server>(
                        &workspace::handle_load_workspace));
  router.on_notification("halvik/workspace/didOpenProjectGroup",
                         routing::notification_handler<DidOpenProjectGroupParams, Server>(
                             "halvik/workspace/didOpenProjectGroup", &workspace::handle_did_open_project_group));
  router.on_notification("halvik/workspace/didCloseProjectGroup",
                         routing::notification_handler<DidCloseProjectGroupParams, Server>(
                             "halvik/workspace/didCloseProjectGroup", &workspace::handle_did_close_project_group));
  router.on_notification("halvik/workspace/didChangeActiveProject",
                         routing::notification_handler<DidChangeActiveProjectParams, Server>(
                             "halvik/workspace/didChangeActiveProject", &workspace::handle_did_change_active_project));
  router.on_notification("halvik/project/didChangeConfiguration",
                         routing::notification_handler<DidChangeProjectConfigurationParams, Server>(
                             "halvik/project/didChangeConfiguration", &workspace::handle_did_change_configuration));
  router.on_notification("halvik/workspace/didChangeProjectGroup",
                         routing::notification_handler<DidChangeProjectGroupParams, Server>(
                             "halvik/workspace/didChangeProjectGroup", &workspace::handle_did_change_project_group));
}

}  // namespace server
