// Serves the channel "flutter_zip_archive": "zip" packs a file or the tree
// of a directory into a password-protected archive, "unzip" unpacks an
// archive into a directory. Between calls the plugin keeps only the
// temporary archives in flight, which it removes when the host shuts down.
#pragma once

#include <memory>
#include <string>

#include "plugins/ziparchive/temporaries_in_flight.h"
#include "shell/channels/plugin.h"

namespace rumo::ziparchive {

class ZipArchivePlugin : public Plugin {
 public:
  std::string TypeName() const override { return "ZipArchivePlugin"; }
  Status InitPlugin(Messenger& messenger) override;
  // Removes the temporary archives of the zips still running; a zip that
  // starts afterwards fails.
  void Shutdown() override;

  // The handlers of "zip" and "unzip". Argument errors are answered as
  // such; a failed operation is logged and answered with its error text.
  static MethodResult HandleZip(const Value& arguments, TemporariesInFlight& in_flight);
  static MethodResult HandleUnZip(const Value& arguments);

 private:
  std::shared_ptr<MethodChannel> channel_;
  // Shared with the handlers, which may outlive the plugin on their tasks.
  std::shared_ptr<TemporariesInFlight> in_flight_ = std::make_shared<TemporariesInFlight>();
};

}  // namespace rumo::ziparchive
