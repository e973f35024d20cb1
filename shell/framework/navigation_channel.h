// "flutter/navigation" (JSON method codec): tells the Flutter side which
// route to show first, and to pop the current route when the framework left
// an Escape press unhandled.
#pragma once

#include <string>

#include "shell/channels/standard_codec.h"
#include "shell/framework/system_messenger.h"

namespace rumo {

class NavigationChannel {
 public:
  static constexpr const char* kName = "flutter/navigation";
  // The environment variable that names the application's initial route.
  static constexpr const char* kInitialRouteVariable = "FLUTTER_INITIAL_ROUTE";

  // `initial_route` empty: no route is ever pushed.
  NavigationChannel(const SystemMessenger& messenger, std::string initial_route);

  // The initial route from the environment; empty when unset.
  static std::string InitialRouteFromEnvironment();

  // Sends "pushRoute" with the initial route, when there is one, the first
  // time only: the application sets its description again whenever its
  // title changes, and the route must not be stacked again each time.
  void PushInitialRoute();
  // Sends "popRoute".
  void PopRoute();
  // Calls from the Flutter side (route reports) need nothing here.
  void HandleMessage(ByteView message, const std::function<void(Bytes)>& respond);

 private:
  const SystemMessenger& messenger_;
  std::string initial_route_;
  bool initial_route_pushed_ = false;
};

}  // namespace rumo
