#include "shell/platform/linux/wake_descriptor.h"

#include <fcntl.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/eventfd.h>
#endif

#include <cerrno>
#include <cstdint>

namespace rumo {

WakeDescriptor::WakeDescriptor() {
#if defined(__linux__)
  // One counter: any number of wakes before the loop looks cost one read.
  read_fd_ = write_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
#else
  int fds[2];
  if (::pipe(fds) == 0) {
    for (int fd : fds) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    read_fd_ = fds[0];
    write_fd_ = fds[1];
  }
#endif
}

WakeDescriptor::~WakeDescriptor() {
  if (read_fd_ >= 0) ::close(read_fd_);
  if (write_fd_ >= 0 && write_fd_ != read_fd_) ::close(write_fd_);
}

void WakeDescriptor::Wake() const {
  if (write_fd_ < 0) return;
  int saved = errno;  // a signal handler must leave errno as it found it
  uint64_t one = 1;
  // A full pipe or counter already wakes the loop: a failed write loses nothing.
  [[maybe_unused]] ssize_t n = ::write(write_fd_, &one, sizeof one);
  errno = saved;
}

void WakeDescriptor::Drain() const {
  if (read_fd_ < 0) return;
  uint64_t buffer[16];
  while (::read(read_fd_, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace rumo
