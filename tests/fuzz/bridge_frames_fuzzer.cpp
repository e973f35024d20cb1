// Frame bodies as the driver may send them: a body that decodes must encode
// back to the same bytes.
#include <cstdlib>
#include <cstring>

#include "engine/bridge_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto frame = rumo::engine::DecodeFrameBody(data, size);
  if (!frame) return 0;
  auto encoded = rumo::engine::EncodeFrame(*frame);
  if (encoded.size() != size + 4 || std::memcmp(encoded.data() + 4, data, size) != 0) std::abort();
  return 0;
}
