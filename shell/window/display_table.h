// The monitors as the engine knows them, kept apart from GLFW so the rules
// can be tested without a display server. A monitor gets an id, from 1, the
// first time it is seen and keeps it while it stays connected; an id is
// never given to another monitor while the process runs (one unplugged and
// plugged in again is a new monitor). Main thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "shell/engine/flutter_embedder_abi.h"

namespace rumo {

// The pixel ratio to draw with: the desktop's own scale (Xft.dpi on X11,
// the backing scale on macOS) when it asks for more than 1, since that says
// how large the user wants things; else the monitor's density ratio (pixels
// per inch over 160, 0 when unknown); never below 1.
double PixelRatio(double content_scale, double density_ratio);

// A connected monitor as the window system describes it.
struct MonitorDescription {
  const void* monitor;  // the window system's handle, only compared
  int width;            // current video mode, pixels
  int height;
  double refresh_rate;  // Hz
  double content_scale;
  double density_ratio;
};

class DisplayTable {
 public:
  // The engine's list for the monitors connected now (in the window
  // system's order); a monitor not seen before gets the next id.
  std::vector<FlutterEngineDisplay> Displays(const std::vector<MonitorDescription>& monitors);
  // A monitor was disconnected: its id is retired with it, so a monitor
  // given the same handle later is a new one.
  void Forget(const void* monitor);
  // The id of a connected monitor; 0 for one the table does not know.
  uint64_t IdOf(const void* monitor) const;

 private:
  std::vector<std::pair<const void*, uint64_t>> ids_;
  uint64_t next_id_ = 1;
};

}  // namespace rumo
