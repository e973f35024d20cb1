// The shell's side of the Flutter engine, through its embedder ABI: starts it
// with the OpenGL renderer callbacks, the platform-message callback and the
// main thread as its platform and render task runner; runs the engine's tasks
// when due; sends platform messages and responses under the engine-wide lock,
// and refuses to once the engine has shut down.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

#include "shell/base/status.h"
#include "shell/channels/standard_codec.h"
#include "shell/engine/engine_start_args.h"
#include "shell/engine/flutter_embedder_abi.h"

namespace rumo {

class EngineHost {
 public:
  struct Callbacks {
    // Renderer (on the main thread, but make_resource_current, which the
    // engine calls on a thread of its own).
    std::function<bool()> make_current;
    std::function<bool()> clear_current;
    std::function<bool()> present;
    std::function<bool()> make_resource_current;
    std::function<void*(const char* name)> proc_address;
    // A platform message from the Flutter side; `respond` must be called once,
    // on the main thread (it does nothing for messages that want no reply).
    std::function<void(const std::string& channel, Bytes message, std::function<void(Bytes)> respond)> on_message;
    // Called from any thread when a task is posted, to wake the main loop.
    std::function<void()> wake;
    // Hands work to the main loop, in order, from any thread.
    std::function<void(std::function<void()>)> post_to_main;
    // A semantics update, on the platform (main) thread; the update's memory
    // is the engine's and gone once this returns. May be unset.
    std::function<void(const FlutterSemanticsUpdate2* update)> on_semantics_update;
  };

  struct Config {
    std::string assets_path;
    std::string icu_data_path;
    // The engine's switches; the first is taken as the program name.
    std::vector<std::string> arguments;
  };

  // Fills `texture` with the current frame of an external texture, for a
  // view of `width` x `height` pixels. Called on an engine thread.
  using TextureFrame = std::function<bool(size_t width, size_t height, FlutterOpenGLTexture* texture)>;

  // Made on the main thread, which becomes the engine's platform and render
  // thread.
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

  // Sends a message that wants no reply. Any thread: from another thread the
  // message is handed to the main loop, behind what the thread posted before
  // (replies included); it fails only when the engine has shut down.
  Status Send(const std::string& channel, const Bytes& message);
  // Sends a message and calls `on_reply` on the main thread with the reply
  // (empty for the empty reply). Main thread only.
  Status SendWithReply(const std::string& channel, const Bytes& message, std::function<void(Bytes)> on_reply);

  void UpdateLocales(const std::vector<FlutterLocale>& locales);
  // Semantics: the engine builds the tree and sends its updates only while
  // enabled; an action goes to a node of that tree.
  Status SetSemanticsEnabled(bool enabled);
  Status DispatchSemanticsAction(int32_t node_id, FlutterSemanticsAction action);
  void SendWindowMetrics(const FlutterWindowMetricsEvent& event);
  void SendPointerEvent(const FlutterPointerEvent& event);
  // Key data for the framework's key handling; `on_answer` gets whether it
  // handled the key, once, on the main thread (at once with false when the
  // engine does not take the event). Main thread only.
  void SendKeyEvent(const FlutterKeyEvent& event, std::function<void(bool handled)> on_answer);
  // All the displays there are: at start, and again whenever they change.
  Status NotifyDisplays(const std::vector<FlutterEngineDisplay>& displays);

  // External textures: `frame` is asked for each frame the engine draws of
  // texture `id` once MarkExternalTextureFrameAvailable says one is ready.
  Status RegisterExternalTexture(int64_t id, TextureFrame frame);
  Status UnregisterExternalTexture(int64_t id);
  Status MarkExternalTextureFrameAvailable(int64_t id);

 private:
  struct PendingTask {
    uint64_t due;
    uint64_t order;
    FlutterTask task;
    bool operator>(const PendingTask& o) const { return due != o.due ? due > o.due : order > o.order; }
  };

  static void PostTask(FlutterTask task, uint64_t target_time, void* user_data);
  static bool RunsTasksOnCurrentThread(void* user_data);
  static void OnPlatformMessage(const FlutterPlatformMessage* message, void* user_data);
  static void OnSemanticsUpdate(const FlutterSemanticsUpdate2* update, void* user_data);
  static bool OnTextureFrame(void* user_data, int64_t id, size_t width, size_t height, FlutterOpenGLTexture* out);
  bool OnMainThread() const { return std::this_thread::get_id() == main_thread_; }
  void Respond(const FlutterPlatformMessageResponseHandle* handle, const Bytes& reply);
  Status SendNow(const std::string& channel, const Bytes& message);

  Callbacks callbacks_;
  const std::thread::id main_thread_;
  // What the engine was started with; it keeps pointers into it.
  std::unique_ptr<EngineStartArgs> start_args_;

  // The engine-wide lock: outgoing messages and shutdown.
  std::mutex engine_mutex_;
  FlutterEngine engine_ = nullptr;
  std::atomic<bool> running_{false};

  mutable std::mutex tasks_mutex_;
  std::priority_queue<PendingTask, std::vector<PendingTask>, std::greater<>> tasks_;
  uint64_t task_order_ = 0;

  std::mutex textures_mutex_;
  std::map<int64_t, TextureFrame> textures_;
};

}  // namespace rumo
