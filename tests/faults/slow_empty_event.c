// Preloaded into the host by the shutdown stress test: each
// glfwPostEmptyEvent waits a millisecond before it reaches GLFW, so that
// wake-ups still under way overlap the window system's teardown, as they do
// now and then by chance on a busy machine.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <time.h>

static void (*real_post_empty_event)(void);

__attribute__((constructor)) static void find_real_post_empty_event(void) {
  real_post_empty_event = (void (*)(void))dlsym(RTLD_NEXT, "glfwPostEmptyEvent");
}

void glfwPostEmptyEvent(void) {
  struct timespec pause = {0, 1000 * 1000};
  nanosleep(&pause, NULL);
  if (real_post_empty_event) real_post_empty_event();
}
