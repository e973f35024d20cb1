// "flutter/mousecursor" (standard method codec): "activateSystemCursor"
// {"device": int, "kind": string} gives the window the pointer shape of that
// kind (the window has one pointer, so the device is not looked at).
#pragma once

#include <functional>

#include "shell/channels/standard_codec.h"
#include "shell/framework/window_services.h"

namespace rumo {

class MouseCursorChannel {
 public:
  static constexpr const char* kName = "flutter/mousecursor";

  explicit MouseCursorChannel(WindowServices& window) : window_(window) {}

  void HandleMessage(ByteView message, const std::function<void(Bytes)>& respond);

 private:
  WindowServices& window_;
};

}  // namespace rumo
