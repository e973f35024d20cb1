#include "engine/bridge_connection.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace rumo::engine {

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
  std::vector<uint8_t> bytes = EncodeFrame(frame);
  std::lock_guard lock(send_mutex_);
  const uint8_t* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::send(fd_, p, left, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

bool BridgeConnection::ReadExactly(uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::recv(fd_, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::optional<Frame> BridgeConnection::Receive() {
  for (;;) {
    uint8_t header[4];
    if (!ReadExactly(header, 4)) return std::nullopt;
    uint32_t size = uint32_t{header[0]} | uint32_t{header[1]} << 8 | uint32_t{header[2]} << 16 |
                    uint32_t{header[3]} << 24;
    if (size > kMaxFrameSize) return std::nullopt;
    // Grow with the bytes that actually arrive, not with the announced size.
    std::vector<uint8_t> body;
    while (body.size() < size) {
      size_t chunk = std::min<size_t>(size - body.size(), 1 << 20);
      size_t old = body.size();
      body.resize(old + chunk);
      if (!ReadExactly(body.data() + old, chunk)) return std::nullopt;
    }
    if (auto frame = DecodeFrameBody(body.data(), body.size())) return frame;
  }
}

void BridgeConnection::ShutDown() { ::shutdown(fd_, SHUT_RDWR); }

}  // namespace rumo::engine
