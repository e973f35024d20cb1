// A descriptor the main loop waits on beside the window system's, made
// readable from any thread (and from a signal handler) to end its wait.
#pragma once

namespace rumo {

class WakeDescriptor {
 public:
  WakeDescriptor();
  ~WakeDescriptor();
  WakeDescriptor(const WakeDescriptor&) = delete;
  WakeDescriptor& operator=(const WakeDescriptor&) = delete;

  // Readable while a wake is pending; -1 when none could be made (the loop
  // then falls back to waiting on the window system alone).
  int fd() const { return read_fd_; }
  // Async-signal-safe: one write, whatever the state.
  void Wake() const;
  // Takes back every wake posted so far.
  void Drain() const;

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
};

}  // namespace rumo
