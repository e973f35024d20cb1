/* Compiles our declarations of the engine's ABI alone, as C11, and holds
 * them to today's engine's layout: every struct's size, every member's offset
 * and size, every enumerator's value. Then fills the structs the way the
 * shell does, with struct_size set to the size of our declaration. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "shell/engine/flutter_embedder_abi.h"

#define ABI_STRUCT(type, size, direction) _Static_assert(sizeof(type) == (size), "sizeof " #type);
#define ABI_MEMBER(type, member, offset, size)                                   \
  _Static_assert(offsetof(type, member) == (offset), "offset of " #type "." #member); \
  _Static_assert(sizeof(((type*)0)->member) == (size), "size of " #type "." #member);
#define ABI_ENUM(name, value) _Static_assert((name) == (value), "value of " #name);
#include "shell/engine/flutter_embedder_abi_layout.inc"
#undef ABI_STRUCT
#undef ABI_MEMBER
#undef ABI_ENUM

_Static_assert(FLUTTER_ENGINE_VERSION == 1, "engine ABI version");
_Static_assert(sizeof(FlutterEngine) == 8 && sizeof(FlutterTaskRunner) == 8, "handles are pointers");
_Static_assert(sizeof(FlutterEngineResult) == 4 && sizeof(FlutterPointerPhase) == 4, "enums are 4 bytes");

/* Structs the shell hands to the engine end where today's engine's do: a
 * struct_size of sizeof covers every member the engine may read. */
_Static_assert(sizeof(FlutterProjectArgs) == offsetof(FlutterProjectArgs, engine_id) + sizeof(int64_t),
               "FlutterProjectArgs ends at engine_id");
_Static_assert(sizeof(FlutterCustomTaskRunners) ==
                   offsetof(FlutterCustomTaskRunners, ui_task_runner) + sizeof(void*),
               "FlutterCustomTaskRunners ends at ui_task_runner");
_Static_assert(sizeof(FlutterOpenGLRendererConfig) ==
                   offsetof(FlutterOpenGLRendererConfig, populate_existing_damage) + sizeof(void*),
               "FlutterOpenGLRendererConfig ends at populate_existing_damage");
_Static_assert(sizeof(FlutterWindowMetricsEvent) == offsetof(FlutterWindowMetricsEvent, view_id) + sizeof(int64_t),
               "FlutterWindowMetricsEvent ends at view_id");

static int failures = 0;

static void Expect(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

int main(void) {
  FlutterTaskRunnerDescription runner;
  FlutterCustomTaskRunners runners;
  FlutterProjectArgs args;
  FlutterRendererConfig renderer;
  FlutterWindowMetricsEvent metrics;
  unsigned char zero[sizeof(FlutterProjectArgs)];

  memset(&runner, 0, sizeof runner);
  runner.struct_size = sizeof runner;
  memset(&runners, 0, sizeof runners);
  runners.struct_size = sizeof runners;
  runners.platform_task_runner = &runner;
  runners.render_task_runner = &runner;
  memset(&args, 0, sizeof args);
  args.struct_size = sizeof args;
  args.custom_task_runners = &runners;
  memset(&renderer, 0, sizeof renderer);
  renderer.type = kOpenGL;
  renderer.open_gl.struct_size = sizeof renderer.open_gl;
  memset(&metrics, 0, sizeof metrics);
  metrics.struct_size = sizeof metrics;

  Expect(args.struct_size == 312, "FlutterProjectArgs.struct_size is 312");
  Expect(metrics.struct_size == 96, "FlutterWindowMetricsEvent.struct_size is 96");
  Expect(renderer.open_gl.struct_size == 104, "FlutterOpenGLRendererConfig.struct_size is 104");
  Expect(sizeof renderer == 120, "FlutterRendererConfig is 120 bytes");
  Expect(runner.struct_size == 48 && runners.struct_size == 40, "task runner struct sizes");
  /* Nothing but the members set: callbacks not supplied read as null, the
   * ones today's engine reads whatever struct_size says among them. */
  memset(zero, 0, sizeof zero);
  Expect(memcmp((const unsigned char*)&args + sizeof(size_t), zero,
                offsetof(FlutterProjectArgs, custom_task_runners) - sizeof(size_t)) == 0,
         "unset members of FlutterProjectArgs are zero");
  Expect(runners.thread_priority_setter == NULL && runners.ui_task_runner == NULL,
         "FlutterCustomTaskRunners.thread_priority_setter is null");
  Expect(renderer.open_gl.populate_existing_damage == NULL,
         "FlutterOpenGLRendererConfig.populate_existing_damage is null");
  if (failures == 0) printf("embedder ABI declarations hold\n");
  return failures == 0 ? 0 : 1;
}
