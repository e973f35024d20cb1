// The channels the shell serves itself, after the host's plugins:
// "flutter/navigation", "flutter/platform", "flutter/textinput",
// "flutter/lifecycle", "flutter/keyevent", "flutter/accessibility"; and the
// window input that reaches the Flutter side through them. Main thread only.
#pragma once

#include <string>

#include "shell/channel_dispatcher.h"
#include "shell/key_event_channel.h"
#include "shell/key_input_queue.h"
#include "shell/lifecycle_channel.h"
#include "shell/navigation_channel.h"
#include "shell/platform_channel.h"
#include "shell/system_messenger.h"
#include "shell/text_input_channel.h"
#include "shell/window_services.h"

namespace rumo {

class SystemChannels {
 public:
  // `initial_route`: what "pushRoute" names; empty for none.
  SystemChannels(SystemMessenger messenger, WindowServices& window, std::string initial_route);
  SystemChannels(const SystemChannels&) = delete;
  SystemChannels& operator=(const SystemChannels&) = delete;

  // Serves the six channels on `dispatcher`. The handlers refer to this
  // object, which must outlive the dispatcher's use of them.
  void Install(ChannelDispatcher& dispatcher);

  // GLFW's key, character and iconify events. Keys and characters reach the
  // text field once the framework has answered that it did not handle them.
  void OnKey(int key, int scancode, int action, int mods);
  void OnChar(char32_t code_point);
  void OnIconify(bool iconified);

 private:
  SystemMessenger messenger_;
  NavigationChannel navigation_;
  PlatformChannel platform_;
  TextInputChannel text_input_;
  KeyEventChannel key_event_;
  LifecycleChannel lifecycle_;
  KeyInputQueue text_input_keys_;
};

}  // namespace rumo
