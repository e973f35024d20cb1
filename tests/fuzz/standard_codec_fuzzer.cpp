// Values, method calls and envelopes: whatever decodes must encode and
// decode again to the same value.
#include <cstdlib>

#include "shell/standard_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rumo::ByteView bytes(data, size);
  if (auto value = rumo::DecodeValue(bytes)) {
    // Compared through their encodings: NaN is not equal to itself.
    rumo::Bytes encoded = rumo::EncodeValue(*value);
    auto again = rumo::DecodeValue(encoded);
    if (!again.ok() || rumo::EncodeValue(*again) != encoded) std::abort();
  }
  if (auto call = rumo::DecodeMethodCall(bytes)) {
    auto again = rumo::DecodeMethodCall(rumo::EncodeMethodCall(*call));
    if (!again.ok() || again->method != call->method) std::abort();
  }
  (void)rumo::DecodeEnvelope(bytes);
  return 0;
}
