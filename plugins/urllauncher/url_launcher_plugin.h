// Serves the channel "plugins.flutter.io/url_launcher".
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
  std::shared_ptr<MethodChannel> channel_;
};

}  // namespace rumo::urllauncher
