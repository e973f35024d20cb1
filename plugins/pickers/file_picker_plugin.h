// Serves the channel "miguelruivo.flutter.plugins.filepicker".
#pragma once

#include <memory>
#include <string>

#include "shell/plugin.h"

namespace rumo::pickers {

class FilePickerPlugin : public Plugin {
 public:
  std::string TypeName() const override { return "FilePickerPlugin"; }
  Status InitPlugin(Messenger& messenger) override;

 private:
  std::shared_ptr<MethodChannel> channel_;
};

}  // namespace rumo::pickers
