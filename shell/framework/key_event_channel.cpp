#include "shell/framework/key_event_channel.h"

#include <GLFW/glfw3.h>

namespace rumo {

Json KeyEventChannel::KeyMessage(int key, int scancode, int action, int mods, char32_t character) {
  // The key map reports what the key types with Shift applied to letters;
  // other shifted characters depend on the layout and are left as printed.
  if ((mods & GLFW_MOD_SHIFT) && character >= U'a' && character <= U'z') character -= U'a' - U'A';
  Json message = Json::object();
  message["keymap"] = "linux";
  message["toolkit"] = "glfw";
  message["type"] = action == GLFW_RELEASE ? "keyup" : "keydown";
  message["keyCode"] = key;
  message["scanCode"] = scancode;
  message["modifiers"] = mods;
  message["unicodeScalarValues"] = static_cast<uint32_t>(character);
  return message;
}

bool KeyEventChannel::Handled(ByteView answer) {
  auto decoded = DecodeJsonMessage(answer);
  if (!decoded || !decoded->is_object()) return false;
  auto handled = decoded->find("handled");
  return handled != decoded->end() && handled->is_boolean() && handled->get<bool>();
}

void KeyEventChannel::OnKey(int key, int scancode, int action, int mods,
                            std::function<void(bool handled)> on_answer) {
  Json message = KeyMessage(key, scancode, action, mods, window_.KeyCharacter(key, scancode));
  bool sent = messenger_.SendWithReply(kName, EncodeJsonMessage(message),
                                       [on_answer](Bytes answer) { on_answer(Handled(answer)); });
  if (!sent) on_answer(false);
}

}  // namespace rumo
