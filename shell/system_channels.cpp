#include "shell/system_channels.h"

#include <GLFW/glfw3.h>

#include "shell/standard_codec.h"

namespace rumo {

SystemChannels::SystemChannels(SystemMessenger messenger, WindowServices& window, std::string initial_route)
    : messenger_(std::move(messenger)),
      navigation_(messenger_, std::move(initial_route)),
      platform_(window, navigation_),
      text_input_(messenger_, window),
      key_event_(messenger_, window),
      lifecycle_(messenger_) {}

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
  key_event_.OnKey(key, scancode, action, mods);
  if (key == GLFW_KEY_ESCAPE && action == GLFW_PRESS) navigation_.PopRoute();
  text_input_.OnKey(key, scancode, action, mods);
}

void SystemChannels::OnChar(char32_t code_point) { text_input_.OnChar(code_point); }

void SystemChannels::OnIconify(bool iconified) { lifecycle_.OnIconify(iconified); }

}  // namespace rumo
