/*
 * Turns a password and salt into an AES key, a MAC key and a check value, then deciphers data as a
 * stream. Create returns an object only when the check value matches and both OpenSSL contexts are
 * ready. Decrypt may be called repeatedly, in data order, as the MAC, the block counter and the
 * position in the key stream run on between calls. Authenticate comes last and gives the verdict
 * on everything deciphered.
 */
#include "plugins/ziparchive/winzip_aes.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/params.h>

#include <vector>

#include "plugins/ziparchive/zip_records.h"

namespace rumo::ziparchive {

namespace {

constexpr int kIterations = 1000;

struct MacDeleter {
  void operator()(EVP_MAC* m) const { EVP_MAC_free(m); }
};

// ECB serves here to encrypt counter blocks into key stream; the data itself is just xored with
// the result.
const EVP_CIPHER* CipherFor(uint8_t strength) {
  switch (strength) {
    case 1: return EVP_aes_128_ecb();
    case 2: return EVP_aes_192_ecb();
    case 3: return EVP_aes_256_ecb();
    default: return nullptr;
  }
}

}  // namespace

size_t AesSaltSize(uint8_t strength) {
  switch (strength) {
    case 1: return 8;
    case 2: return 12;
    case 3: return 16;
    default: return 0;
  }
}

AesDecryptor::~AesDecryptor() = default;

Result<std::unique_ptr<AesDecryptor>> AesDecryptor::Create(uint8_t strength, std::string_view password,
                                                           std::span<const uint8_t> salt,
                                                           std::span<const uint8_t> verifier) {
  const EVP_CIPHER* cipher = CipherFor(strength);
  if (!cipher || salt.size() != AesSaltSize(strength) || verifier.size() != kAesVerifierSize) {
    return Error(std::string(kErrDecryption));
  }
  const size_t key_size = static_cast<size_t>(EVP_CIPHER_get_key_length(cipher));
  // Holds the AES key, the HMAC key and the verifier, in that order: 32 + 32 + 2 = 66 bytes for
  // strength 3.
  std::vector<uint8_t> keys(2 * key_size + kAesVerifierSize);
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                        static_cast<int>(salt.size()), kIterations, EVP_sha1(), static_cast<int>(keys.size()),
                        keys.data()) != 1) {
    return Error(std::string(kErrDecryption));
  }
  // Two bytes let about one wrong password in 65,536 through, so a match here does not replace
  // Authenticate.
  if (CRYPTO_memcmp(keys.data() + 2 * key_size, verifier.data(), kAesVerifierSize) != 0) {
    OPENSSL_cleanse(keys.data(), keys.size());
    return Error(std::string(kErrPassword));
  }

  std::unique_ptr<AesDecryptor> d(new AesDecryptor());
  d->cipher_.reset(EVP_CIPHER_CTX_new());
  std::unique_ptr<EVP_MAC, MacDeleter> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
  // The context keeps its own reference to the algorithm, so `mac` may be released when Create
  // returns.
  if (mac) d->mac_.reset(EVP_MAC_CTX_new(mac.get()));
  char digest[] = "SHA1";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                         OSSL_PARAM_construct_end()};
  const bool ready = d->cipher_ && d->mac_ &&
                     EVP_EncryptInit_ex(d->cipher_.get(), cipher, nullptr, keys.data(), nullptr) == 1 &&
                     EVP_CIPHER_CTX_set_padding(d->cipher_.get(), 0) == 1 &&
                     EVP_MAC_init(d->mac_.get(), keys.data() + key_size, key_size, params) == 1;
  // Runs before `ready` is tested, so the derived keys are wiped on failure as well.
  OPENSSL_cleanse(keys.data(), keys.size());
  if (!ready) return Error(std::string(kErrDecryption));
  return d;
}

void AesDecryptor::RefillKeyStream() {
  // Counter blocks: the block number as a 128-bit little-endian integer.
  for (size_t b = 0; b < kKeyStreamBlocks; ++b) {
    // The first refill numbers its blocks 1 to 256. The low 8 bytes of a block are rewritten; the
    // upper 8 stay zero from initialization.
    uint64_t n = counter_++;
    uint8_t* block = counters_.data() + 16 * b;
    for (int i = 0; i < 8; ++i) block[i] = static_cast<uint8_t>(n >> (8 * i));
  }
  int produced = 0;
  EVP_EncryptUpdate(cipher_.get(), key_stream_.data(), &produced, counters_.data(),
                    static_cast<int>(counters_.size()));
  key_stream_pos_ = 0;
}

void AesDecryptor::Decrypt(uint8_t* data, size_t size) {
  // The MAC covers the ciphertext, so it must take the data before the loop deciphers it in place.
  EVP_MAC_update(mac_.get(), data, size);
  while (size > 0) {
    // The position starts at the end, which makes the first call fill the buffer. After a first
    // call of 10 bytes, 4,086 of the 4,096 remain for the next.
    if (key_stream_pos_ == key_stream_.size()) RefillKeyStream();
    const size_t n = std::min(size, key_stream_.size() - key_stream_pos_);
    const uint8_t* ks = key_stream_.data() + key_stream_pos_;
    for (size_t i = 0; i < n; ++i) data[i] ^= ks[i];
    key_stream_pos_ += n;
    data += n;
    size -= n;
  }
}

// Finishes the MAC, so call it once, after the last Decrypt. SHA-1 yields 20 bytes, of which the
// first 10 are compared; a code of another length is rejected.
bool AesDecryptor::Authenticate(std::span<const uint8_t> code) {
  uint8_t digest[EVP_MAX_MD_SIZE];
  size_t length = 0;
  if (EVP_MAC_final(mac_.get(), digest, &length, sizeof digest) != 1 || length < kAesAuthCodeSize) return false;
  return code.size() == kAesAuthCodeSize && CRYPTO_memcmp(digest, code.data(), kAesAuthCodeSize) == 0;
}

}  // namespace rumo::ziparchive
