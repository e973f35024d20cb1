// Serves the channel "plugins.flutter.io/image_picker".
#pragma once

#include <memory>
#include <string>

#include "shell/plugin.h"

namespace rumo::pickers {

class ImagePickerPlugin : public Plugin {
 public:
  std::string TypeName() const override { return "ImagePickerPlugin"; }
  Status InitPlugin(Messenger& messenger) override;

 private:
  std::shared_ptr<MethodChannel> channel_;
};

}  // namespace rumo::pickers
