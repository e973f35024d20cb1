// The channels the shell serves itself, after the host's plugins:
// "flutter/navigation", "flutter/platform", "flutter/textinput",
// "flutter/lifecycle", "flutter/keyevent", "flutter/accessibility",
// "flutter/mousecursor", "flutter/keyboard"; and the window input that
// reaches the Flutter side through them. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/channels/channel_dispatcher.h"
#include "shell/framework/key_answers.h"
#include "shell/framework/key_channel_responder.h"
#include "shell/framework/key_embedder_responder.h"
#include "shell/framework/key_event.h"
#include "shell/framework/key_input_queue.h"
#include "shell/framework/keyboard_channel.h"
#include "shell/framework/lifecycle_channel.h"
#include "shell/framework/mouse_cursor_channel.h"
#include "shell/framework/navigation_channel.h"
#include "shell/framework/platform_channel.h"
#include "shell/framework/system_messenger.h"
#include "shell/framework/text_input_channel.h"
#include "shell/framework/window_services.h"

namespace rumo {

class SystemChannels {
 public:
  // `initial_route`: what "pushRoute" names; empty for none.
  SystemChannels(SystemMessenger messenger, WindowServices& window, std::string initial_route);
  SystemChannels(const SystemChannels&) = delete;
  SystemChannels& operator=(const SystemChannels&) = delete;

  // Serves the channels on `dispatcher`. The handlers refer to this
  // object, which must outlive the dispatcher's use of them.
  void Install(ChannelDispatcher& dispatcher);
  // The engine runs: the first lifecycle state goes out.
  void Start();

  // The framework's announcements on "flutter/accessibility" go to
  // `announce` (the channel answers null either way).
  void SetAnnouncer(std::function<void(const std::string& message)> announce) { announce_ = std::move(announce); }

  // Each key also goes to the engine as key data through `send`, whose
  // answer joins the raw message's.
  void SetKeyEventSender(KeyEmbedderResponder::Send send) { key_data_.SetSender(std::move(send)); }

  // Keys the framework left alone go to `input_method` before the field, and
  // its pre-edits and commits edit the field (`InputMethodEventsForField`).
  // It must outlive this object, or be set back to none first.
  void SetInputMethod(InputMethod* input_method);
  InputMethodEvents InputMethodEventsForField() { return text_input_.InputMethodEventsForField(); }
  // The window moved or its scale changed: the candidate window follows.
  void OnWindowPlacementChanged() { text_input_.OnWindowPlacementChanged(); }

  // The window's key, character, iconify and focus events. Keys and
  // characters reach the text field once every responder has answered that
  // it did not handle them; an Escape press nobody handled pops the route.
  void OnKey(const KeyEvent& key);
  void OnChar(char32_t code_point);
  void OnIconify(bool iconified);
  void OnFocus(bool focused);
  // The user or the window manager asks the window to close. True when it
  // may close now; otherwise the framework decides (PlatformChannel).
  bool OnCloseRequested();

 private:
  SystemMessenger messenger_;
  NavigationChannel navigation_;
  PlatformChannel platform_;
  TextInputChannel text_input_;
  KeyEmbedderResponder key_data_;
  KeyChannelResponder key_channel_;
  LifecycleChannel lifecycle_;
  MouseCursorChannel mouse_cursor_;
  KeyboardChannel keyboard_;
  KeyInputQueue text_input_keys_;
  std::function<void(const std::string&)> announce_;
};

}  // namespace rumo
