// Serves the channel "plugins.flutter.io/image_picker": one image or one
// video chosen from the user's files with the native chooser.
#pragma once

#include <memory>
#include <string>

#include "plugins/pickers/file_dialog.h"
#include "shell/channels/plugin.h"

namespace rumo::pickers {

class ImagePickerPlugin : public Plugin {
 public:
  std::string TypeName() const override { return "ImagePickerPlugin"; }
  Status InitPlugin(Messenger& messenger) override;

 private:
  MethodResult PickImage(const Value& arguments) const;
  MethodResult PickVideo(const Value& arguments) const;
  // Opens the chooser for `file_type` ("image" or "video"); null when the
  // user chose nothing.
  MethodResult Choose(std::string_view file_type, std::string_view prompt, std::string_view failure) const;

  const FileDialog dialog_{"rumo/plugins/image_picker"};
  std::shared_ptr<MethodChannel> channel_;
};

}  // namespace rumo::pickers
