// The stand-in engine: implements the embedder interface of shell/engine.h
// without running Dart. Platform messages travel over the bridge to an
// external Flutter side (the driver named by RUMO_ENGINE_SOCKET); what the
// engine is told (locales, metrics, pointer events, shutdown) is reported to
// the driver as EVENT frames. Each frame is "rendered" by clearing the
// shell's GL surface to a fixed colour and presenting it.
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "engine/bridge_connection.h"
#include "shell/engine.h"

struct RumoPlatformMessageResponseHandle {
  uint32_t id = 0;
  // Outgoing messages: what to call with the driver's reply.
  RumoDataCallback callback = nullptr;
  void* user_data = nullptr;
};

namespace {

using rumo::engine::BridgeConnection;
using rumo::engine::Frame;
using rumo::engine::FrameType;
using Json = nlohmann::json;

// The colour every frame is cleared to: RGB (0x2a, 0x4d, 0x69).
constexpr float kClearColour[4] = {0x2a / 255.0f, 0x4d / 255.0f, 0x69 / 255.0f, 1.0f};
constexpr unsigned kGlColorBufferBit = 0x00004000;

uint64_t NowNanos() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

bool IsDirectory(const char* path) {
  struct stat st {};
  return path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const char* path) {
  struct stat st {};
  return path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

const char* PhaseName(RumoPointerPhase phase) {
  switch (phase) {
    case kRumoPointerCancel: return "cancel";
    case kRumoPointerUp: return "up";
    case kRumoPointerDown: return "down";
    case kRumoPointerMove: return "move";
    case kRumoPointerAdd: return "add";
    case kRumoPointerRemove: return "remove";
    case kRumoPointerHover: return "hover";
  }
  return "unknown";
}

}  // namespace

struct RumoEngine {
  RumoOpenGLRendererConfig renderer{};
  RumoProjectArgs args{};
  RumoTaskRunnerDescription runner{};
  void* user_data = nullptr;
  std::unique_ptr<BridgeConnection> bridge;  // null when running without a Flutter side
  std::thread reader;

  std::mutex mutex;
  uint64_t next_task = 1;
  std::map<uint64_t, std::function<void()>> tasks;
  uint32_t next_reply_id = 1;
  // Incoming messages awaiting the shell's response, and outgoing ones
  // awaiting the driver's reply, by frame id.
  std::map<const RumoPlatformMessageResponseHandle*, std::unique_ptr<RumoPlatformMessageResponseHandle>> incoming;
  std::map<uint32_t, std::unique_ptr<RumoPlatformMessageResponseHandle>> outgoing;
  std::set<int64_t> textures;
  bool frame_scheduled = false;
  std::atomic<bool> shut_down{false};

  // Runs `work` on the platform thread through the embedder's task runner.
  void Post(std::function<void()> work) {
    uint64_t id;
    {
      std::lock_guard lock(mutex);
      id = next_task++;
      tasks.emplace(id, std::move(work));
    }
    runner.post_task_callback(RumoTask{reinterpret_cast<uintptr_t>(this), id}, NowNanos(), runner.user_data);
  }

  void SendEvent(const Json& event) {
    if (!bridge) return;
    Frame frame;
    frame.type = FrameType::kEvent;
    std::string text = event.dump();
    frame.payload.assign(text.begin(), text.end());
    bridge->Send(frame);
  }

  void ScheduleFrame() {
    {
      std::lock_guard lock(mutex);
      if (frame_scheduled) return;
      frame_scheduled = true;
    }
    Post([this] { Render(); });
  }

  void Render() {
    {
      std::lock_guard lock(mutex);
      frame_scheduled = false;
    }
    if (shut_down) return;
    using ClearColor = void (*)(float, float, float, float);
    using Clear = void (*)(unsigned);
    if (!renderer.make_current(user_data)) return;
    auto clear_color = reinterpret_cast<ClearColor>(renderer.gl_proc_resolver(user_data, "glClearColor"));
    auto clear = reinterpret_cast<Clear>(renderer.gl_proc_resolver(user_data, "glClear"));
    if (clear_color && clear) {
      clear_color(kClearColour[0], kClearColour[1], kClearColour[2], kClearColour[3]);
      clear(kGlColorBufferBit);
    }
    renderer.present(user_data);
    renderer.clear_current(user_data);
    SendEvent({{"event", "frame"}});
  }

  void Deliver(Frame frame) {
    const RumoPlatformMessageResponseHandle* handle = nullptr;
    if (frame.id != 0) {
      auto owned = std::make_unique<RumoPlatformMessageResponseHandle>();
      owned->id = frame.id;
      handle = owned.get();
      std::lock_guard lock(mutex);
      incoming.emplace(handle, std::move(owned));
    }
    RumoPlatformMessage message{sizeof(RumoPlatformMessage), frame.channel.c_str(), frame.payload.data(),
                                frame.payload.size(), handle};
    args.platform_message_callback(&message, user_data);
  }

  void CompleteOutgoing(const Frame& frame) {
    std::unique_ptr<RumoPlatformMessageResponseHandle> handle;
    {
      std::lock_guard lock(mutex);
      auto it = outgoing.find(frame.id);
      if (it == outgoing.end()) return;
      handle = std::move(it->second);
      outgoing.erase(it);
    }
    if (handle->callback) handle->callback(frame.payload.data(), frame.payload.size(), handle->user_data);
  }

  void RequestClose() {
    if (args.close_request_callback) args.close_request_callback(user_data);
  }

  void ReadLoop() {
    while (auto frame = bridge->Receive()) {
      switch (frame->type) {
        case FrameType::kMessage:
          Post([this, f = std::move(*frame)]() mutable { Deliver(std::move(f)); });
          break;
        case FrameType::kReply:
          Post([this, f = std::move(*frame)] { CompleteOutgoing(f); });
          break;
        case FrameType::kClose:
          Post([this] { RequestClose(); });
          break;
        case FrameType::kEvent:
          break;  // events only travel from the host to the driver
      }
    }
    // The driver went away: the same as being asked to close.
    if (!shut_down) Post([this] { RequestClose(); });
  }
};

extern "C" {

RumoEngineResult RumoEngineRun(size_t version, const RumoOpenGLRendererConfig* renderer,
                               const RumoProjectArgs* args, void* user_data, RumoEngineHandle* engine_out) {
  if (version != RUMO_ENGINE_VERSION) return kRumoEngineInvalidLibraryVersion;
  if (!renderer || !args || !engine_out || !args->platform_message_callback || !args->platform_task_runner ||
      !args->platform_task_runner->post_task_callback || !renderer->make_current || !renderer->clear_current ||
      !renderer->present || !renderer->gl_proc_resolver) {
    return kRumoEngineInvalidArguments;
  }
  if (!IsDirectory(args->assets_path) || !IsFile(args->icu_data_path)) return kRumoEngineInvalidArguments;
  if (RumoEngineRunsAOTCompiledDartCode() && !IsFile(args->aot_library_path)) return kRumoEngineInvalidArguments;

  auto engine = std::make_unique<RumoEngine>();
  engine->renderer = *renderer;
  engine->args = *args;
  engine->runner = *args->platform_task_runner;
  engine->args.platform_task_runner = &engine->runner;
  engine->user_data = user_data;

  if (const char* path = std::getenv("RUMO_ENGINE_SOCKET"); path && *path) {
    std::string error;
    engine->bridge = BridgeConnection::Connect(path, error);
    if (!engine->bridge) {
      std::fprintf(stderr, "stand-in engine: cannot reach the Flutter side: %s\n", error.c_str());
      return kRumoEngineInternalInconsistency;
    }
  }

  Json argv = Json::array();
  for (int i = 0; i < args->command_line_argc; ++i) argv.push_back(args->command_line_argv[i]);
  engine->SendEvent({{"event", "run"},
                     {"assets_path", args->assets_path},
                     {"icu_data_path", args->icu_data_path},
                     {"args", argv}});
  if (engine->bridge) engine->reader = std::thread([e = engine.get()] { e->ReadLoop(); });
  engine->ScheduleFrame();
  *engine_out = engine.release();  // owned by the embedder until RumoEngineShutdown
  return kRumoEngineSuccess;
}

RumoEngineResult RumoEngineShutdown(RumoEngineHandle engine) {
  if (!engine) return kRumoEngineInvalidArguments;
  std::unique_ptr<RumoEngine> owned(engine);
  owned->shut_down = true;
  owned->SendEvent({{"event", "shutdown"}});
  if (owned->bridge) owned->bridge->ShutDown();
  if (owned->reader.joinable()) owned->reader.join();
  return kRumoEngineSuccess;
}

bool RumoEngineRunsAOTCompiledDartCode(void) {
  const char* aot = std::getenv("RUMO_ENGINE_AOT");
  return aot && std::string(aot) == "1";
}

RumoEngineResult RumoEngineUpdateLocales(RumoEngineHandle engine, const RumoLocale** locales, size_t count) {
  if (!engine || (count && !locales)) return kRumoEngineInvalidArguments;
  Json list = Json::array();
  for (size_t i = 0; i < count; ++i) {
    const RumoLocale* l = locales[i];
    auto text = [](const char* s) { return std::string(s ? s : ""); };
    list.push_back({{"language", text(l->language_code)},
                    {"country", text(l->country_code)},
                    {"script", text(l->script_code)},
                    {"variant", text(l->variant_code)}});
  }
  engine->SendEvent({{"event", "locales"}, {"locales", list}});
  return kRumoEngineSuccess;
}

RumoEngineResult RumoEngineSendWindowMetricsEvent(RumoEngineHandle engine, const RumoWindowMetricsEvent* event) {
  if (!engine || !event) return kRumoEngineInvalidArguments;
  engine->SendEvent({{"event", "window_metrics"},
                     {"width", event->width},
                     {"height", event->height},
                     {"pixel_ratio", event->pixel_ratio}});
  engine->ScheduleFrame();
  return kRumoEngineSuccess;
}

RumoEngineResult RumoEngineSendPointerEvent(RumoEngineHandle engine, const RumoPointerEvent* events, size_t count) {
  if (!engine || (count && !events)) return kRumoEngineInvalidArguments;
  for (size_t i = 0; i < count; ++i) {
    const RumoPointerEvent& e = events[i];
    engine->SendEvent({{"event", "pointer"},
                       {"phase", PhaseName(e.phase)},
                       {"x", e.x},
                       {"y", e.y},
                       {"buttons", e.buttons},
                       {"signal", e.signal_kind == kRumoPointerSignalScroll ? "scroll" : "none"},
                       {"scroll_delta_x", e.scroll_delta_x},
                       {"scroll_delta_y", e.scroll_delta_y}});
  }
  return kRumoEngineSuccess;
}

RumoEngineResult RumoEngineSendPlatformMessage(RumoEngineHandle engine, const RumoPlatformMessage* message) {
  if (!engine || !message || !message->channel) return kRumoEngineInvalidArguments;
  if (engine->shut_down) return kRumoEngineInternalInconsistency;
  Frame frame;
  frame.type = FrameType::kMessage;
  frame.channel = message->channel;
  if (frame.channel.size() > 0xFFFF) return kRumoEngineInvalidArguments;
  if (message->message_size) frame.payload.assign(message->message, message->message + message->message_size);
  if (message->response_handle) {
    std::lock_guard lock(engine->mutex);
    // The handle was made by RumoPlatformMessageCreateResponseHandle and
    // waits in `outgoing` under its id.
    frame.id = message->response_handle->id;
  }
  if (!engine->bridge) {
    // No Flutter side: nobody will answer, so answer with the empty reply.
    if (frame.id) engine->Post([engine, id = frame.id] { engine->CompleteOutgoing(Frame{FrameType::kReply, id, {}, {}}); });
    return kRumoEngineSuccess;
  }
  return engine->bridge->Send(frame) ? kRumoEngineSuccess : kRumoEngineInternalInconsistency;
}

RumoEngineResult RumoEngineSendPlatformMessageResponse(RumoEngineHandle engine,
                                                       const RumoPlatformMessageResponseHandle* handle,
                                                       const uint8_t* data, size_t size) {
  if (!engine || !handle) return kRumoEngineInvalidArguments;
  std::unique_ptr<RumoPlatformMessageResponseHandle> owned;
  {
    std::lock_guard lock(engine->mutex);
    auto it = engine->incoming.find(handle);
    if (it == engine->incoming.end()) return kRumoEngineInvalidArguments;  // answered twice
    owned = std::move(it->second);
    engine->incoming.erase(it);
  }
  if (!engine->bridge) return kRumoEngineSuccess;
  Frame frame;
  frame.type = FrameType::kReply;
  frame.id = owned->id;
  if (size) frame.payload.assign(data, data + size);
  return engine->bridge->Send(frame) ? kRumoEngineSuccess : kRumoEngineInternalInconsistency;
}

RumoEngineResult RumoPlatformMessageCreateResponseHandle(RumoEngineHandle engine, RumoDataCallback callback,
                                                         void* user_data,
                                                         RumoPlatformMessageResponseHandle** handle_out) {
  if (!engine || !callback || !handle_out) return kRumoEngineInvalidArguments;
  auto handle = std::make_unique<RumoPlatformMessageResponseHandle>();
  handle->callback = callback;
  handle->user_data = user_data;
  std::lock_guard lock(engine->mutex);
  handle->id = engine->next_reply_id++;
  if (engine->next_reply_id == 0) engine->next_reply_id = 1;
  *handle_out = handle.get();
  engine->outgoing.emplace(handle->id, std::move(handle));
  return kRumoEngineSuccess;
}

RumoEngineResult RumoPlatformMessageReleaseResponseHandle(RumoEngineHandle engine,
                                                          RumoPlatformMessageResponseHandle* handle) {
  // The engine keeps its own hold on the handle until the reply arrives.
  if (!engine || !handle) return kRumoEngineInvalidArguments;
  return kRumoEngineSuccess;
}

RumoEngineResult RumoEngineRunTask(RumoEngineHandle engine, const RumoTask* task) {
  if (!engine || !task) return kRumoEngineInvalidArguments;
  std::function<void()> work;
  {
    std::lock_guard lock(engine->mutex);
    auto it = engine->tasks.find(task->task);
    if (it == engine->tasks.end()) return kRumoEngineInvalidArguments;
    work = std::move(it->second);
    engine->tasks.erase(it);
  }
  work();
  return kRumoEngineSuccess;
}

uint64_t RumoEngineGetCurrentTime(void) { return NowNanos(); }

RumoEngineResult RumoEngineRegisterExternalTexture(RumoEngineHandle engine, int64_t texture_id) {
  if (!engine) return kRumoEngineInvalidArguments;
  std::lock_guard lock(engine->mutex);
  engine->textures.insert(texture_id);
  return kRumoEngineSuccess;
}

RumoEngineResult RumoEngineUnregisterExternalTexture(RumoEngineHandle engine, int64_t texture_id) {
  if (!engine) return kRumoEngineInvalidArguments;
  std::lock_guard lock(engine->mutex);
  return engine->textures.erase(texture_id) ? kRumoEngineSuccess : kRumoEngineInvalidArguments;
}

RumoEngineResult RumoEngineMarkExternalTextureFrameAvailable(RumoEngineHandle engine, int64_t texture_id) {
  if (!engine) return kRumoEngineInvalidArguments;
  {
    std::lock_guard lock(engine->mutex);
    if (!engine->textures.count(texture_id)) return kRumoEngineInvalidArguments;
  }
  engine->ScheduleFrame();
  return kRumoEngineSuccess;
}

}  // extern "C"
