// Forwards a transfer's progress to the Flutter side as "onProgress" events.
#pragma once

#include <memory>
#include <string>

#include "plugins/objectstorage/progress.h"
#include "shell/channels/method_channel.h"

namespace rumo::objectstorage {

class OssProgressListener : public ProgressListener {
 public:
  OssProgressListener(std::shared_ptr<MethodChannel> channel, std::string key, std::string id)
      : channel_(std::move(channel)), key_(std::move(key)), id_(std::move(id)) {}

  // Every data event becomes one "onProgress"; start, completion and failure
  // are not reported. Sent without waiting, from whichever thread moves bytes.
  void ProgressChanged(const ProgressEvent& event) override;

 private:
  std::shared_ptr<MethodChannel> channel_;
  std::string key_;
  std::string id_;
};

}  // namespace rumo::objectstorage
