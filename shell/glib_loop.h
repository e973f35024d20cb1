// GLib's default main context, run from the shell's own main loop: GIO's
// D-Bus replies and signals, GSettings change notices (and whatever else
// lives on that context, an accessibility bridge for one) are dispatched on
// the main thread each time the loop comes round, never blocking it. The
// main loop waits at most 25 ms, which bounds how late they run.
#pragma once

namespace rumo {

class GlibLoop {
 public:
  // Takes the default context for the calling (main) thread.
  GlibLoop();
  ~GlibLoop();
  GlibLoop(const GlibLoop&) = delete;
  GlibLoop& operator=(const GlibLoop&) = delete;

  // Dispatches what is ready now; returns at once otherwise.
  void Pump();

 private:
  bool owner_ = false;
};

}  // namespace rumo
