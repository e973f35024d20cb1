#include "plugins/pickers/file_picker_plugin.h"

namespace rumo::pickers {

Status FilePickerPlugin::InitPlugin(Messenger& messenger) {
  channel_ = messenger.OpenChannel("miguelruivo.flutter.plugins.filepicker");
  return Status::Ok();
}

}  // namespace rumo::pickers
