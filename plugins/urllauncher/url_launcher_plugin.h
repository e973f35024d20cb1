// Serves the channel "plugins.flutter.io/url_launcher": opens URLs with the
// system's default handler and tells whether a URL can be opened.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "plugins/urllauncher/launch.h"
#include "shell/plugin.h"

namespace rumo::urllauncher {

class UrlLauncherPlugin : public Plugin {
 public:
  using Starter = urllauncher::Starter;

  // `start` runs the opener; by default StartDetached (tests hand in one
  // that records the calls).
  explicit UrlLauncherPlugin(Starter start = {});

  std::string TypeName() const override { return "UrlLauncherPlugin"; }
  Status InitPlugin(Messenger& messenger) override;

 private:
  MethodResult Launch(const Value& arguments) const;
  static MethodResult CanLaunch(const Value& arguments);

  Starter start_;
  std::shared_ptr<MethodChannel> channel_;
};

}  // namespace rumo::urllauncher
