// The handlers whose bodies need no server state: the toolchain scan and,
// until the update module serves them, the two update requests, which
// answer with a fixed failure. The main loop registers them with the rest
// of its method table.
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
