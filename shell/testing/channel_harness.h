// Drives plugins in-process for tests: the real dispatcher, task pool and
// reply queue, with a thread standing in for the main loop. Calls go in as
// encoded messages and replies come back decoded, as the Flutter side sees
// them; what a plugin sends to the Flutter side is recorded.
#pragma once

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/base/task.h"
#include "shell/channels/channel_dispatcher.h"
#include "shell/channels/plugin.h"

namespace rumo::test_kit {

struct Reply {
  enum class Kind { kSuccess, kError, kEmpty };
  Kind kind = Kind::kEmpty;
  Value value;          // success
  std::string code;     // error
  std::string message;  // error
  Value details;        // error

  bool is_success() const { return kind == Kind::kSuccess; }
  bool is_error() const { return kind == Kind::kError; }
  bool is_empty() const { return kind == Kind::kEmpty; }
};

// A message the plugin sent to the Flutter side.
struct SentCall {
  std::string channel;
  MethodCall call;
};

class ChannelHarness {
 public:
  ChannelHarness();
  ~ChannelHarness();

  Messenger& messenger() { return dispatcher_; }
  // Runs InitPlugin with this harness's messenger.
  Status Init(Plugin& plugin) { return plugin.InitPlugin(dispatcher_); }

  // Sends a call and waits for its reply.
  Reply Call(const std::string& channel, const std::string& method, const Value& arguments = Value());
  std::future<Reply> CallAsync(const std::string& channel, const std::string& method,
                               const Value& arguments = Value());
  // Sends raw bytes (for malformed messages).
  std::future<Reply> SendRaw(const std::string& channel, Bytes message);
  // Sends raw bytes and gives the reply's bytes as they came, undecoded
  // (for benchmarks of the host's part alone, and byte-level checks).
  std::future<Bytes> SendForBytes(const std::string& channel, Bytes message);

  // Everything sent to the Flutter side so far, in order.
  std::vector<SentCall> Sent();
  // Waits until at least `count` calls were sent; false on timeout.
  bool WaitForSent(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // After this, sends fail as they do once the engine has shut down.
  void ShutDownEngine();

 private:
  void MainLoop();
  // Runs `delivery` on the main thread. Deliveries are kept apart from the
  // main queue, as the engine's platform tasks are in the host: the queue
  // holds only what the shell posts, so that its Idle() means the same.
  void Deliver(Task delivery);

  MainQueue main_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  bool wake_ = false;
  bool engine_down_ = false;
  std::vector<SentCall> sent_;
  std::vector<Task> inbox_;  // deliveries not run yet
  std::thread main_thread_;
  ChannelDispatcher dispatcher_;
  // Declared last so that it is destroyed first: running tasks finish while
  // the dispatcher and the queue they post their replies to still exist.
  TaskPool tasks_;
};

}  // namespace rumo::test_kit
