// Serves the Pigeon APIs today's url_launcher client calls:
// "dev.flutter.pigeon.url_launcher_macos.UrlLauncherApi.*" (results as
// UrlLauncherBoolResult) and "dev.flutter.pigeon.url_launcher_linux.UrlLauncherApi.*"
// (a bool, and an error text or null), both through the opener and the
// refusals of "plugins.flutter.io/url_launcher".
#pragma once

#include <string>

#include "plugins/urllauncher/launch.h"
#include "shell/plugin.h"

namespace rumo::urllauncher {

class UrlLauncherApis : public Plugin {
 public:
  // `start` runs the opener; by default StartDetached.
  explicit UrlLauncherApis(Starter start = {});

  std::string TypeName() const override { return "UrlLauncherApis"; }
  Status InitPlugin(Messenger& messenger) override;

 private:
  Starter start_;
};

}  // namespace rumo::urllauncher
