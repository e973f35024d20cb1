// The GLFW window that shows the Flutter application, with its OpenGL 3.3
// core context and the invisible 1 x 1 window whose shared context the engine
// uses to upload resources.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/base/image.h"
#include "shell/base/status.h"

struct GLFWwindow;
struct GLFWmonitor;

namespace rumo {

// Initializes GLFW; fails with "glfw init: <cause>".
Status InitWindowSystem();
void TerminateWindowSystem();

// Pixels per inch of a monitor over 160, the density Flutter's logical
// pixel stands for; 0 when the monitor reports no physical size.
double MonitorDensityRatio(GLFWmonitor* monitor);

class Window {
 public:
  // Creates the window (title "Loading..", scaled to the monitor's content
  // scale, X11 class and instance `app_name`) and its resource window; fails
  // with "creating glfw window: <cause>".
  static Result<std::unique_ptr<Window>> Create(int width, int height, const std::string& app_name);

  struct Token {
   private:
    friend class Window;
    Token() = default;
  };
  Window(Token, GLFWwindow* window, GLFWwindow* resource) : window_(window), resource_window_(resource) {}
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  GLFWwindow* handle() const { return window_; }

  void SetIcon(const std::vector<Image>& images);
  void SetTitle(const std::string& title);
  bool ShouldClose() const;
  void RequestClose();

  // Renderer callbacks.
  bool MakeCurrent();
  bool ClearCurrent();
  bool Present();
  bool MakeResourceCurrent();
  static void* ProcAddress(const char* name);

  // Framebuffer size, the pixel ratio the engine should draw with, the
  // window's position on screen in framebuffer pixels, and the monitor
  // under the window's centre (the primary monitor when none is; null
  // without monitors).
  struct Metrics {
    int width;
    int height;
    double pixel_ratio;
    int left;
    int top;
    GLFWmonitor* monitor;
  };
  Metrics CurrentMetrics() const;
  // Framebuffer pixels per screen coordinate.
  double PixelsPerCoordinate() const;

  // The desktop's scale for the window (GLFW's content scale): 2.0 on a
  // desktop set to 200 %.
  double ContentScale() const;

 private:
  GLFWwindow* window_;
  GLFWwindow* resource_window_;  // may be null
};

}  // namespace rumo
