#include "shell/framework/keyboard_channel.h"

#include "shell/channels/one_method_call.h"

namespace rumo {

void KeyboardChannel::HandleMessage(ByteView message, const std::function<void(Bytes)>& respond) {
  auto call = DecodeCallOf(kName, "getKeyboardState", message);
  if (!call) {
    respond({});
    return;
  }
  ValueMap state;
  for (const auto& [physical, logical] : keys_.pressed()) {
    // Key values are 64-bit on the Flutter side; they go as such.
    state.Append(Value(static_cast<int64_t>(physical)), Value(static_cast<int64_t>(logical)));
  }
  respond(EncodeSuccessEnvelope(Value(std::move(state))));
}

}  // namespace rumo
