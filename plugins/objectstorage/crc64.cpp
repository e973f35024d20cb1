#include "plugins/objectstorage/crc64.h"

#include <isa-l/crc64.h>

namespace rumo::objectstorage {

uint64_t Crc64Update(uint64_t crc, const void* data, size_t size) {
  // ISA-L inverts on entry and exit, so the previous checksum chains as is.
  return crc64_ecma_refl(crc, static_cast<const unsigned char*>(data), size);
}

}  // namespace rumo::objectstorage
