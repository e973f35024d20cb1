// The stand-in engine: libflutter_engine.so with the Flutter engine's
// embedder ABI, without running Dart. Platform messages travel over the
// bridge to an external Flutter side (the driver named by
// RUMO_ENGINE_SOCKET); what the engine is told (locales, metrics, pointer
// events, shutdown) is reported to the driver as EVENT frames. Each frame is
// "rendered" by clearing the embedder's GL surface to a fixed colour and
// presenting it. Like the real engine it reads no member beyond a struct's
// struct_size, runs its work only as tasks on the embedder's task runners,
// and checks that each task runs on its runner's thread. Where today's engine
// reads past struct_size (members it takes as always there, arrays it steps
// through by its own size of an element), it refuses a struct too short for
// that, loudly, where today's engine would read beyond the embedder's struct.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>

#include "engine/bridge_connection.h"
#include "engine/standin_semantics.h"
#include "shell/engine/flutter_embedder_abi.h"

#define FLUTTER_STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

// A task runner as the engine names it in a FlutterTask: one per description
// the embedder gave.
struct _FlutterTaskRunner {
  FlutterTaskRunnerDescription description{};
};

struct _FlutterPlatformMessageResponseHandle {
  // The driver's frame id; 0 for a message the stand-in sends on its own
  // (SystemNavigator.pop), whose reply goes nowhere.
  uint32_t id = 0;
  // Outgoing messages: what to call with the driver's reply.
  FlutterDataCallback callback = nullptr;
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
constexpr const char* kAotLibrarySwitch = "--aot-shared-library-name=";

uint64_t NowNanos() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

bool IsDirectory(const char* path) {
  struct stat st {};
  return path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The part of `*given` that the caller filled (its struct_size says how
// much), over a zeroed T: members the caller's struct does not reach read as
// absent. Null when `given` is null or too short to hold `required_end` bytes.
template <class T>
std::unique_ptr<T> Filled(const T* given, size_t required_end) {
  if (!given) return nullptr;
  size_t size = given->struct_size;
  if (size < required_end) return nullptr;
  auto copy = std::make_unique<T>();
  std::memcpy(static_cast<void*>(copy.get()), given, std::min(size, sizeof(T)));
  copy->struct_size = sizeof(T);
  return copy;
}

#define END_OF(type, member) (offsetof(type, member) + sizeof(type::member))

const char* PhaseName(FlutterPointerPhase phase) {
  switch (phase) {
    case kCancel: return "cancel";
    case kUp: return "up";
    case kDown: return "down";
    case kMove: return "move";
    case kAdd: return "add";
    case kRemove: return "remove";
    case kHover: return "hover";
    case kPanZoomStart: return "pan_zoom_start";
    case kPanZoomUpdate: return "pan_zoom_update";
    case kPanZoomEnd: return "pan_zoom_end";
  }
  return "unknown";
}

const char* DeviceKindName(FlutterPointerDeviceKind kind) {
  switch (kind) {
    case kFlutterPointerDeviceKindMouse: return "mouse";
    case kFlutterPointerDeviceKindTouch: return "touch";
    case kFlutterPointerDeviceKindStylus: return "stylus";
    case kFlutterPointerDeviceKindTrackpad: return "trackpad";
  }
  return "unset";
}

std::string Text(const char* s) { return s ? s : ""; }

// Whether `given` reaches `required_end`, the end of what today's engine reads
// of it whatever its struct_size says; says which struct falls short when it
// does not, since today's engine would read past the embedder's struct there.
template <class T>
bool ReachesWhatTodaysEngineReads(const T* given, size_t required_end, const char* type) {
  if (given->struct_size >= required_end) return true;
  std::fprintf(stderr, "stand-in engine: %s is %zu bytes; today's engine reads %zu of it whatever struct_size says\n",
               type, given->struct_size, required_end);
  return false;
}

}  // namespace

struct _FlutterEngine {
  FlutterOpenGLRendererConfig gl{};
  FlutterProjectArgs args{};
  _FlutterTaskRunner platform_runner;
  _FlutterTaskRunner render_runner;
  void* user_data = nullptr;
  std::unique_ptr<BridgeConnection> bridge;  // null when running without a Flutter side
  std::thread reader;

  std::mutex mutex;
  uint64_t next_task = 1;
  std::map<uint64_t, std::pair<_FlutterTaskRunner*, std::function<void()>>> tasks;
  uint32_t next_reply_id = 1;
  // Incoming messages awaiting the embedder's response, and outgoing ones
  // awaiting the driver's reply, by frame id.
  std::map<const _FlutterPlatformMessageResponseHandle*, std::unique_ptr<_FlutterPlatformMessageResponseHandle>>
      incoming;
  std::map<uint32_t, std::unique_ptr<_FlutterPlatformMessageResponseHandle>> outgoing;
  std::set<int64_t> textures;
  std::set<int64_t> textures_with_frames;
  void (*thread_priority_setter)(FlutterThreadPriority) = nullptr;
  size_t view_width = 0;
  size_t view_height = 0;
  bool frame_scheduled = false;
  std::atomic<bool> shut_down{false};
  // The driver closed the bridge: messages go nowhere from then on.
  std::atomic<bool> driver_gone{false};
  // Set by FlutterEngineUpdateSemanticsEnabled: like the real engine, the
  // stand-in sends semantics updates only while the embedder wants them.
  std::atomic<bool> semantics_enabled{false};

  // Runs `work` on `runner`'s thread through the embedder.
  void Post(_FlutterTaskRunner& runner, std::function<void()> work) {
    if (shut_down) return;
    uint64_t id;
    {
      std::lock_guard lock(mutex);
      id = next_task++;
      tasks.emplace(id, std::make_pair(&runner, std::move(work)));
    }
    runner.description.post_task_callback(FlutterTask{&runner, id}, NowNanos(), runner.description.user_data);
  }

  void OnPlatformThread(std::function<void()> work) { Post(platform_runner, std::move(work)); }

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
    Post(render_runner, [this] { Render(); });
  }

  void Render() {
    std::set<int64_t> fresh_textures;
    size_t width, height;
    {
      std::lock_guard lock(mutex);
      frame_scheduled = false;
      fresh_textures.swap(textures_with_frames);
      width = view_width;
      height = view_height;
    }
    if (shut_down) return;
    for (int64_t id : fresh_textures) DrawTexture(id, width, height);
    using ClearColor = void (*)(float, float, float, float);
    using Clear = void (*)(unsigned);
    if (!gl.make_current(user_data)) return;
    gl.fbo_callback(user_data);
    auto clear_color = reinterpret_cast<ClearColor>(gl.gl_proc_resolver(user_data, "glClearColor"));
    auto clear = reinterpret_cast<Clear>(gl.gl_proc_resolver(user_data, "glClear"));
    if (clear_color && clear) {
      clear_color(kClearColour[0], kClearColour[1], kClearColour[2], kClearColour[3]);
      clear(kGlColorBufferBit);
    }
    gl.present(user_data);
    gl.clear_current(user_data);
    SendEvent({{"event", "frame"}});
  }

  // Asks the embedder for an external texture's frame, as the real engine
  // does when it composites one, and gives the texture back at once.
  void DrawTexture(int64_t id, size_t width, size_t height) {
    if (!gl.gl_external_texture_frame_callback) return;
    FlutterOpenGLTexture texture{};
    bool ok = gl.gl_external_texture_frame_callback(user_data, id, width, height, &texture);
    SendEvent({{"event", "texture_frame"},
               {"id", id},
               {"ok", ok},
               {"target", texture.target},
               {"name", texture.name},
               {"format", texture.format},
               {"width", texture.width},
               {"height", texture.height}});
    if (ok && texture.destruction_callback) texture.destruction_callback(texture.user_data);
  }

  void Deliver(const std::string& channel, const std::vector<uint8_t>& payload, uint32_t reply_id,
               bool wants_reply) {
    const _FlutterPlatformMessageResponseHandle* handle = nullptr;
    if (wants_reply) {
      auto owned = std::make_unique<_FlutterPlatformMessageResponseHandle>();
      owned->id = reply_id;
      handle = owned.get();
      std::lock_guard lock(mutex);
      incoming.emplace(handle, std::move(owned));
    }
    FlutterPlatformMessage message{sizeof(FlutterPlatformMessage), channel.c_str(), payload.data(), payload.size(),
                                   handle};
    args.platform_message_callback(&message, user_data);
  }

  void CompleteOutgoing(const Frame& frame) {
    std::unique_ptr<_FlutterPlatformMessageResponseHandle> handle;
    {
      std::lock_guard lock(mutex);
      auto it = outgoing.find(frame.id);
      if (it == outgoing.end()) return;
      handle = std::move(it->second);
      outgoing.erase(it);
    }
    if (handle->callback) handle->callback(frame.payload.data(), frame.payload.size(), handle->user_data);
  }

  // A semantics update a test described, handed to the embedder as the
  // engine would; the test hears whether it went out (a reply frame with
  // {"delivered": bool, "error": text}). Never reaches the embedder's
  // channels.
  void DeliverSemantics(const Frame& frame) {
    Json answer = {{"delivered", false}};
    Json description = Json::parse(frame.payload.begin(), frame.payload.end(), nullptr, false);
    std::string error;
    auto storage = rumo::engine::SemanticsUpdateStorage::FromJson(description, error);
    if (!storage) {
      answer["error"] = error;
    } else if (!semantics_enabled) {
      answer["error"] = "semantics are not enabled";
    } else if (!args.update_semantics_callback2) {
      answer["error"] = "the embedder gave no update_semantics_callback2";
    } else if (!shut_down) {
      args.update_semantics_callback2(storage->update(), user_data);
      answer["delivered"] = true;
    }
    if (frame.id == 0) return;
    std::string text = answer.dump();
    bridge->Send(FrameType::kReply, frame.id, {}, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  }

  // What the framework sends when the application asks to end: the
  // embedder closes its window.
  void PopSystemNavigator() {
    static const std::string kPop = R"({"method":"SystemNavigator.pop","args":null})";
    Deliver("flutter/platform", std::vector<uint8_t>(kPop.begin(), kPop.end()), 0, true);
  }

  void ReadLoop() {
    while (auto frame = bridge->Receive()) {
      switch (frame->type) {
        case FrameType::kMessage:
          if (frame->channel == rumo::engine::kSemanticsChannel) {
            OnPlatformThread([this, f = std::move(*frame)] { DeliverSemantics(f); });
            break;
          }
          OnPlatformThread([this, f = std::move(*frame)]() mutable {
            Deliver(f.channel, f.payload, f.id, f.id != 0);
            // The embedder has copied what it keeps of the message.
            bridge->Recycle(std::move(f.payload));
          });
          break;
        case FrameType::kReply:
          OnPlatformThread([this, f = std::move(*frame)] { CompleteOutgoing(f); });
          break;
        case FrameType::kClose:
          OnPlatformThread([this] { PopSystemNavigator(); });
          break;
        case FrameType::kEvent:
          break;  // events only travel from the host to the driver
      }
    }
    // The driver went away: the same as the user closing the window.
    driver_gone = true;
    OnPlatformThread([this] { PopSystemNavigator(); });
  }
};

namespace {

// The task runner description of `given`, filled as the ABI says; false when
// it lacks a required callback.
bool TakeRunner(const FlutterTaskRunnerDescription* given, _FlutterTaskRunner& runner) {
  auto filled = Filled(given, END_OF(FlutterTaskRunnerDescription, post_task_callback));
  if (!filled || !filled->runs_task_on_current_thread_callback || !filled->post_task_callback) return false;
  runner.description = *filled;
  return true;
}

// The path given by the ahead-of-time switch among the engine switches
// (the first is the program name); empty when none is.
std::string AotLibraryPath(const FlutterProjectArgs& args) {
  for (int i = 1; i < args.command_line_argc; ++i) {
    const char* a = args.command_line_argv[i];
    if (a && std::strncmp(a, kAotLibrarySwitch, std::strlen(kAotLibrarySwitch)) == 0) {
      return a + std::strlen(kAotLibrarySwitch);
    }
  }
  return "";
}

}  // namespace

FLUTTER_STANDIN_EXPORT bool FlutterEngineRunsAOTCompiledDartCode(void) {
  // The stand-in plays an ahead-of-time engine when a test asks it to.
  const char* aot = std::getenv("RUMO_ENGINE_AOT");
  return aot && std::string(aot) == "1";
}

FLUTTER_STANDIN_EXPORT FlutterEngineResult FlutterEngineRun(size_t version, const FlutterRendererConfig* config,
                                                            const FlutterProjectArgs* args, void* user_data,
                                                            FlutterEngine* engine_out) {
  if (version != FLUTTER_ENGINE_VERSION) return kInvalidLibraryVersion;
  if (!config || !args || !engine_out || config->type != kOpenGL) return kInvalidArguments;

  auto engine = std::make_unique<_FlutterEngine>();
  // Today's engine calls populate_existing_damage on every frame when it is
  // not null.
  if (!ReachesWhatTodaysEngineReads(&config->open_gl, END_OF(FlutterOpenGLRendererConfig, populate_existing_damage),
                                    "FlutterOpenGLRendererConfig")) {
    return kInvalidArguments;
  }
  auto gl = Filled(&config->open_gl, END_OF(FlutterOpenGLRendererConfig, make_resource_current));
  auto project = Filled(args, END_OF(FlutterProjectArgs, platform_message_callback));
  if (!gl || !project) return kInvalidArguments;
  // One way of receiving semantics, as the engine insists.
  int semantics_callbacks = (project->update_semantics_callback2 != nullptr) +
                            (project->update_semantics_callback != nullptr) +
                            (project->update_semantics_node_callback || project->update_semantics_custom_action_callback);
  if (semantics_callbacks > 1) {
    std::fprintf(stderr, "stand-in engine: more than one kind of semantics update callback\n");
    return kInvalidArguments;
  }
  // A compositor it reads whole.
  if (project->compositor &&
      !ReachesWhatTodaysEngineReads(project->compositor, sizeof(FlutterCompositor), "FlutterCompositor")) {
    return kInvalidArguments;
  }
  // Exactly one of each pair; this engine draws with the plain ones.
  if (!gl->make_current || !gl->clear_current || !gl->present || gl->present_with_info || !gl->fbo_callback ||
      gl->fbo_with_frame_info_callback || !gl->gl_proc_resolver) {
    return kInvalidArguments;
  }
  // It has no threads of its own to run tasks on. Today's engine calls
  // thread_priority_setter on every thread it starts when it is not null.
  if (project->custom_task_runners &&
      !ReachesWhatTodaysEngineReads(project->custom_task_runners,
                                    END_OF(FlutterCustomTaskRunners, thread_priority_setter),
                                    "FlutterCustomTaskRunners")) {
    return kInvalidArguments;
  }
  auto runners = Filled(project->custom_task_runners, END_OF(FlutterCustomTaskRunners, platform_task_runner));
  if (!project->platform_message_callback || !runners ||
      !TakeRunner(runners->platform_task_runner, engine->platform_runner)) {
    return kInvalidArguments;
  }
  if (!runners->render_task_runner) {
    engine->render_runner = engine->platform_runner;
  } else if (!TakeRunner(runners->render_task_runner, engine->render_runner)) {
    return kInvalidArguments;
  }
  if (!IsDirectory(project->assets_path) || !project->icu_data_path || !IsFile(project->icu_data_path)) {
    return kInvalidArguments;
  }
  // Like the real engine: a JIT engine runs the kernel snapshot that
  // `flutter build bundle` leaves in the assets.
  if (!FlutterEngineRunsAOTCompiledDartCode() && !IsFile(std::string(project->assets_path) + "/kernel_blob.bin")) {
    std::fprintf(stderr, "stand-in engine: not running compiled code, and no kernel snapshot %s/kernel_blob.bin\n",
                 project->assets_path);
    return kInvalidArguments;
  }
  std::string aot_library = AotLibraryPath(*project);
  if (FlutterEngineRunsAOTCompiledDartCode() && (aot_library.empty() || !IsFile(aot_library))) {
    return kInvalidArguments;
  }

  engine->thread_priority_setter = runners->thread_priority_setter;
  engine->gl = *gl;
  engine->args = *project;
  engine->args.custom_task_runners = nullptr;  // copied above; the caller's may go
  engine->args.compositor = nullptr;
  engine->user_data = user_data;

  if (const char* path = std::getenv("RUMO_ENGINE_SOCKET"); path && *path) {
    std::string error;
    engine->bridge = BridgeConnection::Connect(path, error);
    if (!engine->bridge) {
      std::fprintf(stderr, "stand-in engine: cannot reach the Flutter side: %s\n", error.c_str());
      return kInternalInconsistency;
    }
  }

  Json argv = Json::array();
  for (int i = 0; i < project->command_line_argc; ++i) argv.push_back(Text(project->command_line_argv[i]));
  engine->SendEvent({{"event", "run"},
                     {"assets_path", project->assets_path},
                     {"icu_data_path", project->icu_data_path},
                     {"args", argv},
                     {"aot", FlutterEngineRunsAOTCompiledDartCode()},
                     {"struct_sizes",
                      {{"FlutterProjectArgs", args->struct_size},
                       {"FlutterOpenGLRendererConfig", config->open_gl.struct_size},
                       {"FlutterCustomTaskRunners", project->custom_task_runners->struct_size},
                       {"FlutterTaskRunnerDescription", runners->platform_task_runner->struct_size}}}});
  // The strings of `args` may go once this returns.
  engine->args.assets_path = nullptr;
  engine->args.icu_data_path = nullptr;
  engine->args.command_line_argc = 0;
  engine->args.command_line_argv = nullptr;
  if (engine->bridge) {
    engine->reader = std::thread([e = engine.get()] {
      // As today's engine does on each thread it starts.
      if (e->thread_priority_setter) e->thread_priority_setter(kNormal);
      e->ReadLoop();
    });
  }
  engine->ScheduleFrame();
  *engine_out = engine.release();  // owned by the embedder until FlutterEngineShutdown
  return kSuccess;
}

FLUTTER_STANDIN_EXPORT FlutterEngineResult FlutterEngineShutdown(FlutterEngine engine) {
  if (!engine) return kInvalidArguments;
  std::unique_ptr<_FlutterEngine> owned(engine);
  owned->shut_down = true;
  owned->SendEvent({{"event", "shutdown"}});
  if (owned->bridge) owned->bridge->ShutDown();
  if (owned->reader.joinable()) owned->reader.join();
  return kSuccess;
}

FLUTTER_STANDIN_EXPORT FlutterEngineResult FlutterEngineUpdateLocales(FlutterEngine engine,
                                                                      const FlutterLocale** locales,
                                                                      size_t locales_count) {
  if (!engine || (locales_count && !locales)) return kInvalidArguments;
  Json list = Json::array();
  for (size_t i = 0; i < locales_count; ++i) {
    auto l = Filled(locales[i], END_OF(FlutterLocale, language_code));
    if (!l || !l->language_code) return kInvalidArguments;
    list.push_back({{"language", Text(l->language_code)},
                    {"country", Text(l->country_code)},
                    {"script", Text(l->script_code)},
                    {"variant", Text(l->variant_code)}});
  }
  engine->SendEvent({{"event", "locales"}, {"locales", list}});
  return kSuccess;
}

FLUTTER_STANDIN_EXPORT FlutterEngineResult FlutterEngineSendWindowMetricsEvent(
    FlutterEngine engine, const FlutterWindowMetricsEvent* event) {
  if (!engine) return kInvalidArguments;
  auto e = Filled(event, END_OF(FlutterWindowMetricsEvent, pixel_ratio));
  if (!e) return kInvalidArguments;
  {
    std::lock_guard lock(engine->mutex);
    engine->view_width = e->width;
    engine->view_height = e->height;
  }
  engine->SendEvent({{"event", "window_metrics"},
                     {"width", e->width},
                     {"height", e->height},
                     {"pixel_ratio", e->pixel_ratio},
                     {"left", e->left},
                     {"top", e->top},
                     {"display_id", e->display_id}});
  engine->ScheduleFrame();
  return kSuccess;
}

FLUTTER_STANDIN_EXPORT FlutterEngineResult FlutterEngineSendPointerEvent(FlutterEngine engine,
                                                                         const FlutterPointerEvent* events,
                                                                         size_t events_count) {
  if (!engine || (events_count && !events)) return kInvalidArguments;
  // Each event's struct_size is the stride to the next one.
  const uint8_t* at = reinterpret_cast<const uint8_t*>(events);
  for (size_t i = 0; i < events_count; ++i) {
    auto given = reinterpret_cast<const FlutterPointerEvent*>(at);
    auto e = Filled(given, END_OF(FlutterPointerEvent, y));
    if (!e) return kInvalidArguments;
    at += given->struct_size;
    engine->SendEvent({{"event", "pointer"},
                       {"phase", PhaseName(e->phase)},
                       {"timestamp", e->timestamp},
                       {"x", e->x},
                       {"y", e->y},
                       {"device_kind", DeviceKindName(e->device_kind)},
                       {"buttons", e->buttons},
                       {"signal", e->signal_kind == kFlutterPointerSignalKindScroll ? "scroll" : "none"},
                       {"scroll_delta_x", e->scroll_delta_x},
                       {"scroll_delta_y", e->scroll_delta_y}});
  }
  return kSuccess;
}

FLUTTER_STANDIN_EXPORT FlutterEngineResult FlutterEngineSendPlatformMessage(FlutterEngine engine,
                                                                            const FlutterPlatformMessage* message) {
  if (!engine) return kInvalidArguments;
  auto m = Filled(message, END_OF(FlutterPlatformMessage, response_handle));
  if (!m || !m->channel || (m->message_size && !m->message)) return kInvalidArguments;
  if (engine->shut_down) return kInternalInconsistency;
  std::string_view channel = m->channel;
  if (channel.size() > 0xFFFF) return kInvalidArguments;
  uint32_t id = 0;
  if (m->response_handle) {
    // The handle was made by FlutterPlatformMessageCreateResponseHandle and
    // waits in `outgoing` under its id.
    std::lock_guard lock(engine->mutex);
    id = m->response_handle->id;
  }
  auto answer_empty = [engine, id] {
    if (id) engine->OnPlatformThread([engine, id] { engine->CompleteOutgoing(Frame{FrameType::kReply, id, {}, {}}); });
  };
  if (!engine->bridge || engine->driver_gone) {
    // No Flutter side (any more): nobody will answer, so answer with the
    // empty reply, as a running engine does for a channel no Dart code
    // listens on. The engine itself still runs and takes the message.
    answer_empty();
    return kSuccess;
  }
  // The payload goes out from the caller's memory, which stays valid until
  // this returns.
  if (!engine->bridge->Send(FrameType::kMessage, id, channel, {m->message, m->message_size})) {
    // The driver has gone; the reader is about to notice.
    engine->driver_gone = true;
    answer_empty();
  }
  return kSuccess;
}

FLUTTER_STANDIN_EXPORT FlutterEngineResult FlutterEngineSendPlatformMessageResponse(
    FlutterEngine engine, const FlutterPlatformMessageResponseHandle* handle, const uint8_t* data,
    size_t data_length) {
  if (!engine || !handle || (data_length && !data)) return kInvalidArguments;
  std::unique_ptr<_FlutterPlatformMessageResponseHandle> owned;
  {
    std::lock_guard lock(engine->mutex);
    auto it = engine->incoming.find(handle);
    if (it == engine->incoming.end()) return kInvalidArguments;  // answered twice
    owned = std::move(it->second);
    engine->incoming.erase(it);
  }
  if (!engine->bridge || owned->id == 0) return kSuccess;
  return engine->bridge->Send(FrameType::kReply, owned->id, {}, {data, data_length}) ? kSuccess
                                                                                    : kInternalInconsistency;
}

FLUTTER_STANDIN_EXPORT FlutterEngineResult FlutterPlatformMessageCreateResponseHandle(
    FlutterEngine engine, FlutterDataCallback data_callback, void* user_data,
    FlutterPlatformMessageResponseHandle** response_out) {
  if (!engine || !data_callback || !response_out) return kInvalidArguments;
  auto handle = std::make_unique<_FlutterPlatformMessageResponseHandle>();
  handle->callback = data_callback;
  handle->user_data = user_data;
  std::lock_guard lock(engine->mutex);
  handle->id = engine->next_reply_id++;
  if (engine->next_reply_id == 0) engine->next_reply_id = 1;
  *response_out = handle.get();
  engine->outgoing.emplace(handle->id, std::move(handle));
  return kSuccess;
}

FLUTTER_STANDIN_EXPORT FlutterEngineResult FlutterPlatformMessageReleaseResponseHandle(
    FlutterEngine engine, FlutterPlatformMessageResponseHandle* response) {
  // The engine keeps its own hold on the handle until the reply arrives.
  if (!engine || !response) return kInvalidArguments;
  return kSuccess;
}

FLUTTER_STANDIN_EXPORT FlutterEngineResult FlutterEngineRunTask(FlutterEngine engine, const FlutterTask* task) {
  if (!engine || !task) return kInvalidArguments;
  std::function<void()> work;
  {
    std::lock_guard lock(engine->mutex);
    auto it = engine->tasks.find(task->task);
    if (it == engine->tasks.end() || it->second.first != task->runner) return kInvalidArguments;
    const FlutterTaskRunnerDescription& runner = it->second.first->description;
    if (!runner.runs_task_on_current_thread_callback(runner.user_data)) {
      std::fprintf(stderr, "stand-in engine: task %llu run off its runner's thread\n",
                   static_cast<unsigned long long>(task->task));
      return kInvalidArguments;
    }
    work = std::move(it->second.second);
    engine->tasks.erase(it);
  }
  work();
  return kSuccess;
}

FLUTTER_STANDIN_EXPORT uint64_t FlutterEngineGetCurrentTime(void) { return NowNanos(); }

FLUTTER_STANDIN_EXPORT FlutterEngineResult FlutterEngineRegisterExternalTexture(FlutterEngine engine,
                                                                                int64_t texture_identifier) {
  if (!engine || !engine->gl.gl_external_texture_frame_callback) return kInvalidArguments;
  std::lock_guard lock(engine->mutex);
  engine->textures.insert(texture_identifier);
  return kSuccess;
}

FLUTTER_STANDIN_EXPORT FlutterEngineResult FlutterEngineUnregisterExternalTexture(FlutterEngine engine,
                                                                                  int64_t texture_identifier) {
  if (!engine) return kInvalidArguments;
  std::lock_guard lock(engine->mutex);
  engine->textures_with_frames.erase(texture_identifier);
  return engine->textures.erase(texture_identifier) ? kSuccess : kInvalidArguments;
}

FLUTTER_STANDIN_EXPORT FlutterEngineResult FlutterEngineMarkExternalTextureFrameAvailable(
    FlutterEngine engine, int64_t texture_identifier) {
  if (!engine) return kInvalidArguments;
  {
    std::lock_guard lock(engine->mutex);
    if (!engine->textures.count(texture_identifier)) return kInvalidArguments;
    engine->textures_with_frames.insert(texture_identifier);
  }
  engine->ScheduleFrame();
  return kSuccess;
}

FLUTTER_STANDIN_EXPORT FlutterEngineResult FlutterEngineSendKeyEvent(FlutterEngine engine, const FlutterKeyEvent* event,
                                                                     FlutterKeyEventCallback callback,
                                                                     void* user_data) {
  if (!engine) return kInvalidArguments;
  auto e = Filled(event, END_OF(FlutterKeyEvent, synthesized));
  if (!e || e->type < kFlutterKeyEventTypeUp || e->type > kFlutterKeyEventTypeRepeat) return kInvalidArguments;
  static constexpr const char* kTypeNames[] = {"", "up", "down", "repeat"};
  // The real engine refuses what names no key: 0 is "no key" for it.
  if (e->physical == 0 || e->logical == 0) return kInvalidArguments;
  engine->SendEvent({{"event", "key_data"},
                     {"type", kTypeNames[e->type]},
                     {"timestamp", e->timestamp},
                     {"physical", e->physical},
                     {"logical", e->logical},
                     {"character", e->character ? Json(e->character) : Json(nullptr)},
                     {"synthesized", e->synthesized},
                     {"device_type", static_cast<int>(e->device_type)}});
  // No framework here to handle it: the answer comes later, on the platform
  // thread, as the real engine's does.
  if (callback) engine->OnPlatformThread([callback, user_data] { callback(false, user_data); });
  return kSuccess;
}

FLUTTER_STANDIN_EXPORT FlutterEngineResult FlutterEngineNotifyDisplayUpdate(FlutterEngine engine,
                                                                            FlutterEngineDisplaysUpdateType update_type,
                                                                            const FlutterEngineDisplay* displays,
                                                                            size_t display_count) {
  if (!engine || !displays || display_count == 0 || update_type != kFlutterEngineDisplaysUpdateTypeStartup) {
    return kInvalidArguments;
  }
  Json list = Json::array();
  std::set<FlutterEngineDisplayId> ids;
  // Stepped through by this engine's size of a display, as today's engine
  // does: each must be at least that long.
  for (size_t i = 0; i < display_count; ++i) {
    const FlutterEngineDisplay& d = displays[i];
    if (!ReachesWhatTodaysEngineReads(&d, sizeof(FlutterEngineDisplay), "FlutterEngineDisplay")) {
      return kInvalidArguments;
    }
    // As today's engine: a single display comes alone, and no id twice.
    if ((d.single_display && display_count != 1) || !ids.insert(d.display_id).second) {
      std::fprintf(stderr, "stand-in engine: invalid display configuration\n");
      return kInvalidArguments;
    }
    list.push_back({{"display_id", d.display_id},
                    {"single_display", d.single_display},
                    {"refresh_rate", d.refresh_rate},
                    {"width", d.width},
                    {"height", d.height},
                    {"device_pixel_ratio", d.device_pixel_ratio}});
  }
  engine->SendEvent({{"event", "displays"}, {"update_type", "startup"}, {"displays", list}});
  return kSuccess;
}

FLUTTER_STANDIN_EXPORT FlutterEngineResult FlutterEngineUpdateSemanticsEnabled(FlutterEngine engine, bool enabled) {
  if (!engine) return kInvalidArguments;
  // The tree's updates come from the test ("rumo/standin/semantics").
  engine->semantics_enabled = enabled;
  engine->SendEvent({{"event", "semantics_enabled"}, {"enabled", enabled}});
  return kSuccess;
}

FLUTTER_STANDIN_EXPORT FlutterEngineResult FlutterEngineDispatchSemanticsAction(FlutterEngine engine, uint64_t node_id,
                                                                                FlutterSemanticsAction action,
                                                                                const uint8_t* data,
                                                                                size_t data_length) {
  if (!engine || (data_length && !data)) return kInvalidArguments;
  // Exactly one action, one the engine knows.
  const char* name = rumo::engine::SemanticsActionName(static_cast<uint32_t>(action));
  if (!name) return kInvalidArguments;
  engine->SendEvent({{"event", "semantics_action"},
                     {"node_id", node_id},
                     {"action", name},
                     {"data_length", data_length}});
  return kSuccess;
}
