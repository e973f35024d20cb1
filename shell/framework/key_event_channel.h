// "flutter/keyevent" (JSON message codec): every key press, repeat and
// release as a raw key message with GLFW's key code, scan code and modifier
// bits, the key map "linux" and the toolkit "glfw". The Flutter side answers
// whether it handled the key.
#pragma once

#include <functional>

#include "shell/channels/json_codec.h"
#include "shell/framework/system_messenger.h"
#include "shell/framework/window_services.h"

namespace rumo {

class KeyEventChannel {
 public:
  static constexpr const char* kName = "flutter/keyevent";

  KeyEventChannel(const SystemMessenger& messenger, WindowServices& window) : messenger_(messenger), window_(window) {}

  // Sends the key; `on_answer` gets whether the framework handled it, on the
  // main thread (at once, with false, when the message cannot be sent).
  void OnKey(int key, int scancode, int action, int mods, std::function<void(bool handled)> on_answer);

  // The message for one GLFW key event.
  static Json KeyMessage(int key, int scancode, int action, int mods, char32_t character);
  // Whether an answer says the key was handled: only {"handled": true} does.
  // false, no answer (the empty reply), an empty object or bytes that are no
  // JSON leave the key to the shell, as an older framework expects.
  static bool Handled(ByteView answer);

 private:
  const SystemMessenger& messenger_;
  WindowServices& window_;
};

}  // namespace rumo
