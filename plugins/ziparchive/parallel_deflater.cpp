/*
 * Cuts the caller's bytes into blocks, has them deflated side by side and gives the results to the
 * sink in order. Write fills a block, and Submit puts it both in queue_, for the next free worker,
 * and in pending_, which keeps stream order; Drain then passes on finished blocks from the front
 * of pending_. mutex_ guards the hand-over between threads, but filling_, tail_, spare_ and
 * inline_stream_ have no lock, so Write and End must not run at the same time.
 */
#include "plugins/ziparchive/parallel_deflater.h"

#include <algorithm>

namespace rumo::ziparchive {

namespace {

constexpr size_t kWindowSize = 32 * 1024;

}  // namespace

void ParallelDeflater::StreamEnd::operator()(z_stream* s) const {
  deflateEnd(s);
  delete s;
}

size_t ParallelDeflater::DefaultWorkers() {
  // hardware_concurrency may return 0 when the count is unknown; the clamp makes that 1, and 16
  // cores give 4.
  return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
}

// Zero workers becomes one: with no thread to take it, a queued block would never be done and
// Drain would wait forever.
ParallelDeflater::ParallelDeflater(int level, size_t workers)
    : level_(level), max_workers_(std::max<size_t>(workers, 1)) {
  tail_.reserve(kWindowSize);
}

ParallelDeflater::~ParallelDeflater() {
  {
    // Set under the mutex, so that a worker between its check and its wait cannot miss the
    // wake-up.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  // Workers finish the block in hand; pending jobs die with this object.
  for (std::thread& t : workers_) t.join();
}

ParallelDeflater::Stream ParallelDeflater::NewStream() const {
  Stream stream(new z_stream{});
  // Negative window bits: raw deflate, as ZIP stores it.
  if (deflateInit2(stream.get(), level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return nullptr;
  return stream;
}

bool ParallelDeflater::Compress(z_stream* z, Job& job) {
  if (!z || deflateReset(z) != Z_OK) return false;
  if (!job.dictionary.empty() &&
      deflateSetDictionary(z, job.dictionary.data(), static_cast<uInt>(job.dictionary.size())) != Z_OK) {
    return false;
  }
  z->next_in = job.input.data();
  z->avail_in = static_cast<uInt>(job.input.size());
  job.output.resize(deflateBound(z, static_cast<uLong>(job.input.size())) + 64);
  size_t used = 0;
  const int flush = job.last ? Z_FINISH : Z_SYNC_FLUSH;
  for (;;) {
    if (used == job.output.size()) job.output.resize(job.output.size() * 2);
    z->next_out = job.output.data() + used;
    z->avail_out = static_cast<uInt>(job.output.size() - used);
    const int rc = deflate(z, flush);
    used = job.output.size() - z->avail_out;
    if (rc == Z_STREAM_ERROR) return false;
    // The last block is complete at Z_STREAM_END, any other once deflate leaves room in the
    // output. A full buffer may mean that flushed bytes are still held back, so the loop goes on
    // with twice the space.
    if (job.last ? rc == Z_STREAM_END : z->avail_out != 0) break;
  }
  job.output.resize(used);
  return true;
}

std::unique_ptr<ParallelDeflater::Job> ParallelDeflater::TakeJob() {
  std::unique_ptr<Job> job;
  if (spare_.empty()) {
    job = std::make_unique<Job>();
    job->input.reserve(kBlockSize);
  } else {
    job = std::move(spare_.back());
    spare_.pop_back();
    job->dictionary.clear();
    job->input.clear();
    job->output.clear();
    job->done = false;
    job->ok = true;
  }
  return job;
}

Status ParallelDeflater::Write(std::span<const uint8_t> data, const Sink& sink) {
  while (!data.empty()) {
    if (!filling_) filling_ = TakeJob();
    std::vector<uint8_t>& input = filling_->input;
    // With 100,000 bytes in the block and 50,000 coming, 31,072 fill it up and the other 18,928
    // start the next one.
    const size_t n = std::min(data.size(), kBlockSize - input.size());
    input.insert(input.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
    data = data.subspan(n);
    if (input.size() == kBlockSize) {
      if (Status s = Submit(false, sink); !s) return s;
    }
  }
  return Status::Ok();
}

Status ParallelDeflater::End(const Sink& sink) {
  // The final deflate block must be written even when no input is left: an empty stream, or one of
  // exactly 262,144 bytes whose two blocks Write has already submitted, ends with an empty job.
  if (!filling_) filling_ = TakeJob();
  Status s = Submit(true, sink);
  if (s) s = Drain(0, sink);
  tail_.clear();
  return s;
}

Status ParallelDeflater::Submit(bool last, const Sink& sink) {
  std::unique_ptr<Job> job = std::move(filling_);
  job->last = last;
  // Copied before tail_ moves on to this block's own end; the first block of a stream finds tail_
  // empty and gets no dictionary.
  job->dictionary.assign(tail_.begin(), tail_.end());
  if (!last) {
    // Full blocks are at least a window long: the tail is this block's end.
    tail_.assign(job->input.end() - static_cast<std::ptrdiff_t>(kWindowSize), job->input.end());
  }

  bool idle;
  {
    std::lock_guard lock(mutex_);
    idle = pending_.empty();
  }
  if (last && idle) {
    // A short stream, or the tail after everything else was written:
    // not worth a hand-over to a worker.
    if (!inline_stream_) inline_stream_ = NewStream();
    const bool ok = Compress(inline_stream_.get(), *job);
    Status s = ok ? sink(job->output.data(), job->output.size()) : Status(Error("zip: deflate failed"));
    spare_.push_back(std::move(job));
    return s;
  }

  {
    std::lock_guard lock(mutex_);
    queue_.push_back(job.get());
    pending_.push_back(std::move(job));
    if (workers_.size() < max_workers_) workers_.emplace_back([this] { WorkerLoop(); });
  }
  work_ready_.notify_one();
  return Drain(2 * max_workers_, sink);
}

Status ParallelDeflater::Drain(size_t max_pending, const Sink& sink) {
  for (;;) {
    std::unique_ptr<Job> front;
    {
      std::unique_lock lock(mutex_);
      if (pending_.empty()) return Status::Ok();
      if (!pending_.front()->done) {
        // With four workers Submit lets eight blocks wait here, while End passes 0 and so waits
        // for all of them.
        if (pending_.size() <= max_pending) return Status::Ok();
        job_done_.wait(lock, [this] { return pending_.front()->done; });
      }
      front = std::move(pending_.front());
      pending_.pop_front();
    }
    Status s = front->ok ? sink(front->output.data(), front->output.size()) : Status(Error("zip: deflate failed"));
    spare_.push_back(std::move(front));
    if (!s) return s;
  }
}

void ParallelDeflater::WorkerLoop() {
  Stream stream = NewStream();
  for (;;) {
    Job* job;
    {
      std::unique_lock lock(mutex_);
      work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = queue_.front();
      queue_.pop_front();
    }
    const bool ok = Compress(stream.get(), *job);
    {
      std::lock_guard lock(mutex_);
      job->ok = ok;
      // Once this is visible the caller may take the job and recycle it, so the worker must not
      // touch it after the unlock.
      job->done = true;
    }
    job_done_.notify_all();
  }
}

}  // namespace rumo::ziparchive
