#include "shell/host/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "shell/base/unique_fd.h"

namespace rumo {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr size_t kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

// Read in the handler, which may run on any thread: lock-free atomics only.
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
std::atomic<int> g_received{0};
std::atomic<int> g_wake_write{-1};
std::atomic<bool> g_taken[kSignalCount];  // the handler took the signal over
std::atomic<bool> g_catching{false};

// The wake pipe, made once: the handler may still be writing to it on some
// thread as the default actions go back, so it stays open for the process's
// life.
struct WakePipe {
  UniqueFd read;
  UniqueFd write;
};

Result<WakePipe*> TheWakePipe() {
  static WakePipe* pipe = nullptr;
  if (pipe) return pipe;
  int fds[2];
  if (::pipe(fds) != 0) return SystemError("pipe", "for the termination signals", errno);
  auto made = std::make_unique<WakePipe>(WakePipe{UniqueFd(fds[0]), UniqueFd(fds[1])});
  for (int fd : fds) {
    // A full pipe must not block the handler; it is awake enough by then.
    if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(fd, F_SETFL, O_NONBLOCK) != 0) {
      return SystemError("fcntl", "the termination signals' pipe", errno);
    }
  }
  pipe = made.release();  // kept for the process's life (see above)
  return pipe;
}

// Async-signal-safe: sigaction(2) is.
void PutBackDefaultActions() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kSignalCount; ++i) {
    if (g_taken[i].load()) ::sigaction(kSignals[i], &action, nullptr);
  }
}

void OnSignal(int signal) {
  int saved_errno = errno;
  int none = 0;
  g_received.compare_exchange_strong(none, signal);
  PutBackDefaultActions();
  char byte = 1;
  if (::write(g_wake_write.load(), &byte, 1) < 0) {
    // Full: a byte is already waiting.
  }
  errno = saved_errno;
}

}  // namespace

Result<std::unique_ptr<TerminationSignals>> TerminationSignals::Catch() {
  if (g_catching.exchange(true)) return Error("the termination signals are caught already");
  auto pipe = TheWakePipe();
  if (!pipe) {
    g_catching = false;
    return pipe.error();
  }
  g_wake_write = (*pipe)->write.get();
  g_received = 0;
  // Drained: a byte left by an earlier catch would read as a signal.
  char buffer[16];
  while (::read((*pipe)->read.get(), buffer, sizeof buffer) > 0) {
  }
  auto caught = std::make_unique<TerminationSignals>(Token{});
  struct sigaction action {};
  action.sa_handler = OnSignal;
  // The three keep out of each other's way while the handler runs.
  sigemptyset(&action.sa_mask);
  for (int s : kSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kSignalCount; ++i) {
    struct sigaction old {};
    if (::sigaction(kSignals[i], nullptr, &old) != 0) return SystemError("sigaction", Name(kSignals[i]), errno);
    // Ignored from the start (nohup, a background job): the starter's choice.
    if (old.sa_handler == SIG_IGN) continue;
    g_taken[i] = true;
    if (::sigaction(kSignals[i], &action, nullptr) != 0) return SystemError("sigaction", Name(kSignals[i]), errno);
  }
  return caught;
}

TerminationSignals::~TerminationSignals() {
  PutBackDefaultActions();
  for (auto& taken : g_taken) taken = false;
  g_catching = false;
}

int TerminationSignals::wake_descriptor() const {
  auto pipe = TheWakePipe();
  return pipe ? (*pipe)->read.get() : -1;
}

int TerminationSignals::received() const { return g_received.load(); }

std::string TerminationSignals::Name(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal " + std::to_string(signal);
  }
}

}  // namespace rumo
