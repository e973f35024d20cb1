/*
 * Answers the Flutter side's question about which keys are held: a decoded getKeyboardState call
 * gets the pressed_ map back in a success envelope. Each path responds once; undecodable messages
 * and other methods get empty bytes.
 */
#include "shell/keyboard_channel.h"

#include "shell/logger.h"

namespace rumo {

void KeyboardChannel::HandleMessage(ByteView message, const std::function<void(Bytes)>& respond) {
  auto call = DecodeMethodCall(message);
  if (!call) {
    PrintLine(std::string("rumo: failed to decode a method call on channel '") + kName + "': " +
              call.error().message() + "; sending the empty reply");
    respond({});
    return;
  }
  if (call->method != "getKeyboardState") {
    PrintLine("rumo: no method handler registered for method '" + call->method + "' on channel '" + kName + "'");
    respond({});
    return;
  }
  ValueMap state;
  // With no keys held the reply is an empty map, not the empty reply.
  for (const auto& [physical, logical] : pressed_) {
    // Key values are 64-bit on the Flutter side; they go as such.
    state.Append(Value(static_cast<int64_t>(physical)), Value(static_cast<int64_t>(logical)));
  }
  respond(EncodeSuccessEnvelope(Value(std::move(state))));
}

}  // namespace rumo
