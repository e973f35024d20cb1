#include "plugins/urllauncher/opener.h"

#include "shell/base/executable_search.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "shell/base/mutex.h"

extern char** environ;

namespace rumo::urllauncher {

namespace {

// posix_spawn's attribute and file-action objects, released on every path.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attr() { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

// What the reaper thread learns of the child, shared with the caller that
// may have stopped waiting for it.
struct ExitWait {
  Mutex mutex;
  CondVar changed;
  bool ended GUARDED_BY(mutex) = false;
  int status GUARDED_BY(mutex) = 0;      // as waitpid gives it
  int wait_error GUARDED_BY(mutex) = 0;  // errno of a failed waitpid
};

}  // namespace

const char* OpenerCommand() {
#if defined(__APPLE__)
  return "open";
#else
  return "xdg-open";
#endif
}

Result<OpenerExit> RunOpener(const std::string& command, const std::string& argument, std::chrono::seconds timeout) {
  auto path = FindExecutable(command);
  if (!path) return path.error();

  SpawnSetup setup;
  posix_spawn_file_actions_addopen(setup.actions(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(setup.actions(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(setup.actions(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The child starts with the default signal mask and dispositions, whatever
  // the calling thread has blocked.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(setup.attr(), &none);
  posix_spawnattr_setsigdefault(setup.attr(), &all);
  posix_spawnattr_setflags(setup.attr(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::string name = command;
  std::string arg = argument;
  char* argv[] = {name.data(), arg.data(), nullptr};
  pid_t pid = 0;
  if (int err = posix_spawn(&pid, path->c_str(), setup.actions(), setup.attr(), argv, environ)) {
    return Error("fork/exec " + *path + ": " + std::strerror(err));
  }

  // The reaper waits for the child however long it runs; this thread waits
  // for the reaper only until the deadline.
  auto wait = std::make_shared<ExitWait>();
  std::thread reaper([pid, wait] {
    int status = 0;
    pid_t reaped;
    while ((reaped = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    const int wait_error = reaped < 0 ? errno : 0;
    MutexLock lock(wait->mutex);
    wait->ended = true;
    wait->status = status;
    wait->wait_error = wait_error;
    wait->changed.SignalAll();
  });
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  MutexLock lock(wait->mutex);
  while (!wait->ended && wait->changed.WaitUntil(wait->mutex, deadline)) {
  }
  if (!wait->ended) {
    lock.Unlock();
    reaper.detach();
    return Error(command + " did not end within " + std::to_string(timeout.count()) + " s");
  }
  const int status = wait->status;
  const int wait_error = wait->wait_error;
  lock.Unlock();
  reaper.join();
  if (wait_error != 0) return Error(std::string("waitpid: ") + std::strerror(wait_error));
  if (WIFSIGNALED(status)) return OpenerExit{0, WTERMSIG(status)};
  return OpenerExit{WEXITSTATUS(status), 0};
}

Runner SystemRunner() {
  return [](const std::string& command, const std::string& argument) { return RunOpener(command, argument); };
}

}  // namespace rumo::urllauncher
