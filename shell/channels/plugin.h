// A channel plugin as the shell starts it.
#pragma once

#include <string>

#include "shell/base/status.h"
#include "shell/channels/messenger.h"

namespace rumo {

class Plugin {
 public:
  virtual ~Plugin() = default;
  // The name that start-up failures cite: "failed to initialize plugin <name>: ...".
  virtual std::string TypeName() const = 0;
  // Checks the plugin's settings and opens its channel. Runs once, on the
  // main thread, before any message arrives.
  virtual Status InitPlugin(Messenger& messenger) = 0;
  // Runs once, on the main thread, after the engine has shut down on the
  // normal way out, before the process ends without running destructors.
  // Calls may still be running on their tasks.
  virtual void Shutdown() {}
};

}  // namespace rumo
