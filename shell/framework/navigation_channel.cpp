/*
 * Sends route commands to the Flutter side as JSON method calls, and answers calls from it with a
 * bare success without reading them.
 */
#include "shell/framework/navigation_channel.h"

#include <cstdlib>

#include "shell/channels/json_method_handler.h"

namespace rumo {

NavigationChannel::NavigationChannel(const SystemMessenger& messenger, std::string initial_route)
    : messenger_(messenger), initial_route_(std::move(initial_route)) {}

std::string NavigationChannel::InitialRouteFromEnvironment() {
  const char* route = std::getenv(kInitialRouteVariable);
  // getenv gives null for an unset variable, and a std::string must not be built from null.
  return route ? route : "";
}

void NavigationChannel::PushInitialRoute() {
  if (initial_route_.empty() || initial_route_pushed_) return;
  // Set whatever becomes of the send, so a later call does not try again.
  initial_route_pushed_ = true;
  messenger_.Send(kName, EncodeJsonMethodCall("pushRoute", initial_route_));
}

void NavigationChannel::PopRoute() { messenger_.Send(kName, EncodeJsonMethodCall("popRoute")); }

void NavigationChannel::HandleMessage(ByteView message, const std::function<void(Bytes)>& respond) {
  ServeJsonMethodCall(kName, message, respond, [](const JsonMethodCall&) { return EncodeJsonSuccessEnvelope(); });
}

}  // namespace rumo
