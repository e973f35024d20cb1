// WinZip AES decryption (AE-1 and AE-2): keys derived from the password with
// PBKDF2-HMAC-SHA1 (1000 iterations), AES in counter mode with a
// little-endian block counter starting at 1, and an HMAC-SHA1 over the
// ciphertext whose first 10 bytes follow the data as its authentication code.
//
// Entry data layout: salt (8, 12 or 16 bytes), 2-byte password verification
// value, ciphertext, 10-byte authentication code.
#pragma once

#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "shell/base/status.h"

namespace rumo::ziparchive {

inline constexpr size_t kAesVerifierSize = 2;
inline constexpr size_t kAesAuthCodeSize = 10;

// Salt length for key strength 1, 2 or 3; 0 for any other strength.
size_t AesSaltSize(uint8_t strength);

class AesDecryptor {
 public:
  // Derives the keys for `strength` from `password` and `salt`, and checks
  // `verifier` (the 2 bytes after the salt). Fails with "zip: decryption
  // error" for an unknown strength, "zip: incorrect password" for a verifier
  // that does not match.
  static Result<std::unique_ptr<AesDecryptor>> Create(uint8_t strength, std::string_view password,
                                                       std::span<const uint8_t> salt,
                                                       std::span<const uint8_t> verifier);
  ~AesDecryptor();

  // Authenticates and deciphers `size` bytes in place.
  void Decrypt(uint8_t* data, size_t size);
  // Whether `code` matches the authentication code of everything deciphered.
  bool Authenticate(std::span<const uint8_t> code);

 private:
  struct CipherFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
  };
  struct MacFree {
    void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
  };
  static constexpr size_t kKeyStreamBlocks = 256;

  AesDecryptor() = default;
  void RefillKeyStream();

  std::unique_ptr<EVP_CIPHER_CTX, CipherFree> cipher_;
  std::unique_ptr<EVP_MAC_CTX, MacFree> mac_;
  uint64_t counter_ = 1;
  std::array<uint8_t, 16 * kKeyStreamBlocks> counters_{};
  std::array<uint8_t, 16 * kKeyStreamBlocks> key_stream_{};
  size_t key_stream_pos_ = 16 * kKeyStreamBlocks;  // empty
};

}  // namespace rumo::ziparchive
