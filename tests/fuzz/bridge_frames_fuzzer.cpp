// Frame bodies as the driver may send them: a body that decodes must encode
// back to the same bytes, and the head decoded from the body's first bytes,
// as the connection's reader sees them arrive, must agree with the whole.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/bridge_frames.h"
#include "tests/fuzz/fuzz_check.h"

using rumo::engine::DecodeFrameHead;
using rumo::engine::FrameHead;
using rumo::engine::HeadStatus;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto frame = rumo::engine::DecodeFrameBody(data, size);

  FrameHead whole;
  const HeadStatus status = DecodeFrameHead(data, size, size, whole);
  FUZZ_CHECK(status != HeadStatus::kNeedMore, "the whole body still wants more bytes");
  FUZZ_CHECK((status == HeadStatus::kDecoded) == frame.has_value(), "head and body disagree on %zu bytes", size);
  for (size_t available : {size_t{0}, size_t{1}, size_t{5}, size_t{6}, size_t{7}, size / 2, whole.size,
                           whole.size ? whole.size - 1 : 0}) {
    available = std::min(available, size);
    FrameHead part;
    const HeadStatus early = DecodeFrameHead(data, available, size, part);
    FUZZ_CHECK(early == HeadStatus::kNeedMore || early == status, "%zu of %zu bytes: status %d, whole %d",
               available, size, static_cast<int>(early), static_cast<int>(status));
    if (early == HeadStatus::kDecoded)
      FUZZ_CHECK(part.size == whole.size && part.id == whole.id && part.channel == whole.channel,
                 "%zu of %zu bytes: another head", available, size);
  }

  if (!frame) return 0;
  auto encoded = rumo::engine::EncodeFrame(*frame);
  FUZZ_CHECK(encoded.size() == size + 4 && std::memcmp(encoded.data() + 4, data, size) == 0,
             "%zu bytes do not encode back", size);
  return 0;
}
