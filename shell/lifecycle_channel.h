// "flutter/lifecycle" (string codec): tells the Flutter side when the window
// is iconified ("AppLifecycleState.paused") and restored
// ("AppLifecycleState.resumed").
#pragma once

#include "shell/system_messenger.h"

namespace rumo {

class LifecycleChannel {
 public:
  static constexpr const char* kName = "flutter/lifecycle";

  explicit LifecycleChannel(const SystemMessenger& messenger) : messenger_(messenger) {}

  void OnIconify(bool iconified);

 private:
  const SystemMessenger& messenger_;
};

}  // namespace rumo
