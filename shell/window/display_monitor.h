// Keeps the engine's list of displays current, as Flutter's Linux embedder
// does: the monitors GLFW reports are told to the engine at start and again
// whenever one is connected or disconnected, each under the id the display
// table gives it. Main thread only; one at a time (GLFW's monitor callback
// is process-wide).
#pragma once

#include <cstdint>
#include <functional>

#include "shell/engine/engine_host.h"
#include "shell/window/display_table.h"

struct GLFWmonitor;

namespace rumo {

class DisplayMonitor {
 public:
  // `changed` runs after the engine has been told of a connected or
  // disconnected monitor.
  DisplayMonitor(EngineHost& engine, std::function<void()> changed);
  // Removes the monitor callback.
  ~DisplayMonitor();
  DisplayMonitor(const DisplayMonitor&) = delete;
  DisplayMonitor& operator=(const DisplayMonitor&) = delete;

  // Tells the engine of the monitors now and follows their changes.
  void Start();

  // The id the engine knows `monitor` by; 0 for none.
  uint64_t IdOf(GLFWmonitor* monitor) const { return table_.IdOf(monitor); }

 private:
  static void OnMonitor(GLFWmonitor* monitor, int event);
  void NotifyEngine();

  EngineHost& engine_;
  std::function<void()> changed_;
  DisplayTable table_;
};

}  // namespace rumo
