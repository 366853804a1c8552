/*
 * Turns the update check's values into JSON text and signs the payload part. sign_request
 * serialises the payload, takes the MAC of that text and keeps its base64 form beside the payload;
 * body_text then writes the same members again under "client_info". Both texts get those members
 * from append_payload_members, so the bytes signed match the bytes sent if the payload is left
 * unchanged in between.
 */
#include "update/request.h"

#include <sodium.h>

#include <fmt/format.h>

#include "update/json_text.h"

namespace update {
namespace {

// Leaves out the braces, so that body_text can add the signature after these members. Their order
// is part of the signed bytes.
void append_payload_members(std::string& out, const UpdateCheckRequest& p) {
  append_json_member(out, "name");
  append_json_string(out, p.name);
  append_json_member(out, "version");
  if (p.version)
    append_json_string(out, *p.version);
  else
    out += "null";
  append_json_member(out, "user_id");
  append_json_string(out, p.user_id);
  append_json_member(out, "device_id");
  append_json_string(out, p.device_id);
  append_json_member(out, "timestamp");
  append_json_string(out, p.timestamp);
}

}  // namespace

std::string format_timestamp(std::chrono::sys_time<std::chrono::nanoseconds> time) {
  using namespace std::chrono;
  // floor rounds towards the past, so the time of day is not negative even before 1970: -1 ns
  // falls on 1969-12-31 at 23:59:59.999999999.
  auto day = floor<days>(time);
  year_month_day date{day};
  hh_mm_ss clock{time - day};
  uint64_t nanos = uint64_t(duration_cast<nanoseconds>(clock.subseconds()).count());
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", int(date.year()), unsigned(date.month()),
                                unsigned(date.day()), clock.hours().count(), clock.minutes().count(),
                                clock.seconds().count());
  // Picks the shortest form that loses nothing: 5'000'000 gives ".005", 1'000 gives ".000001" and
  // 123'456'700 needs nine digits. Zero divides evenly too, hence the extra tests.
  if (nanos % 1'000'000 == 0 && nanos != 0)
    out += fmt::format(".{:03}", nanos / 1'000'000);
  else if (nanos % 1'000 == 0 && nanos != 0)
    out += fmt::format(".{:06}", nanos / 1'000);
  else if (nanos != 0)
    out += fmt::format(".{:09}", nanos);
  out += 'Z';
  return out;
}

std::string payload_text(const UpdateCheckRequest& payload) {
  std::string out;
  out.reserve(128);
  out += '{';
  append_payload_members(out, payload);
  out += '}';
  return out;
}

std::string hmac_sha256(std::string_view key, std::string_view message) {
  crypto_auth_hmacsha256_state state;
  // The multi-part calls take a key of any length; the one-shot function expects exactly 32 bytes.
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()), message.size());
  std::string mac(crypto_auth_hmacsha256_BYTES, '\0');
  crypto_auth_hmacsha256_final(&state, reinterpret_cast<unsigned char*>(mac.data()));
  return mac;
}

std::string base64_text(std::string_view bytes) {
  // The length macro counts the NUL: 45 for a 32-byte MAC.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

SignedUpdateCheckRequest sign_request(UpdateCheckRequest payload, std::string_view key) {
  // Must come before the move below, which may empty the payload's strings.
  std::string signature = base64_text(hmac_sha256(key, payload_text(payload)));
  return SignedUpdateCheckRequest{std::move(payload), std::move(signature)};
}

std::string body_text(const UpdateCheckBody& body, const SignedUpdateCheckRequest& client_info) {
  std::string out;
  out.reserve(512);
  out += '{';
  append_json_member(out, "app_id");
  append_json_string(out, body.app_id);
  append_json_member(out, "channel");
  append_json_string(out, body.channel);
  append_json_member(out, "platform");
  append_json_string(out, body.platform);
  append_json_member(out, "current_version");
  append_json_string(out, body.current_version);
  append_json_member(out, "mode");
  append_json_string(out, body.mode);
  append_json_member(out, "client_info");
  out += '{';
  append_payload_members(out, client_info.payload);
  // Sits beside the signed members but is not itself covered by the signature.
  append_json_member(out, "signature");
  append_json_string(out, client_info.signature);
  out += "}}";
  return out;
}

}  // namespace update
