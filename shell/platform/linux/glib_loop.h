// GLib's default main context, run inside the shell's own main loop: GIO's
// D-Bus replies and signals, GSettings change notices and whatever else
// lives on that context (an accessibility bridge for one) are dispatched on
// the main thread. The loop waits on the context's descriptors together with
// the window system's, so a reply is dispatched as soon as it arrives and an
// idle context costs no wake-up.
#pragma once

#include <poll.h>

#include <cstdint>
#include <vector>

namespace rumo {

class GlibLoop {
 public:
  // Takes the default context for the calling (main) thread.
  GlibLoop();
  ~GlibLoop();
  GlibLoop(const GlibLoop&) = delete;
  GlibLoop& operator=(const GlibLoop&) = delete;

  // Appends the descriptors the context waits on to `fds` and lowers
  // `timeout_nanos` to the context's next timeout (to 0 when a source is
  // ready now).
  void Prepare(std::vector<pollfd>& fds, uint64_t& timeout_nanos);
  // After the wait: `fds` points at what Prepare appended, with the poll's
  // results. Dispatches the sources that are ready.
  void Dispatch(const pollfd* fds);

 private:
  bool owner_ = false;
  int max_priority_ = 0;
  int prepared_count_ = 0;
  std::vector<char> glib_fds_;  // GLib's own poll records, kept between turns
};

}  // namespace rumo
