// The structs the shell hands to FlutterEngineRun, filled the way today's
// engine reads them: each declared to its end, `struct_size` its sizeof, and
// every member the shell does not set zero ("not supplied"), or the value
// that asks for the engine's default where zero would mean something else.
// The engine keeps pointers into them, so they stay where they are for the
// engine's life.
#pragma once

#include <string>
#include <vector>

#include "shell/engine/flutter_embedder_abi.h"

namespace rumo {

class EngineStartArgs {
 public:
  // The embedder's side, each called with `user_data`.
  struct Callbacks {
    void* user_data = nullptr;
    BoolCallback make_current = nullptr;
    BoolCallback clear_current = nullptr;
    BoolCallback present = nullptr;
    BoolCallback make_resource_current = nullptr;
    ProcResolver gl_proc_resolver = nullptr;
    TextureFrameCallback external_texture_frame = nullptr;
    BoolCallback runs_task_on_current_thread = nullptr;
    FlutterTaskRunnerPostTaskCallback post_task = nullptr;
    FlutterPlatformMessageCallback platform_message = nullptr;
    // The semantics tree's changes, once semantics are enabled.
    FlutterUpdateSemanticsCallback2 update_semantics = nullptr;
  };

  // `arguments` are the engine's switches, the program name first.
  EngineStartArgs(const Callbacks& callbacks, std::string assets_path, std::string icu_data_path,
                  std::vector<std::string> arguments);
  EngineStartArgs(const EngineStartArgs&) = delete;
  EngineStartArgs& operator=(const EngineStartArgs&) = delete;

  const FlutterRendererConfig& renderer() const { return renderer_; }
  const FlutterProjectArgs& project() const { return project_; }
  const FlutterCustomTaskRunners& runners() const { return runners_; }
  const FlutterTaskRunnerDescription& main_thread_runner() const { return runner_; }

 private:
  std::string assets_path_;
  std::string icu_data_path_;
  std::vector<std::string> argv_storage_;
  std::vector<const char*> argv_;
  FlutterRendererConfig renderer_{};
  FlutterTaskRunnerDescription runner_{};
  FlutterCustomTaskRunners runners_{};
  FlutterProjectArgs project_{};
};

}  // namespace rumo
