// "flutter/keyevent" (JSON message codec): every key press, repeat and
// release as a raw key message with GLFW's key code, scan code and modifier
// bits, the key map "linux" and the toolkit "glfw". The Flutter side's reply
// (whether it handled the key) changes nothing here.
#pragma once

#include "shell/json_codec.h"
#include "shell/system_messenger.h"
#include "shell/window_services.h"

namespace rumo {

class KeyEventChannel {
 public:
  static constexpr const char* kName = "flutter/keyevent";

  KeyEventChannel(const SystemMessenger& messenger, WindowServices& window) : messenger_(messenger), window_(window) {}

  void OnKey(int key, int scancode, int action, int mods);

  // The message for one GLFW key event.
  static Json KeyMessage(int key, int scancode, int action, int mods, char32_t character);

 private:
  const SystemMessenger& messenger_;
  WindowServices& window_;
};

}  // namespace rumo
