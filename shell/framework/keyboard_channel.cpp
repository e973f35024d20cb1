#include "shell/framework/keyboard_channel.h"

#include "shell/channels/serve_call.h"

namespace rumo {

void KeyboardChannel::HandleMessage(ByteView message, const std::function<void(Bytes)>& respond) {
  respond(AnswerMethodCall(kName, message, [this](const MethodCall& call) -> std::optional<Result<Value>> {
    if (call.method != "getKeyboardState") return std::nullopt;
    ValueMap state;
    for (const auto& [physical, logical] : keys_.pressed()) {
      // Key values are 64-bit on the Flutter side; they go as such.
      state.Append(Value(static_cast<int64_t>(physical)), Value(static_cast<int64_t>(logical)));
    }
    return Value(std::move(state));
  }));
}

}  // namespace rumo
