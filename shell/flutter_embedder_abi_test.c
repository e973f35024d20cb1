/* Compiles our declarations of the engine's ABI alone, as C11, and holds
 * them to the engine's layout: every struct's size, every member's offset
 * and size, every enumerator's value. Then fills the structs the way the
 * shell does, with struct_size set to the size of our declaration. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "shell/flutter_embedder_abi.h"

#define ABI_STRUCT(type, size, whole) _Static_assert(sizeof(type) == (size), "sizeof " #type);
#define ABI_MEMBER(type, member, offset, size)                                   \
  _Static_assert(offsetof(type, member) == (offset), "offset of " #type "." #member); \
  _Static_assert(sizeof(((type*)0)->member) == (size), "size of " #type "." #member);
#define ABI_ENUM(name, value) _Static_assert((name) == (value), "value of " #name);
#include "shell/flutter_embedder_abi_layout.inc"
#undef ABI_STRUCT
#undef ABI_MEMBER
#undef ABI_ENUM

_Static_assert(FLUTTER_ENGINE_VERSION == 1, "engine ABI version");
_Static_assert(sizeof(FlutterEngine) == 8 && sizeof(FlutterTaskRunner) == 8, "handles are pointers");
_Static_assert(sizeof(FlutterEngineResult) == 4 && sizeof(FlutterPointerPhase) == 4, "enums are 4 bytes");

/* The struct_size rule: a struct cut short ends right after its last
 * member, so the struct_size we send covers exactly what we declare. */
_Static_assert(sizeof(FlutterProjectArgs) ==
                   offsetof(FlutterProjectArgs, custom_task_runners) + sizeof(void*),
               "FlutterProjectArgs ends at custom_task_runners");
_Static_assert(sizeof(FlutterWindowMetricsEvent) == offsetof(FlutterWindowMetricsEvent, top) + sizeof(size_t),
               "FlutterWindowMetricsEvent ends at top");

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

  Expect(args.struct_size == 192, "FlutterProjectArgs.struct_size is 192");
  Expect(metrics.struct_size == 48, "FlutterWindowMetricsEvent.struct_size is 48");
  Expect(renderer.open_gl.struct_size == 96, "FlutterOpenGLRendererConfig.struct_size is 96");
  Expect(runner.struct_size == 40 && runners.struct_size == 24, "task runner struct sizes");
  /* Nothing but the members set: callbacks not supplied read as null. */
  memset(zero, 0, sizeof zero);
  Expect(memcmp((const unsigned char*)&args + sizeof(size_t), zero,
                offsetof(FlutterProjectArgs, custom_task_runners) - sizeof(size_t)) == 0,
         "unset members of FlutterProjectArgs are zero");
  if (failures == 0) printf("embedder ABI declarations hold\n");
  return failures == 0 ? 0 : 1;
}
