// An example of a channel of the application's own: "rumo.example/greeting"
// answers "greet" with {"name": text} by "Hello, <name>!". It is registered
// with one line in cmd/plugins.cpp.
#pragma once

#include <memory>
#include <string>

#include "shell/channels/plugin.h"

namespace rumo::examples {

class GreetingPlugin : public Plugin {
 public:
  std::string TypeName() const override { return "GreetingPlugin"; }
  // Opens the channel; runs once on the main thread before any call.
  Status InitPlugin(Messenger& messenger) override;

 private:
  // Runs on a task of its own for every call, so it may block; it keeps no
  // state, so calls running at once need no lock.
  static MethodResult Greet(const Value& arguments);

  std::shared_ptr<MethodChannel> channel_;
};

}  // namespace rumo::examples
