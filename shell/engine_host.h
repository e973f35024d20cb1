// The shell's side of the engine: starts it with the renderer callbacks, the
// platform-message callback and the main thread as its task runner; runs the
// engine's tasks when due; sends platform messages and responses under the
// engine-wide lock, and refuses to once the engine has shut down.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <string>
#include <vector>

#include "shell/engine.h"
#include "shell/standard_codec.h"
#include "shell/status.h"

namespace rumo {

class EngineHost {
 public:
  struct Callbacks {
    // Renderer (called on the main thread).
    std::function<bool()> make_current;
    std::function<bool()> clear_current;
    std::function<bool()> present;
    std::function<bool()> make_resource_current;
    std::function<void*(const char* name)> proc_address;
    // A platform message from the Flutter side; `respond` must be called once,
    // on the main thread (it does nothing for messages that want no reply).
    std::function<void(const std::string& channel, Bytes message, std::function<void(Bytes)> respond)> on_message;
    // The engine's host asks the window to close.
    std::function<void()> on_close_request;
    // Called from any thread when a task is posted, to wake the main loop.
    std::function<void()> wake;
  };

  struct Config {
    std::string assets_path;
    std::string icu_data_path;
    std::string aot_library_path;  // empty unless the engine runs compiled code
    std::vector<std::string> arguments;
  };

  explicit EngineHost(Callbacks callbacks);
  ~EngineHost();
  EngineHost(const EngineHost&) = delete;
  EngineHost& operator=(const EngineHost&) = delete;

  Status Start(const Config& config);
  void Shutdown();

  // Runs the engine tasks that are due. Main thread only.
  void RunExpiredTasks();
  // Nanoseconds until the next task is due (0 when one is due, UINT64_MAX when none).
  uint64_t NanosUntilNextTask() const;

  // Sends a message that wants no reply. Any thread.
  Status Send(const std::string& channel, const Bytes& message);
  // Sends a message and calls `on_reply` on the main thread with the reply
  // (empty for the empty reply). Any thread.
  Status SendWithReply(const std::string& channel, const Bytes& message, std::function<void(Bytes)> on_reply);

  void UpdateLocales(const std::vector<RumoLocale>& locales);
  void SendWindowMetrics(size_t width, size_t height, double pixel_ratio);
  void SendPointerEvent(const RumoPointerEvent& event);

 private:
  struct PendingTask {
    uint64_t due;
    uint64_t order;
    RumoTask task;
    bool operator>(const PendingTask& o) const { return due != o.due ? due > o.due : order > o.order; }
  };

  static void PostTask(RumoTask task, uint64_t target_time, void* user_data);
  static void OnPlatformMessage(const RumoPlatformMessage* message, void* user_data);
  void Respond(const RumoPlatformMessageResponseHandle* handle, const Bytes& reply);

  Callbacks callbacks_;
  RumoOpenGLRendererConfig renderer_{};
  RumoTaskRunnerDescription runner_{};
  std::vector<std::string> argv_storage_;
  std::vector<const char*> argv_;

  // The engine-wide lock: outgoing messages and shutdown.
  std::mutex engine_mutex_;
  RumoEngineHandle engine_ = nullptr;
  std::atomic<bool> running_{false};

  mutable std::mutex tasks_mutex_;
  std::priority_queue<PendingTask, std::vector<PendingTask>, std::greater<>> tasks_;
  uint64_t task_order_ = 0;
};

}  // namespace rumo
