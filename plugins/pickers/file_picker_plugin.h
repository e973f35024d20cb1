// Serves the channel "miguelruivo.flutter.plugins.filepicker": one or
// several files, of the kind the method names, chosen with the native
// chooser; and the desktop method set of today's clients ("pickFiles",
// "getDirectoryPath", "saveFile") through the same choosers.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/pickers/file_dialog.h"
#include "shell/channels/plugin.h"

namespace rumo::pickers {

// The chooser's type text for a kind of file ("any", "audio", "image",
// "media", "video" or "custom") and selection mode; "custom" lists
// `extensions`. Fails with "unknown method" for any other kind.
Result<std::string> FileTypeFilter(std::string_view kind, bool multiple, const std::vector<std::string>& extensions);

class FilePickerPlugin : public Plugin {
 public:
  std::string TypeName() const override { return "FilePickerPlugin"; }
  Status InitPlugin(Messenger& messenger) override;

 private:
  MethodResult Pick(const MethodCall& call) const;
  MethodResult PickFiles(const Value& arguments) const;
  MethodResult GetDirectoryPath(const Value& arguments) const;
  MethodResult SaveFile(const Value& arguments) const;

  const FileDialog dialog_{"rumo/plugins/file_picker"};
  std::shared_ptr<MethodChannel> channel_;
};

}  // namespace rumo::pickers
