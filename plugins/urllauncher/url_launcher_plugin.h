// Serves the channel "plugins.flutter.io/url_launcher": opens URLs with the
// system's default handler and tells whether a URL can be opened.
#pragma once

#include <memory>
#include <string>

#include "shell/plugin.h"

namespace rumo::urllauncher {

class UrlLauncherPlugin : public Plugin {
 public:
  std::string TypeName() const override { return "UrlLauncherPlugin"; }
  Status InitPlugin(Messenger& messenger) override;

 private:
  static MethodResult Launch(const Value& arguments);
  static MethodResult CanLaunch(const Value& arguments);

  std::shared_ptr<MethodChannel> channel_;
};

}  // namespace rumo::urllauncher
