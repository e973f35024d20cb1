/*
 * Builds the argument structs for an engine run and owns all they point to. The constructor stores
 * the strings first, then fills the renderer, the task runner and the project with pointers to
 * those strings and to each other, so the object must stay at its address while the engine uses
 * it.
 */
#include "shell/engine/engine_start_args.h"

#include <utility>

namespace rumo {

namespace {

// The platform and the render runner share the main thread, so they share
// one description and one identifier.
constexpr size_t kMainThreadRunnerId = 1;
// What an absent dart_old_gen_heap_size means to the engine: its own default
// (0 would lift the limit).
constexpr int64_t kEngineDefaultHeapSize = -1;

}  // namespace

EngineStartArgs::EngineStartArgs(const Callbacks& callbacks, std::string assets_path, std::string icu_data_path,
                                 std::vector<std::string> arguments)
    : assets_path_(std::move(assets_path)),
      icu_data_path_(std::move(icu_data_path)),
      argv_storage_(std::move(arguments)) {
  // Pointers into argv_storage_, which must not change from here on: a reallocation would move the
  // strings and leave these dangling.
  for (const auto& a : argv_storage_) argv_.push_back(a.c_str());

  renderer_.type = kOpenGL;
  FlutterOpenGLRendererConfig& gl = renderer_.open_gl;
  gl.struct_size = sizeof(FlutterOpenGLRendererConfig);
  gl.make_current = callbacks.make_current;
  gl.clear_current = callbacks.clear_current;
  gl.present = callbacks.present;
  // The window's own framebuffer.
  gl.fbo_callback = [](void*) -> uint32_t { return 0; };
  gl.make_resource_current = callbacks.make_resource_current;
  gl.gl_proc_resolver = callbacks.gl_proc_resolver;
  gl.gl_external_texture_frame_callback = callbacks.external_texture_frame;

  runner_.struct_size = sizeof(FlutterTaskRunnerDescription);
  // The runner's callbacks get this pointer, while the renderer and message callbacks get the one
  // given to FlutterEngineRun. Both must name the same object, as each callback casts to it.
  runner_.user_data = callbacks.user_data;
  runner_.runs_task_on_current_thread_callback = callbacks.runs_task_on_current_thread;
  runner_.post_task_callback = callbacks.post_task;
  runner_.identifier = kMainThreadRunnerId;
  runners_.struct_size = sizeof(FlutterCustomTaskRunners);
  runners_.platform_task_runner = &runner_;
  runners_.render_task_runner = &runner_;

  project_.struct_size = sizeof(FlutterProjectArgs);
  project_.assets_path = assets_path_.c_str();
  project_.icu_data_path = icu_data_path_.c_str();
  project_.command_line_argc = static_cast<int>(argv_.size());
  // Taken only after the loop above has filled the vector, as growth may move its array. With
  // "rumo" and "--flag" the count is 2.
  project_.command_line_argv = argv_.data();
  project_.platform_message_callback = callbacks.platform_message;
  project_.update_semantics_callback2 = callbacks.update_semantics;
  project_.custom_task_runners = &runners_;
  project_.dart_old_gen_heap_size = kEngineDefaultHeapSize;
}

}  // namespace rumo
