#include "plugins/pickers/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "shell/base/unique_fd.h"

extern char** environ;

namespace rumo::pickers {

namespace {

std::string ErrnoText(int error) { return std::error_code(error, std::generic_category()).message(); }

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

// Both ends are closed on exec, so that a command started by another thread
// meanwhile never holds them open (its lifetime would then delay the end of
// this command's output).
Result<Pipe> MakePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Error("pipe: " + ErrnoText(errno));
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

class SpawnFileActions {
 public:
  SpawnFileActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~SpawnFileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ::posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// Waits for `pid` to end; its exit status, or -1 when a signal ended it.
int WaitForExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads both streams until each reaches its end. Returns the first read
// error's text, or an empty string.
std::string DrainStreams(UniqueFd out, UniqueFd err, std::string& out_text, std::string& err_text) {
  UniqueFd* fds[2] = {&out, &err};
  std::string* sinks[2] = {&out_text, &err_text};
  std::string failure;
  char buffer[4096];
  for (;;) {
    pollfd polled[2];
    int open = 0;
    for (int i = 0; i < 2; ++i) {
      polled[i] = pollfd{fds[i]->valid() ? fds[i]->get() : -1, POLLIN, 0};
      open += fds[i]->valid();
    }
    if (open == 0) return failure;
    if (::poll(polled, 2, -1) < 0) {
      if (errno == EINTR) continue;
      failure = "poll: " + ErrnoText(errno);
      out.Reset();
      err.Reset();
      return failure;
    }
    for (int i = 0; i < 2; ++i) {
      if (polled[i].fd < 0 || polled[i].revents == 0) continue;
      ssize_t n = ::read(polled[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0) {
        fds[i]->Reset();
      } else if (errno != EINTR && errno != EAGAIN) {
        if (failure.empty()) failure = "read: " + ErrnoText(errno);
        fds[i]->Reset();
      }
    }
  }
}

}  // namespace

Result<ProcessOutput> RunProcess(const std::string& path, const std::vector<std::string>& arguments) {
  auto out_pipe = MakePipe();
  if (!out_pipe) return out_pipe.error();
  auto err_pipe = MakePipe();
  if (!err_pipe) return err_pipe.error();

  SpawnFileActions actions;
  ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(actions.get(), out_pipe->write_end.get(), STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(actions.get(), err_pipe->write_end.get(), STDERR_FILENO);

  // The command starts with no blocked signals and the default action for
  // SIGPIPE, whatever the calling thread has set up.
  SpawnAttributes attributes;
  sigset_t none;
  sigemptyset(&none);
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  ::posix_spawnattr_setsigmask(attributes.get(), &none);
  ::posix_spawnattr_setsigdefault(attributes.get(), &pipe_signal);
  ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  int spawn_error = ::posix_spawn(&pid, path.c_str(), actions.get(), attributes.get(), argv.data(), environ);
  if (spawn_error != 0) return Error("fork/exec " + path + ": " + ErrnoText(spawn_error));

  // Only the child writes now; our copies would keep the streams from ending.
  out_pipe->write_end.Reset();
  err_pipe->write_end.Reset();

  ProcessOutput output;
  std::string read_failure = DrainStreams(std::move(out_pipe->read_end), std::move(err_pipe->read_end),
                                          output.standard_output, output.standard_error);
  output.exit_code = WaitForExit(pid);
  if (!read_failure.empty()) return Error(read_failure);
  return output;
}

}  // namespace rumo::pickers
