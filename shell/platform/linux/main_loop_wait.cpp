#include "shell/platform/linux/main_loop_wait.h"

#include <GLFW/glfw3.h>
#if !defined(__APPLE__)
#include <X11/Xlib.h>
// GLFW's native access to its X connection (glfw3native.h would pull in
// the RandR headers for this one declaration).
extern "C" Display* glfwGetX11Display(void);
#endif

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "shell/platform/linux/wake_descriptor.h"

namespace rumo {

namespace {

// Kept until the process ends: tasks that are never waited for may still
// wake the loop after it has gone.
WakeDescriptor& Wake() {
  static WakeDescriptor wake;
  return wake;
}

std::mutex g_window_system_mutex;
bool g_window_system_up = false;

#if !defined(__APPLE__)
// Without our own descriptor or an X connection to wait on (a window system
// GLFW reaches another way), the loop still looks round this often.
constexpr uint64_t kFallbackWaitNanos = 25'000'000;

timespec ToTimespec(uint64_t nanos) {
  return timespec{static_cast<time_t>(nanos / 1'000'000'000), static_cast<long>(nanos % 1'000'000'000)};
}
#endif

}  // namespace

void WakeMainLoop() {
#if defined(__APPLE__)
  std::lock_guard lock(g_window_system_mutex);
  if (g_window_system_up) glfwPostEmptyEvent();
#else
  Wake().Wake();
#endif
}

int MainLoopWakeDescriptor() {
#if defined(__APPLE__)
  return -1;
#else
  return Wake().fd();
#endif
}

void SetWindowSystemUp(bool up) {
  std::lock_guard lock(g_window_system_mutex);
  g_window_system_up = up;
}

#if defined(__APPLE__)

// Cocoa's run loop, as GLFW drives it, is the wait; the engine's next task
// is its timeout and glfwPostEmptyEvent its wake.
void MainLoopWait::WaitAndDispatch(uint64_t timeout_nanos) {
  if (timeout_nanos == 0) {
    glfwPollEvents();
  } else if (timeout_nanos == UINT64_MAX) {
    glfwWaitEvents();
  } else {
    glfwWaitEventsTimeout(static_cast<double>(timeout_nanos) / 1e9);
  }
}

#else

void MainLoopWait::WaitAndDispatch(uint64_t timeout_nanos) {
  Display* display = glfwGetX11Display();
  int wake_fd = Wake().fd();
  if (!display || wake_fd < 0) timeout_nanos = std::min(timeout_nanos, kFallbackWaitNanos);

  fds_.clear();
  if (wake_fd >= 0) fds_.push_back(pollfd{wake_fd, POLLIN, 0});
  if (display) fds_.push_back(pollfd{ConnectionNumber(display), POLLIN, 0});
  for (int fd : extra_) fds_.push_back(pollfd{fd, POLLIN, 0});
  size_t glib_first = fds_.size();
  glib_.Prepare(fds_, timeout_nanos);
  // Events Xlib has already read from the connection would not make it
  // readable again; QueuedAfterFlush also sends what is buffered and reads
  // what has arrived, without blocking.
  if (display && XEventsQueued(display, QueuedAfterFlush) > 0) timeout_nanos = 0;

  timespec timeout = ToTimespec(timeout_nanos);
  int ready = ::ppoll(fds_.data(), fds_.size(), timeout_nanos == UINT64_MAX ? nullptr : &timeout, nullptr);
  if (ready < 0) {
    for (auto& fd : fds_) fd.revents = 0;  // EINTR: nothing is known to be ready
  }
  if (wake_fd >= 0 && fds_[0].revents) Wake().Drain();
  glib_.Dispatch(fds_.data() + glib_first);
  glfwPollEvents();
}

#endif

}  // namespace rumo
