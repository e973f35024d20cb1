#include "shell/window/display_monitor.h"

#include <GLFW/glfw3.h>

#include <vector>

#include "shell/base/logger.h"
#include "shell/window/window.h"

namespace rumo {

namespace {

// The one that GLFW's process-wide monitor callback reaches.
DisplayMonitor* active = nullptr;

std::vector<MonitorDescription> ConnectedMonitors() {
  std::vector<MonitorDescription> monitors;
  int count = 0;
  GLFWmonitor** list = glfwGetMonitors(&count);
  for (int i = 0; i < count; ++i) {
    const GLFWvidmode* mode = glfwGetVideoMode(list[i]);
    if (!mode) continue;
    float scale_x = 1, scale_y = 1;
    glfwGetMonitorContentScale(list[i], &scale_x, &scale_y);
    monitors.push_back(MonitorDescription{list[i], mode->width, mode->height,
                                          mode->refreshRate > 0 ? double(mode->refreshRate) : 60.0, scale_x,
                                          MonitorDensityRatio(list[i])});
  }
  return monitors;
}

}  // namespace

DisplayMonitor::DisplayMonitor(EngineHost& engine, std::function<void()> changed)
    : engine_(engine), changed_(std::move(changed)) {}

DisplayMonitor::~DisplayMonitor() {
  if (active != this) return;
  glfwSetMonitorCallback(nullptr);
  active = nullptr;
}

void DisplayMonitor::Start() {
  active = this;
  glfwSetMonitorCallback(&DisplayMonitor::OnMonitor);
  NotifyEngine();
}

void DisplayMonitor::OnMonitor(GLFWmonitor* monitor, int event) {
  if (!active) return;
  // A disconnected monitor is already out of GLFW's list and is freed once
  // this returns; its handle may come back for another monitor.
  if (event == GLFW_DISCONNECTED) active->table_.Forget(monitor);
  active->NotifyEngine();
  if (active->changed_) active->changed_();
}

void DisplayMonitor::NotifyEngine() {
  std::vector<FlutterEngineDisplay> displays = table_.Displays(ConnectedMonitors());
  // With no monitor at all (between two of a reconfiguration) the engine
  // keeps the last list: it takes no empty one.
  if (displays.empty()) return;
  if (Status s = engine_.NotifyDisplays(displays); !s.ok()) {
    PrintLine("rumo: the displays could not be given to the engine: " + s.error().message());
  }
}

}  // namespace rumo
