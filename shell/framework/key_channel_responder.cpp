/*
 * Turns a key event into a JSON message, sends it, and reduces the reply to one yes or no for the
 * caller.
 */
#include "shell/framework/key_channel_responder.h"

namespace rumo {

Json KeyChannelResponder::KeyMessage(const KeyEvent& key) {
  Json message = Json::object();
  message["keymap"] = "linux";
  message["toolkit"] = "glfw";
  // A repeat also goes out as "keydown", so the type alone does not tell it from a press.
  message["type"] = key.action == KeyAction::kRelease ? "keyup" : "keydown";
  message["keyCode"] = key.key_code;
  message["scanCode"] = key.scan_code;
  message["modifiers"] = key.modifiers;
  // A release reports what the key typed too, as the key map expects.
  message["unicodeScalarValues"] = static_cast<uint32_t>(TypedCharacter(key));
  return message;
}

bool KeyChannelResponder::Handled(ByteView answer) {
  auto decoded = DecodeJsonMessage(answer);
  if (!decoded || !decoded->is_object()) return false;
  auto handled = decoded->find("handled");
  // The type is tested before the value is read: {"handled": 1} counts as not handled.
  return handled != decoded->end() && handled->is_boolean() && handled->get<bool>();
}

void KeyChannelResponder::HandleEvent(const KeyEvent& key, KeyAnswer answer) {
  // The callback keeps its own copy of `answer`, which leaves the original usable below.
  bool sent = messenger_.SendWithReply(kName, EncodeJsonMessage(KeyMessage(key)),
                                       [answer](Bytes reply) { answer(Handled(reply)); });
  if (!sent) answer(false);
}

}  // namespace rumo
