/*
 * Turns the window system's monitors into the engine's display list under lasting ids. Displays
 * adds unknown handles to ids_ and Forget drops them; next_id_ only grows, so a handle that
 * returns after Forget gets a new id.
 */
#include "shell/window/display_table.h"

#include <algorithm>

namespace rumo {

double PixelRatio(double content_scale, double density_ratio) {
  double ratio = content_scale > 1.0 ? content_scale : density_ratio;
  // A comparison with NaN is false, so NaN takes the 1.0 branch, as a density of 0.7 does.
  return ratio >= 1.0 ? ratio : 1.0;  // also when NaN
}

std::vector<FlutterEngineDisplay> DisplayTable::Displays(const std::vector<MonitorDescription>& monitors) {
  std::vector<FlutterEngineDisplay> displays;
  for (const MonitorDescription& m : monitors) {
    uint64_t id = IdOf(m.monitor);
    if (id == 0) {
      id = next_id_++;
      ids_.emplace_back(m.monitor, id);
    }
    FlutterEngineDisplay display{};
    display.struct_size = sizeof(display);
    display.display_id = id;
    // Every monitor is named, so the window's metrics can say which it is on.
    display.single_display = false;
    display.refresh_rate = m.refresh_rate;
    // A negative size would wrap to a huge value in size_t, so it becomes 0.
    display.width = static_cast<size_t>(std::max(m.width, 0));
    display.height = static_cast<size_t>(std::max(m.height, 0));
    display.device_pixel_ratio = PixelRatio(m.content_scale, m.density_ratio);
    displays.push_back(display);
  }
  return displays;
}

void DisplayTable::Forget(const void* monitor) {
  std::erase_if(ids_, [monitor](const auto& entry) { return entry.first == monitor; });
}

uint64_t DisplayTable::IdOf(const void* monitor) const {
  for (const auto& [handle, id] : ids_) {
    if (handle == monitor) return id;
  }
  return 0;
}

}  // namespace rumo
