/*
 * Rebuilds the JSON text that an update's signature covers and checks the signature over it.
 * verify_signed_update decodes the signature, serialises the facts with signed_message and hands
 * both to libsodium with a key from decode_verifying_key. The received JSON is not consulted here,
 * so a difference in member order, escaping or presence shows up as a failed signature.
 */
#include "update/signed_update.h"

#include <sodium.h>

#include "update/json_text.h"
#include "update/sodium_ready.h"
#include "utils/ascii.h"

namespace update {
namespace {

// Strict standard base64: padding required, no stray bits, nothing ignored.
std::optional<std::string> decode_base64(std::string_view text) {
  // Rounded up to cover a partial group: 88 characters reserve 69 bytes for a 64-byte result.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  size_t length = 0;
  const char* end = nullptr;
  // With `end` given, the library reports where it stopped instead of failing on trailing
  // characters, so the comparison with the text's end is what rejects them.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                        nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  bytes.resize(length);
  return bytes;
}

using utils::ascii::hex_value;

}  // namespace

std::string hex_text(const std::array<uint8_t, 32>& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (uint8_t b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

utils::Result<std::vector<uint8_t>> decode_hex(std::string_view text) {
  if (text.size() % 2 != 0) return utils::Error{"Odd number of digits"};
  std::vector<uint8_t> out(text.size() / 2);
  for (size_t i = 0; i < text.size(); ++i) {
    int v = hex_value(text[i]);
    if (v < 0) return utils::Error{"Invalid character '" + std::string(1, text[i]) + "' at position " + std::to_string(i)};
    // The first digit of a pair lands in a zeroed byte and the second shifts it up: '0' then 'a'
    // gives 0x0A.
    out[i / 2] = uint8_t((out[i / 2] << 4) | v);
  }
  return out;
}

std::string signed_message(const UpdateFacts& u) {
  std::string out;
  out.reserve(128);
  out += '{';
  auto text = [&](std::string_view name, std::string_view value) {
    append_json_member(out, name);
    append_json_string(out, value);
  };
  text("app_id", u.app_id);
  text("version", u.version);
  text("release_date", u.release_date);
  // An absent optional member is left out altogether, not written as null.
  if (u.release_notes) text("release_notes", *u.release_notes);
  if (u.release_notes_url) text("release_notes_url", *u.release_notes_url);
  // Three outcomes: nothing when absent, {} when the set is missing, and a "delphi" array,
  // possibly empty, otherwise. The array keeps the order of the vector.
  if (u.compatibility) {
    append_json_member(out, "compatibility");
    out += '{';
    if (*u.compatibility) {
      append_json_member(out, "delphi");
      out += '[';
      for (size_t i = 0; i < (*u.compatibility)->size(); ++i) {
        if (i) out += ',';
        append_json_string(out, (**u.compatibility)[i]);
      }
      out += ']';
    }
    out += '}';
  }
  if (u.mandatory) {
    append_json_member(out, "mandatory");
    out += *u.mandatory ? "true" : "false";
  }
  text("platform", u.platform);
  text("download_url", u.download_url);
  text("file_name", u.file_name);
  append_json_member(out, "file_size");
  out += std::to_string(u.file_size);
  text("checksum", hex_text(u.checksum));
  out += '}';
  return out;
}

utils::Result<VerifyingKey> decode_verifying_key(std::string_view base64) {
  auto bytes = decode_base64(base64);
  // The size test also guards the copy below into a 32-byte array.
  if (!bytes || bytes->size() != crypto_sign_PUBLICKEYBYTES)
    return utils::Error{"the update verifying key is not 32 bytes of base64"};
  VerifyingKey key;
  std::copy(bytes->begin(), bytes->end(), key.bytes.begin());
  unsigned char curve[crypto_scalarmult_curve25519_BYTES];
  // The converted key is thrown away; the conversion is run because it fails for bytes that are
  // not a usable curve point.
  if (crypto_sign_ed25519_pk_to_curve25519(curve, key.bytes.data()) != 0)
    return utils::Error{"the update verifying key is not an Ed25519 public key"};
  return key;
}

std::optional<utils::Error> verify_signed_update(std::string_view signature, const UpdateFacts& update,
                                                 const VerifyingKey& key) {
  ensure_sodium();
  auto bytes = decode_base64(signature);
  if (!bytes) return utils::Error{"Invalid symbol or padding in the signature's base64"};
  // libsodium takes the signature as a bare pointer and reads 64 bytes, so the length must be
  // settled first.
  if (bytes->size() != crypto_sign_BYTES) return utils::Error{"Invalid signature format"};
  std::string message = signed_message(update);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(bytes->data()),
                                  reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                  key.bytes.data()) != 0)
    return utils::Error{"signature error"};
  return std::nullopt;
}

}  // namespace update
