#include "plugins/objectstorage/crc64.h"

#include <isa-l/crc64.h>

#include <array>

namespace rumo::objectstorage {

uint64_t Crc64Update(uint64_t crc, const void* data, size_t size) {
  // ISA-L inverts on entry and exit, so the previous checksum chains as is.
  return crc64_ecma_refl(crc, static_cast<const unsigned char*>(data), size);
}

namespace {

// Polynomials over GF(2) modulo the CRC's polynomial, in the reflected
// order the checksum uses: bit 63 holds x^0, bit 0 holds x^63.
constexpr uint64_t kPolynomial = 0xC96C5795D7870F42ull;
constexpr uint64_t kOne = uint64_t{1} << 63;

constexpr uint64_t MultiplyModP(uint64_t a, uint64_t b) {
  uint64_t product = 0;
  for (uint64_t bit = kOne; bit != 0; bit >>= 1) {
    if (a & bit) product ^= b;
    b = (b & 1) ? (b >> 1) ^ kPolynomial : b >> 1;  // b times x
  }
  return product;
}

// x^(2^k) modulo the polynomial, k = 0..66: enough for any 64-bit count of
// bytes, each 2^3 bits.
constexpr std::array<uint64_t, 67> kPowersOfX = [] {
  std::array<uint64_t, 67> powers{};
  uint64_t p = kOne >> 1;  // x^1
  for (uint64_t& power : powers) {
    power = p;
    p = MultiplyModP(p, p);
  }
  return powers;
}();

// x^(n * 2^k) modulo the polynomial.
uint64_t PowerOfX(uint64_t n, unsigned k) {
  uint64_t p = kOne;
  for (; n != 0; n >>= 1, ++k) {
    if (n & 1) p = MultiplyModP(kPowersOfX[k], p);
  }
  return p;
}

}  // namespace

uint64_t Crc64Combine(uint64_t crc_a, uint64_t crc_b, uint64_t length_b) {
  // Appending B's bytes shifts A's remainder by 8 * length_b bits; the
  // initial and final inversions cancel out between the two checksums.
  return MultiplyModP(PowerOfX(length_b, 3), crc_a) ^ crc_b;
}

}  // namespace rumo::objectstorage
