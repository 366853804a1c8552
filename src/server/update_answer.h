// The update service's answer as read from its body bytes (snake_case
// members, any order, unknown members skipped, a member given twice
// invalid), and the forms the signature check and the client need.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/json_record.h"
#include "server/protocol_update.h"
#include "server/url.h"
#include "server/version.h"
#include "update/download.h"
#include "update/signed_update.h"
#include "utils/result.h"

namespace server {

enum class ServiceChannel : uint8_t { Stable, Vantry };
enum class ServiceStatus : uint8_t { UpToDate, Available };
enum class ServicePlatform : uint8_t { WinX64, WinArm64 };

// The platform this server's installers are for; the check's request names it too.
inline constexpr ServicePlatform kServerPlatform = ServicePlatform::WinX64;

// A calendar date written as YYYY-MM-DD.
struct ReleaseDate {
  int year = 0;
  unsigned month = 0, day = 0;
  std::string text() const;
};

// SHA-256 digest read from 64 hexadecimal digits of either case.
struct Checksum {
  std::array<uint8_t, 32> bytes{};
};

struct Compatibility {
  std::optional<std::vector<std::string>> delphi;  // kept in the order read
};

// An update with its signature beside its members.
struct SignedUpdate {
  std::string signature;
  std::string app_id;
  Version version;
  ReleaseDate release_date;
  std::optional<std::string> release_notes;
  std::optional<Url> release_notes_url;
  std::optional<Compatibility> compatibility;
  std::optional<bool> mandatory;
  ServicePlatform platform = ServicePlatform::WinX64;
  Url download_url;
  std::string file_name;
  uint64_t file_size = 0;
  Checksum checksum;
};

struct UpdateResponse {
  std::string app_id;
  ServiceChannel channel = ServiceChannel::Stable;
  Version current_version;
  ServiceStatus status = ServiceStatus::UpToDate;
  std::optional<SignedUpdate> minor_update;
  std::optional<SignedUpdate> major_update;
};

// The answer, or the decoder's description of why it does not read.
utils::Result<UpdateResponse> read_update_response(std::string_view body);

// The values the signature covers.
update::UpdateFacts update_facts(const SignedUpdate& update);

// The client's record of a verified update.
UpdateInfo update_info(const SignedUpdate& update);

// What the download needs of a client's record.
update::InstallerFacts installer_facts(const UpdateInfo& info);

constexpr auto json_enum(const ServiceChannel*) {
  return json::EnumDesc<ServiceChannel, 2>{{{{ServiceChannel::Stable, "stable"}, {ServiceChannel::Vantry, "vantry"}}}};
}
constexpr auto json_enum(const ServiceStatus*) {
  return json::EnumDesc<ServiceStatus, 2>{
      {{{ServiceStatus::UpToDate, "up-to-date"}, {ServiceStatus::Available, "available"}}}};
}
constexpr auto json_enum(const ServicePlatform*) {
  return json::EnumDesc<ServicePlatform, 2>{
      {{{ServicePlatform::WinX64, "win-x64"}, {ServicePlatform::WinArm64, "win-arm64"}}}};
}
constexpr auto json_record(const Compatibility*) {
  return json::record("struct Compatibility", json::field("delphi", &Compatibility::delphi));
}
constexpr auto json_record(const SignedUpdate*) {
  using R = SignedUpdate;
  return json::record("struct SignedUpdate", json::field("signature", &R::signature),
                      json::field("app_id", &R::app_id), json::field("version", &R::version),
                      json::field("release_date", &R::release_date), json::field("release_notes", &R::release_notes),
                      json::field("release_notes_url", &R::release_notes_url),
                      json::field("compatibility", &R::compatibility), json::field("mandatory", &R::mandatory),
                      json::field("platform", &R::platform), json::field("download_url", &R::download_url),
                      json::field("file_name", &R::file_name), json::field("file_size", &R::file_size),
                      json::field("checksum", &R::checksum));
}
constexpr auto json_record(const UpdateResponse*) {
  using R = UpdateResponse;
  return json::record("struct UpdateResponse", json::field("app_id", &R::app_id),
                      json::field("channel", &R::channel), json::field("current_version", &R::current_version),
                      json::field("status", &R::status), json::field("minor_update", &R::minor_update),
                      json::field("major_update", &R::major_update));
}

}  // namespace server

namespace server::json {

template <>
struct Codec<Version> {
  static std::string_view expecting() { return "a version string"; }
  static bool read(const Json& v, Version& out, std::string& err);
};
template <>
struct Codec<ReleaseDate> {
  static std::string_view expecting() { return "a date string"; }
  static bool read(const Json& v, ReleaseDate& out, std::string& err);
};
template <>
struct Codec<Checksum> {
  static std::string_view expecting() { return "a hex string"; }
  static bool read(const Json& v, Checksum& out, std::string& err);
};

}  // namespace server::json
