#include "plugins/packageinfo/package_info_plugin.h"

namespace rumo::packageinfo {

Status PackageInfoPlugin::InitPlugin(Messenger& messenger) {
  channel_ = messenger.OpenChannel("plugins.flutter.io/package_info");
  return Status::Ok();
}

}  // namespace rumo::packageinfo
