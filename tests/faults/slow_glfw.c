// Preloaded into the host by the shutdown stress test to widen a race window
// that a busy machine opens only now and then:
// - each glfwDestroyWindow lingers RUMO_SLOW_GLFW_DESTROY_US (default
//   100 ms) after destroying its window, which marks the teardown begun;
// - the first glfwPostEmptyEvent after that waits RUMO_SLOW_GLFW_POST_US
//   (default 250 ms) before it reaches GLFW;
// - glfwTerminate lingers RUMO_SLOW_GLFW_LINGER_US (default 300 ms) after
//   terminating, before the process goes on to end.
// A wake-up that sets out while the windows go then reaches GLFW after
// glfwTerminate, unless the shell keeps the two apart.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdlib.h>
#include <time.h>

typedef struct GLFWwindow GLFWwindow;

static void (*real_post_empty_event)(void);
static void (*real_destroy_window)(GLFWwindow*);
static void (*real_terminate)(void);
static long destroy_linger_us = 100000;
static long post_delay_us = 250000;
static long terminate_linger_us = 300000;
static atomic_int closing;
static atomic_int delayed_one;

static long microseconds_from(const char* name, long fallback) {
  const char* value = getenv(name);
  return value && *value ? atol(value) : fallback;
}

__attribute__((constructor)) static void find_real_functions(void) {
  real_post_empty_event = (void (*)(void))dlsym(RTLD_NEXT, "glfwPostEmptyEvent");
  real_destroy_window = (void (*)(GLFWwindow*))dlsym(RTLD_NEXT, "glfwDestroyWindow");
  real_terminate = (void (*)(void))dlsym(RTLD_NEXT, "glfwTerminate");
  destroy_linger_us = microseconds_from("RUMO_SLOW_GLFW_DESTROY_US", destroy_linger_us);
  post_delay_us = microseconds_from("RUMO_SLOW_GLFW_POST_US", post_delay_us);
  terminate_linger_us = microseconds_from("RUMO_SLOW_GLFW_LINGER_US", terminate_linger_us);
}

static void pause_for(long us) {
  struct timespec pause = {us / 1000000, (us % 1000000) * 1000};
  nanosleep(&pause, NULL);
}

void glfwDestroyWindow(GLFWwindow* window) {
  if (real_destroy_window) real_destroy_window(window);
  atomic_store(&closing, 1);
  pause_for(destroy_linger_us);
}

void glfwPostEmptyEvent(void) {
  if (atomic_load(&closing) && !atomic_exchange(&delayed_one, 1)) pause_for(post_delay_us);
  if (real_post_empty_event) real_post_empty_event();
}

void glfwTerminate(void) {
  if (real_terminate) real_terminate();
  pause_for(terminate_linger_us);
}
