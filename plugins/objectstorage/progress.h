// Progress of one transfer, as the client reports it to a listener.
#pragma once

#include <cstdint>

namespace rumo::objectstorage {

enum class ProgressEventKind : int {
  kStarted = 1,
  kTransferred = 2,
  kCompleted = 3,
  kFailed = 4,
};

struct ProgressEvent {
  int64_t consumed = 0;  // bytes handled so far
  int64_t total = 0;     // bytes expected in all
  int64_t step = 0;      // bytes handled in this step
  ProgressEventKind kind = ProgressEventKind::kTransferred;
};

class ProgressListener {
 public:
  virtual ~ProgressListener() = default;
  // Called on whatever thread moves the bytes.
  virtual void ProgressChanged(const ProgressEvent& event) = 0;
};

}  // namespace rumo::objectstorage
