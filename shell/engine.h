/* The engine's embedder interface, as the shell uses it.
 *
 * The operations mirror those of the Flutter engine's embedder API: run
 * (with OpenGL renderer callbacks, a platform-message callback and a custom
 * task runner), shutdown, platform messages and their responses, locales,
 * window metrics, pointer events, tasks, time and external textures. The
 * shell reaches the engine only through these functions, so the library that
 * implements them (the stand-in engine here) can be exchanged without
 * changing anything above this header.
 */
#ifndef RUMO_SHELL_ENGINE_H_
#define RUMO_SHELL_ENGINE_H_

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(__cplusplus)
extern "C" {
#endif

#define RUMO_ENGINE_VERSION 1

#if defined(RUMO_ENGINE_BUILDING)
#define RUMO_ENGINE_EXPORT __attribute__((visibility("default")))
#else
#define RUMO_ENGINE_EXPORT
#endif

typedef enum {
  kRumoEngineSuccess = 0,
  kRumoEngineInvalidLibraryVersion,
  kRumoEngineInvalidArguments,
  kRumoEngineInternalInconsistency,
} RumoEngineResult;

typedef struct RumoEngine* RumoEngineHandle;

typedef struct {
  size_t struct_size;
  bool (*make_current)(void* user_data);
  bool (*clear_current)(void* user_data);
  bool (*present)(void* user_data);
  uint32_t (*fbo_callback)(void* user_data);
  bool (*make_resource_current)(void* user_data);
  void* (*gl_proc_resolver)(void* user_data, const char* name);
  /* External textures: fills the GL texture of `texture_id` for a frame. */
  bool (*gl_external_texture_frame_callback)(void* user_data, int64_t texture_id, size_t width,
                                             size_t height, uint32_t* gl_texture_name);
} RumoOpenGLRendererConfig;

typedef struct RumoPlatformMessageResponseHandle RumoPlatformMessageResponseHandle;

typedef struct {
  size_t struct_size;
  const char* channel;
  const uint8_t* message;
  size_t message_size;
  /* Null when the sender wants no reply. */
  const RumoPlatformMessageResponseHandle* response_handle;
} RumoPlatformMessage;

typedef void (*RumoPlatformMessageCallback)(const RumoPlatformMessage* message, void* user_data);
typedef void (*RumoDataCallback)(const uint8_t* data, size_t size, void* user_data);

typedef struct {
  uintptr_t runner;
  uint64_t task;
} RumoTask;

typedef struct {
  size_t struct_size;
  void* user_data;
  bool (*runs_task_on_current_thread_callback)(void* user_data);
  /* Asks the embedder to run `task` with RumoEngineRunTask at or after
   * `target_time_nanos` (RumoEngineGetCurrentTime's clock). Any thread. */
  void (*post_task_callback)(RumoTask task, uint64_t target_time_nanos, void* user_data);
} RumoTaskRunnerDescription;

typedef struct {
  size_t struct_size;
  const char* assets_path;
  const char* icu_data_path;
  int command_line_argc;
  const char* const* command_line_argv;
  RumoPlatformMessageCallback platform_message_callback;
  /* Serves as platform and render task runner. */
  const RumoTaskRunnerDescription* platform_task_runner;
  /* Ahead-of-time code: the path of the compiled application library. */
  const char* aot_library_path;
  /* Called (on the platform thread) when the engine's host asks to close the
   * window; the real engine never calls it, the stand-in does for its driver. */
  void (*close_request_callback)(void* user_data);
} RumoProjectArgs;

typedef struct {
  size_t struct_size;
  size_t width;
  size_t height;
  double pixel_ratio;
} RumoWindowMetricsEvent;

typedef enum {
  kRumoPointerCancel,
  kRumoPointerUp,
  kRumoPointerDown,
  kRumoPointerMove,
  kRumoPointerAdd,
  kRumoPointerRemove,
  kRumoPointerHover,
} RumoPointerPhase;

typedef enum {
  kRumoPointerSignalNone,
  kRumoPointerSignalScroll,
} RumoPointerSignalKind;

typedef struct {
  size_t struct_size;
  RumoPointerPhase phase;
  size_t timestamp; /* microseconds */
  double x;
  double y;
  int32_t device;
  RumoPointerSignalKind signal_kind;
  double scroll_delta_x;
  double scroll_delta_y;
  int64_t buttons;
} RumoPointerEvent;

typedef struct {
  size_t struct_size;
  const char* language_code;
  const char* country_code;
  const char* script_code;
  const char* variant_code;
} RumoLocale;

RUMO_ENGINE_EXPORT RumoEngineResult RumoEngineRun(size_t version, const RumoOpenGLRendererConfig* renderer,
                                                  const RumoProjectArgs* args, void* user_data,
                                                  RumoEngineHandle* engine_out);
RUMO_ENGINE_EXPORT RumoEngineResult RumoEngineShutdown(RumoEngineHandle engine);
RUMO_ENGINE_EXPORT bool RumoEngineRunsAOTCompiledDartCode(void);
RUMO_ENGINE_EXPORT RumoEngineResult RumoEngineUpdateLocales(RumoEngineHandle engine, const RumoLocale** locales,
                                                            size_t locales_count);
RUMO_ENGINE_EXPORT RumoEngineResult RumoEngineSendWindowMetricsEvent(RumoEngineHandle engine,
                                                                     const RumoWindowMetricsEvent* event);
RUMO_ENGINE_EXPORT RumoEngineResult RumoEngineSendPointerEvent(RumoEngineHandle engine,
                                                               const RumoPointerEvent* events, size_t count);
RUMO_ENGINE_EXPORT RumoEngineResult RumoEngineSendPlatformMessage(RumoEngineHandle engine,
                                                                  const RumoPlatformMessage* message);
RUMO_ENGINE_EXPORT RumoEngineResult RumoEngineSendPlatformMessageResponse(
    RumoEngineHandle engine, const RumoPlatformMessageResponseHandle* handle, const uint8_t* data, size_t size);
RUMO_ENGINE_EXPORT RumoEngineResult RumoPlatformMessageCreateResponseHandle(
    RumoEngineHandle engine, RumoDataCallback callback, void* user_data,
    RumoPlatformMessageResponseHandle** handle_out);
RUMO_ENGINE_EXPORT RumoEngineResult RumoPlatformMessageReleaseResponseHandle(
    RumoEngineHandle engine, RumoPlatformMessageResponseHandle* handle);
RUMO_ENGINE_EXPORT RumoEngineResult RumoEngineRunTask(RumoEngineHandle engine, const RumoTask* task);
RUMO_ENGINE_EXPORT uint64_t RumoEngineGetCurrentTime(void);
RUMO_ENGINE_EXPORT RumoEngineResult RumoEngineRegisterExternalTexture(RumoEngineHandle engine, int64_t texture_id);
RUMO_ENGINE_EXPORT RumoEngineResult RumoEngineUnregisterExternalTexture(RumoEngineHandle engine,
                                                                        int64_t texture_id);
RUMO_ENGINE_EXPORT RumoEngineResult RumoEngineMarkExternalTextureFrameAvailable(RumoEngineHandle engine,
                                                                                int64_t texture_id);

#if defined(__cplusplus)
}
#endif

#endif /* RUMO_SHELL_ENGINE_H_ */
