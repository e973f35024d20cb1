// "flutter/lifecycle" (string codec): the application's lifecycle state as
// the window's focus and visibility make it. "AppLifecycleState.resumed" once
// the engine runs; "inactive" while the window lacks the keyboard focus;
// "paused" while it is iconified, "resumed" again once restored and focused.
// Each change is sent once: a state is not repeated.
#pragma once

#include <string>

#include "shell/framework/system_messenger.h"

namespace rumo {

class LifecycleChannel {
 public:
  static constexpr const char* kName = "flutter/lifecycle";

  explicit LifecycleChannel(const SystemMessenger& messenger) : messenger_(messenger) {}

  // The engine runs: sends the first state.
  void Start();
  void OnIconify(bool iconified);
  void OnFocus(bool focused);

 private:
  void Update();

  const SystemMessenger& messenger_;
  bool started_ = false;
  bool iconified_ = false;
  // A new window is taken as focused: "resumed" at start, as the framework
  // of a freshly started application expects.
  bool focused_ = true;
  std::string sent_;
};

}  // namespace rumo
