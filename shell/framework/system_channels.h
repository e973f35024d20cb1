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
#include "shell/framework/key_event_channel.h"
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
  // A key as Flutter's key data names it, for a responder beside the raw
  // "flutter/keyevent" message (the engine's key data).
  struct KeyData {
    int action;  // GLFW_PRESS, GLFW_REPEAT or GLFW_RELEASE
    uint64_t physical;
    uint64_t logical;
    char32_t character;  // what the key typed, 0 for none (and on release)
    bool synthesized;    // a release the shell made up, not the user
  };
  using KeyDataResponder = std::function<void(const KeyData& key, KeyAnswer answer)>;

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

  // Each key also goes to `responder`, whose answer joins the raw message's.
  void SetKeyDataResponder(KeyDataResponder responder) { key_data_responder_ = std::move(responder); }

  // Keys the framework left alone go to `input_method` before the field, and
  // its pre-edits and commits edit the field (`InputMethodEventsForField`).
  // It must outlive this object, or be set back to none first.
  void SetInputMethod(InputMethod* input_method);
  InputMethodEvents InputMethodEventsForField() { return text_input_.InputMethodEventsForField(); }
  // The window moved or its scale changed: the candidate window follows.
  void OnWindowPlacementChanged() { text_input_.OnWindowPlacementChanged(); }

  // GLFW's key, character, iconify and focus events. Keys and characters
  // reach the text field once every responder has answered that it did not
  // handle them; an Escape press nobody handled pops the route.
  void OnKey(int key, int scancode, int action, int mods);
  void OnChar(char32_t code_point);
  void OnIconify(bool iconified);
  void OnFocus(bool focused);
  // The user or the window manager asks the window to close. True when it
  // may close now; otherwise the framework decides (PlatformChannel).
  bool OnCloseRequested();

 private:
  // The key data for one key, kept in step with the keys the framework
  // holds down (`was_held`: the key was down before this event).
  void SendKeyData(int action, uint64_t physical, uint64_t logical, uint64_t held_logical, char32_t character,
                   int mods, bool was_held, bool synthesized, KeyAnswer answer);

  SystemMessenger messenger_;
  WindowServices& window_;
  NavigationChannel navigation_;
  PlatformChannel platform_;
  TextInputChannel text_input_;
  KeyEventChannel key_event_;
  LifecycleChannel lifecycle_;
  MouseCursorChannel mouse_cursor_;
  KeyboardChannel keyboard_;
  KeyInputQueue text_input_keys_;
  KeyDataResponder key_data_responder_;
  std::function<void(const std::string&)> announce_;
  bool focused_ = true;
};

}  // namespace rumo
