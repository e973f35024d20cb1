/* The part of the Flutter engine's embedder ABI that the shell uses, in the
 * engine's own names, member order and types (x86-64 and arm64 LP64), as the
 * engine's header has it today.
 *
 * The engine promises an append-only ABI: members keep their order, type and
 * size, new ones come only at the end of a struct, enum values never change.
 * Every struct the shell hands to the engine is declared whole, to the end
 * today's engine knows, members the shell does not use included: today's
 * engine reads some members without looking at `struct_size` (the task
 * runners' priority setter, the OpenGL damage callback), so a struct cut
 * short would have it read whatever lies behind it. The shell sets
 * `struct_size` to `sizeof` and leaves the bytes it does not set zero: the
 * engine takes a null callback or pointer as "not supplied".
 *
 * Structs the engine hands to the shell are declared whole as well, but an
 * older engine may hand shorter ones: the shell reads no member lying beyond
 * the `struct_size` it is given.
 *
 * Defining RUMO_EMBEDDER_ABI_TYPES_ONLY before including this header leaves
 * out the includes, the version macro and the functions, so that the types can
 * be declared inside a namespace and compared with another declaration of the
 * same ABI (shell/engine/embedder_abi_check.cpp).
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
  kVulkan = 3,
} FlutterRendererType;

/* The priority the engine asks for a thread it starts. */
typedef enum {
  kBackground = 0,
  kNormal = 1,
  kDisplay = 2,
  kRaster = 3,
} FlutterThreadPriority;

/* Opaque handles of the engine. */
typedef struct _FlutterEngine* FlutterEngine;
typedef struct _FlutterTaskRunner* FlutterTaskRunner;
typedef struct _FlutterPlatformMessageResponseHandle FlutterPlatformMessageResponseHandle;
typedef struct _FlutterEngineAOTData* FlutterEngineAOTData;

/* A view's id is chosen by the embedder; 0 is the view the engine starts
 * with, the shell's one window. */
typedef int64_t FlutterViewId;
typedef uint64_t FlutterEngineDisplayId;
typedef int64_t FlutterPlatformViewIdentifier;

/* Types the shell never looks into, named only through pointers. Each tag
 * is declared on its own first: inside a namespace (the SDK check) the name
 * is then that namespace's own. */
struct FlutterFrameInfo;
typedef struct FlutterFrameInfo FlutterFrameInfo;
struct FlutterPresentInfo;
typedef struct FlutterPresentInfo FlutterPresentInfo;
struct FlutterDamage;
typedef struct FlutterDamage FlutterDamage;
struct FlutterSemanticsNode;
typedef struct FlutterSemanticsNode FlutterSemanticsNode;
struct FlutterSemanticsCustomAction;
typedef struct FlutterSemanticsCustomAction FlutterSemanticsCustomAction;
struct FlutterSemanticsUpdate;
typedef struct FlutterSemanticsUpdate FlutterSemanticsUpdate;
struct FlutterStringAttribute;
typedef struct FlutterStringAttribute FlutterStringAttribute;
struct FlutterViewFocusChangeRequest;
typedef struct FlutterViewFocusChangeRequest FlutterViewFocusChangeRequest;
struct FlutterBackingStoreConfig;
typedef struct FlutterBackingStoreConfig FlutterBackingStoreConfig;
struct FlutterBackingStore;
typedef struct FlutterBackingStore FlutterBackingStore;
struct FlutterLayer;
typedef struct FlutterLayer FlutterLayer;
struct FlutterPresentViewInfo;
typedef struct FlutterPresentViewInfo FlutterPresentViewInfo;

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

typedef struct {
  double left;
  double top;
  double right;
  double bottom;
} FlutterRect;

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
typedef void (*FlutterFrameBufferWithDamageCallback)(void* /* user data */, const intptr_t /* framebuffer */,
                                                     FlutterDamage* /* existing damage out */);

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
  /* Read on every frame whatever struct_size says: must lie inside the struct
   * (null: the whole frame is drawn). */
  FlutterFrameBufferWithDamageCallback populate_existing_damage;
} FlutterOpenGLRendererConfig;

typedef bool (*SoftwareSurfacePresentCallback)(void* /* user data */, const void* /* allocation */,
                                               size_t /* row bytes */, size_t /* height */);

typedef struct {
  size_t struct_size;
  SoftwareSurfacePresentCallback surface_present_callback;
} FlutterSoftwareRendererConfig;

/* The renderers the shell does not use, as storage of their size and
 * alignment: they size the union of FlutterRendererConfig. */
typedef struct {
  size_t struct_size;
  const void* members__unused__[5];
} FlutterMetalRendererConfig;

typedef struct {
  size_t struct_size;
  uint64_t members__unused__[13];
} FlutterVulkanRendererConfig;

/* No struct_size: declared whole, its union as large as its largest member. */
typedef struct {
  FlutterRendererType type;
  union {
    FlutterOpenGLRendererConfig open_gl;
    FlutterSoftwareRendererConfig software;
    FlutterMetalRendererConfig metal;
    FlutterVulkanRendererConfig vulkan;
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
typedef void (*OnPreEngineRestartCallback)(void* /* user data */);
typedef void (*FlutterLogMessageCallback)(const char* /* tag */, const char* /* message */, void* /* user data */);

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
  /* Called when the engine lets go of the runner (null: not wanted). */
  VoidCallback destruction_callback;
} FlutterTaskRunnerDescription;

typedef struct {
  size_t struct_size;
  /* The thread that calls FlutterEngineRun. */
  const FlutterTaskRunnerDescription* platform_task_runner;
  const FlutterTaskRunnerDescription* render_task_runner;
  /* Called on each thread the engine starts, whatever struct_size says: must
   * lie inside the struct (null: priorities left alone). */
  void (*thread_priority_setter)(FlutterThreadPriority);
  /* Null: the engine runs the Dart isolate on a thread of its own. */
  const FlutterTaskRunnerDescription* ui_task_runner;
} FlutterCustomTaskRunners;

/* Semantics: what the engine hands the embedder through
 * update_semantics_callback2, and the actions the embedder may dispatch. */
typedef enum {
  kFlutterSemanticsActionTap = 1 << 0,
  kFlutterSemanticsActionLongPress = 1 << 1,
  kFlutterSemanticsActionScrollLeft = 1 << 2,
  kFlutterSemanticsActionScrollRight = 1 << 3,
  kFlutterSemanticsActionScrollUp = 1 << 4,
  kFlutterSemanticsActionScrollDown = 1 << 5,
  kFlutterSemanticsActionIncrease = 1 << 6,
  kFlutterSemanticsActionDecrease = 1 << 7,
  kFlutterSemanticsActionShowOnScreen = 1 << 8,
  kFlutterSemanticsActionMoveCursorForwardByCharacter = 1 << 9,
  kFlutterSemanticsActionMoveCursorBackwardByCharacter = 1 << 10,
  kFlutterSemanticsActionSetSelection = 1 << 11,
  kFlutterSemanticsActionCopy = 1 << 12,
  kFlutterSemanticsActionCut = 1 << 13,
  kFlutterSemanticsActionPaste = 1 << 14,
  kFlutterSemanticsActionDidGainAccessibilityFocus = 1 << 15,
  kFlutterSemanticsActionDidLoseAccessibilityFocus = 1 << 16,
  kFlutterSemanticsActionCustomAction = 1 << 17,
  kFlutterSemanticsActionDismiss = 1 << 18,
  kFlutterSemanticsActionMoveCursorForwardByWord = 1 << 19,
  kFlutterSemanticsActionMoveCursorBackwardByWord = 1 << 20,
  kFlutterSemanticsActionSetText = 1 << 21,
  kFlutterSemanticsActionFocus = 1 << 22,
  kFlutterSemanticsActionScrollToOffset = 1 << 23,
  kFlutterSemanticsActionExpand = 1 << 24,
  kFlutterSemanticsActionCollapse = 1 << 25,
} FlutterSemanticsAction;

/* The older flag bits; today's nodes carry FlutterSemanticsFlags (flags2) as
 * well, which alone gains new flags. */
typedef enum {
  kFlutterSemanticsFlagHasCheckedState = 1 << 0,
  kFlutterSemanticsFlagIsChecked = 1 << 1,
  kFlutterSemanticsFlagIsSelected = 1 << 2,
  kFlutterSemanticsFlagIsButton = 1 << 3,
  kFlutterSemanticsFlagIsTextField = 1 << 4,
  kFlutterSemanticsFlagIsFocused = 1 << 5,
  kFlutterSemanticsFlagHasEnabledState = 1 << 6,
  kFlutterSemanticsFlagIsEnabled = 1 << 7,
  kFlutterSemanticsFlagIsInMutuallyExclusiveGroup = 1 << 8,
  kFlutterSemanticsFlagIsHeader = 1 << 9,
  kFlutterSemanticsFlagIsObscured = 1 << 10,
  kFlutterSemanticsFlagScopesRoute = 1 << 11,
  kFlutterSemanticsFlagNamesRoute = 1 << 12,
  kFlutterSemanticsFlagIsHidden = 1 << 13,
  kFlutterSemanticsFlagIsImage = 1 << 14,
  kFlutterSemanticsFlagIsLiveRegion = 1 << 15,
  kFlutterSemanticsFlagHasToggledState = 1 << 16,
  kFlutterSemanticsFlagIsToggled = 1 << 17,
  kFlutterSemanticsFlagHasImplicitScrolling = 1 << 18,
  kFlutterSemanticsFlagIsMultiline = 1 << 19,
  kFlutterSemanticsFlagIsReadOnly = 1 << 20,
  kFlutterSemanticsFlagIsFocusable = 1 << 21,
  kFlutterSemanticsFlagIsLink = 1 << 22,
  kFlutterSemanticsFlagIsSlider = 1 << 23,
  kFlutterSemanticsFlagIsKeyboardKey = 1 << 24,
  kFlutterSemanticsFlagIsCheckStateMixed = 1 << 25,
  kFlutterSemanticsFlagHasExpandedState = 1 << 26,
  kFlutterSemanticsFlagIsExpanded = 1 << 27,
  kFlutterSemanticsFlagHasSelectedState = 1 << 28,
  kFlutterSemanticsFlagHasRequiredState = 1 << 29,
  kFlutterSemanticsFlagIsRequired = 1 << 30,
} FlutterSemanticsFlag;

typedef enum {
  kFlutterTristateNone = 0,
  kFlutterTristateTrue = 1,
  kFlutterTristateFalse = 2,
} FlutterTristate;

typedef enum {
  kFlutterCheckStateNone = 0,
  kFlutterCheckStateTrue = 1,
  kFlutterCheckStateFalse = 2,
  kFlutterCheckStateMixed = 3,
} FlutterCheckState;

typedef enum {
  kFlutterTextDirectionUnknown = 0,
  kFlutterTextDirectionRTL = 1,
  kFlutterTextDirectionLTR = 2,
} FlutterTextDirection;

typedef struct {
  size_t struct_size;
  FlutterCheckState is_checked;
  FlutterTristate is_selected;
  FlutterTristate is_enabled;
  FlutterTristate is_toggled;
  FlutterTristate is_expanded;
  FlutterTristate is_required;
  FlutterTristate is_focused;
  bool is_button;
  bool is_text_field;
  bool is_in_mutually_exclusive_group;
  bool is_header;
  bool is_obscured;
  bool scopes_route;
  bool names_route;
  bool is_hidden;
  bool is_image;
  bool is_live_region;
  bool has_implicit_scrolling;
  bool is_multiline;
  bool is_read_only;
  bool is_link;
  bool is_slider;
  bool is_keyboard_key;
  bool is_accessibility_focus_blocked;
} FlutterSemanticsFlags;

typedef struct {
  size_t struct_size;
  int32_t id;
  /* The older bits; flags2 is the one to read. */
  FlutterSemanticsFlag flags__deprecated__;
  FlutterSemanticsAction actions;
  int32_t text_selection_base;
  int32_t text_selection_extent;
  int32_t scroll_child_count;
  int32_t scroll_index;
  double scroll_position;
  double scroll_extent_max;
  double scroll_extent_min;
  double elevation;
  double thickness;
  const char* label;
  const char* hint;
  const char* value;
  const char* increased_value;
  const char* decreased_value;
  FlutterTextDirection text_direction;
  /* In the node's own coordinates; transform maps them to the parent's. */
  FlutterRect rect;
  FlutterTransformation transform;
  size_t child_count;
  const int32_t* children_in_traversal_order;
  const int32_t* children_in_hit_test_order;
  size_t custom_accessibility_actions_count;
  const int32_t* custom_accessibility_actions;
  /* -1 when no platform view belongs to the node. */
  FlutterPlatformViewIdentifier platform_view_id;
  const char* tooltip;
  size_t label_attribute_count;
  const FlutterStringAttribute** label_attributes;
  size_t hint_attribute_count;
  const FlutterStringAttribute** hint_attributes;
  size_t value_attribute_count;
  const FlutterStringAttribute** value_attributes;
  size_t increased_value_attribute_count;
  const FlutterStringAttribute** increased_value_attributes;
  size_t decreased_value_attribute_count;
  const FlutterStringAttribute** decreased_value_attributes;
  FlutterSemanticsFlags* flags2;
  /* 0: not a heading; 1 is the highest level. */
  int32_t heading_level;
  const char* identifier;
} FlutterSemanticsNode2;

typedef struct {
  size_t struct_size;
  int32_t id;
  /* For an override of a standard action: the action it replaces. */
  FlutterSemanticsAction override_action;
  const char* label;
  const char* hint;
} FlutterSemanticsCustomAction2;

typedef struct {
  size_t struct_size;
  size_t node_count;
  FlutterSemanticsNode2** nodes;
  size_t custom_action_count;
  FlutterSemanticsCustomAction2** custom_actions;
  FlutterViewId view_id;
} FlutterSemanticsUpdate2;

/* A channel's listener, which the shell does not ask for. */
typedef struct {
  size_t struct_size;
  const char* channel;
  /* True when the Dart side has set a handler on the channel. */
  bool listening;
} FlutterChannelUpdate;

typedef void (*FlutterUpdateSemanticsCallback)(const FlutterSemanticsUpdate* /* update */, void* /* user data */);
typedef void (*FlutterUpdateSemanticsCallback2)(const FlutterSemanticsUpdate2* /* update */, void* /* user data */);
typedef void (*FlutterChannelUpdateCallback)(const FlutterChannelUpdate* /* update */, void* /* user data */);
typedef void (*FlutterViewFocusChangeRequestCallback)(const FlutterViewFocusChangeRequest* /* request */,
                                                      void* /* user data */);

typedef bool (*FlutterBackingStoreCreateCallback)(const FlutterBackingStoreConfig* /* config */,
                                                  FlutterBackingStore* /* backing store out */,
                                                  void* /* user data */);
typedef bool (*FlutterBackingStoreCollectCallback)(const FlutterBackingStore* /* backing store */,
                                                   void* /* user data */);
typedef bool (*FlutterLayersPresentCallback)(const FlutterLayer** /* layers */, size_t /* layers count */,
                                             void* /* user data */);
typedef bool (*FlutterPresentViewCallback)(const FlutterPresentViewInfo* /* present info */);

/* The shell gives none (it draws into the window's own surface); declared
 * whole for the engines that read all of one when given. */
typedef struct {
  size_t struct_size;
  void* user_data;
  FlutterBackingStoreCreateCallback create_backing_store_callback;
  FlutterBackingStoreCollectCallback collect_backing_store_callback;
  /* Exactly one of present_layers_callback and present_view_callback. */
  FlutterLayersPresentCallback present_layers_callback;
  bool avoid_backing_store_cache;
  FlutterPresentViewCallback present_view_callback;
} FlutterCompositor;

typedef struct {
  size_t struct_size;
  const char* language_code;
  /* The rest are optional (null). */
  const char* country_code;
  const char* script_code;
  const char* variant_code;
} FlutterLocale;

typedef const FlutterLocale* (*FlutterComputePlatformResolvedLocaleCallback)(const FlutterLocale** /* supported */,
                                                                             size_t /* count */);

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
  bool shutdown_dart_vm_when_done;
  const FlutterCompositor* compositor;
  /* Megabytes; 0 means no limit, -1 the engine's default. */
  int64_t dart_old_gen_heap_size;
  FlutterEngineAOTData aot_data;
  FlutterComputePlatformResolvedLocaleCallback compute_platform_resolved_locale_callback;
  int dart_entrypoint_argc;
  const char* const* dart_entrypoint_argv;
  FlutterLogMessageCallback log_message_callback;
  const char* log_tag;
  OnPreEngineRestartCallback on_pre_engine_restart_callback;
  /* At most one of the semantics callbacks (these two and the node and
   * custom-action pair above). */
  FlutterUpdateSemanticsCallback update_semantics_callback;
  FlutterUpdateSemanticsCallback2 update_semantics_callback2;
  FlutterChannelUpdateCallback channel_update_callback;
  FlutterViewFocusChangeRequestCallback view_focus_change_request_callback;
  int64_t engine_id;
} FlutterProjectArgs;

typedef struct {
  size_t struct_size;
  /* Physical pixels. */
  size_t width;
  size_t height;
  double pixel_ratio;
  /* The window's position on screen, physical pixels. */
  size_t left;
  size_t top;
  /* Parts of the view hidden by system interface (none on a desktop). */
  double physical_view_inset_top;
  double physical_view_inset_right;
  double physical_view_inset_bottom;
  double physical_view_inset_left;
  /* The display the view is on, as FlutterEngineNotifyDisplayUpdate named it. */
  FlutterEngineDisplayId display_id;
  int64_t view_id;
} FlutterWindowMetricsEvent;

typedef enum {
  kCancel = 0,
  kUp = 1,
  kDown = 2,
  kMove = 3,
  kAdd = 4,
  kRemove = 5,
  kHover = 6,
  kPanZoomStart = 7,
  kPanZoomUpdate = 8,
  kPanZoomEnd = 9,
} FlutterPointerPhase;

typedef enum {
  kFlutterPointerDeviceKindMouse = 1,
  kFlutterPointerDeviceKindTouch = 2,
  kFlutterPointerDeviceKindStylus = 3,
  kFlutterPointerDeviceKindTrackpad = 4,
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
  kFlutterPointerSignalKindScrollInertiaCancel = 2,
  kFlutterPointerSignalKindScale = 3,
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
  /* Pan and zoom gestures (the kPanZoom phases) only. */
  double pan_x;
  double pan_y;
  double scale;
  double rotation;
  FlutterViewId view_id;
} FlutterPointerEvent;

typedef enum {
  kFlutterKeyEventTypeUp = 1,
  kFlutterKeyEventTypeDown = 2,
  kFlutterKeyEventTypeRepeat = 3,
} FlutterKeyEventType;

typedef enum {
  kFlutterKeyEventDeviceTypeKeyboard = 1,
  kFlutterKeyEventDeviceTypeDirectionalPad = 2,
  kFlutterKeyEventDeviceTypeGamepad = 3,
  kFlutterKeyEventDeviceTypeJoystick = 4,
  kFlutterKeyEventDeviceTypeHdmi = 5,
} FlutterKeyEventDeviceType;

/* One key press, repeat or release, in the framework's key codes. A press,
 * its repeats and its release carry the same physical and logical keys. */
typedef struct {
  size_t struct_size;
  /* Microseconds on FlutterEngineGetCurrentTime's clock. */
  double timestamp;
  FlutterKeyEventType type;
  /* The USB HID usage of the key (0 only in the empty event). */
  uint64_t physical;
  /* The framework's logical key id (0 only in the empty event). */
  uint64_t logical;
  /* The text the key typed, UTF-8 with a terminating zero, or null. */
  const char* character;
  /* True for an event made up by the embedder to keep the sequence whole. */
  bool synthesized;
  /* Lies in what older declarations left as padding: set it (0 is no device
   * type at all). */
  FlutterKeyEventDeviceType device_type;
} FlutterKeyEvent;

/* Called once per key event, on the platform thread: whether the framework
 * handled it. */
typedef void (*FlutterKeyEventCallback)(bool /* handled */, void* /* user data */);

/* A display, as FlutterEngineNotifyDisplayUpdate is told of it. The engine
 * steps through an array of them by its own size of this struct. */
typedef struct {
  size_t struct_size;
  FlutterEngineDisplayId display_id;
  /* True when the embedder knows one display only; display_id is then ignored. */
  bool single_display;
  /* Frames per second (0: unknown). */
  double refresh_rate;
  /* Physical pixels. */
  size_t width;
  size_t height;
  double device_pixel_ratio;
} FlutterEngineDisplay;

typedef enum {
  /* The displays present when the engine starts. */
  kFlutterEngineDisplaysUpdateTypeStartup = 0,
  kFlutterEngineDisplaysUpdateTypeCount = 1,
} FlutterEngineDisplaysUpdateType;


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
/* `callback` (may be null) is called exactly once with whether the framework
 * handled the event; the event may go once this returns. */
FlutterEngineResult FlutterEngineSendKeyEvent(FlutterEngine engine, const FlutterKeyEvent* event,
                                              FlutterKeyEventCallback callback, void* user_data);
/* At least one display; the engine steps through `displays` by its own size
 * of FlutterEngineDisplay. */
FlutterEngineResult FlutterEngineNotifyDisplayUpdate(FlutterEngine engine, FlutterEngineDisplaysUpdateType update_type,
                                                     const FlutterEngineDisplay* displays, size_t display_count);
FlutterEngineResult FlutterEngineUpdateSemanticsEnabled(FlutterEngine engine, bool enabled);
/* An action on a node of the window the engine starts with. */
FlutterEngineResult FlutterEngineDispatchSemanticsAction(FlutterEngine engine, uint64_t node_id,
                                                         FlutterSemanticsAction action, const uint8_t* data,
                                                         size_t data_length);

#endif /* !RUMO_EMBEDDER_ABI_TYPES_ONLY */

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif /* RUMO_SHELL_FLUTTER_EMBEDDER_ABI_H_ */
