/*
 * Mixes bytes into three linked keys with a CRC-32 table built at compile time. The constructor
 * feeds the password through Update; Encrypt and Decrypt then xor a byte with KeyStreamByte and
 * pass its plaintext to Update. The keys carry over from call to call, so data must arrive in
 * order, in pieces of whatever size.
 */
#include "plugins/ziparchive/traditional_cipher.h"

#include <array>

namespace rumo::ziparchive {

namespace {

// The CRC-32 table (reflected polynomial 0xEDB88320) that the key schedule
// steps one byte at a time.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

inline uint32_t CrcStep(uint32_t crc, uint8_t byte) { return kCrcTable[(crc ^ byte) & 0xff] ^ (crc >> 8); }

}  // namespace

TraditionalCipher::TraditionalCipher(std::string_view password) {
  for (char c : password) Update(static_cast<uint8_t>(c));
}

inline void TraditionalCipher::Update(uint8_t plain) {
  key0_ = CrcStep(key0_, plain);
  key1_ = (key1_ + (key0_ & 0xff)) * 134775813u + 1;
  key2_ = CrcStep(key2_, static_cast<uint8_t>(key1_ >> 24));
}

void TraditionalCipher::Encrypt(uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    // Kept because the next line overwrites it, and Update needs the plaintext in both directions
    // for the keys to stay in step.
    uint8_t plain = data[i];
    data[i] = plain ^ KeyStreamByte();
    Update(plain);
  }
}

void TraditionalCipher::Decrypt(uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    uint8_t plain = data[i] ^ KeyStreamByte();
    data[i] = plain;
    Update(plain);
  }
}

}  // namespace rumo::ziparchive
