#include "plugins/objectstorage/oss_progress_listener.h"

#include "plugins/objectstorage/event_json.h"

namespace rumo::objectstorage {

void OssProgressListener::ProgressChanged(const ProgressEvent& event) {
  if (event.kind != ProgressEventKind::kTransferred) return;
  std::string json = EventJson({
      {"currentSize", std::to_string(event.consumed)},
      {"id", id_},
      {"key", key_},
      {"totalSize", std::to_string(event.total)},
  });
  // The Flutter side may be gone; progress is not worth failing a transfer for.
  (void)channel_->InvokeWithoutReply("onProgress", Value(std::move(json)));
}

}  // namespace rumo::objectstorage
