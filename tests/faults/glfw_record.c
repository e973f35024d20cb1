// Preloaded into the host by tests that check the window system is taken
// down on every path: appends one line per call to the file named by
// RUMO_GLFW_RECORD ("create <window>", "destroy <window>", "terminate"),
// so a test can see every window destroyed and GLFW terminated last.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

typedef struct GLFWwindow GLFWwindow;
typedef struct GLFWmonitor GLFWmonitor;

static GLFWwindow* (*real_create_window)(int, int, const char*, GLFWmonitor*, GLFWwindow*);
static void (*real_destroy_window)(GLFWwindow*);
static void (*real_terminate)(void);

__attribute__((constructor)) static void find_real_functions(void) {
  real_create_window =
      (GLFWwindow * (*)(int, int, const char*, GLFWmonitor*, GLFWwindow*)) dlsym(RTLD_NEXT, "glfwCreateWindow");
  real_destroy_window = (void (*)(GLFWwindow*))dlsym(RTLD_NEXT, "glfwDestroyWindow");
  real_terminate = (void (*)(void))dlsym(RTLD_NEXT, "glfwTerminate");
}

// Unbuffered, so the line is there even when the process ends abruptly.
static void record(const char* what, const void* window) {
  const char* path = getenv("RUMO_GLFW_RECORD");
  if (!path || !*path) return;
  FILE* file = fopen(path, "a");
  if (!file) return;
  setvbuf(file, NULL, _IONBF, 0);
  if (window) {
    fprintf(file, "%s %p\n", what, window);
  } else {
    fprintf(file, "%s\n", what);
  }
  fclose(file);
}

GLFWwindow* glfwCreateWindow(int width, int height, const char* title, GLFWmonitor* monitor, GLFWwindow* share) {
  GLFWwindow* window = real_create_window ? real_create_window(width, height, title, monitor, share) : NULL;
  if (window) record("create", window);
  return window;
}

void glfwDestroyWindow(GLFWwindow* window) {
  if (window) record("destroy", window);
  if (real_destroy_window) real_destroy_window(window);
}

void glfwTerminate(void) {
  record("terminate", NULL);
  if (real_terminate) real_terminate();
}
