#include "shell/system_channels.h"

#include "shell/standard_codec.h"
#include "shell/window.h"

namespace rumo {

void InstallSystemChannels(ChannelDispatcher& dispatcher, Window& /*window*/) {
  for (const char* channel : {"flutter/navigation", "flutter/platform", "flutter/textinput", "flutter/lifecycle",
                              "flutter/keyevent"}) {
    // Answered with the empty reply: the Flutter side treats it as "not
    // handled here" and goes on.
    dispatcher.SetRawHandler(channel, [](ByteView, ChannelDispatcher::Responder respond) { respond({}); });
  }
  dispatcher.SetRawHandler("flutter/accessibility", [](ByteView, ChannelDispatcher::Responder respond) {
    respond(EncodeValue(Value()));
  });
}

}  // namespace rumo
