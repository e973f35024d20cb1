// "flutter/platform" (JSON method codec): clipboard text, the window title
// from the application-switcher description, and the exit flow. Every other
// platform call is answered with a success that does nothing.
//
// The exit flow: once the framework has said "System.initializationComplete",
// a request to close the window (its close button, the window manager) is
// put to the framework as "System.requestAppExit" {"type": "cancelable"},
// and the window closes only on {"response": "exit"}. The application's own
// "System.exitApplication" ends the run at once when "required", and asks
// the framework the same way when "cancelable". The framework's answer is
// awaited without a bound (an app may be asking the user about unsaved
// changes); a required exit does not wait for it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/channels/json_codec.h"
#include "shell/channels/standard_codec.h"
#include "shell/framework/navigation_channel.h"
#include "shell/framework/system_messenger.h"
#include "shell/framework/window_services.h"

namespace rumo {

class PlatformChannel {
 public:
  static constexpr const char* kName = "flutter/platform";

  // Setting the description also pushes the initial route on `navigation`.
  PlatformChannel(const SystemMessenger& messenger, WindowServices& window, NavigationChannel& navigation)
      : messenger_(messenger), window_(window), navigation_(navigation) {}

  void HandleMessage(ByteView message, const std::function<void(Bytes)>& respond);

  // The window was asked to close by the user or the window manager. True
  // when it may close now; false when the framework has been asked first
  // (the window then closes once it answers "exit").
  bool OnCloseRequested();

  // The framework's answer to "System.requestAppExit": "exit" or "cancel".
  // The empty reply (nothing on the Flutter side takes the request), an
  // error or an answer of another shape reads as "exit": a framework that
  // cannot take the request does not keep the window open.
  static std::string ExitResponse(ByteView reply);

 private:
  using ExitWaiter = std::function<void(const std::string& response)>;

  std::optional<Bytes> ExitApplication(const Json& args, const std::function<void(Bytes)>& respond);
  // Asks the framework with "System.requestAppExit" unless a request is in
  // flight already; `waiter` gets its answer, "exit" or "cancel".
  void RequestAppExit(ExitWaiter waiter);

  const SystemMessenger& messenger_;
  WindowServices& window_;
  NavigationChannel& navigation_;
  bool initialization_complete_ = false;
  // Who waits for the answer of the request in flight (none in flight when
  // empty): a close, the application's "System.exitApplication", or both.
  std::vector<ExitWaiter> exit_waiters_;
  // "System.exitApplication" is waiting for the framework's answer.
  bool exit_application_pending_ = false;
  // The latest "System.requestAppExit"; a required exit moves it on, so that
  // the framework's late answer to the one it overtook is ignored.
  uint64_t exit_request_ = 0;
};

}  // namespace rumo
