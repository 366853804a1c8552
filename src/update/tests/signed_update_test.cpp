/*
 * Tests the signed text, the signature check and the decoders behind them. sample gives facts
 * without optional members, and the tests change copies of them. Signatures are made with fresh
 * key pairs over the output of signed_message itself, so a fault in that text would go unnoticed
 * there; the SignedMessage test covers it by comparing with literal JSON.
 */
#include "update/signed_update.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "update/request.h"

namespace update {
namespace {

UpdateFacts sample() {
  UpdateFacts f;
  f.app_id = "corvane";
  f.version = "2.1.0.0";
  f.release_date = "2026-03-01";
  f.platform = "win-x64";
  f.download_url = "https://example.com/a/Setup.exe";
  f.file_name = "Setup.exe";
  f.file_size = 1234;
  // Runs through A0 to AF twice, which brings each hexadecimal digit into kChecksum.
  for (int i = 0; i < 32; ++i) f.checksum[i] = uint8_t(0xA0 + i % 16);
  return f;
}

constexpr std::string_view kChecksum = "a0a1a2a3a4a5a6a7a8a9aaabacadaeafa0a1a2a3a4a5a6a7a8a9aaabacadaeaf";

// `verifying` goes to the code under test, while `secret` stays here to sign. The result of `sign`
// is base64, the form verify_signed_update expects.
struct KeyPair {
  VerifyingKey verifying;
  unsigned char secret[crypto_sign_SECRETKEYBYTES];
  std::string sign(std::string_view message) const {
    std::string sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(), secret);
    return base64_text(sig);
  }
};

KeyPair make_keys() {
  KeyPair k;
  crypto_sign_keypair(k.verifying.bytes.data(), k.secret);
  return k;
}

TEST(SignedMessage, OptionalMembersInTheirPlaces) {
  struct Case {
    const char* what;
    void (*edit)(UpdateFacts&);
    std::string middle;  // between release_date and platform
  };
  // The compatibility member has two optional layers. Assigning a vector fills both; emplace()
  // with no argument makes the outer one present and leaves the inner one empty, which must print
  // as {}.
  const Case cases[] = {
      {"none", [](UpdateFacts&) {}, ""},
      {"all", [](UpdateFacts& f) {
         f.release_notes = "# Notes \"q\"\n";
         f.release_notes_url = "https://example.com/n";
         f.compatibility = std::vector<std::string>{"Delphi 12", "Delphi 13"};
         f.mandatory = false;
       },
       R"("release_notes":"# Notes \"q\"\n","release_notes_url":"https://example.com/n","compatibility":{"delphi":["Delphi 12","Delphi 13"]},"mandatory":false,)"},
      {"compatibility without its set", [](UpdateFacts& f) { f.compatibility.emplace(); }, R"("compatibility":{},)"},
      {"mandatory", [](UpdateFacts& f) { f.mandatory = true; }, R"("mandatory":true,)"},
  };
  for (const Case& c : cases) {
    UpdateFacts f = sample();
    c.edit(f);
    EXPECT_EQ(signed_message(f), R"({"app_id":"corvane","version":"2.1.0.0","release_date":"2026-03-01",)" + c.middle +
                                     R"("platform":"win-x64","download_url":"https://example.com/a/Setup.exe","file_name":"Setup.exe","file_size":1234,"checksum":")" +
                                     std::string(kChecksum) + "\"}")
        << c.what;
  }
}

TEST(VerifySignedUpdate, AcceptsOnlyTheKeysSignatureOverTheMessage) {
  KeyPair keys = make_keys(), other = make_keys();
  UpdateFacts f = sample();
  std::string good = keys.sign(signed_message(f));
  // 64 bytes make 21 full groups and one padded one, 22 times 4 characters.
  ASSERT_EQ(good.size(), 88u);
  EXPECT_FALSE(verify_signed_update(good, f, keys.verifying));

  std::string flipped = good;
  // Chooses a letter that differs from the present one, so the signature surely changes while
  // remaining valid base64.
  flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
  UpdateFacts changed = f;
  changed.file_size += 1;
  // Well-formed base64 of the wrong length, so it gets past the decoder and fails on size.
  std::string short_sig = base64_text(std::string(63, 'x'));
  struct Case {
    const char* what;
    std::string signature;
    const UpdateFacts* facts;
    const VerifyingKey* key;
    std::string_view text;
  };
  // An empty `text` means that a failure is required but its wording is not checked. Cutting at 86
  // characters removes exactly the two padding signs.
  const Case cases[] = {
      {"flipped byte", flipped, &f, &keys.verifying, "signature error"},
      {"other key", good, &f, &other.verifying, "signature error"},
      {"changed member", good, &changed, &keys.verifying, "signature error"},
      {"63 bytes", short_sig, &f, &keys.verifying, "Invalid signature format"},
      {"padding left out", good.substr(0, 86), &f, &keys.verifying, ""},
      {"not base64", "!" + good.substr(1), &f, &keys.verifying, ""},
  };
  for (const Case& c : cases) {
    auto failed = verify_signed_update(c.signature, *c.facts, *c.key);
    ASSERT_TRUE(failed) << c.what;
    if (!c.text.empty()) {
      EXPECT_EQ(failed->message, c.text) << c.what;
    }
  }
}

TEST(VerifyingKey, DecodesOnlyA32BytePublicKey) {
  KeyPair keys = make_keys();
  auto text = base64_text(std::string(keys.verifying.bytes.begin(), keys.verifying.bytes.end()));
  auto decoded = decode_verifying_key(text);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->bytes, keys.verifying.bytes);
  // Drops the single '=' at the end of the 44 characters; the key bytes are complete, but padding
  // is required.
  EXPECT_FALSE(decode_verifying_key(text.substr(0, 43)));
  // 31 bytes decode without error and are refused for their length.
  EXPECT_FALSE(decode_verifying_key(base64_text(std::string(31, 'k'))));
  EXPECT_FALSE(decode_verifying_key("not a key"));
}

TEST(Hex, DecodesEitherCase) {
  auto mixed = decode_hex("0aFf");
  ASSERT_TRUE(mixed);
  EXPECT_EQ(*mixed, (std::vector<uint8_t>{0x0A, 0xFF}));
  // An odd count and non-digits fail, while empty text is valid and gives no bytes.
  EXPECT_FALSE(decode_hex("abc"));
  EXPECT_FALSE(decode_hex("zz"));
  EXPECT_EQ(decode_hex("")->size(), 0u);
}

}  // namespace
}  // namespace update
