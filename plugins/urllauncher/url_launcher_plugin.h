// Serves the channel "plugins.flutter.io/url_launcher": opens URLs with the
// system's default handler and tells whether a URL can be opened.
#pragma once

#include <memory>
#include <string>

#include "plugins/urllauncher/launch.h"
#include "shell/channels/plugin.h"

namespace rumo::urllauncher {

class UrlLauncherPlugin : public Plugin {
 public:
  // `run` runs the opener, by default RunOpener; `lookup` finds a URL's
  // handler, by default HasSystemHandler (tests hand in their own).
  explicit UrlLauncherPlugin(Runner run = {}, HandlerLookup lookup = {});

  std::string TypeName() const override { return "UrlLauncherPlugin"; }
  Status InitPlugin(Messenger& messenger) override;

 private:
  MethodResult Launch(const Value& arguments) const;
  MethodResult CanLaunchMethod(const Value& arguments) const;

  Runner run_;
  HandlerLookup lookup_;
  std::shared_ptr<MethodChannel> channel_;
};

}  // namespace rumo::urllauncher
