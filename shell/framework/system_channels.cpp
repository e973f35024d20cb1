/*
 * Owns the framework-facing channels and routes traffic both ways between them, the dispatcher and
 * the window. Install hands incoming messages to the channel objects, while the window's events
 * enter through the On methods. A key goes out twice, as key data and as a raw message, and the
 * joined answer decides whether it continues to the text field; characters go through the same
 * queue, so they share the fate of the key that typed them.
 */
#include "shell/framework/system_channels.h"

#include "shell/framework/accessibility_message.h"

#include "shell/channels/standard_codec.h"

namespace rumo {

// platform_ keeps references to messenger_ and navigation_, and the two lambdas capture this, so
// those members must be built before platform_ and the object must stay where it is.
SystemChannels::SystemChannels(SystemMessenger messenger, WindowServices& window, std::string initial_route)
    : messenger_(std::move(messenger)),
      navigation_(messenger_, std::move(initial_route)),
      platform_(messenger_, window, navigation_),
      text_input_(messenger_, window),
      key_channel_(messenger_),
      lifecycle_(messenger_),
      mouse_cursor_(window),
      keyboard_(key_data_),
      text_input_keys_([this](const KeyEvent& key) { text_input_.OnKey(key); },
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
  for (const char* channel : {LifecycleChannel::kName, KeyChannelResponder::kName}) {
    dispatcher.SetRawHandler(channel, [](ByteView, ChannelDispatcher::Responder respond) { respond({}); });
  }
  dispatcher.SetRawHandler("flutter/accessibility", [this](ByteView message, ChannelDispatcher::Responder respond) {
    // With no announcer set the text is dropped, and the sender still gets its reply.
    if (auto text = AnnouncementOf(message); text && announce_) announce_(*text);
    respond(EncodeValue(Value()));
  });
}

void SystemChannels::Start() { lifecycle_.Start(); }

void SystemChannels::OnKey(const KeyEvent& key) {
  // The key enters the queue before it is sent, because a responder may answer during HandleEvent
  // itself; to_text_input must exist by then.
  KeyInputQueue::Answer to_text_input = text_input_keys_.OnKey(key, key.action != KeyAction::kRelease);
  bool escape_press = key.logical == logical_keys::kEscape && key.action == KeyAction::kPress;
  // Runs once both answers are in: answers[0] belongs to the raw message, answers[1] to the key
  // data, and one handled answer is enough to keep the key from the field.
  std::vector<KeyAnswer> answers = SplitKeyAnswer(2, [this, to_text_input, escape_press](bool handled) {
    to_text_input(handled);
    // Escape closes what the framework shows (a dialog, a menu) itself;
    // only an Escape it left alone goes back a route.
    if (escape_press && !handled) navigation_.PopRoute();
  });
  key_data_.HandleEvent(key, answers[1]);
  key_channel_.HandleEvent(key, answers[0]);
}

void SystemChannels::OnChar(char32_t code_point) { text_input_keys_.OnCharacter(code_point); }

void SystemChannels::SetInputMethod(InputMethod* input_method) {
  text_input_.SetInputMethod(input_method);
  if (!input_method) {
    // The filter holds the raw input_method pointer, so it has to go before that object does.
    text_input_keys_.SetInputMethodFilter(nullptr);
    return;
  }
  text_input_keys_.SetInputMethodFilter(
      [this, input_method](const KeyEvent& key, std::function<void(bool)> done) {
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
  key_data_.OnFocus(focused);
  lifecycle_.OnFocus(focused);
  text_input_.OnWindowFocus(focused);
}

bool SystemChannels::OnCloseRequested() { return platform_.OnCloseRequested(); }

}  // namespace rumo
