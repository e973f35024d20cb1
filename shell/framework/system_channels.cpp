#include "shell/framework/system_channels.h"

#include "shell/framework/accessibility_message.h"

#include <GLFW/glfw3.h>

#include "shell/channels/standard_codec.h"
#include "shell/framework/key_mapping.h"

namespace rumo {

SystemChannels::SystemChannels(SystemMessenger messenger, WindowServices& window, std::string initial_route)
    : messenger_(std::move(messenger)),
      window_(window),
      navigation_(messenger_, std::move(initial_route)),
      platform_(messenger_, window, navigation_),
      text_input_(messenger_, window),
      key_event_(messenger_, window),
      lifecycle_(messenger_),
      mouse_cursor_(window),
      text_input_keys_([this](const KeyInputQueue::Key& k) { text_input_.OnKey(k.key, k.scancode, k.action, k.mods); },
                       [this](char32_t code_point) { text_input_.OnChar(code_point); }) {}

void SystemChannels::Install(ChannelDispatcher& dispatcher) {
  dispatcher.SetRawHandler(NavigationChannel::kName, [this](ByteView message, ChannelDispatcher::Responder respond) {
    navigation_.HandleMessage(message, respond);
  });
  dispatcher.SetRawHandler(PlatformChannel::kName, [this](ByteView message, ChannelDispatcher::Responder respond) {
    platform_.HandleMessage(message, respond);
  });
  dispatcher.SetRawHandler(TextInputChannel::kName, [this](ByteView message, ChannelDispatcher::Responder respond) {
    text_input_.HandleMessage(message, respond);
  });
  dispatcher.SetRawHandler(MouseCursorChannel::kName, [this](ByteView message, ChannelDispatcher::Responder respond) {
    mouse_cursor_.HandleMessage(message, respond);
  });
  dispatcher.SetRawHandler(KeyboardChannel::kName, [this](ByteView message, ChannelDispatcher::Responder respond) {
    keyboard_.HandleMessage(message, respond);
  });
  // The Flutter side only listens on these two; a message to them is
  // answered with the empty reply ("not handled here").
  for (const char* channel : {LifecycleChannel::kName, KeyEventChannel::kName}) {
    dispatcher.SetRawHandler(channel, [](ByteView, ChannelDispatcher::Responder respond) { respond({}); });
  }
  dispatcher.SetRawHandler("flutter/accessibility", [this](ByteView message, ChannelDispatcher::Responder respond) {
    if (auto text = AnnouncementOf(message); text && announce_) announce_(*text);
    respond(EncodeValue(Value()));
  });
}

void SystemChannels::Start() { lifecycle_.Start(); }

void SystemChannels::OnKey(int key, int scancode, int action, int mods) {
  uint64_t physical = PhysicalKeyFor(scancode);
  char32_t character = window_.KeyCharacter(key, scancode);
  uint64_t logical = LogicalKeyFor(key, character);
  // A window without the focus gets no key from the user: a release then is
  // the window system letting go of a key that was held as the focus left.
  bool synthesized = action == GLFW_RELEASE && !focused_;
  // The framework keeps its own record of the keys held down and takes a
  // press of a held key, or a release of one not held, for a fault; the key
  // data is kept in step with the record here.
  auto held = keyboard_.pressed().find(physical);
  bool was_held = held != keyboard_.pressed().end();
  uint64_t held_logical = was_held ? held->second : 0;
  if (action == GLFW_RELEASE) {
    keyboard_.OnRelease(physical);
  } else if (!was_held || action == GLFW_PRESS) {
    keyboard_.OnPress(physical, logical);
  }

  KeyInputQueue::Answer to_text_input =
      text_input_keys_.OnKey(KeyInputQueue::Key{key, scancode, action, mods}, action != GLFW_RELEASE);
  bool escape_press = key == GLFW_KEY_ESCAPE && action == GLFW_PRESS;
  size_t responders = key_data_responder_ ? 2 : 1;
  std::vector<KeyAnswer> answers =
      SplitKeyAnswer(responders, [this, to_text_input, escape_press](bool handled) {
        to_text_input(handled);
        // Escape closes what the framework shows (a dialog, a menu) itself;
        // only an Escape it left alone goes back a route.
        if (escape_press && !handled) navigation_.PopRoute();
      });
  if (key_data_responder_) {
    SendKeyData(action, physical, logical, held_logical, character, mods, was_held, synthesized, answers[1]);
  }
  key_event_.OnKey(key, scancode, action, mods, answers[0]);
}

void SystemChannels::SendKeyData(int action, uint64_t physical, uint64_t logical, uint64_t held_logical,
                                 char32_t character, int mods, bool was_held, bool synthesized, KeyAnswer answer) {
  // A held key keeps the logical key it went down with, whatever the layout
  // says now.
  if (was_held && action != GLFW_PRESS) logical = held_logical;
  if (action == GLFW_RELEASE && !was_held) {
    // Pressed before the window had the focus: the framework never saw it go
    // down, and nothing goes to the engine.
    answer(false);
    return;
  }
  // What the key typed: the layout's character, Shift applied to letters.
  char32_t typed = action == GLFW_RELEASE ? U'\0' : character;
  if ((mods & GLFW_MOD_SHIFT) && typed >= U'a' && typed <= U'z') typed -= U'a' - U'A';
  if (action == GLFW_PRESS && was_held) {
    // The release went missing (it happened elsewhere): it is made up first.
    key_data_responder_(KeyData{GLFW_RELEASE, physical, held_logical, U'\0', true}, [](bool) {});
  }
  // A repeat of a key the framework never saw go down is its press.
  if (action == GLFW_REPEAT && !was_held) action = GLFW_PRESS;
  key_data_responder_(KeyData{action, physical, logical, typed, synthesized}, std::move(answer));
}

void SystemChannels::OnChar(char32_t code_point) { text_input_keys_.OnCharacter(code_point); }

void SystemChannels::SetInputMethod(InputMethod* input_method) {
  text_input_.SetInputMethod(input_method);
  if (!input_method) {
    text_input_keys_.SetInputMethodFilter(nullptr);
    return;
  }
  text_input_keys_.SetInputMethodFilter(
      [this, input_method](const KeyInputQueue::Key& key, std::function<void(bool)> done) {
        // Without a field or a daemon, keys type as they always did.
        if (!text_input_.HasClient() || !input_method->Connected()) {
          done(false);
          return;
        }
        input_method->ProcessKey(key, std::move(done));
      });
}

void SystemChannels::OnIconify(bool iconified) { lifecycle_.OnIconify(iconified); }

void SystemChannels::OnFocus(bool focused) {
  focused_ = focused;
  lifecycle_.OnFocus(focused);
  text_input_.OnWindowFocus(focused);
}

bool SystemChannels::OnCloseRequested() { return platform_.OnCloseRequested(); }

}  // namespace rumo
