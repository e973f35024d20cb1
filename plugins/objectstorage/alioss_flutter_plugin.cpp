#include "plugins/objectstorage/alioss_flutter_plugin.h"

namespace rumo::objectstorage {

Status AliossFlutterPlugin::InitPlugin(Messenger& messenger) {
  channel_ = messenger.OpenChannel("aliossflutter");
  return Status::Ok();
}

}  // namespace rumo::objectstorage
