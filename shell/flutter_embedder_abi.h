/* The part of the Flutter engine's embedder ABI that the shell uses, in the
 * engine's own names, member order and types (x86-64 and arm64 LP64).
 *
 * The engine promises an append-only ABI: members keep their order, type and
 * size, new ones come only at the end of a struct, enum values never change.
 * A struct that begins with `struct_size` is declared here only up to the
 * last member the shell needs; the shell sets `struct_size` to the size of
 * that declaration, and the engine reads no member lying beyond it (such a
 * member counts as absent). A struct without `struct_size` is declared whole,
 * at its real size. Bytes the shell does not set must be zero: the engine
 * takes a null callback or pointer as "not supplied".
 *
 * Defining RUMO_EMBEDDER_ABI_TYPES_ONLY before including this header leaves
 * out the includes, the version macro and the functions, so that the types can
 * be declared inside a namespace and compared with another declaration of the
 * same ABI (shell/embedder_abi_check.cpp).
 */
#ifndef RUMO_SHELL_FLUTTER_EMBEDDER_ABI_H_
#define RUMO_SHELL_FLUTTER_EMBEDDER_ABI_H_

#if !defined(RUMO_EMBEDDER_ABI_TYPES_ONLY)
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

/* The only version FlutterEngineRun accepts. */
#define FLUTTER_ENGINE_VERSION 1
#endif

#if defined(__cplusplus)
extern "C" {
#endif

typedef enum {
  kSuccess = 0,
  kInvalidLibraryVersion = 1,
  kInvalidArguments = 2,
  kInternalInconsistency = 3,
} FlutterEngineResult;

typedef enum {
  kOpenGL = 0,
  kSoftware = 1,
  kMetal = 2,
} FlutterRendererType;

/* Opaque handles of the engine. */
typedef struct _FlutterEngine* FlutterEngine;
typedef struct _FlutterTaskRunner* FlutterTaskRunner;
typedef struct _FlutterPlatformMessageResponseHandle FlutterPlatformMessageResponseHandle;

/* Types the shell never looks into, named only through pointers. */
typedef struct FlutterFrameInfo FlutterFrameInfo;
typedef struct FlutterPresentInfo FlutterPresentInfo;
typedef struct FlutterSemanticsNode FlutterSemanticsNode;
typedef struct FlutterSemanticsCustomAction FlutterSemanticsCustomAction;

/* A 3 x 3 matrix, row by row. */
typedef struct {
  double scaleX;
  double skewX;
  double transX;
  double skewY;
  double scaleY;
  double transY;
  double pers0;
  double pers1;
  double pers2;
} FlutterTransformation;

/* An OpenGL texture the shell hands to the engine for an external texture's
 * frame. No struct_size: declared whole. */
typedef void (*VoidCallback)(void* /* user data */);

typedef struct {
  /* GL_TEXTURE_2D or GL_TEXTURE_RECTANGLE. */
  uint32_t target;
  /* The texture's name. */
  uint32_t name;
  /* Its internal format, e.g. GL_RGBA8. */
  uint32_t format;
  /* Given back to destruction_callback when the engine is done with it. */
  void* user_data;
  VoidCallback destruction_callback;
  /* Optional (0: unspecified); rectangle textures set them so the engine scales. */
  size_t width;
  size_t height;
} FlutterOpenGLTexture;

typedef bool (*BoolCallback)(void* /* user data */);
typedef uint32_t (*UIntCallback)(void* /* user data */);
typedef void* (*ProcResolver)(void* /* user data */, const char* /* name */);
typedef FlutterTransformation (*TransformationCallback)(void* /* user data */);
typedef bool (*TextureFrameCallback)(void* /* user data */, int64_t /* texture identifier */,
                                     size_t /* width */, size_t /* height */,
                                     FlutterOpenGLTexture* /* texture out */);
typedef uint32_t (*UIntFrameInfoCallback)(void* /* user data */, const FlutterFrameInfo* /* frame info */);
typedef bool (*BoolPresentInfoCallback)(void* /* user data */, const FlutterPresentInfo* /* present info */);

/* Declared whole: it sizes the union of FlutterRendererConfig. */
typedef struct {
  size_t struct_size;
  BoolCallback make_current;
  BoolCallback clear_current;
  /* Exactly one of present and present_with_info. */
  BoolCallback present;
  /* Exactly one of fbo_callback and fbo_with_frame_info_callback. */
  UIntCallback fbo_callback;
  /* Called on an engine thread: makes current a context sharing objects with
   * the onscreen one, for uploads in the background. */
  BoolCallback make_resource_current;
  bool fbo_reset_after_present;
  TransformationCallback surface_transformation;
  ProcResolver gl_proc_resolver;
  /* Called on an engine thread to fill the texture of an external texture's
   * current frame. */
  TextureFrameCallback gl_external_texture_frame_callback;
  UIntFrameInfoCallback fbo_with_frame_info_callback;
  BoolPresentInfoCallback present_with_info;
} FlutterOpenGLRendererConfig;

typedef bool (*SoftwareSurfacePresentCallback)(void* /* user data */, const void* /* allocation */,
                                               size_t /* row bytes */, size_t /* height */);

typedef struct {
  size_t struct_size;
  SoftwareSurfacePresentCallback surface_present_callback;
} FlutterSoftwareRendererConfig;

/* No struct_size: declared whole. The union's third member, the Metal
 * configuration (48 bytes), is smaller than the OpenGL one and is left out. */
typedef struct {
  FlutterRendererType type;
  union {
    FlutterOpenGLRendererConfig open_gl;
    FlutterSoftwareRendererConfig software;
  };
} FlutterRendererConfig;

typedef struct {
  size_t struct_size;
  const char* channel;
  const uint8_t* message;
  size_t message_size;
  /* Incoming: the handle to answer exactly once. Outgoing: null (no reply
   * wanted) or a handle from FlutterPlatformMessageCreateResponseHandle. */
  const FlutterPlatformMessageResponseHandle* response_handle;
} FlutterPlatformMessage;

typedef void (*FlutterPlatformMessageCallback)(const FlutterPlatformMessage* /* message */, void* /* user data */);
typedef void (*FlutterDataCallback)(const uint8_t* /* data */, size_t /* size */, void* /* user data */);
typedef void (*FlutterUpdateSemanticsNodeCallback)(const FlutterSemanticsNode* /* node */, void* /* user data */);
typedef void (*FlutterUpdateSemanticsCustomActionCallback)(const FlutterSemanticsCustomAction* /* action */,
                                                           void* /* user data */);
typedef void (*VsyncCallback)(void* /* user data */, intptr_t /* baton */);

/* No struct_size: declared whole. Passed by value to post_task_callback. */
typedef struct {
  FlutterTaskRunner runner;
  uint64_t task;
} FlutterTask;

typedef void (*FlutterTaskRunnerPostTaskCallback)(FlutterTask /* task */, uint64_t /* target time nanos */,
                                                  void* /* user data */);

typedef struct {
  size_t struct_size;
  void* user_data;
  /* Any thread: true when called on this runner's thread. */
  BoolCallback runs_task_on_current_thread_callback;
  /* Any thread: run the task with FlutterEngineRunTask on this runner's thread
   * at or after the target time (FlutterEngineGetCurrentTime's clock). */
  FlutterTaskRunnerPostTaskCallback post_task_callback;
  /* Runners sharing one thread carry the same identifier. */
  size_t identifier;
} FlutterTaskRunnerDescription;

typedef struct {
  size_t struct_size;
  /* The thread that calls FlutterEngineRun. */
  const FlutterTaskRunnerDescription* platform_task_runner;
  const FlutterTaskRunnerDescription* render_task_runner;
} FlutterCustomTaskRunners;

/* Declared up to custom_task_runners; what follows keeps its default. */
typedef struct {
  size_t struct_size;
  /* The flutter_assets directory. */
  const char* assets_path;
  const char* main_path__unused__;
  const char* packages_path__unused__;
  const char* icu_data_path;
  /* Engine switches; item 0 is taken as the program name. */
  int command_line_argc;
  const char* const* command_line_argv;
  /* Called on the platform thread for each message from the Dart side. */
  FlutterPlatformMessageCallback platform_message_callback;
  const uint8_t* vm_snapshot_data;
  size_t vm_snapshot_data_size;
  const uint8_t* vm_snapshot_instructions;
  size_t vm_snapshot_instructions_size;
  const uint8_t* isolate_snapshot_data;
  size_t isolate_snapshot_data_size;
  const uint8_t* isolate_snapshot_instructions;
  size_t isolate_snapshot_instructions_size;
  VoidCallback root_isolate_create_callback;
  FlutterUpdateSemanticsNodeCallback update_semantics_node_callback;
  FlutterUpdateSemanticsCustomActionCallback update_semantics_custom_action_callback;
  const char* persistent_cache_path;
  bool is_persistent_cache_read_only;
  VsyncCallback vsync_callback;
  const char* custom_dart_entrypoint;
  const FlutterCustomTaskRunners* custom_task_runners;
} FlutterProjectArgs;

/* Declared up to the window's position; the view insets (zero on a desktop)
 * keep their default. */
typedef struct {
  size_t struct_size;
  /* Physical pixels. */
  size_t width;
  size_t height;
  double pixel_ratio;
  /* The window's position on screen, physical pixels. */
  size_t left;
  size_t top;
} FlutterWindowMetricsEvent;

typedef enum {
  kCancel = 0,
  kUp = 1,
  kDown = 2,
  kMove = 3,
  kAdd = 4,
  kRemove = 5,
  kHover = 6,
} FlutterPointerPhase;

typedef enum {
  kFlutterPointerDeviceKindMouse = 1,
  kFlutterPointerDeviceKindTouch = 2,
  kFlutterPointerDeviceKindStylus = 3,
} FlutterPointerDeviceKind;

typedef enum {
  kFlutterPointerButtonMousePrimary = 1 << 0,
  kFlutterPointerButtonMouseSecondary = 1 << 1,
  kFlutterPointerButtonMouseMiddle = 1 << 2,
  kFlutterPointerButtonMouseBack = 1 << 3,
  kFlutterPointerButtonMouseForward = 1 << 4,
} FlutterPointerMouseButtons;

typedef enum {
  kFlutterPointerSignalKindNone = 0,
  kFlutterPointerSignalKindScroll = 1,
} FlutterPointerSignalKind;

typedef struct {
  size_t struct_size;
  FlutterPointerPhase phase;
  /* Microseconds on FlutterEngineGetCurrentTime's clock. */
  size_t timestamp;
  /* Physical pixels. */
  double x;
  double y;
  int32_t device;
  FlutterPointerSignalKind signal_kind;
  double scroll_delta_x;
  double scroll_delta_y;
  FlutterPointerDeviceKind device_kind;
  /* FlutterPointerMouseButtons pressed now; read only for mice. */
  int64_t buttons;
} FlutterPointerEvent;

typedef struct {
  size_t struct_size;
  const char* language_code;
  /* The rest are optional (null). */
  const char* country_code;
  const char* script_code;
  const char* variant_code;
} FlutterLocale;

#if !defined(RUMO_EMBEDDER_ABI_TYPES_ONLY)

/* Creates and starts an engine; the calling thread becomes its platform
 * thread. With custom task runners the engine may post tasks before this
 * returns. */
FlutterEngineResult FlutterEngineRun(size_t version, const FlutterRendererConfig* config,
                                     const FlutterProjectArgs* args, void* user_data, FlutterEngine* engine_out);
/* Stops and frees the engine; no task it posted may run afterwards. */
FlutterEngineResult FlutterEngineShutdown(FlutterEngine engine);
/* Any thread, even before an engine exists. */
bool FlutterEngineRunsAOTCompiledDartCode(void);
/* Most preferred first. */
FlutterEngineResult FlutterEngineUpdateLocales(FlutterEngine engine, const FlutterLocale** locales,
                                               size_t locales_count);
FlutterEngineResult FlutterEngineSendWindowMetricsEvent(FlutterEngine engine, const FlutterWindowMetricsEvent* event);
FlutterEngineResult FlutterEngineSendPointerEvent(FlutterEngine engine, const FlutterPointerEvent* events,
                                                  size_t events_count);
FlutterEngineResult FlutterEngineSendPlatformMessage(FlutterEngine engine, const FlutterPlatformMessage* message);
/* Once for every message received, never twice. */
FlutterEngineResult FlutterEngineSendPlatformMessageResponse(FlutterEngine engine,
                                                             const FlutterPlatformMessageResponseHandle* handle,
                                                             const uint8_t* data, size_t data_length);
FlutterEngineResult FlutterPlatformMessageCreateResponseHandle(FlutterEngine engine,
                                                               FlutterDataCallback data_callback, void* user_data,
                                                               FlutterPlatformMessageResponseHandle** response_out);
/* For every created handle, sent or not. */
FlutterEngineResult FlutterPlatformMessageReleaseResponseHandle(FlutterEngine engine,
                                                                FlutterPlatformMessageResponseHandle* response);
/* On the runner's thread, at or after the task's target time. */
FlutterEngineResult FlutterEngineRunTask(FlutterEngine engine, const FlutterTask* task);
/* Nanoseconds on the monotonic clock. */
uint64_t FlutterEngineGetCurrentTime(void);
FlutterEngineResult FlutterEngineRegisterExternalTexture(FlutterEngine engine, int64_t texture_identifier);
FlutterEngineResult FlutterEngineUnregisterExternalTexture(FlutterEngine engine, int64_t texture_identifier);
FlutterEngineResult FlutterEngineMarkExternalTextureFrameAvailable(FlutterEngine engine,
                                                                   int64_t texture_identifier);

#endif /* !RUMO_EMBEDDER_ABI_TYPES_ONLY */

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif /* RUMO_SHELL_FLUTTER_EMBEDDER_ABI_H_ */
