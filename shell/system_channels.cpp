/*
 * Connects the shell's own Flutter channels to a dispatcher and feeds them window input. Incoming
 * messages go to the channel object that answers them, or get a fixed reply where none does.
 * Window keys and characters pass through one queue, which replays them into the text input
 * channel. Navigation is shared: the platform channel is handed it, and Escape drives it too.
 */
#include "shell/system_channels.h"

#include <GLFW/glfw3.h>

#include "shell/standard_codec.h"

namespace rumo {

// The parameter is moved from first, so the channels take the member messenger_, which must stay
// declared ahead of them.
SystemChannels::SystemChannels(SystemMessenger messenger, WindowServices& window, std::string initial_route)
    : messenger_(std::move(messenger)),
      navigation_(messenger_, std::move(initial_route)),
      platform_(window, navigation_),
      text_input_(messenger_, window),
      key_event_(messenger_, window),
      lifecycle_(messenger_),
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
  // The Flutter side only listens on these two; a message to them is
  // answered with the empty reply ("not handled here").
  for (const char* channel : {LifecycleChannel::kName, KeyEventChannel::kName}) {
    dispatcher.SetRawHandler(channel, [](ByteView, ChannelDispatcher::Responder respond) { respond({}); });
  }
  dispatcher.SetRawHandler("flutter/accessibility", [](ByteView, ChannelDispatcher::Responder respond) {
    respond(EncodeValue(Value()));
  });
}

void SystemChannels::OnKey(int key, int scancode, int action, int mods) {
  // The queue sees the key first, and its Answer travels with the key event. Press and repeat pass
  // true here, release passes false.
  KeyInputQueue::Answer answer =
      text_input_keys_.OnKey(KeyInputQueue::Key{key, scancode, action, mods}, action != GLFW_RELEASE);
  key_event_.OnKey(key, scancode, action, mods, std::move(answer));
  // Pops on the initial press, not on repeats, and does not wait for the answer above.
  if (key == GLFW_KEY_ESCAPE && action == GLFW_PRESS) navigation_.PopRoute();
}

void SystemChannels::OnChar(char32_t code_point) { text_input_keys_.OnCharacter(code_point); }

void SystemChannels::OnIconify(bool iconified) { lifecycle_.OnIconify(iconified); }

}  // namespace rumo
