// The channels the shell serves itself, after the host's plugins:
// "flutter/navigation", "flutter/platform", "flutter/textinput",
// "flutter/lifecycle", "flutter/keyevent", "flutter/accessibility".
#pragma once

#include "shell/channel_dispatcher.h"

namespace rumo {

class Window;

void InstallSystemChannels(ChannelDispatcher& dispatcher, Window& window);

}  // namespace rumo
