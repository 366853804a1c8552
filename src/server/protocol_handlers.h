// The handlers whose bodies need no server state, for routers without one
// (the probe's): the toolchain scan and the two update requests, which
// answer with a fixed failure here. The server's main loop registers the
// real update bodies (update_handlers.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/protocol_toolchain.h"
#include "server/protocol_update.h"
#include "server/router.h"

namespace server {

inline constexpr std::string_view kUpdatesUnavailable = "Updates are not available in this build";

template <class State>
void register_protocol_handlers(Router<State>& router) {
  using routing::request_handler;
  router.on_request("halvik/update/check",
                    request_handler<UpdateCheckRequestParams, UpdateCheckResponse, State>(
                        [](UpdateCheckRequestParams) -> RequestResult<UpdateCheckResponse> {
                          return Failure{std::string(kUpdatesUnavailable)};
                        }));
  router.on_request("halvik/update/download",
                    request_handler<UpdateDownloadParams, UpdateDownloadResponse, State>(
                        [](UpdateDownloadParams) -> RequestResult<UpdateDownloadResponse> {
                          return Failure{std::string(kUpdatesUnavailable)};
                        }));
  router.on_request("halvik/toolchain/scan",
                    request_handler<NoParams, std::vector<Toolchain>, State>(
                        []() -> RequestResult<std::vector<Toolchain>> { return scan_toolchains(); }));
}

}  // namespace server
