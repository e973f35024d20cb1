// Deflates one raw stream at a time, cut into 128 KiB blocks that worker
// threads compress side by side. Each block is primed with the 32 KiB that
// precede it (so matches reach back as in one long stream) and ends with a
// sync flush, so the blocks' outputs joined in order form one valid deflate
// stream. The compressed bytes come back in order, on the caller's thread.
//
// A stream that fits in one block is compressed on the caller's thread and
// no worker is started. At most a few blocks are in flight, so memory stays
// bounded whatever the stream's length.
#pragma once

#include <zlib.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "shell/base/status.h"

namespace rumo::ziparchive {

class ParallelDeflater {
 public:
  // Receives compressed bytes in stream order; may change them in place.
  using Sink = std::function<Status(uint8_t* data, size_t size)>;

  static constexpr size_t kBlockSize = 128 * 1024;

  // `workers` threads at most (started on the first full block).
  ParallelDeflater(int level, size_t workers);
  ~ParallelDeflater();
  ParallelDeflater(const ParallelDeflater&) = delete;
  ParallelDeflater& operator=(const ParallelDeflater&) = delete;

  // Adds uncompressed bytes to the current stream.
  Status Write(std::span<const uint8_t> data, const Sink& sink);
  // Ends the current stream; the next Write starts a new one.
  Status End(const Sink& sink);

  // The number of workers for this machine.
  static size_t DefaultWorkers();

 private:
  struct Job {
    std::vector<uint8_t> dictionary;  // the 32 KiB before this block
    std::vector<uint8_t> input;
    std::vector<uint8_t> output;
    bool last = false;
    bool done = false;
    bool ok = true;
  };
  struct StreamEnd {
    void operator()(z_stream* s) const;
  };
  using Stream = std::unique_ptr<z_stream, StreamEnd>;

  Stream NewStream() const;
  static bool Compress(z_stream* z, Job& job);
  // A job with empty buffers, recycled when possible so that the buffers'
  // memory is reused rather than allocated (and faulted in) per block.
  std::unique_ptr<Job> TakeJob();
  Status Submit(bool last, const Sink& sink);
  // Hands finished blocks to the sink in order; waits for the oldest while
  // more than `max_pending` are in flight.
  Status Drain(size_t max_pending, const Sink& sink);
  void WorkerLoop();

  const int level_;
  const size_t max_workers_;
  std::unique_ptr<Job> filling_;       // the block being filled
  std::vector<uint8_t> tail_;          // last 32 KiB of the stream so far
  std::vector<std::unique_ptr<Job>> spare_;
  Stream inline_stream_;

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable job_done_;
  std::deque<Job*> queue_;                     // waiting for a worker
  std::deque<std::unique_ptr<Job>> pending_;   // submitted, in stream order
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace rumo::ziparchive
