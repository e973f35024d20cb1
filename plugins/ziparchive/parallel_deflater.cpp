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
  return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
}

ParallelDeflater::ParallelDeflater(int level, size_t workers)
    : level_(level), max_workers_(std::max<size_t>(workers, 1)) {
  filling_.reserve(kBlockSize);
}

ParallelDeflater::~ParallelDeflater() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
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
  if (job.previous) {
    const std::vector<uint8_t>& prev = *job.previous;
    const size_t n = std::min(prev.size(), kWindowSize);
    if (deflateSetDictionary(z, prev.data() + prev.size() - n, static_cast<uInt>(n)) != Z_OK) return false;
  }
  const std::vector<uint8_t>& in = *job.input;
  z->next_in = const_cast<Bytef*>(in.data());
  z->avail_in = static_cast<uInt>(in.size());
  job.output.resize(deflateBound(z, static_cast<uLong>(in.size())) + 64);
  size_t used = 0;
  const int flush = job.last ? Z_FINISH : Z_SYNC_FLUSH;
  for (;;) {
    if (used == job.output.size()) job.output.resize(job.output.size() * 2);
    z->next_out = job.output.data() + used;
    z->avail_out = static_cast<uInt>(job.output.size() - used);
    const int rc = deflate(z, flush);
    used = job.output.size() - z->avail_out;
    if (rc == Z_STREAM_ERROR) return false;
    if (job.last ? rc == Z_STREAM_END : z->avail_out != 0) break;
  }
  job.output.resize(used);
  return true;
}

Status ParallelDeflater::Write(std::span<const uint8_t> data, const Sink& sink) {
  while (!data.empty()) {
    const size_t n = std::min(data.size(), kBlockSize - filling_.size());
    filling_.insert(filling_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
    data = data.subspan(n);
    if (filling_.size() == kBlockSize) {
      if (Status s = Submit(false, sink); !s) return s;
    }
  }
  return Status::Ok();
}

Status ParallelDeflater::End(const Sink& sink) {
  Status s = Submit(true, sink);
  if (s) s = Drain(0, sink);
  previous_.reset();
  return s;
}

Status ParallelDeflater::Submit(bool last, const Sink& sink) {
  auto job = std::make_shared<Job>();
  job->input = std::make_shared<const std::vector<uint8_t>>(std::move(filling_));
  job->previous = std::move(previous_);
  job->last = last;
  previous_ = last ? nullptr : job->input;
  filling_ = std::vector<uint8_t>();
  filling_.reserve(kBlockSize);

  bool idle;
  {
    std::lock_guard lock(mutex_);
    idle = pending_.empty();
  }
  if (last && idle) {
    // A short stream, or the tail after everything else was written:
    // not worth a hand-over to a worker.
    if (!inline_stream_) inline_stream_ = NewStream();
    if (!Compress(inline_stream_.get(), *job)) return Error("zip: deflate failed");
    return sink(job->output.data(), job->output.size());
  }

  {
    std::lock_guard lock(mutex_);
    queue_.push_back(job);
    pending_.push_back(job);
    if (workers_.size() < max_workers_) workers_.emplace_back([this] { WorkerLoop(); });
  }
  work_ready_.notify_one();
  return Drain(2 * max_workers_, sink);
}

Status ParallelDeflater::Drain(size_t max_pending, const Sink& sink) {
  for (;;) {
    std::shared_ptr<Job> front;
    {
      std::unique_lock lock(mutex_);
      if (pending_.empty()) return Status::Ok();
      if (!pending_.front()->done) {
        if (pending_.size() <= max_pending) return Status::Ok();
        job_done_.wait(lock, [this] { return pending_.front()->done; });
      }
      front = std::move(pending_.front());
      pending_.pop_front();
    }
    if (!front->ok) return Error("zip: deflate failed");
    if (Status s = sink(front->output.data(), front->output.size()); !s) return s;
  }
}

void ParallelDeflater::WorkerLoop() {
  Stream stream = NewStream();
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    const bool ok = Compress(stream.get(), *job);
    {
      std::lock_guard lock(mutex_);
      job->ok = ok;
      job->done = true;
    }
    job_done_.notify_all();
  }
}

}  // namespace rumo::ziparchive
