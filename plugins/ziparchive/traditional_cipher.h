// The traditional PKWARE stream cipher (APPNOTE 6.1): three 32-bit keys set
// up from the password and updated with every plaintext byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rumo::ziparchive {

// Size of the encryption header that precedes an entry's data.
inline constexpr size_t kTraditionalHeaderSize = 12;

class TraditionalCipher {
 public:
  explicit TraditionalCipher(std::string_view password);

  // Enciphers or deciphers `size` bytes in place.
  void Encrypt(uint8_t* data, size_t size);
  void Decrypt(uint8_t* data, size_t size);

 private:
  uint8_t KeyStreamByte() const {
    uint32_t temp = (key2_ | 2) & 0xffff;
    return static_cast<uint8_t>((temp * (temp ^ 1)) >> 8);
  }
  void Update(uint8_t plain);

  uint32_t key0_ = 0x12345678;
  uint32_t key1_ = 0x23456789;
  uint32_t key2_ = 0x34567890;
};

}  // namespace rumo::ziparchive
