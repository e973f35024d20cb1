// Connects the window's GLFW events to the engine and the system channels:
// framebuffer, content-scale and (debounced) position changes resend the
// window metrics, as does a monitor connected or disconnected; mouse events
// become pointer events; keys, characters, iconify, focus and requests to
// close go to the system channels. Main thread only.
#pragma once

#include <cstdint>

#include "shell/base/debouncer.h"
#include "shell/engine/engine_host.h"
#include "shell/framework/pointer_input.h"
#include "shell/framework/system_channels.h"
#include "shell/window/display_monitor.h"
#include "shell/window/window.h"

namespace rumo {

class WindowInput {
 public:
  WindowInput(Window& window, EngineHost& engine, SystemChannels& channels);
  // Removes the callbacks.
  ~WindowInput();
  WindowInput(const WindowInput&) = delete;
  WindowInput& operator=(const WindowInput&) = delete;

  // Installs the callbacks, tells the engine of the displays and sends the
  // first window metrics.
  void Install();

  // For the main loop: runs the delayed work that is due, and tells how long
  // until the next is (UINT64_MAX when none waits).
  void RunDueWork();
  uint64_t NanosUntilDueWork() const;

 private:
  static WindowInput& From(GLFWwindow* window);
  void SendMetrics();

  Window& window_;
  EngineHost& engine_;
  SystemChannels& channels_;
  PointerInput pointer_;
  DisplayMonitor displays_;
  // A window being dragged moves many times; the metrics follow once it rests.
  Debouncer position_updates_;
};

}  // namespace rumo
