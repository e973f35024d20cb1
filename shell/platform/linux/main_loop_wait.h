// The main thread's one wait. It blocks until there is work: a window-system
// event, a wake (the engine's task runner, the main queue, a signal), a GLib
// source (D-Bus, GSettings, the accessibility bridge), or the deadline of the
// next timed work. Nothing wakes it on a timer of its own.
#pragma once

#include <cstdint>
#include <vector>

#include <poll.h>

#include "shell/platform/linux/glib_loop.h"

namespace rumo {

class MainLoopWait {
 public:
  explicit MainLoopWait(GlibLoop& glib) : glib_(glib) {}

  // Waits at most `timeout_nanos` (0: not at all), then dispatches the GLib
  // sources that are ready and lets the window system handle its events.
  // Main thread only, with the window system up.
  void WaitAndDispatch(uint64_t timeout_nanos);

  // Extra descriptors to wait on, such as a signal pipe; whoever adds one
  // reads it after the wait.
  void AddDescriptor(int fd) { extra_.push_back(fd); }

 private:
  GlibLoop& glib_;
  std::vector<int> extra_;
  std::vector<pollfd> fds_;  // kept between turns: no allocation per wait
};

// Makes the main loop's wait return. Any thread; async-signal-safe on Linux.
void WakeMainLoop();

// The wake descriptor, for those who must wake the loop from a signal
// handler (-1 where the window system's own wake is used instead).
int MainLoopWakeDescriptor();

// Marks the window system up or down for WakeMainLoop, which on macOS posts
// through it.
void SetWindowSystemUp(bool up);

}  // namespace rumo
