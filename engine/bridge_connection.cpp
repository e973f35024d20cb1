#include "engine/bridge_connection.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace rumo::engine {

namespace {

// Holds the largest head with its length, so that a head never needs more
// than the buffer; frames up to about this size arrive many to a read.
constexpr size_t kReadBufferSize = 128 << 10;
static_assert(kReadBufferSize >= 4 + kMaxFrameHeadSize);

// A payload's memory is reserved whole as soon as its length is known
// (below kMaxFrameSize): address space only, which the kernel backs as the
// bytes arrive, so a garbled length costs no memory, and a large payload is
// written once instead of again each time its buffer would grow.
// A handled payload's memory is kept for the next one up to this size.
constexpr size_t kLargestSpare = 64 << 20;
// Payload bytes are read in steps of this size straight into the payload:
// each step is zeroed by the vector and then overwritten by the socket while
// still in the cache.
constexpr size_t kReadStep = 1 << 20;

// Fresh memory costs one page fault per 4 KiB when first written; for a
// payload of megabytes that is most of the time spent receiving it (on a
// virtual machine by far the most). Huge pages take one fault per 2 MiB. The
// advice never changes memory contents, so covering the whole pages around
// the buffer is harmless.
constexpr size_t kHugePageSize = 2 << 20;

void AdviseHugePages(uint8_t* data, size_t size) {
#if defined(MADV_HUGEPAGE)
  if (size < kHugePageSize) return;
  const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t begin = reinterpret_cast<uintptr_t>(data) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size + page - 1) & ~(page - 1);
  ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // advice only: failure is harmless
#else
  (void)data;
  (void)size;
#endif
}

// Reserves room for `capacity` bytes, advised as huge pages when large.
void Reserve(std::vector<uint8_t>& payload, size_t capacity) {
  if (capacity <= payload.capacity()) return;
  payload.reserve(capacity);
  AdviseHugePages(payload.data(), payload.capacity());
}

}  // namespace

std::unique_ptr<BridgeConnection> BridgeConnection::Connect(const std::string& path, std::string& error) {
  sockaddr_un addr{};
  if (path.size() >= sizeof(addr.sun_path)) {
    error = "socket path too long: " + path;
    return nullptr;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    error = "connect " + path + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<BridgeConnection>(fd);
}

BridgeConnection::~BridgeConnection() { ::close(fd_); }

bool BridgeConnection::Send(const Frame& frame) {
  return Send(frame.type, frame.id, frame.channel, frame.payload);
}

bool BridgeConnection::Send(FrameType type, uint32_t id, std::string_view channel,
                            std::span<const uint8_t> payload) {
  if (!FrameFits(type, channel, payload.size())) return false;
  std::vector<uint8_t> head = EncodeFrameHead(type, id, channel, payload.size());
  // writev's gather, through sendmsg so that a driver gone away is an error
  // here and not a SIGPIPE for the whole process.
  iovec parts[2] = {{head.data(), head.size()},
                    {const_cast<uint8_t*>(payload.data()), payload.size()}};
  msghdr msg{};
  msg.msg_iov = parts;
  msg.msg_iovlen = payload.empty() ? 1 : 2;
  std::lock_guard lock(send_mutex_);
  while (msg.msg_iovlen > 0) {
    ssize_t n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    auto sent = static_cast<size_t>(n);
    while (msg.msg_iovlen > 0 && sent >= msg.msg_iov->iov_len) {
      sent -= msg.msg_iov->iov_len;
      ++msg.msg_iov;
      --msg.msg_iovlen;
    }
    if (msg.msg_iovlen > 0) {
      msg.msg_iov->iov_base = static_cast<uint8_t*>(msg.msg_iov->iov_base) + sent;
      msg.msg_iov->iov_len -= sent;
    }
  }
  return true;
}

bool BridgeConnection::FillBuffer() {
  if (read_begin_ == read_end_) {
    read_begin_ = read_end_ = 0;
  } else if (read_begin_ > 0) {
    std::memmove(read_buffer_.data(), read_buffer_.data() + read_begin_, read_end_ - read_begin_);
    read_end_ -= read_begin_;
    read_begin_ = 0;
  }
  if (read_end_ == read_buffer_.size()) return false;  // callers never ask for more than fits
  for (;;) {
    ssize_t n = ::recv(fd_, read_buffer_.data() + read_end_, read_buffer_.size() - read_end_, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    read_end_ += static_cast<size_t>(n);
    return true;
  }
}

bool BridgeConnection::Buffer(size_t size) {
  while (read_end_ - read_begin_ < size)
    if (!FillBuffer()) return false;
  return true;
}

bool BridgeConnection::ReadExactly(uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::recv(fd_, data, size, MSG_WAITALL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void BridgeConnection::Recycle(std::vector<uint8_t> payload) {
  if (payload.capacity() > kLargestSpare) return;
  std::lock_guard lock(spare_mutex_);
  if (payload.capacity() > spare_.capacity()) spare_ = std::move(payload);
}

bool BridgeConnection::ReadPayload(std::vector<uint8_t>& payload, size_t size) {
  const size_t buffered = std::min(size, read_end_ - read_begin_);
  if (buffered < size) {
    {
      std::lock_guard lock(spare_mutex_);
      if (spare_.capacity() >= size && spare_.capacity() > payload.capacity()) {
        payload = std::move(spare_);
        spare_ = {};
      }
    }
    Reserve(payload, size);
  }
  const uint8_t* from = read_buffer_.data() + read_begin_;
  payload.assign(from, from + buffered);
  read_begin_ += buffered;
  while (payload.size() < size) {
    const size_t old = payload.size();
    const size_t step = std::min(size - old, kReadStep);
    payload.resize(old + step);
    if (!ReadExactly(payload.data() + old, step)) return false;
  }
  return true;
}

bool BridgeConnection::Skip(size_t size) {
  while (size > 0) {
    if (read_begin_ == read_end_ && !FillBuffer()) return false;
    const size_t take = std::min(size, read_end_ - read_begin_);
    read_begin_ += take;
    size -= take;
  }
  return true;
}

std::optional<Frame> BridgeConnection::Receive() {
  if (read_buffer_.empty()) read_buffer_.resize(kReadBufferSize);
  for (;;) {
    if (!Buffer(4)) return std::nullopt;
    const uint8_t* p = read_buffer_.data() + read_begin_;
    const uint32_t size = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    if (size > kMaxFrameSize) return std::nullopt;
    read_begin_ += 4;
    FrameHead head;
    HeadStatus status;
    for (;;) {
      const size_t available = std::min<size_t>(read_end_ - read_begin_, size);
      status = DecodeFrameHead(read_buffer_.data() + read_begin_, available, size, head);
      if (status != HeadStatus::kNeedMore) break;
      if (!FillBuffer()) return std::nullopt;
    }
    if (status == HeadStatus::kMalformed) {
      if (!Skip(size)) return std::nullopt;
      continue;
    }
    Frame frame;
    frame.type = head.type;
    frame.id = head.id;
    frame.channel.assign(head.channel);
    read_begin_ += head.size;
    if (!ReadPayload(frame.payload, size - head.size)) return std::nullopt;
    return frame;
  }
}

void BridgeConnection::ShutDown() { ::shutdown(fd_, SHUT_RDWR); }

}  // namespace rumo::engine
