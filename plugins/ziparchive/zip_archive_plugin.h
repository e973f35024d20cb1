// Serves the channel "flutter_zip_archive": "zip" packs a file or the tree
// of a directory into a password-protected archive, "unzip" unpacks an
// archive into a directory. The plugin keeps no state between calls.
#pragma once

#include <memory>
#include <string>

#include "shell/plugin.h"

namespace rumo::ziparchive {

class ZipArchivePlugin : public Plugin {
 public:
  std::string TypeName() const override { return "ZipArchivePlugin"; }
  Status InitPlugin(Messenger& messenger) override;

  // The handlers of "zip" and "unzip". Argument errors are answered as
  // such; a failed operation is logged and answered with its error text.
  static MethodResult HandleZip(const Value& arguments);
  static MethodResult HandleUnZip(const Value& arguments);

 private:
  std::shared_ptr<MethodChannel> channel_;
};

}  // namespace rumo::ziparchive
