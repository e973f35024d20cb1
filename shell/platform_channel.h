// "flutter/platform" (JSON method codec): clipboard text, and the window
// title from the application-switcher description. Every other platform call
// is answered with a success that does nothing.
#pragma once

#include <functional>

#include "shell/navigation_channel.h"
#include "shell/standard_codec.h"
#include "shell/window_services.h"

namespace rumo {

class PlatformChannel {
 public:
  static constexpr const char* kName = "flutter/platform";

  // Setting the description also pushes the initial route on `navigation`.
  PlatformChannel(WindowServices& window, NavigationChannel& navigation)
      : window_(window), navigation_(navigation) {}

  void HandleMessage(ByteView message, const std::function<void(Bytes)>& respond);

 private:
  WindowServices& window_;
  NavigationChannel& navigation_;
};

}  // namespace rumo
