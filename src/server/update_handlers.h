// The bodies of "halvik/update/check" and "halvik/update/download". Both
// run on the main loop and block it while they wait for the network: a
// check for at most its 5-second limit, plus a download of at most 300
// seconds when an automatic check fetches the installer.
#pragma once

#include <string_view>

#include "server/protocol_update.h"
#include "server/router.h"
#include "update/signed_update.h"

namespace server {

class Server;

inline constexpr std::string_view kUpdateTarget = "tessit_server::server::update";
inline constexpr std::string_view kUpdateCheckPath = "/v1/updates/check";

RequestResult<UpdateCheckResponse> handle_update_check(Server& server, UpdateCheckRequestParams params);
RequestResult<UpdateDownloadResponse> handle_update_download(Server& server, UpdateDownloadParams params);

// Decodes the verifying key into the server state on first use.
const update::VerifyingKey& update_verifying_key_init(Server& server);

}  // namespace server
