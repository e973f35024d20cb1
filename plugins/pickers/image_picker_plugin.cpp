#include "plugins/pickers/image_picker_plugin.h"

namespace rumo::pickers {

Status ImagePickerPlugin::InitPlugin(Messenger& messenger) {
  channel_ = messenger.OpenChannel("plugins.flutter.io/image_picker");
  return Status::Ok();
}

}  // namespace rumo::pickers
