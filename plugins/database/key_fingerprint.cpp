#include "plugins/database/key_fingerprint.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace rumo::database {

namespace {

constexpr size_t kSecretSize = 32;

struct Secret {
  Secret() {
    // Without randomness the fingerprint is a plain hash of the key: it
    // still tells keys apart, which is all a reopen asks of it.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) bytes.fill(0);
  }
  std::array<uint8_t, kSecretSize> bytes{};
};

const Secret& ProcessSecret() {
  static const Secret secret;
  return secret;
}

}  // namespace

KeyFingerprint KeyFingerprint::Of(std::string_view key) {
  const Secret& secret = ProcessSecret();
  KeyFingerprint fingerprint;
  unsigned int size = 0;
  // HMAC fails only when OpenSSL cannot allocate; the fingerprint then
  // matches no key, which refuses a reopen rather than let any key through.
  fingerprint.valid_ = HMAC(EVP_sha256(), secret.bytes.data(), static_cast<int>(secret.bytes.size()),
                            reinterpret_cast<const unsigned char*>(key.data()), key.size(), fingerprint.digest_.data(),
                            &size) != nullptr &&
                       size == kSize;
  return fingerprint;
}

bool KeyFingerprint::Matches(std::string_view key) const {
  KeyFingerprint other = Of(key);
  return valid_ && other.valid_ && CRYPTO_memcmp(digest_.data(), other.digest_.data(), kSize) == 0;
}

}  // namespace rumo::database
