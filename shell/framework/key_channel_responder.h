// "flutter/keyevent" (JSON message codec): every key press, repeat and
// release as a raw key message with the window system's key code, the scan
// code and the modifier bits, the key map "linux" and the toolkit "glfw".
// The Flutter side answers whether it handled the key.
#pragma once

#include "shell/channels/json_codec.h"
#include "shell/framework/key_answers.h"
#include "shell/framework/key_event.h"
#include "shell/framework/system_messenger.h"

namespace rumo {

class KeyChannelResponder {
 public:
  static constexpr const char* kName = "flutter/keyevent";

  explicit KeyChannelResponder(const SystemMessenger& messenger) : messenger_(messenger) {}

  // Sends the key; `answer` gets whether the framework handled it, on the
  // main thread (at once, with false, when the message cannot be sent).
  void HandleEvent(const KeyEvent& key, KeyAnswer answer);

  // The message for one key.
  static Json KeyMessage(const KeyEvent& key);
  // Whether an answer says the key was handled: only {"handled": true} does.
  // false, no answer (the empty reply), an empty object or bytes that are no
  // JSON leave the key to the shell, as an older framework expects.
  static bool Handled(ByteView answer);

 private:
  const SystemMessenger& messenger_;
};

}  // namespace rumo
