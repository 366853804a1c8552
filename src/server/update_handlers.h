// The bodies of "halvik/update/check" and "halvik/update/download". A check
// asks the service on the main loop, within its 5-second limit; an
// installer download (of at most 300 seconds) runs off the loop, and the
// request that needs it is answered when it ends.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/protocol_update.h"
#include "server/router.h"
#include "server/update_answer.h"
#include "update/signed_update.h"

namespace server {

class Server;
struct ServerConfig;

inline constexpr std::string_view kUpdateTarget = "tessit_server::server::update";
inline constexpr std::string_view kUpdateCheckPath = "/v1/updates/check";

DeferrableResult<UpdateCheckResponse> handle_update_check(Server& server, UpdateCheckRequestParams params);
DeferrableResult<UpdateDownloadResponse> handle_update_download(Server& server, UpdateDownloadParams params);

// Why the service's `update` is no update for this server (an older or the
// same version, another product, another platform), or nullopt.
std::optional<std::string> not_an_update(const SignedUpdate& update, const ServerConfig& config);

// Decodes the verifying key into the server state on first use.
const update::VerifyingKey& update_verifying_key_init(Server& server);

}  // namespace server
