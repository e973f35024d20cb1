#include "plugins/paths/path_provider_plugin.h"

namespace rumo::paths {

Status PathProviderPlugin::InitPlugin(Messenger& messenger) {
  channel_ = messenger.OpenChannel("plugins.flutter.io/path_provider");
  return Status::Ok();
}

}  // namespace rumo::paths
