// Serves the Pigeon APIs today's url_launcher client calls:
// "dev.flutter.pigeon.url_launcher_macos.UrlLauncherApi.*" (results as
// UrlLauncherBoolResult) and "dev.flutter.pigeon.url_launcher_linux.UrlLauncherApi.*"
// (a bool, and an error text or null), both through the opener, the
// handler lookup and the refusals of "plugins.flutter.io/url_launcher".
#pragma once

#include <string>

#include "plugins/urllauncher/launch.h"
#include "shell/channels/plugin.h"

namespace rumo::urllauncher {

class UrlLauncherApis : public Plugin {
 public:
  // `run` runs the opener, by default RunOpener; `lookup` finds a URL's
  // handler, by default HasSystemHandler.
  explicit UrlLauncherApis(Runner run = {}, HandlerLookup lookup = {});

  std::string TypeName() const override { return "UrlLauncherApis"; }
  Status InitPlugin(Messenger& messenger) override;

 private:
  Runner run_;
  HandlerLookup lookup_;
};

}  // namespace rumo::urllauncher
