// CRC-64 as the object store publishes it in "X-Oss-Hash-Crc64ecma": the
// ECMA-182 polynomial in reflected form (0xC96C5795D7870F42), initial value
// and final XOR all ones (also known as CRC-64/XZ).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rumo::objectstorage {

// Extends `crc` (the checksum of the bytes before `data`; 0 for none) over
// `size` more bytes.
uint64_t Crc64Update(uint64_t crc, const void* data, size_t size);

inline uint64_t Crc64(std::string_view bytes) { return Crc64Update(0, bytes.data(), bytes.size()); }

// The checksum of A followed by B, from the checksum of A, the checksum of
// B and B's length alone: the parts of an upload combine into the object's
// checksum without reading the file again. Takes O(log length) steps.
uint64_t Crc64Combine(uint64_t crc_a, uint64_t crc_b, uint64_t length_b);

}  // namespace rumo::objectstorage
