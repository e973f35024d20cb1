/*
 * Sends one string message per OnIconify call and keeps no state, so repeats go out again.
 */
#include "shell/lifecycle_channel.h"

#include "shell/string_codec.h"

namespace rumo {

void LifecycleChannel::OnIconify(bool iconified) {
  messenger_.Send(kName, EncodeStringMessage(iconified ? "AppLifecycleState.paused" : "AppLifecycleState.resumed"));
}

}  // namespace rumo
