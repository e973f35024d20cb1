/*
 * Runs a dispatcher with a thread of its own as the main loop, so that tests can call plugins from
 * outside it. A call is encoded, queued in inbox_ and dispatched on that thread, and its reply
 * fulfils a future. Calls in the other direction are decoded and recorded in sent_. One mutex
 * guards the flags, inbox_ and sent_, and one condition variable wakes both the loop and tests
 * waiting for sent calls.
 */
#include "shell/testing/channel_harness.h"

namespace rumo::test_kit {

namespace {

// An empty reply stays kEmpty, the default kind. Bytes that do not decode become an error with
// code "harness", so a test sees them in the reply it was waiting for.
Reply DecodeReply(const Bytes& bytes) {
  Reply reply;
  if (bytes.empty()) return reply;
  auto envelope = DecodeEnvelope(bytes);
  if (!envelope) {
    reply.kind = Reply::Kind::kError;
    reply.code = "harness";
    reply.message = "undecodable reply: " + envelope.error().message();
    return reply;
  }
  if (envelope->success) {
    reply.kind = Reply::Kind::kSuccess;
    reply.value = std::move(envelope->result);
  } else {
    reply.kind = Reply::Kind::kError;
    reply.code = envelope->code;
    if (envelope->message.is(ValueKind::kString)) reply.message = envelope->message.AsString();
    reply.details = std::move(envelope->details);
  }
  return reply;
}

}  // namespace

ChannelHarness::ChannelHarness()
    : dispatcher_(tasks_, main_, [this](const std::string& channel, Bytes message) -> Status {
        std::lock_guard lock(mutex_);
        if (engine_down_) return Error("failed to send message");
        auto call = DecodeMethodCall(message);
        if (!call) return Error("harness: undecodable outgoing message: " + call.error().message());
        sent_.push_back(SentCall{channel, std::move(*call)});
        changed_.notify_all();
        return Status::Ok();
      }),
      tasks_(std::chrono::seconds(2)) {
  // Notified after the lock is let go, as the host's loop is woken through a
  // descriptor: the loop does not wake only to wait for the poster's lock.
  main_.SetWake([this] {
    {
      std::lock_guard lock(mutex_);
      wake_ = true;
    }
    changed_.notify_all();
  });
  // Started once the wake callback is set and the members are built, since the loop uses them at
  // once.
  main_thread_ = std::thread([this] { MainLoop(); });
}

ChannelHarness::~ChannelHarness() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    changed_.notify_all();
  }
  main_thread_.join();
}

void ChannelHarness::MainLoop() {
  std::vector<Task> deliveries;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return wake_ || stop_; });
      // Stopping wins over pending work: deliveries still in inbox_ never run, and their futures
      // report a broken promise.
      if (stop_) return;
      // Cleared before the work runs, so a post made during this round leads to another one. The
      // work itself runs unlocked because a handler may send a message, which takes mutex_ again.
      wake_ = false;
      deliveries.swap(inbox_);
    }
    for (auto& delivery : deliveries) delivery();
    // Must be empty before the next swap, or the old deliveries would land in inbox_ and run
    // twice.
    deliveries.clear();
    main_.RunPending();
  }
}

void ChannelHarness::Deliver(Task delivery) {
  {
    std::lock_guard lock(mutex_);
    inbox_.push_back(std::move(delivery));
    wake_ = true;
  }
  changed_.notify_all();
}

std::future<Reply> ChannelHarness::SendRaw(const std::string& channel, Bytes message) {
  auto promise = std::make_shared<std::promise<Reply>>();
  auto future = promise->get_future();
  // Messages are delivered on the main thread, as the engine does. (The
  // channel is captured as a string of its own: a const one cannot be moved,
  // and the closure would not be kept in place.)
  Deliver([this, channel = std::string(channel), message = std::move(message), promise]() mutable {
    dispatcher_.Dispatch(channel, std::move(message),
                         [promise](Bytes reply) { promise->set_value(DecodeReply(reply)); });
  });
  return future;
}

std::future<Bytes> ChannelHarness::SendForBytes(const std::string& channel, Bytes message) {
  auto promise = std::make_shared<std::promise<Bytes>>();
  auto future = promise->get_future();
  Deliver([this, channel = std::string(channel), message = std::move(message), promise]() mutable {
    dispatcher_.Dispatch(channel, std::move(message), [promise](Bytes reply) { promise->set_value(std::move(reply)); });
  });
  return future;
}

std::future<Reply> ChannelHarness::CallAsync(const std::string& channel, const std::string& method,
                                             const Value& arguments) {
  return SendRaw(channel, EncodeMethodCall(MethodCall{method, arguments}));
}

// Blocks until the reply is there, so it must not be called on the main thread: the delivery it
// waits for runs there.
Reply ChannelHarness::Call(const std::string& channel, const std::string& method, const Value& arguments) {
  return CallAsync(channel, method, arguments).get();
}

std::vector<SentCall> ChannelHarness::Sent() {
  std::lock_guard lock(mutex_);
  return sent_;
}

bool ChannelHarness::WaitForSent(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return sent_.size() >= count; });
}

void ChannelHarness::ShutDownEngine() {
  std::lock_guard lock(mutex_);
  engine_down_ = true;
}

}  // namespace rumo::test_kit
