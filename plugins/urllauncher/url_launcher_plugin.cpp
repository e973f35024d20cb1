#include "plugins/urllauncher/url_launcher_plugin.h"

namespace rumo::urllauncher {

Status UrlLauncherPlugin::InitPlugin(Messenger& messenger) {
  channel_ = messenger.OpenChannel("plugins.flutter.io/url_launcher");
  return Status::Ok();
}

}  // namespace rumo::urllauncher
