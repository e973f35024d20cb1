/*
 * Starts and stops GLFW, owns the visible window and the hidden one that shares its OpenGL
 * objects, and derives the metrics the engine draws with. InitWindowSystem has to succeed before
 * Window::Create, and windows have to be destroyed before TerminateWindowSystem. CurrentMetrics
 * joins the framebuffer size, the desktop's scale and the density of the monitor under the window,
 * converting screen coordinates to framebuffer pixels on the way.
 */
#include "shell/window/window.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "shell/base/logger.h"
#include "shell/window/display_table.h"
#if !defined(__APPLE__)
#include "shell/platform/linux/ibus_input_method.h"
#endif

namespace rumo {

namespace {

// Reading the error also clears it, so call this once, straight after the GLFW call that failed; a
// second call would give "unknown error".
std::string LastGlfwError() {
  const char* description = nullptr;
  int code = glfwGetError(&description);
  if (code == GLFW_NO_ERROR) return "unknown error";
  return description ? description : "error " + std::to_string(code);
}

void ReportGlfwError(int code, const char* description) {
  RUMO_LOGF("glfw error %d: %s", code, description ? description : "");
}

}  // namespace

Status InitWindowSystem() {
  // GLFW allows this before glfwInit, so errors during initialization are logged as well.
  glfwSetErrorCallback(ReportGlfwError);
#if !defined(__APPLE__)
  // With an IBus daemon (or Fcitx5's IBus front end) keys go to it through
  // the shell's own client; GLFW's X input context would take them first.
  // The caller's value is back once GLFW has read it.
  std::optional<std::string> modifiers;
  bool own_client = IbusInputMethod::DaemonPresent();
  if (own_client) {
    // Copied into a string because setenv may invalidate the pointer getenv returned. An empty
    // optional records that the variable was not set, which is restored by unsetting it rather
    // than by setting it to an empty value.
    if (const char* value = std::getenv("XMODIFIERS")) modifiers = value;
    setenv("XMODIFIERS", "@im=none", 1);
  }
#endif
  // The result is kept until the environment has been restored, so a failed start puts the
  // caller's value back too.
  bool ok = glfwInit() == GLFW_TRUE;
#if !defined(__APPLE__)
  if (own_client) {
    if (modifiers) {
      setenv("XMODIFIERS", modifiers->c_str(), 1);
    } else {
      unsetenv("XMODIFIERS");
    }
  }
#endif
  if (!ok) return Error::Wrap("glfw init", LastGlfwError());
  return Status::Ok();
}

void TerminateWindowSystem() { glfwTerminate(); }

Result<std::unique_ptr<Window>> Window::Create(int width, int height, const std::string& app_name) {
  // Hints stay in force from one window to the next, so start from the defaults.
  glfwDefaultWindowHints();
  // What docks and task bars tie the window to its desktop entry by
  // (StartupWMClass); GLFW would take the title, "Loading..".
  glfwWindowHintString(GLFW_X11_CLASS_NAME, app_name.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, app_name.c_str());
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  // macOS grants a 3.3 context only with both the core profile and forward compatibility.
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
  GLFWwindow* window = glfwCreateWindow(width, height, "Loading..", nullptr, nullptr);
  if (!window) return Error::Wrap("creating glfw window", LastGlfwError());

  // The context hints above still apply, giving the second window the same version and profile for
  // sharing; only visibility and scaling change.
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_FALSE);
  GLFWwindow* resource = glfwCreateWindow(1, 1, "", nullptr, window);
  // Not fatal: the window is still returned, and MakeResourceCurrent answers false from then on.
  if (!resource) {
    PrintLine("WARNING: failed to create the resource window; the engine cannot upload resources in the "
              "background: " + LastGlfwError());
  }
  glfwDefaultWindowHints();
  return std::make_unique<Window>(Token{}, window, resource);
}

// GLFW requires that neither context is current on another thread by now.
Window::~Window() {
  if (resource_window_) glfwDestroyWindow(resource_window_);
  glfwDestroyWindow(window_);
}

void Window::SetIcon(const std::vector<Image>& images) {
  std::vector<GLFWimage> glfw_images;
  for (const auto& image : images) {
    // GLFWimage takes a non-const pointer, but GLFW only reads the pixels and copies them before
    // glfwSetWindowIcon returns. An empty list restores the default icon.
    glfw_images.push_back(GLFWimage{image.width, image.height, const_cast<unsigned char*>(image.rgba.data())});
  }
  glfwSetWindowIcon(window_, static_cast<int>(glfw_images.size()), glfw_images.data());
}

void Window::SetTitle(const std::string& title) { glfwSetWindowTitle(window_, title.c_str()); }
bool Window::ShouldClose() const { return glfwWindowShouldClose(window_); }
// Only sets the flag ShouldClose reads; GLFW does not call the close callback for it, so the
// framework is not asked again.
void Window::RequestClose() { glfwSetWindowShouldClose(window_, GLFW_TRUE); }

bool Window::MakeCurrent() {
  glfwMakeContextCurrent(window_);
  return true;
}

bool Window::ClearCurrent() {
  // Detaches whichever context is current on the calling thread, the window's or the resource
  // window's. A context can be current on one thread at a time, so it must be released before
  // another thread takes it.
  glfwMakeContextCurrent(nullptr);
  return true;
}

bool Window::Present() {
  glfwSwapBuffers(window_);
  return true;
}

bool Window::MakeResourceCurrent() {
  if (!resource_window_) return false;
  glfwMakeContextCurrent(resource_window_);
  return true;
}

// Needs a context current on the calling thread.
void* Window::ProcAddress(const char* name) { return reinterpret_cast<void*>(glfwGetProcAddress(name)); }

double Window::PixelsPerCoordinate() const {
  int fb_width = 0, fb_height = 0, width = 0, height = 0;
  glfwGetFramebufferSize(window_, &fb_width, &fb_height);
  glfwGetWindowSize(window_, &width, &height);
  // A framebuffer 1600 wide in a window 800 wide gives 2.0; a window of no width gives 1.0 instead
  // of a division by zero.
  return width > 0 ? static_cast<double>(fb_width) / width : 1.0;
}

namespace {

// The monitor under the window's centre, the primary monitor when none is.
GLFWmonitor* MonitorUnder(GLFWwindow* window) {
  int x = 0, y = 0, width = 0, height = 0;
  glfwGetWindowPos(window, &x, &y);
  glfwGetWindowSize(window, &width, &height);
  int cx = x + width / 2, cy = y + height / 2;
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  for (int i = 0; i < count; ++i) {
    int mx = 0, my = 0;
    glfwGetMonitorPos(monitors[i], &mx, &my);
    const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
    if (!mode) continue;
    // The right and bottom edges are exclusive: with a 1920 wide monitor at 0 and another at 1920,
    // a centre at x = 1920 falls on the second only.
    if (cx >= mx && cx < mx + mode->width && cy >= my && cy < my + mode->height) return monitors[i];
  }
  return glfwGetPrimaryMonitor();
}

}  // namespace

double Window::ContentScale() const {
  float x = 1, y = 1;
  glfwGetWindowContentScale(window_, &x, &y);
  return x;
}

double MonitorDensityRatio(GLFWmonitor* monitor) {
  int width_mm = 0, height_mm = 0;
  glfwGetMonitorPhysicalSize(monitor, &width_mm, &height_mm);
  const GLFWvidmode* mode = glfwGetVideoMode(monitor);
  if (width_mm <= 0 || !mode) return 0;
  // 3200 across 254 mm is 10 inches at 320 per inch, which gives 2.0. Only the width counts.
  return mode->width / (width_mm / 25.4) / 160.0;
}

Window::Metrics Window::CurrentMetrics() const {
  int fb_width = 0, fb_height = 0;
  glfwGetFramebufferSize(window_, &fb_width, &fb_height);
  GLFWmonitor* monitor = MonitorUnder(window_);
  double scale = PixelsPerCoordinate();
  // A video mode is measured in screen coordinates, so the density is multiplied by the scale to
  // count framebuffer pixels. Without a monitor it is 0, as when MonitorDensityRatio cannot tell.
  double ratio = PixelRatio(ContentScale(), monitor ? scale * MonitorDensityRatio(monitor) : 0);
  int x = 0, y = 0;
  glfwGetWindowPos(window_, &x, &y);
  // At a scale of 1.5 an x of 101 becomes 151.5 and rounds to 152. Positions left of or above the
  // origin stay negative here.
  return Metrics{fb_width, fb_height, ratio, static_cast<int>(std::lround(x * scale)),
                 static_cast<int>(std::lround(y * scale)), monitor};
}

}  // namespace rumo
