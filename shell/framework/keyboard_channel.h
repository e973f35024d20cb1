// "flutter/keyboard" (standard method codec): "getKeyboardState" answers the
// keys held down now, as a map from Flutter's physical key to its logical
// key, so that a framework that starts (or restarts) while a key is held
// knows of it. The key-data responder keeps the record.
#pragma once

#include <functional>

#include "shell/channels/standard_codec.h"
#include "shell/framework/key_embedder_responder.h"

namespace rumo {

class KeyboardChannel {
 public:
  static constexpr const char* kName = "flutter/keyboard";

  explicit KeyboardChannel(const KeyEmbedderResponder& keys) : keys_(keys) {}

  void HandleMessage(ByteView message, const std::function<void(Bytes)>& respond);

 private:
  const KeyEmbedderResponder& keys_;
};

}  // namespace rumo
